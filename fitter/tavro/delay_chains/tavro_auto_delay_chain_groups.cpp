// The optimiser's groups: the elements of one atom and direction searched together (DQSN pins
// left out), the pin-to-core groups of input pins with too many fanout edges, and the type names
// of the debug texts.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cut_delay_chain.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_pins.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "tavro_internal_error.h"

#include <algorithm>

namespace {

constexpr int DEFAULT_HIGH_FANOUT_THRESHOLD = 10000;
// The setting is looked up by this exact spelling, so changing the string would stop existing INI
// entries from taking effect.
constexpr const char* HIGH_FANOUT_THRESHOLD_INI = "tavro_high_fanout_input_pins_thershold";

// The INI threshold; a negative value is outside input and gives the default.
int high_fanout_threshold() {
    const int threshold = cfg_get_int_value(HIGH_FANOUT_THRESHOLD_INI, DEFAULT_HIGH_FANOUT_THRESHOLD);
    // Negative values must not get through, because the caller converts the threshold to size_t:
    // -1 would become the largest value and no pin would ever exceed it. Zero is accepted and
    // flags a pin from its first edge.
    if (threshold >= 0) return threshold;
    tavro_debug("%s is negative (%d); using the default %d", HIGH_FANOUT_THRESHOLD_INI, threshold, DEFAULT_HIGH_FANOUT_THRESHOLD);
    return DEFAULT_HIGH_FANOUT_THRESHOLD;
}

}  // namespace

void TAVRO_AUTO_DELAY_CHAIN_OP::build_optimization_groups() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "build_optimization_groups", BIN_LEVEL);
    for (OPTIMIZATION_ELEMENT* element : m_optimization_elements) {
        // The PLL test comes first so that is_dqsn is asked only about the atoms of pin chains.
        if (!FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(element->type) && m_cut_delay_chain_util->is_dqsn(element->atom))
            continue;
        if (element->edge_type != TAVRO_TDB_EDGE_TYPE_DATA) {
            MSG_INTERNAL_ERROR::report("Unsupported edge type.", TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, __LINE__);
            return;
        }
        // The group type is part of the key, so an atom with both pin-to-core and core-to-pin
        // chains gets two groups, each searched by itself.
        const auto it = m_group_map.find(GROUP_KEY{element->atom, element->group_type});
        if (it == m_group_map.end()) {
            build_optimization_group(element, element->atom);
            continue;
        }
        it->second->elements.push_back(element);
        if (m_verbose)
            tavro_debug("Found optimization group for atom %s %d", tavro_delay_chain_pin_name(element->atom).c_str(),
                        int(element->atom->get_id()));
    }
}

// The group receives its first element at once, which is why other code may call elements.front()
// without a test. Later elements with the same atom and group type are added by the caller.
OPTIMIZATION_GROUP* TAVRO_AUTO_DELAY_CHAIN_OP::build_optimization_group(OPTIMIZATION_ELEMENT* element, CDB_ATOM_NODE* atom) {
    auto* group = new OPTIMIZATION_GROUP;
    group->elements.push_back(element);
    m_optimization_groups.push_back(group);
    m_group_map.emplace(GROUP_KEY{atom, element->group_type}, group);
    if (m_verbose)
        tavro_debug("Creating a new optimization group for atom %s (%d)", tavro_delay_chain_pin_name(atom).c_str(),
                    int(atom->get_id()));
    return group;
}

// Must run after build_optimization_elements has filled the edge lists and after the groups exist,
// as it counts the edges of each grouped element.
void TAVRO_AUTO_DELAY_CHAIN_OP::identify_pin_to_core_optimization_groups_with_high_fanout_pins() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "identify_pin_to_core_optimization_groups_with_high_fanout_pins", BIN_LEVEL);
    const int threshold = high_fanout_threshold();
    for (OPTIMIZATION_GROUP* group : m_optimization_groups) {
        if (group->elements.front()->group_type != TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN) continue;
        for (const OPTIMIZATION_ELEMENT* element : group->elements) {
            // One element over the limit flags the whole group, and stopping here keeps it to one
            // warning per group.
            if (group->is_high_fanout_input_pin) break;
            const size_t fanout = element->pos_edges.size() + element->neg_edges.size();
            // The limit itself is still allowed: with 10000, a pin with 10000 edges passes and one
            // with 10001 is flagged.
            if (fanout <= size_t(threshold)) continue;
            group->is_high_fanout_input_pin = true;
            // The count is capped before the cast to int, so a huge fanout cannot turn negative in
            // the message.
            m_msgr->add_msg(WTAVRO_TAVRO_AUTO_DELAY_CHAIN_DISABLE_HIGH_INPUT_PIN_OPTIMIZATION(
                tavro_delay_chain_pin_name(element->atom), int(std::min<size_t>(fanout, INT32_MAX)), threshold));
        }
    }
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::is_op_group_in_vec_list(const OPTIMIZATION_GROUP* group,
                                                        const std::vector<OPTIMIZATION_GROUP*>& list) {
    // Groups are compared by address, not by their contents.
    return std::find(list.begin(), list.end(), group) != list.end();
}

const char* get_opt_element_edge_type_string(TAVRO_TDB_EDGE_TYPE type) {
    return type == TAVRO_TDB_EDGE_TYPE_DATA ? "DATA" : "Illegal Edge Type";
}

// The names are string literals, so callers may keep the pointer and must not free it. Only the
// two pin groups have names of their own; other values share the default text.
const char* get_opt_element_group_type_string(TAVRO_OPT_ELEMENT_GROUP_TYPE type) {
    switch (type) {
        case TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN: return "TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN";
        case TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN: return "TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN";
        default: return "Illegal Group Type";
    }
}
