/*
 * Moves core registers that sit directly between the core and a placed periphery atom out of the
 * core, then has the retiming engine put them back at the periphery terminal's port.
 * Classification walks every atom of the netlist hierarchy and tries the P2C side before the C2P
 * side. An accepted register goes into a candidate list and into a map to its periphery atom and
 * terminal. The second half reads those lists and maps to find port ids, so it has to follow a
 * successful depopulation on the same instance. Option values are shared by all instances through
 * one static.
 */
#include "netlist_ops/tavro_dedicated_repopulation_manager.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_dbs.h"
#include "db/db_hdb_option.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_location_constraint.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "frame/tavro_iterm_drive.h"
#include "frame/tavro_messages.h"
#include "frame/tavro_port_maps.h"
#include "kcl/kcl_zipi.h"
#include "netlist_ops/tavro_dedicated_repopulation_texts.h"
#include "rapid_recompile.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"

#include <map>
#include <memory>
#include <string>

namespace {

namespace DEPOP_TEXT = DEDICATED_REPOPULATION_TEXT;
using SURGE_ENUM_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;

constexpr ACF_VARIABLE_TYPE_ENUM P2C_SURGE_ASSIGNMENT = ACF_VARIABLE_TYPE_ENUM(894);
constexpr ACF_VARIABLE_TYPE_ENUM SURGE_DELAY_CHAIN_ASSIGNMENT = ACF_VARIABLE_TYPE_ENUM(895);
constexpr ACF_VARIABLE_TYPE_ENUM C2P_SURGE_ASSIGNMENT = ACF_VARIABLE_TYPE_ENUM(896);
// The option value that counts as a request; an option holding another value is treated like no
// assignment.
constexpr int SURGE_ASSIGNMENT_ON = 2;
// Atom bit set on each accepted register, next to its metadata and before the engine is called.
constexpr uint32_t DEPOPULATED_BIT = 42;
// Equals the length of the duplicate mark "~_Duplicate" (11 characters). A shorter path cannot
// contain the mark, so the length test saves a search.
constexpr int MINIMUM_DUPLICATE_PATH = 11;

const SURGE_ENUM_OPTION* surge_assignment(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable) {
    // An atom without a design instance name cannot carry an assignment, so the result is null and
    // callers must test it before reading a value.
    const HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
    return name ? SURGE_ENUM_OPTION::get_single_option(name, variable, true) : nullptr;
}

bool has_surge_assignment(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable) {
    const SURGE_ENUM_OPTION* option = surge_assignment(atom, variable);
    return option && option->get_value() == SURGE_ASSIGNMENT_ON;
}

// The options read once per process.
struct DEDICATED_DEPOP_OPTIONS {
    bool repopulate = cfg_is_on(DEPOP_TEXT::REPOPULATE_AT_POST_PLAN, true);
    bool disable_p2c = cfg_is_on(DEPOP_TEXT::DISABLE_P2C, false);
    bool disable_c2p = cfg_is_on(DEPOP_TEXT::DISABLE_C2P, false);
    bool every_transfer = cfg_is_on(DEPOP_TEXT::EVERY_TRANSFER, false);
    bool skip_boundary = cfg_is_on(DEPOP_TEXT::SKIP_BOUNDARY_PORT, true);
    // A value below 1 turns off the early stop in depopulate_candidates, so all conflicts get
    // posted.
    int max_errors = cfg_get_int_value(DEPOP_TEXT::MAX_ERRORS, 5);
    // Limits the paths listed for each refusal reason: negative lists them all, 0 prints just the
    // count.
    int max_warning_nodes = cfg_get_int_value(DEPOP_TEXT::MAX_WARNING_NODES, 5);
};
const DEDICATED_DEPOP_OPTIONS& dedicated_depop_options() {
    // Built on the first call and kept, so a setting changed later has no effect on this code.
    static const DEDICATED_DEPOP_OPTIONS read;
    return read;
}

bool is_placed_atom(const CDB_ATOM_NODE* atom) { return atom->get_location_element() != 0; }
// Accepts null, which counts as not driven. An input tied to a constant is not driven by a signal
// either.
bool is_driven_input(const CDB_ATOM_ITERM* iterm) { return iterm && tavro_iterm_drive(iterm) == TAVRO_ITERM_DRIVE::SIGNAL; }
// "Not fewer than one" means at least one fanout, counted across the hierarchy and not just in the
// atom's own netlist.
bool has_hierarchy_fanout(const CDB_ATOM_OTERM* oterm) { return !oterm->has_fanout_less_than(1, CDB_TRAVERSE_HIERARCHY); }

// Covers just the statuses that depopulate_candidates collects as refusals. A new refusal status
// needs a case here and one in that switch, or the summary ends in an internal error.
const char* dedicated_depop_reason(int status) {
    switch (status) {
    case SECONDARY_SIGNAL: return DEPOP_TEXT::REASON_SECONDARY_SIGNAL;
    case DISCONNECTED: return DEPOP_TEXT::REASON_DISCONNECTED;
    case MULTIPLE_FANOUT: return DEPOP_TEXT::REASON_MULTIPLE_FANOUT;
    case BOUNDARY_CROSSING: return DEPOP_TEXT::REASON_BOUNDARY_CROSSING;
    default: TAVRO_INTERNAL_ERROR("Unexpected status flag in warning list");
    }
}

void print_warning_summary(const std::map<int, std::vector<const CDB_ATOM_NODE*>>& refused) {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    const int limit = dedicated_depop_options().max_warning_nodes;
    for (const auto& [status, registers] : refused) {
        tavro_debug(DEPOP_TEXT::SUMMARY_COUNT, registers.size(), dedicated_depop_reason(status));
        // With a limit of 5 and 8 refused registers, the count line says 8 and five paths follow.
        // The sign is tested before the cast, so a negative limit never reaches the size_t
        // comparison.
        for (size_t i = 0; i < registers.size() && (limit < 0 || i < size_t(limit)); ++i)
            tavro_debug(DEPOP_TEXT::SUMMARY_PATH, registers[i]->get_string_hpath());
    }
}

// The top-level port of a terminal of the periphery atom, or -1 when it has not exactly one
// physical port map.
template <typename TERM>
int periphery_top_level_port_gid(const CDB_ATOM_NODE* periphery, const TERM* term) {
    // The atom and its terminal are stored as a pair when the register is recorded; this catches a
    // pair that does not belong together before a wrong port is looked up.
    if (term->get_my_node() != periphery) {
        tavro_debug(DEPOP_TEXT::TERM_NODE_MISMATCH, int(term->get_my_node()->get_id()), int(periphery->get_id()));
        TAVRO_INTERNAL_ERROR("term->get_my_node() == src_atom");
    }
    const TAVRO_PHYSICAL_PORTS ports =
        tavro_physical_ports(*DBCM_BUNDLE_SINGLETON::get_bundle()->get_port_map_db(), CDB_ATOM_LOGICAL_PORT(term));
    // With no map there is no port to use, and with several there is no rule for choosing one, so
    // just a count of 1 gives an id.
    if (ports.count == 1) return int(ports.first_gid);
    tavro_debug(DEPOP_TEXT::IGNORING_TERM, DBS_TRANSLATOR::get_debug_string_name(term->get_port_type()), int(periphery->get_id()),
                periphery->get_string_hpath(), DBS_TRANSLATOR::get_debug_string_name(periphery->get_atom_type()),
                int(ports.count));
    // When called through candidate_port_gids, this -1 is not skipped: it becomes an internal
    // error there.
    return -1;
}

// Register -> port of its periphery terminal, for each register of the list in order.
template <typename MAP, typename LOOKUP>
RTM_PORT_GID_MAP candidate_port_gids(const std::vector<CDB_ATOM_NODE*>& registers, const MAP& periphery_of, const char* missing,
                           LOOKUP lookup) {
    RTM_PORT_GID_MAP ports;
    for (CDB_ATOM_NODE* reg : registers) {
        const auto find_it = periphery_of.find(reg);
        // Recording adds a register to its list and its map together, so a register missing from
        // the map means the two have got out of step.
        if (find_it == periphery_of.end()) TAVRO_INTERNAL_ERROR(missing);
        const int top_level_port_gid = lookup(find_it->second);
        if (top_level_port_gid == -1) {
            // Works for both the P2C and the C2P reference types because each is a plain struct
            // with the atom first and the terminal second. Changing that member order would break
            // this unpacking.
            const auto& [atom, term] = find_it->second;
            tavro_debug(DEPOP_TEXT::FAILED_TOP_LEVEL_PORT, DBS_TRANSLATOR::get_debug_string_name(term->get_port_type()),
                        int(atom->get_id()), atom->get_string_hpath());
            TAVRO_INTERNAL_ERROR("top_level_port_gid != DEV_ILLEGAL_GLOBAL_ID");
        }
        ports[reg] = top_level_port_gid;
    }
    return ports;
}

}  // namespace

