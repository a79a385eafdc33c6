// The steps of the prefit operations: delay chains, MAC operations, the incremental-compile data,
// RAM ports, the logic-cell count and the raw IOPLL check.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_mem.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_option.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "dsp/tavro_mac_merge.h"
#include "dsp/tavro_mac_sign_extension.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_location_checks.h"
#include "fitter/fitcc/fitter_prefit_ops.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "periph/periph_place_steps.h"
#include "pll/tavro_pll_delay_chains_op.h"
#include "tavro_internal_error.h"

namespace {

// Supplies steps that place_pre_vpr chains together, where false ends the chain and a step that is
// switched off or does not concern the device family gives true. They pass no results to each
// other directly but work through m_env, so the order of the calls decides which netlist each one
// finds. Ini settings choose the operations, and the MAC and IOPLL steps also consult project
// options through m_cmp.
constexpr ACF_VARIABLE_TYPE_ENUM MAC_MERGE_OPTION = ACF_VARIABLE_TYPE_ENUM(873);
constexpr int MAC_MERGE_ALLOWED = 3;
constexpr ACF_VARIABLE_TYPE_ENUM RAW_IOPLL_CHECK_OPTION = ACF_VARIABLE_TYPE_ENUM(645);
constexpr DB_INPUT_PORT_TYPE IOPLL_CHECKED_PORTS[] = {DB_INPUT_PORT_TYPE(3397), DB_INPUT_PORT_TYPE(3396)};

// The timing-driven-compile utility that the transmit deskew needs, reflecting the netlist's
// changes.
void request_tdc_utility_for_deskew(FITCC_ENV* env) {
    env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, 6, false, false, false,
                                                false, nullptr, false, false);
}

// Transceiver transmit deskew; it does not decide the delay chains' result.
void run_transmit_deskew(FITCC_ENV* env) {
    // Being static, the setting is read on the first call and kept for the rest of the process; a
    // later ini change has no effect here. The HALVIK branch does not look at it.
    static const bool pk_deskew_on = cfg_is_on("tavro_enable_hssi_pk_tx_deskew_op_post_fpp", true);
    switch (env->get_base_family_code()) {
        case DEV_FAMILY_OBDANA: return;
        case DEV_FAMILY_HALVIK: {
            HSSI_HV_TX_DESKEW_OP deskew(env->get_chip_db_entry(), env->get_atom_netlist());
            if (deskew.init()) deskew.work();
            return;
        }
        default: {
            if (!pk_deskew_on) return;
            HSSI_PK_TX_DESKEW_OP deskew(env->get_atom_netlist());
            if (!deskew.init()) return;
            // The utility is requested only once init() has succeeded, and before work() runs. A
            // netlist that init() turns down does not pay for the request.
            request_tdc_utility_for_deskew(env);
            deskew.work();
        }
    }
}

template <int KIND>
const HDB_DERIVED_OPTION<KIND, 0>* project_option(const CMP_FACADE* cmp, ACF_VARIABLE_TYPE_ENUM variable) {
    // A null facade is passed on as a null option interface. Both callers test the result for null
    // and have their own answer for a missing option.
    return HDB_DERIVED_OPTION<KIND, 0>::get_single_option(cmp ? cmp->get_option_interface() : nullptr, variable, true);
}

// One checked port is enough to make an IOPLL raw: if the first is connected and the second has no
// terminal at index 0, or an unconnected one, the answer is true. Only with both connected is it
// false.
bool is_raw_iopll(const CDB_ATOM_NODE& atom) {
    if (atom.get_atom_type() != CDB_ATOM_TYPE_IOPLL) return false;
    for (DB_INPUT_PORT_TYPE port : IOPLL_CHECKED_PORTS) {
        const CDB_ATOM_ITERM* iterm = atom.get_input_term_by_type(port, 0);
        if (!iterm || !iterm->is_connected()) return true;
    }
    return false;
}

}  // namespace

bool TAVRO_EXPERT::process_delay_chains() {
    TAVRO_DELAY_CHAIN_OP delay_chains(m_env);
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Process delay chains (2)", BIN_LEVEL);
    // The same operation object runs all three modes, with the user settings read before the two
    // validations. A failing mode keeps the later ones from running.
    bool ok = delay_chains.work(TAVRO_DELAY_CHAIN_OP::READ_USER_SETTING_WITH_WARNINGS) &&
              delay_chains.work(TAVRO_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_ITSELF) &&
              delay_chains.work(TAVRO_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_OTHERS);
    if (cfg_is_on("fitcc_pll_delay_chain_opt_post_fpp", true)) {
        TAVRO_PLL_DELAY_CHAINS_OP pll_delay_chains(m_env);
        ok = ok && pll_delay_chains.work(PLL_OPTIMIZATION_MODE_DEFAULT);
    }
    // This does not depend on ok, so the deskew is also attempted after a delay-chain failure; the
    // failure is still what the caller receives.
    if (m_env->tdc_is_on()) run_transmit_deskew(m_env);
    return ok;
}

