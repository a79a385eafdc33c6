/*
 * Builds message locations for output; a node list nests its members' locations in the order they
 * were added.
 */
#include "ccl/ccl_msg_loc.h"

void MSG_GEN_LOC_NODE_LIST::add_node(MSG_GEN_LOC_OBJ* node) {
    if (node) m_nodes.emplace_back(node);
}

MSG_LOCATION MSG_GEN_LOC_NODE_LIST::to_location() const {
    MSG_LOCATION location{false, {}, m_label, {}};
    for (const auto& node : m_nodes) location.nodes.push_back(node->to_location());
    return location;
}

// Without a message, the location is deleted here.
void msg_add_gen_loc_obj_to_msg(MSG_POST* message, MSG_GEN_LOC_OBJ* location) {
    if (message)
        message->add_location(location);
    else
        delete location;
}
