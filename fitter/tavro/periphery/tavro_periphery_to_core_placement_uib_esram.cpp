// The UIB/ESRAM core-to-periphery optimisation: after the LCELL periphery router, the unplaced
// core registers that feed a UIB or ESRAM input directly (marked on the register or on the
// periphery atom) are solved per clock domain, placed, published, and reported against their
// placement constraint when the solver could not place them; the retiming flow may then
// repopulate them.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dsym.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "frame/tavro_messages.h"
#include "netlist_ops/tavro_retimer.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"

#include <iterator>
#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM UIB_ESRAM_C2P = 898;
constexpr ACF_VARIABLE_TYPE_ENUM P2C_LOCKED_WIRES = 900;
constexpr ACF_VARIABLE_TYPE_ENUM C2P_LOCKED_WIRES = 906;

using ENUM_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;
using INT_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_INTEGER, 0>;
using REGION_BOX = std::tuple<int, int, int, int>;

[[noreturn]] void uib_fatal(const char* condition, int line) { tavro_internal_error(condition, P2C_TEXT::SOURCE, line); }

// An atom counts as marked only when its option value equals P2C_ASSIGNED. An atom without an
// instance name, or without the option, is unmarked.
bool is_marked(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
    const ENUM_OPTION* option = name ? ENUM_OPTION::get_single_option(name, UIB_ESRAM_C2P, true) : nullptr;
    return option && option->get_value() == P2C_ASSIGNED;
}

// Tests whether either option is present and ignores its integer value, so an assignment of 0
// still counts as locked wires.
bool has_locked_wires(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
    return name && (INT_OPTION::get_single_option(name, P2C_LOCKED_WIRES, true) ||
                    INT_OPTION::get_single_option(name, C2P_LOCKED_WIRES, true));
}

// The clock input, when it reaches a source across the hierarchy.
const CDB_ATOM_ITERM* connected_clock(const CDB_ATOM_NODE* reg) {
    const CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK);
    return clock && clock->is_connected() && clock->get_source(CDB_TRAVERSE_HIERARCHY) ? clock : nullptr;
}

}  // namespace

// Orders ports by atom id, then port, then literal, so two ports that agree in all three are one
// and the same key.
bool TAVRO_LOGICAL_PORT_ORDER::operator()(const CDB_ATOM_LOGICAL_PORT& a, const CDB_ATOM_LOGICAL_PORT& b) const {
    return std::tie(a.atom_id, a.port, a.literal) < std::tie(b.atom_id, b.port, b.literal);
}