bool TAVRO_EXPERT::run_mac_operations() {
    const auto* merge_option = project_option<ACF_VALUE_TYPE_ENUMERATION>(m_cmp, MAC_MERGE_OPTION);
    // A missing option opens the gate just as the allowed value does. A value of 3 or no option at
    // all lets the merge and the location check run, while a value of 2 closes both.
    const bool gate_open = !merge_option || merge_option->get_enum_value() == MAC_MERGE_ALLOWED;
    bool ok = true;
    if (gate_open && !cfg_is_on("fitcc_mac_merge_skip")) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "MAC Merge Op", BIN_LEVEL);
        ok = TAVRO_MAC_MERGE_OP(m_env, false).work();
    }
    // The sign extension does not depend on the gate, so it still runs when the project option
    // rules out merging. It follows the merge, and the location check comes last so that it judges
    // the outcome of both.
    if (ok && !cfg_is_on("fsac_mac_width_adjust_skip")) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "MAC Sign Extension", BIN_LEVEL);
        ok = TAVRO_MAC_SIGN_EXTENSION(m_env).work();
    }
    if (ok && gate_open && !cfg_is_on("fitcc_mac_location_check_skip")) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "MAC Loc Check", BIN_LEVEL);
        if (!FITCC_MAC_LOCATION_CHECK(m_env, "last").work(true)) {
            tavro_debug("FITCC_MAC_LOCATION_CHECK('last') failed");
            ok = false;
        }
    } else {
        // This branch is also reached after a failed merge or sign extension, so the message alone
        // does not show that a setting turned the check off.
        tavro_debug("skipping FSAC_MAC_LOCATION_CHECK('last')");
    }
    return ok;
}

bool TAVRO_EXPERT::prepare_kic() {
    FITCC_INCREMENTAL_UTILITY* netlist_reuse = m_env->get_netlist_reuse_utility();
    // No reuse utility means there is nothing to create, which counts as success.
    if (!netlist_reuse) return true;
    const bool created = netlist_reuse->create_postfit_rcf();
    tavro_debug("prepare_kic %s", created ? "passed" : "failed");
    return created;
}

bool TAVRO_EXPERT::adjust_ram_ports() {
    // The family supplies only the default, on for all but HALVIK, and the ini can override it
    // either way. When the placer is to be skipped, m_skip_vpr rules out both RAM operations
    // whatever the settings say.
    const bool ground_default = m_env->get_base_family_code() != DEV_FAMILY_HALVIK;
    if (cfg_is_on("fitcc_add_ground_address_lines_to_ram_op", ground_default) && !m_skip_vpr) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "Add GND Addr lines to RAM", BIN_LEVEL);
        if (!FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP(m_env).work()) {
            tavro_debug("FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP operation failed");
            return false;
        }
    }
    // The setting is a negative one: left at its default of off, the data duplication runs.
    if (!cfg_is_on("fitcc_disable_data_demux", false) && !m_skip_vpr) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "DUP Ram signals", BIN_LEVEL);
        return FSAC_RAM_DUP_DATA_OP(m_env).work();
    }
    return true;
}

bool TAVRO_EXPERT::count_lcells_after_prefit() {
    tavro_debug("Counting number of lcells after fitter pre-processing...");
    if (!m_design) TAVRO_INTERNAL_ERROR("design!=0");
    int lcells = 0;
    // Without a netlist the count stays 0 and the step still passes. The traversal covers the
    // whole hierarchy, not just the top level.
    if (CDB_ATOM_NETLIST* netlist = m_env->get_atom_netlist())
        for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_lcell()) ++lcells;
    tavro_debug("num_lcells_after_prefit= %i", lcells);
    tavro_debug("num_lcell_combs_after_prefit= %i", lcells);
    const bool stop = cfg_is_on("debug_stop_after_prefit");
    if (stop) tavro_debug("****** Stopping after prefit as per INI config *******");
    MEM_MANAGER::check_memory_guards();
    // A requested stop is returned as false, so place_pre_vpr treats it like a failed step and
    // goes straight to closing the preparation.
    return !stop;
}

bool TAVRO_EXPERT::check_raw_iopll() {
    if (m_env->get_base_family_code() != DEV_FAMILY_PELKOR) return true;
    const auto* check_option = project_option<ACF_VALUE_TYPE_BOOLEAN>(m_cmp, RAW_IOPLL_CHECK_OPTION);
    // A missing option means that the check was not asked for, the same as one set to false.
    if (!check_option || !check_option->get_value()) return true;
    CDB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (!netlist) return true;
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) {
        // The ini exemption is looked up only for atoms already found to be raw. The first one
        // without it ends the scan, so a netlist with three such atoms yields one message.
        if (!is_raw_iopll(*atom) || cfg_is_on("allow_raw_iopll_wysiwyg")) continue;
        msg_post_and_delete(ETAVRO_TAVRO_ILLEGAL_RAW_IOPLL(atom->get_string_hpath()), msg_get_default_report());
        return false;
    }
    return true;
}
