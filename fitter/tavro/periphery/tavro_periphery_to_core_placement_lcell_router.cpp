// The LCELL periphery router: unplaced wire LUTs that carry LCELL_PERIPHERY_ROUTER and drive one
// periphery input go to a LAB output that reaches the input's block port over free routing. The
// search climbs from the port through the drivers of each element until a LAB output can take
// the wire LUT; the route from there to the port is written into the chip routing under the wire
// LUT's source, and its elements become occupied for everything that follows.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_instance_names.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "periphery/tavro_route_bfs.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM LCELL_PERIPHERY_ROUTER = 905;
// Together with NUM_SUBLOCS this limits the usable element indexes to 94 through 133, which become
// k = 0 through 39.
constexpr int LAB_OUTPUT_FIRST = 94;
constexpr int NUM_SUBLOCS = 40;
constexpr DB_INPUT_PORT_TYPE HALF_ZERO_ONLY_INPUT = DB_INPUT_PORT_TYPE(17);
constexpr int DEFAULT_HALF_CELLS = 4;
constexpr int DEFAULT_HALF_OUTPUTS = 2;

using ENUM_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;

[[noreturn]] void lcell_fatal(const char* condition, int line) { tavro_internal_error(condition, P2C_TEXT::SOURCE, line); }

// The fallback covers devices whose basic info does not define the datum.
int int_datum(const DEV_BASIC_INFO& basic, int datum, int fallback) {
    return basic.is_valid_int_enum(datum) ? basic.get_int_data(datum) : fallback;
}

// An unplaced wire LUT with LCELL_PERIPHERY_ROUTER = 2 whose output has exactly one fanout.
bool is_lcell_router_candidate(const CDB_ATOM_NODE* atom) {
    // A LUT that already has a location is passed over, so one placed earlier is not moved.
    if (atom->get_location_element() != DEV_ELEMENT_INVALID || !CUT_LCELL_UTIL::atom_is_wire_lut(atom)) return false;
    const CDB_ATOM_OTERM* output = atom->get_output_term_by_type(DB_OPORT_COMBOUT);
    if (!output || !output->has_fanout_exactly(1, CDB_TRAVERSE_HIERARCHY)) return false;
    const HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
    // Without an instance name there is nothing to look the assignment up on, and the atom is no
    // candidate.
    const ENUM_OPTION* option = name ? ENUM_OPTION::get_single_option(name, LCELL_PERIPHERY_ROUTER, true) : nullptr;
    return option && option->get_value() == P2C_ASSIGNED;
}

}  // namespace

// Turns output number k into a cell position, a LAB half and a port name. With the defaults of 4
// cells and 2 outputs, per_half is 2. Then k = 1 gives z 0, half 0, output 1; k = 2 gives z 3, and
// 3 % 6 / 3 is half 1, output 0; k = 5 gives z 6, which wraps back to half 0, output 1. The
// device's cell count must be at least its output count, or per_half becomes 0 and the modulo
// below divides by zero.
TAVRO_LAB_OUTPUT_SLOT tavro_lab_output_slot(int k, const DEV_BASIC_INFO& basic) {
    const int cells = int_datum(basic, DEV_BASIC_INFO_INT_LAB_HALF_CELLS, DEFAULT_HALF_CELLS);
    const int outputs = int_datum(basic, DEV_BASIC_INFO_INT_LAB_HALF_OUTPUTS, DEFAULT_HALF_OUTPUTS);
    const int per_half = cells / outputs;
    TAVRO_LAB_OUTPUT_SLOT slot;
    slot.z = (k / 2) * 3;
    slot.half = (slot.z % (cells + outputs)) / (per_half + 1);
    slot.output = k % per_half;
    slot.port = tavro_format(P2C_TEXT::LAB_PORT, slot.half, slot.output);
    return slot;
}

// Hands over the live set of occupied gids, so elements taken by wire LUTs routed earlier in the
// pass are seen at once.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::is_usable_route_node(const DYGR_ROUTE_NODE& node) const {
    DYGR_DIE_INFO* die = m_device->get_die_info()->get_dygr_die_info();
    return TAVRO_ROUTE_USABILITY{m_route_info, &m_occupied_location_gids, die->get_blacklisting()}(node);
}