bool is_partition_boundary_atom(const CDB_ATOM_NODE* atom) { return atom->is_port() || atom->is_blackbox(); }

unsigned to_surge_delay_chain_setting(int value) {
    switch (value) {
    case 238: return 1;
    case 239: return 2;
    case 240: return 4;
    default: TAVRO_INTERNAL_ERROR("Unsupported surge register delay chain setting");
    }
}

TAVRO_DEDICATED_REPOPULATION_MANAGER::TAVRO_DEDICATED_REPOPULATION_MANAGER(FITCC_ENV* env)
    : m_verbose(cfg_is_on(DEPOP_TEXT::VERBOSE)), m_env(env), m_a2c(A2C_INTERFACE::get_or_create_instance()),
      m_cga(cga_current_interface()) {
    if (!m_a2c) TAVRO_INTERNAL_ERROR("m_a2c");
}

bool TAVRO_DEDICATED_REPOPULATION_MANAGER::run() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, DEPOP_TEXT::BIN_RUN, BIN_LEVEL, DEPOP_TEXT::BIN_CATEGORY);
    if (!FITCC_ENV::get_env()) TAVRO_INTERNAL_ERROR("env");
    if (!ZIPI::is_zipi_family(m_env->get_base_family_code())) {
        tavro_debug_text(DEPOP_TEXT::NOT_ZIPI_DEVICE);
        // Another device family has nothing to do here, which counts as success and not as a
        // failure.
        return true;
    }
    const bool ok = depopulate_candidates();
    // With repopulation switched off, the accepted registers stay depopulated when this returns,
    // and the result is that of the first half alone.
    if (!dedicated_depop_options().repopulate) return ok;
    // The short circuit keeps the engine from repopulating after a conflict or a failed
    // depopulation.
    return ok && repopulate_with_port_gids();
}

