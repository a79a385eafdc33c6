// The device-independent netlist changes made before a device is chosen, and the grounding of
// blackbox inputs that nothing drives.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_amm.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_prefit_ops.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_iterm_drive.h"
#include "frame/tavro_workaround_notes.h"
#include "netlist_ops/tavro_chain_loc_propagate_op.h"
#include "rapid_recompile.h"
#include "tavro_internal_error.h"

#include <memory>
#include <vector>

namespace {

// Changes the netlist in a fixed order, each step running only while the earlier ones succeeded:
// blackbox grounding, register power-up, pre-fit adjustment, global assignments, delay chains,
// metastability conversion and chain propagation. A rapid recompile in which all partitions can
// skip both the routed and the retimed stage bypasses the whole sequence and counts as success.
// Grounding first gathers blackboxes, then each one's undriven inputs, and only then rewires, so
// no list is edited while it is walked.
bool every_partition_skips_to_finalize() {
    return RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() &&
           RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT_BASE::ROUTED) &&
           RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT_BASE::RETIMED);
}

// For the one base family the step runs whatever the setting says; other families need the setting
// on.
bool global_assignments_wanted(const FITCC_ENV* env) {
    return env->get_base_family_code() == DEV_FAMILY_PELKOR || cfg_is_on("tavro_use_global_asgn_op");
}

// The name of a blackbox input: the name of the child's input port it continues as, else its
// number.
std::string blackbox_port_name(const CDB_ATOM_BLACKBOX& blackbox, const CDB_ATOM_ITERM& iterm) {
    const CDB_ATOM_NETLIST* child = blackbox.get_child_netlist();
    const CDB_ATOM_NODE* port = child ? child->get_input_port(iterm.get_index()) : nullptr;
    // With no child netlist, no matching port or an unnamed port, input 3 is reported simply as
    // "3".
    return port && !port->get_instance_name().empty() ? port->get_instance_name() : std::to_string(iterm.get_index());
}

void ground_unsourced_iterms(CDB_ATOM_BLACKBOX& blackbox, AMM_ATOM_MOD_UTILITY& amm) {
    const std::string path = blackbox.get_string_hpath();
    tavro_debug("Grounding unsourced iterms on blackbox %s", path.c_str());
    std::vector<CDB_ATOM_ITERM*> unsourced;
    // Inputs held at a constant are gathered along with undriven ones, since anything other than a
    // real signal counts as unsourced here.
    for (CDB_ATOM_ITERM* iterm : blackbox.iterms())
        if (tavro_iterm_drive(iterm) != TAVRO_ITERM_DRIVE::SIGNAL) unsourced.push_back(iterm);
    CDB_ATOM_NETLIST* netlist = blackbox.get_parent_netlist();
    for (CDB_ATOM_ITERM* iterm : unsourced) {
        const std::string port = blackbox_port_name(blackbox, *iterm);
        // Tying a constant-high input to ground would invert its value, so this case stops with an
        // internal error instead of being rewired.
        if (tavro_iterm_drive(iterm) == TAVRO_ITERM_DRIVE::CONSTANT_HIGH)
            TAVRO_INTERNAL_ERROR(tavro_format("Port %s on bb %s has no driver but is set to be driven high.",
                                              port.c_str(), path.c_str())
                                     .c_str());
        tavro_debug("...Grounding iterm %s", port.c_str());
        // The old connection is removed before the input is attached to the parent netlist's
        // ground output, the netlist that holds the blackbox rather than its child.
        netlist->disconnect(iterm);
        amm.reconnect(iterm, netlist->get_gnd_oterm(), false);
    }
}

}  // namespace

bool TAVRO_EXPERT::modify_design_without_device() {
    if (every_partition_skips_to_finalize()) {
        tavro_debug("RR skip-to-finalize flow is skipping TAVRO_EXPERT::modify_design_without_device!");
        return true;
    }
    const FITCC_ECO* eco = m_env->get_eco();
    // Both conditions are needed, and the flag affects only the delay-chain step; an ECO compile
    // still gets the other changes.
    const bool eco_skip = eco->is_eco_compile() && eco->eco_skip_vpr();

    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::FF_MODES_WITHOUT_DEVICE>("fit_ffmodes", 66797,
                                                                              "Implement FF modes, maybe");
    bool ok = ground_unsourced_blackbox_iterms();
    // Runs only after grounding has succeeded, and does not feed into ok.
    if (ok) FSAC_FF_POWER_UP_OP(m_env).work(OPERATION_STEP_0);
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::HSSI_POWERDOWN>(
        "fit_hssi", 66171, "Move HSSI powerdown to non-VDV location and enable");
    ok = ok && FSAC_PRE_FIT_NETLIST_ADJUST_OP(m_env).work();
    if (global_assignments_wanted(m_env) && ok) {
        ok = FSAC_GLOBAL_ASGN_OP(m_env).work();
        if (!ok) tavro_debug("Failed FSAC_GLOBAL_ASGN_OP");
    }
    if (ok && !eco_skip) {
        TAVRO_DELAY_CHAIN_OP delay_chains(m_env);
        // User settings are read before the chains are validated, and a failed read skips the
        // validation.
        ok = delay_chains.work(TAVRO_DELAY_CHAIN_OP::READ_USER_SETTING) &&
             delay_chains.work(TAVRO_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_ITSELF);
    }
    ok = ok && FSAC_METASTABLE_FF_CONVERSION_OP(m_env).work();
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::ACF_HSSI_PMA_ASSIGNMENTS>(
        "fit_hssi_pma", 66179, "Process ACF assignments for HSSI PMA atoms");
    // Propagation is skipped after an earlier failure, whereas the workaround notes above are
    // issued either way.
    return ok && tavro_propagate_chain_assignments(m_env);
}

// The result is true whenever the function returns, because a conflicting constant-high input is
// raised as an internal error instead.
bool TAVRO_EXPERT::ground_unsourced_blackbox_iterms() {
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> amm(m_env->create_atom_mod_utility_for_algorithm(9, nullptr));
    TAVRO_ASSERT(amm != nullptr);
    std::vector<CDB_ATOM_BLACKBOX*> blackboxes;  // gathered first: grounding adds constant atoms
    for (CDB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(CDB_TRAVERSE_WITH_BOXES))
        if (auto* blackbox = atom->is_blackbox() ? dynamic_cast<CDB_ATOM_BLACKBOX*>(atom) : nullptr)
            blackboxes.push_back(blackbox);
    for (CDB_ATOM_BLACKBOX* blackbox : blackboxes) {
        // A blackbox that may not be modified keeps its unsourced inputs; it is noted once and the
        // loop goes on to the next.
        if (!blackbox->is_modifiable()) {
            tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::EMIF_UNCONNECTED_PORTS>(
                "fit_emif", 343304, "EMIF shouldn't create ungrounded unconnected ports");
            continue;
        }
        ground_unsourced_iterms(*blackbox, *amm);
    }
    return true;
}