// Handles the candidates one by one. For each it finds the block port of the periphery input, then
// searches breadth first through the drivers, so the first LAB output that accepts the LUT is
// among those the fewest steps away. A candidate whose port cannot be resolved is skipped, but one
// whose search runs dry ends in an internal error.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::place_and_route_c2p_lcell() {
    DYGR_DIE_INFO* die = m_device->get_die_info()->get_dygr_die_info();
    // Blacklisting has to be set up before its pointer is fetched; the search and the placing step
    // both consult it.
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);
    const DYGR_BLACKLISTING* blacklist = die->get_blacklisting();
    // A copy, not a reference: elements occupied during this pass do not stop the climb. The path
    // search in place_and_route_wire_lut_at_lab_output works with the live set instead.
    const std::unordered_set<unsigned> start(m_occupied_location_gids);
    CDB_RE_ROUTING_MODIFIER modifier(m_chip_db_entry->get_routing(), P2C_TEXT::LCELL_MODIFIER_NAME);
    std::vector<DEV_GID> fanins;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!is_lcell_router_candidate(atom)) continue;
        CDB_ATOM_ITERM* input = atom->get_output_term_by_type(DB_OPORT_COMBOUT)->get_only_fanout_or_die(CDB_TRAVERSE_HIERARCHY);
        // A missing fanout ends the whole pass, leaving the remaining candidates untouched.
        if (!input) {
            MSG_INTERNAL_ERROR::report(P2C_TEXT::NO_FANOUT, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, __LINE__);
            return;
        }
        const CDB_ATOM_NODE* periphery = input->get_my_node();
        if (!periphery) lcell_fatal(P2C_TEXT::NO_DST_NODE, __LINE__);
        if (!tavro_p2c_is_periphery_atom(periphery)) continue;
        // The port gid is derived from the periphery atom's port mapping, so that atom must have
        // been placed before this pass runs.
        if (periphery->get_location_element() == DEV_ELEMENT_INVALID) lcell_fatal(P2C_TEXT::DST_NOT_PLACED, __LINE__);
        if (m_verbose) tavro_debug(P2C_TEXT::LCELL_CANDIDATE, int(atom->get_id()), atom->get_string_hpath());
        const int port = get_single_iterm_port_gid(periphery, input);
        // No port, or more than one physical mapping, is not an error here; the LUT simply stays
        // unplaced.
        if (port == -1) {
            if (m_verbose) tavro_debug_text(P2C_TEXT::NO_U2B2_PORT);
            continue;
        }
        // Climb from the port through the drivers; the gids occupied when the pass started are
        // never entered.
        std::unordered_set<unsigned> visited{static_cast<unsigned>(port)};
        std::deque<unsigned> queue{static_cast<unsigned>(port)};
        bool placed = false;
        while (!queue.empty() && !placed) {
            // Taking from the front while drivers join at the back keeps the search in order of
            // distance from the port.
            const unsigned w = queue.front();
            queue.pop_front();
            const DYGR_ROUTE_ELEMENT* element = m_route_info->get_route_element(w);
            // A LAB output that refuses the LUT does not end this branch; its own drivers are
            // still explored below.
            if (element && element->get_element_enum() == DEV_ELEMENT_LAB_RE &&
                place_and_route_wire_lut_at_lab_output(atom, w, static_cast<unsigned>(port), input, modifier, blacklist)) {
                placed = true;
                break;
            }
            fanins.clear();
            die->get_fanin_gids(w, fanins);
            for (const DEV_GID fanin : fanins) {
                // A driver is marked visited before the blacklist test, so one that several
                // elements share is examined once.
                if (start.count(fanin) || !visited.insert(fanin).second) continue;
                if (!blacklist->is_blacklisted(fanin)) queue.push_back(fanin);
            }
        }
        if (!placed) {
            tavro_debug(P2C_TEXT::LCELL_FAILED, int(atom->get_id()), atom->get_string_hpath());
            lcell_fatal(P2C_TEXT::LCELL_UNROUTABLE, __LINE__);
        }
    }
}