bool TAVRO_DEDICATED_REPOPULATION_MANAGER::depopulate_candidates() {
    if (!m_env) TAVRO_INTERNAL_ERROR("m_env");
    const int max_errors = dedicated_depop_options().max_errors;
    std::map<int, std::vector<const CDB_ATOM_NODE*>> refused;
    int errors = 0;
    // Both symbols are looked up once ahead of the loop, since they are the same for every
    // accepted register.
    const KSYM no_touch = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, DEPOP_TEXT::META_RETIMER_NO_TOUCH);
    const KSYM locked = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, DEPOP_TEXT::META_LOCKED);
    for (CDB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // This call does more than classify: an accepted register is already in its candidate list
        // and map when it returns DEPOPULATED.
        const DEDICATED_DEPOP_STATUS status = evaluate_candidate(atom);
        switch (status) {
        case NOT_A_CANDIDATE: break;
        case SECONDARY_SIGNAL:
        case DISCONNECTED:
        case MULTIPLE_FANOUT:
        case BOUNDARY_CROSSING: refused[status].push_back(atom); break;
        // The error message was already posted during evaluation, so a conflict is just counted
        // and does not appear in the refusal summary.
        case CONFLICTING_ASSIGNMENTS: ++errors; break;
        case DEPOPULATED:
            m_depopulated_regs.push_back(atom);
            m_a2c->set_atom_metadata(atom, no_touch, locked);
            atom->set_bit(DEPOPULATED_BIT);
            break;
        default: TAVRO_INTERNAL_ERROR("Unexpected status flag on depopulation node");
        }
        // Stands after the switch, so this break leaves the atom loop. With a maximum of 5, the
        // fifth conflict ends the walk and the summary covers the atoms seen up to then.
        if (max_errors >= 1 && errors >= max_errors) break;
    }
    print_warning_summary(refused);
    // One conflict is enough to keep the engine from being called, even if other registers were
    // accepted. Those keep their metadata and bit and stay in the lists.
    if (errors > 0) return false;
    if (m_depopulated_regs.empty()) return true;
    tavro_debug(DEPOP_TEXT::DEPOPULATES, m_depopulated_regs.size());

    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    // Declared before the utility that is created from it, so it is destroyed after it.
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    return utility->force_depopulate(m_depopulated_regs, taints);
}