// Scans the netlist for unplaced registers that drive one marked periphery input, and files each
// one's destination node under its clock source in domains. The same step fills m_c2p_transfers,
// m_c2p_status and m_port_to_core_ff, so a register that fails any check must be left before the
// recording block begins, or those tables would disagree.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::find_uib_esram_c2p_candidates(TAVRO_UIB_CLOCK_DOMAINS& domains) {
    const auto verbose = [this](const char* text) {
        if (m_verbose) tavro_debug_text(text);
    };
    for (CDB_ATOM_NODE* reg : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // A register that already has a location is left alone, which is why this scan has to
        // follow the LCELL step in uib_esram_c2p().
        if (reg->get_location_element() != DEV_ELEMENT_INVALID || reg->get_default_dev_element() != DEV_ELEMENT_FF) continue;
        const bool own_mark = is_marked(reg);
        // Locked wires exclude the register even when it carries the mark.
        if (has_locked_wires(reg)) continue;
        CDB_ATOM_OTERM* output = reg->get_output_term_by_type(DB_OPORT_REGOUT);
        if (!output) continue;
        // The register is matched to a single destination, so any other fanout count rules it out.
        // The fanouts are listed only for a register marked itself, since a mark on the periphery
        // atom has not been looked at yet.
        if (!output->has_fanout_exactly(1, CDB_TRAVERSE_HIERARCHY)) {
            if (m_verbose && own_mark) {
                const auto fanouts = output->fanout(CDB_TRAVERSE_HIERARCHY);
                tavro_debug(P2C_TEXT::UIB_FANOUT_COUNT, reg->get_string_hpath(), int(std::distance(fanouts.begin(), fanouts.end())));
                for (const CDB_ATOM_ITERM* fanout : fanouts)
                    tavro_debug(P2C_TEXT::UIB_FANOUT, std::string(dsym_enum_to_string(fanout->get_port_type())),
                                fanout->get_my_node()->get_string_hpath(), int(fanout->get_index()));
            }
            continue;
        }
        CDB_ATOM_ITERM* sink = output->get_only_fanout_or_die(CDB_TRAVERSE_HIERARCHY);
        if (!sink) {
            MSG_INTERNAL_ERROR::report(P2C_TEXT::NO_FANOUT, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, __LINE__);
            return true;
        }
        CDB_ATOM_NODE* periphery = sink->get_my_node();
        if (!periphery) uib_fatal(P2C_TEXT::NO_DST_NODE, __LINE__);
        // A mark on either end is enough, but the sink must be a periphery atom in both cases.
        if (!tavro_p2c_is_periphery_atom(periphery) || !(own_mark || is_marked(periphery))) continue;
        // The periphery atom has to be placed by now, because its location index is used below as
        // a place block gid.
        if (periphery->get_location_element() == DEV_ELEMENT_INVALID) uib_fatal(P2C_TEXT::DST_NOT_PLACED, __LINE__);

        const int port = get_single_iterm_port_gid(periphery, sink);
        if (port == -1) {
            verbose(P2C_TEXT::NO_U2B2_PORT);
            continue;
        }
        // Without a stitched top level port the walk starts from the atom's own port instead of
        // giving the register up.
        int top = get_most_top_level_port_gid(port, false);
        if (top == -1) {
            verbose(P2C_TEXT::UIB_NO_STITCHED_PORT);
            top = port;
        }
        // The node at the end of the port's single path identifies the transfer from here on: it
        // is the key in m_port_to_core_ff and the entry in the clock domain.
        const int destination = get_siso_end_node_id(static_cast<unsigned>(top), false);
        if (destination == -1) {
            verbose(P2C_TEXT::NO_PORT_MAPPING);
            continue;
        }
        // The first register to claim a destination keeps it. Without this test the destination
        // would enter a domain twice and the insert below would replace the earlier register.
        if (m_port_to_core_ff.contains(destination)) {
            verbose(P2C_TEXT::UIB_VISITED);
            continue;
        }
        if (!CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(reg)) {
            tavro_debug(P2C_TEXT::UIB_NOT_SIMPLE, reg->get_id());
            continue;
        }
        const CDB_ATOM_ITERM* clock = connected_clock(reg);
        if (!clock) {
            tavro_debug(P2C_TEXT::UIB_NO_CLOCK, reg->get_id());
            continue;
        }

        // Assigning through the insert result sets the status to 0 whether or not the path already
        // had an entry.
        m_c2p_status.insert(reg->get_string_hpath(), 0u).first->value = 0;
        m_c2p_transfers.push_back({sink, periphery, reg});
        // The block serves the debug line alone, so a missing one is printed as -1, -1 and the
        // transfer is still recorded.
        const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(static_cast<DEV_GID>(periphery->get_location_index()));
        tavro_debug(P2C_TEXT::UIB_RECORDED, periphery->get_string_hpath(), block ? block->get_x() : -1, block ? block->get_y() : -1,
                    int(reg->get_id()), reg->get_string_hpath());
        // Keying by the clock's source port, not by the register's own clock input, puts registers
        // driven by the same clock into one domain.
        domains[CDB_ATOM_LOGICAL_PORT(clock->get_source(CDB_TRAVERSE_HIERARCHY))].push_back(destination);
        m_port_to_core_ff.insert(destination, reg).first->value = reg;
        m_a2c->set_atom_metadata(reg, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, RETIMER_TEXT::META_P2C_ZIPI),
                                 KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, RETIMER_TEXT::META_UIB_ESRAM_C2P_ORIG));
    }
    return true;
}