// False means this output does not suit and the climb should go on; conditions that contradict the
// caller's checks are internal errors. The cheap rejections come first, then the LUT is placed,
// and the route is searched last because only a found path may change occupancy and chip routing.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::place_and_route_wire_lut_at_lab_output(CDB_ATOM_NODE* wire_lut, unsigned lab_output,
                                                                               unsigned port, CDB_ATOM_ITERM* input,
                                                                               CDB_RE_ROUTING_MODIFIER& modifier,
                                                                               const DYGR_BLACKLISTING* blacklist) {
    if (!CUT_LCELL_UTIL::atom_is_wire_lut(wire_lut)) lcell_fatal(P2C_TEXT::NOT_A_WIRE_LUT, __LINE__);
    const DYGR_ROUTE_ELEMENT* element = m_route_info->get_route_element(lab_output);
    const int k = element->get_index() - LAB_OUTPUT_FIRST;
    if (k < 0 || k >= NUM_SUBLOCS) return false;
    if (element->get_element_enum() != DEV_ELEMENT_LAB_RE) lcell_fatal(P2C_TEXT::NOT_A_LAB_RE, __LINE__);
    const std::string port_name = m_route_info->get_port_name(lab_output);
    if (port_name.find("LABOUTT") == std::string::npos && port_name.find("LABOUTB") == std::string::npos)
        lcell_fatal(P2C_TEXT::NOT_A_LAB_OUTPUT, __LINE__);

    const int x = element->get_x();
    const int y = element->get_y();
    const std::pair<int, int> lab(x, y);
    // The entry is per LAB, not per output. One successful LUT therefore closes the whole LAB to
    // the later ones of this pass.
    if (m_blocked_locations.contains(lab)) {
        tavro_debug(P2C_TEXT::LCELL_LOCATION_TAKEN, x, y);
        return false;
    }
    const TAVRO_LAB_OUTPUT_SLOT slot = tavro_lab_output_slot(k, *m_device->get_basic_info());
    const DEV_GID lab_cell = m_place_info->get_location_gid(x, y, slot.z);
    if (lab_cell == DEV_ILLEGAL_GLOBAL_ID) lcell_fatal(P2C_TEXT::NO_LAB_CELL, __LINE__);
    if (blacklist->is_blacklisted(lab_cell)) return false;
    const CDB_ATOM_ITERM* wire_input = CUT_LCELL_UTIL::get_wire_lut_iterm(wire_lut);
    // A LUT whose input has this port type fits half 0 only: with the default datums k = 0 and 1
    // pass, while k = 2 and 3 are refused.
    if (wire_input && wire_input->get_port_type() == HALF_ZERO_ONLY_INPUT && slot.half == 1) return false;
    tavro_debug(P2C_TEXT::LCELL_ROUTING_TO, int(wire_lut->get_id()), x, y, k);
    if (!m_pflow_env->location_constraints().is_location_acceptable(wire_lut, lab_cell)) return false;

    // Placed, mapped to the LAB port and locked; a failed route below leaves this for a later
    // success to overwrite.
    CDB_ATOM_OTERM* output = wire_lut->get_output_term_by_type(DB_OPORT_COMBOUT);
    wire_lut->set_location_element(static_cast<uint32_t>(m_place_info->get_place_block(lab_cell)->get_element_enum()));
    wire_lut->set_location_index(static_cast<int32_t>(lab_cell));
    m_a2c->set_atom_mapping(output, KSYM::use(KSYM_NAMESPACE_NAME, slot.port), false);
    m_a2c->set_atom_metadata(wire_lut, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, P2C_TEXT::META_LOCATION_LOCK),
                             KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, P2C_TEXT::META_LOCKED));

    const int from = m_route_info->get_node_id(0, lab_output);
    const int to = m_route_info->get_node_id(0, port);
    std::vector<uint32_t> path;
    // A missing node id, an unusable LAB output and a search without result all leave path empty,
    // so they share the one failure exit below.
    if (from != -1 && to != -1 && is_usable_route_node(element->get_route_node())) {
        DYGR_DIE_INFO* die = m_device->get_die_info()->get_dygr_die_info();
        TAVRO_ROUTE_BFS search(*m_route_graph, {m_route_info, &m_occupied_location_gids, die->get_blacklisting()});
        search.find_path({static_cast<uint32_t>(from)}, static_cast<uint32_t>(to), path);
    }
    if (path.empty()) {
        MSG_INTERNAL_ERROR::report(P2C_TEXT::NO_ROUTE, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, __LINE__);
        return false;
    }

    // Recorded only once a path exists, so a failed attempt does not close the LAB to other LUTs.
    m_blocked_locations.insert(lab, std::vector<CDB_ATOM_NODE*>()).first->value.push_back(wire_lut);
    CDB_RE_ROUTING& routing = *modifier.get_routing();
    const int32_t source = modifier.insert_source(output);
    const auto stitched = m_stitched_port_map.find(static_cast<int>(port));
    // If the port already has a node in the stitched network, the new wires are built above that
    // node; otherwise a fresh sink for the input is the starting point.
    int32_t top = stitched != m_stitched_port_map.end() ? stitched->second : modifier.insert_sink(source, input);
    // From the port back to the LAB output: each element above the one before.
    for (const uint32_t node : path) {
        m_occupied_location_gids.insert(m_route_info->get_global_id(0, node));
        m_occupied_route_nodes.insert(static_cast<int>(node));
        // Where top already is the wire for this element, no second one is inserted and the walk
        // moves to its parent, if it has one. Otherwise a new wire goes in above top.
        if (tavro_routing_is_wire_of(routing, top, static_cast<int>(node))) {
            if (routing.parent_node(top) != -1) top = routing.parent_node(top);
        } else {
            top = modifier.insert_wire_as_parent(top, node);
        }
    }
    // This has to follow the loop, because only then is top the uppermost element of the route and
    // the whole branch can hang under the LUT's output.
    modifier.move_tree_under(top, source);
    if (tavro_debug_enabled(MSG_D_LEVEL_2))
        tavro_debug(P2C_TEXT::LCELL_PLACED, tavro_atom_short_hpath(m_env, wire_lut), lab_cell);
    return true;
}