// Goes from general to specific: flip-flop, conflicting assignments, placement, then the P2C side
// and last the C2P side. The first check that settles the matter gives the status, so a register
// is recorded for one direction at most.
DEDICATED_DEPOP_STATUS TAVRO_DEDICATED_REPOPULATION_MANAGER::evaluate_candidate(CDB_ATOM_NODE* atom) {
    if (!m_a2c) TAVRO_INTERNAL_ERROR("m_a2c");
    if (!atom) TAVRO_INTERNAL_ERROR("atom");
    if (!atom->is_ff()) return NOT_A_CANDIDATE;
    const int id = int(atom->get_id());
    if (m_verbose) tavro_debug(DEPOP_TEXT::V_EVALUATING, id, atom->get_string_hpath());
    const bool p2c = has_p2c_surge_assignment(atom);
    const bool c2p = has_c2p_surge_assignment(atom);
    if (m_verbose && p2c) tavro_debug(DEPOP_TEXT::V_ASSIGNMENT, id, DEPOP_TEXT::P2C_ASSIGNMENT_NAME);
    if (m_verbose && c2p) tavro_debug(DEPOP_TEXT::V_ASSIGNMENT, id, DEPOP_TEXT::C2P_ASSIGNMENT_NAME);
    if (p2c && c2p) {
        msg_post_and_delete(ETAVRO_FORCED_SURGE_REGISTER_HAS_C2P_AND_P2C_CONSTRAINT(atom->get_string_hpath()), nullptr);
        return CONFLICTING_ASSIGNMENTS;
    }
    // Done ahead of the placement test, so a register with its own assignment has its refusal or
    // conflict reported even when it is already placed. Registers without one are checked for
    // secondary signals later, on the side that considers them.
    if (p2c || c2p) {
        if (has_secondary_signal(atom)) return SECONDARY_SIGNAL;
        // The register cannot both sit at its periphery port and keep its exact core location.
        if (has_exact_locked_core_location(atom)) {
            msg_post_and_delete(ETAVRO_FORCED_SURGE_REGISTER_HAS_LOCATION_ASSIGNMENT(
                                    atom->get_string_hpath(), p2c ? DEPOP_TEXT::P2C_ASSIGNMENT_NAME : DEPOP_TEXT::C2P_ASSIGNMENT_NAME),
                                nullptr);
            return CONFLICTING_ASSIGNMENTS;
        }
    }
    if (is_placed_atom(atom)) {
        if (m_verbose) tavro_debug(DEPOP_TEXT::V_ALREADY_PLACED, id);
        return NOT_A_CANDIDATE;
    }
    if (!dedicated_depop_options().disable_p2c) {
        // Separates a final P2C verdict from "not a P2C transfer, try C2P", which the status alone
        // cannot express.
        bool decided = false;
        const DEDICATED_DEPOP_STATUS status = evaluate_p2c(atom, p2c, decided);
        if (decided) return status;
    }
    return evaluate_c2p(atom, c2p);
}