// Solves, places and publishes one clock domain after another, and returns false when any register
// could not be placed. With no candidates it returns true before the wire weight cache is built.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::uib_esram_c2p() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_UIB_ESRAM, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
    place_and_route_c2p_lcell();
    TAVRO_UIB_CLOCK_DOMAINS domains;
    const bool result = find_uib_esram_c2p_candidates(domains);
    if (domains.empty()) return true;
    build_usable_wire_weight_cache();
    // One modifier serves the published routing of the domains and the later repopulation, so both
    // edit the same routing.
    CDB_RE_ROUTING_MODIFIER modifier(m_chip_db_entry->get_routing(), P2C_TEXT::UIB_MODIFIER_NAME);
    std::vector<CDB_ATOM_NODE*> failed;
    // Failures gather in one list across the domains, so a domain that cannot be placed does not
    // keep the next ones from being solved, and the user gets a single report.
    for (const auto& [clock, destinations] : domains) {
        TAVRO_P2C_FOREST solution = solve_uib_esram_domain(destinations);
        place_c2p_core_registers(solution, failed, true);
        publish_routing(solution, modifier, true);
        tavro_debug(P2C_TEXT::UIB_DOMAIN_DONE, destinations.size(), int(clock.atom_id));
    }
    if (!failed.empty()) {
        report_uib_esram_failures(failed);
        return false;
    }
    // Reached only when every register was placed. The option defaults to on, and run_u2b2 comes
    // before the repopulation.
    if (cfg_is_on(P2C_TEXT::OPTION_UIB_RETIMER, true)) {
        m_env->run_u2b2(tdc_get_atom_netlist_taint_manager());
        TAVRO_RETIMER::dedicated_repopulate_uib_esram_c2p_core_atoms(m_env, modifier);
    }
    return result;
}

// Sorts the failed registers by the region that constrains them and posts one error with a
// sub-list per region, so that registers sharing a constraint appear together.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::report_uib_esram_failures(const std::vector<CDB_ATOM_NODE*>& failed) const {
    const PFLOW_LOCATION_CONSTRAINTS& constraints = m_pflow_env->location_constraints();
    const FITCC_DESIGN* design = m_env->get_design();
    // The ordered map makes the regions come out sorted by left, bottom, right and top,
    // independent of the order of the failures.
    std::map<REGION_BOX, std::vector<CDB_ATOM_NODE*>> regions;
    for (CDB_ATOM_NODE* reg : failed) {
        // An exact location takes precedence over a locked region and becomes a box of one point:
        // x 12, y 7 gives {12, 7, 12, 7}.
        if (constraints.has_location_constraint(reg) && constraints.is_exact_location(reg)) {
            const PFLOW_EXACT_LOCATION exact = constraints.get_exact_location(reg);
            regions[{exact.x, exact.y, exact.x, exact.y}].push_back(reg);
            continue;
        }
        const FMAIN_LOCATION_CONSTRAINT location =
            design ? design->get_atom_location_constraint(reg->get_id()) : FMAIN_LOCATION_CONSTRAINT();
        const FMAIN_LOCKED_CONSTRAINT& locked = location.get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCKED);
        if (locked.has_constraint()) {
            regions[{locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax()}].push_back(reg);
            continue;
        }
        // A register without either constraint shows up in the debug output but not in the posted
        // error.
        tavro_debug(P2C_TEXT::UIB_UNCONSTRAINED, reg->get_string_hpath());
    }
    // If none of the failed registers has a constraint there is no region to report, and the run
    // stops here.
    if (regions.empty()) uib_fatal(P2C_TEXT::UIB_NO_REGIONS, __LINE__);
    std::unique_ptr<MSG_POST> error(ETAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT());
    for (const auto& [box, registers] : regions) {
        const auto& [left, bottom, right, top] = box;
        MSG_POST* list = ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_LIST(left, bottom, right, top);
        for (const CDB_ATOM_NODE* reg : registers)
            list->add_msg(ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME(reg->get_string_hpath()));
        error->add_msg(list);
    }
    error->post();
}