DEDICATED_DEPOP_STATUS TAVRO_DEDICATED_REPOPULATION_MANAGER::evaluate_p2c(CDB_ATOM_NODE* reg, bool p2c, bool& decided) {
    const CDB_ATOM_ITERM* data_in = reg->get_input_term_by_type(DB_PORT_D);
    if (!is_driven_input(data_in)) return NOT_A_CANDIDATE;
    CDB_ATOM_OTERM* source = data_in->get_source(CDB_TRAVERSE_HIERARCHY);
    CDB_ATOM_NODE* periphery = source->get_my_node();
    // The driver has to be something other than a flip-flop and already placed. Otherwise this is
    // no P2C transfer and decided stays false, leaving the C2P side to look.
    if (periphery->is_ff() || !is_placed_atom(periphery)) return NOT_A_CANDIDATE;
    // From here a refusal is final and the C2P side is not tried. The end of the function takes
    // this back when nothing asks for the transfer.
    decided = true;
    // The request may come from the register, from the periphery atom that drives it, or from the
    // option that takes every transfer.
    if (p2c || has_p2c_surge_assignment(periphery) || dedicated_depop_options().every_transfer) {
        const auto refuse = [&](DEDICATED_DEPOP_STATUS status, const char* reason) {
            if (m_verbose)
                tavro_debug(DEPOP_TEXT::V_REFUSED, int(reg->get_id()), reason, int(periphery->get_id()), periphery->get_location_index());
            return status;
        };
        // Needed although evaluate_candidate has the same test, because that one covers just
        // registers with an assignment of their own.
        if (has_secondary_signal(reg)) return refuse(SECONDARY_SIGNAL, DEPOP_TEXT::REASON_SECONDARY_SIGNAL);
        const CDB_ATOM_OTERM* data_out = reg->get_output_term_by_type(DB_OPORT_REGOUT);
        if (!data_out || !has_hierarchy_fanout(data_out)) return refuse(DISCONNECTED, DEPOP_TEXT::REASON_DISCONNECTED);
        // Looks at fanout inside this netlist, so that a port or blackbox is met as an atom of its
        // own.
        if (dedicated_depop_options().skip_boundary)
            for (const CDB_ATOM_ITERM* fanout : data_out->cfanout(CDB_TRAVERSE_THIS_NETLIST))
                if (is_partition_boundary_atom(fanout->get_my_node())) return refuse(BOUNDARY_CROSSING, DEPOP_TEXT::REASON_BOUNDARY_CROSSING);
        // Several fanouts on the periphery source are only logged. The C2P side is stricter and
        // refuses a register whose output has more than one.
        if (m_verbose && !source->has_fanout_exactly(1, CDB_TRAVERSE_HIERARCHY))
            tavro_debug(DEPOP_TEXT::V_P2C_SOURCE_FANOUT, int(reg->get_id()), int(periphery->get_id()));
        return record_p2c(reg, periphery, source);
    }
    // In a user rapid recompile, a register whose path has the duplicate mark takes over the
    // request of a sibling. For example, "u1|r~_Duplicate" is 15 characters long and has the mark,
    // so it is recorded if another fanout of the same source carries the P2C assignment.
    const std::string path = reg->get_string_hpath();
    if (RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() && path.size() >= MINIMUM_DUPLICATE_PATH &&
        path.find(DEPOP_TEXT::DUPLICATE_MARK) != std::string::npos)
        for (const CDB_ATOM_ITERM* sibling : source->cfanout(CDB_TRAVERSE_HIERARCHY))
            if (sibling->get_my_node() != reg && has_p2c_surge_assignment(sibling->get_my_node()))
                return record_p2c(reg, periphery, source);
    // Nobody asked for this transfer, so the register is still open to the C2P side.
    decided = false;
    return NOT_A_CANDIDATE;
}

DEDICATED_DEPOP_STATUS TAVRO_DEDICATED_REPOPULATION_MANAGER::record_p2c(CDB_ATOM_NODE* reg, CDB_ATOM_NODE* periphery,
                                                                        CDB_ATOM_OTERM* source) {
    set_metadata(reg, DEPOP_TEXT::META_P2C_ZIPI, DEPOP_TEXT::META_P2C);
    // A register may be recorded once per instance; reaching this point a second time would put it
    // in the candidate list twice.
    if (m_candidate_to_p2c_periphery_atom_oterm_map.count(reg) != 0)
        TAVRO_INTERNAL_ERROR("m_candidate_to_p2c_periphery_atom_oterm_map.count(atom) == 0");
    m_p2c_candidates.push_back(reg);
    m_candidate_to_p2c_periphery_atom_oterm_map[reg] = {periphery, source};
    if (m_verbose) tavro_debug(DEPOP_TEXT::V_RECORDED, int(reg->get_id()), DEPOP_TEXT::META_P2C);
    return DEPOPULATED;
}

DEDICATED_DEPOP_STATUS TAVRO_DEDICATED_REPOPULATION_MANAGER::evaluate_c2p(CDB_ATOM_NODE* reg, bool c2p) {
    CDB_ATOM_OTERM* data_out = reg->get_output_term_by_type(DB_OPORT_REGOUT);
    if (dedicated_depop_options().disable_c2p || !data_out) return NOT_A_CANDIDATE;
    const int id = int(reg->get_id());
    CDB_ATOM_NODE* dst_node = nullptr;
    CDB_ATOM_ITERM* periphery_side_iterm = nullptr;
    int qualifying = 0;
    unsigned dst_setting = 0;
    // Looks for placed fanout atoms that are not flip-flops and for which the transfer is
    // requested by either end or by the option. The last one found supplies the periphery
    // terminal.
    for (CDB_ATOM_ITERM* fanout : data_out->fanout(CDB_TRAVERSE_HIERARCHY)) {
        CDB_ATOM_NODE* q = fanout->get_my_node();
        if (!q || q->is_ff() || !is_placed_atom(q) || !(c2p || has_c2p_surge_assignment(q) || dedicated_depop_options().every_transfer)) continue;
        // A second match already rules the register out, so the remaining fanout need not be
        // visited.
        if (++qualifying > 1) break;
        if (m_verbose) tavro_debug(DEPOP_TEXT::V_C2P_FANOUT, int(q->get_id()), q->get_string_hpath());
        dst_node = q;
        periphery_side_iterm = fanout;
        const SURGE_ENUM_OPTION* chain = surge_assignment(q, SURGE_DELAY_CHAIN_ASSIGNMENT);
        // 0 stands for "no setting on the periphery atom", which is free for that use because a
        // converted value is 1, 2 or 4.
        dst_setting = chain ? to_surge_delay_chain_setting(chain->get_value()) : 0;
    }
    // One match is not enough; it must also be the sole fanout. A register driving one placed
    // periphery atom and one core cell has qualifying at 1 but two fanouts, and is refused.
    if (qualifying != 1 || !data_out->has_fanout_exactly(1, CDB_TRAVERSE_HIERARCHY)) {
        if (m_verbose) tavro_debug(qualifying == 0 ? DEPOP_TEXT::V_NO_C2P : DEPOP_TEXT::V_MANY_C2P, id);
        return MULTIPLE_FANOUT;
    }
    if (!(dst_node && periphery_side_iterm)) TAVRO_INTERNAL_ERROR("dst_node && periphery_side_iterm");
    if (has_secondary_signal(reg)) return SECONDARY_SIGNAL;
    const CDB_ATOM_ITERM* data_in = reg->get_input_term_by_type(DB_PORT_D);
    if (!data_in || !data_in->get_source(CDB_TRAVERSE_HIERARCHY)) return DISCONNECTED;
    // May be null although the look-up through the hierarchy found a source, hence the null test
    // before the boundary check.
    const CDB_ATOM_OTERM* local_source = data_in->get_source(CDB_TRAVERSE_THIS_NETLIST);
    if (dedicated_depop_options().skip_boundary && local_source && is_partition_boundary_atom(local_source->get_my_node()))
        return BOUNDARY_CROSSING;

    if (m_candidate_to_c2p_periphery_atom_iterm_map.count(reg) != 0)
        TAVRO_INTERNAL_ERROR("m_candidate_to_c2p_periphery_atom_iterm_map.count(atom) == 0");
    // Recording starts after the last refusal, so a refused register leaves no entry, metadata or
    // delay setting behind.
    m_c2p_candidates.push_back(reg);
    m_candidate_to_c2p_periphery_atom_iterm_map[reg] = {dst_node, periphery_side_iterm};
    set_metadata(reg, DEPOP_TEXT::META_P2C_ZIPI, DEPOP_TEXT::META_C2P);
    // The register's own assignment wins over the periphery atom's. With 240 on the register and
    // 238 on the atom, the setting written is 4, not 1. With neither, nothing is written.
    if (const SURGE_ENUM_OPTION* own = surge_assignment(reg, SURGE_DELAY_CHAIN_ASSIGNMENT))
        m_cga->set_uint_data(reg, CGA_UINT_DELAY_CHAIN_SETTING, to_surge_delay_chain_setting(own->get_value()));
    else if (dst_setting != 0)
        m_cga->set_uint_data(reg, CGA_UINT_DELAY_CHAIN_SETTING, dst_setting);
    if (m_verbose) tavro_debug(DEPOP_TEXT::V_RECORDED, id, DEPOP_TEXT::META_C2P);
    return DEPOPULATED;
}

bool TAVRO_DEDICATED_REPOPULATION_MANAGER::repopulate_with_port_gids() {
    if (m_depopulated_regs.empty()) return true;
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (!bundle) TAVRO_INTERNAL_ERROR("DBCM chip must be loaded before running p2c flow");
    // The port look-ups below read this map, so it has to be filled first. An existing map that is
    // not empty is reused.
    if (!bundle->get_port_map_db() || bundle->get_port_map_db()->empty()) {
        tavro_debug_text(DEPOP_TEXT::RUNNING_U2B2);
        m_env->run_u2b2_prefit();
    }
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    // Both port maps are complete before the engine is called, so a missing port stops the work
    // before any register is repopulated.
    const RTM_PORT_GID_MAP p2c_ports =
        candidate_port_gids(m_p2c_candidates, m_candidate_to_p2c_periphery_atom_oterm_map,
                  "find_it != m_candidate_to_p2c_periphery_atom_oterm_map.end()",
                  [&](const PERIPHERY_OTERM_REF& ref) { return get_p2c_top_level_port_gid(ref.atom, ref.oterm); });
    const RTM_PORT_GID_MAP c2p_ports =
        candidate_port_gids(m_c2p_candidates, m_candidate_to_c2p_periphery_atom_iterm_map,
                  "find_it != m_candidate_to_c2p_periphery_atom_iterm_map.end()",
                  [&](const PERIPHERY_ITERM_REF& ref) { return get_c2p_top_level_port_gid(ref.atom, ref.iterm); });
    return utility->repopulate_p2c_c2p_registers(m_p2c_candidates, p2c_ports, m_c2p_candidates, c2p_ports);
}

int TAVRO_DEDICATED_REPOPULATION_MANAGER::get_p2c_top_level_port_gid(CDB_ATOM_NODE* src_atom, CDB_ATOM_OTERM* term) const {
    return periphery_top_level_port_gid(src_atom, term);
}

int TAVRO_DEDICATED_REPOPULATION_MANAGER::get_c2p_top_level_port_gid(CDB_ATOM_NODE* dst_atom, CDB_ATOM_ITERM* term) const {
    return periphery_top_level_port_gid(dst_atom, term);
}

bool TAVRO_DEDICATED_REPOPULATION_MANAGER::has_secondary_signal(const CDB_ATOM_NODE* atom) const {
    if (!atom) TAVRO_INTERNAL_ERROR("atom");
    if (!atom->is_ff()) TAVRO_INTERNAL_ERROR("atom->is_ff()");
    // Counts every connected input besides clock and data unless it is tied low. A clear tied low
    // is therefore accepted, while one driven by a signal or tied high makes the register
    // unsuitable.
    for (const CDB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm->is_connected() && tavro_iterm_drive(iterm) != TAVRO_ITERM_DRIVE::CONSTANT_LOW &&
            iterm->get_port_type() != DB_PORT_CLK && iterm->get_port_type() != DB_PORT_D)
            return true;
    return false;
}

bool TAVRO_DEDICATED_REPOPULATION_MANAGER::has_p2c_surge_assignment(const CDB_ATOM_NODE* atom) const {
    return has_surge_assignment(atom, P2C_SURGE_ASSIGNMENT);
}

bool TAVRO_DEDICATED_REPOPULATION_MANAGER::has_c2p_surge_assignment(const CDB_ATOM_NODE* atom) const {
    return has_surge_assignment(atom, C2P_SURGE_ASSIGNMENT);
}

bool TAVRO_DEDICATED_REPOPULATION_MANAGER::has_exact_locked_core_location(const CDB_ATOM_NODE* reg) const {
    const FITCC_DESIGN* design = m_env->get_design();
    // Without a design there is no location constraint to read, so nothing can conflict.
    if (!design) return false;
    const FMAIN_LOCATION_CONSTRAINT constraint = design->get_atom_location_constraint(reg->get_id());
    // All three conditions have to hold. A pin assignment whose locked constraint is not exact,
    // such as one that leaves a choice of places, is no conflict.
    return constraint.get_source() == FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT &&
           constraint.has_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCKED) &&
           constraint.get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT).is_specified_exactly();
}

void TAVRO_DEDICATED_REPOPULATION_MANAGER::set_metadata(const CDB_ATOM_NODE* atom, const char* key, const char* value) const {
    // Key and value both become symbols of the atom metadata namespace. The change lands on the
    // atom and not in the manager, which is why the method can be const.
    m_a2c->set_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, key), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, value));
}
