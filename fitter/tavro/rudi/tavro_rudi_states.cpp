/*
 * Builds the reduced state of a partition, switches partitions between their states, and finds the
 * inputs where kept atoms meet the rest. create_rudi_states_for_partition has to run first for a
 * partition, because the later switch passes over those without a depopulated state. The switch
 * also brings the design-wide data into line with the contents that are now active.
 * compute_boundary_iterms stands apart and reads only a keep set and the netlist around it.
 */
#include "rudi/tavro_rudi_states.h"

#include "rudi/tavro_rudi.h"
#include "rudi/tavro_rudi_dbops.h"
#include "rudi/tavro_rudi_debug.h"
#include "rudi/tavro_rudi_state_texts.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dbcm.h"
#include "frame/tavro_debug.h"

// The flag does not choose the state: the caller passes the state to activate, and
// restore_at_final decides only what is done around the switch.
void set_active_state_for_all_rudi_partitions(KHD_PARTITION::STATE_ENUM state, bool restore_at_final) {
    const GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_STATE_TEXT::SET_ACTIVE_STATE_BIN, BIN_LEVEL, RUDI_STATE_TEXT::BIN_CATEGORY);
    RUDI_RESET_SINGLETONS reset_singletons;
    // Released while the contents to leave are still active.
    if (restore_at_final) reset_singletons = reset_design_singletons();
    KHD_DESIGN* design = rudi_current_design();
    for (KHD_PARTITION* partition : design->partitions())
        if (partition->has_state(KHD_PARTITION::RUDI_DEPOPULATED)) partition->set_active_state(state);
    // Read after the loop, so that it is the netlist of whichever state is now active.
    CDB_ATOM_NETLIST* top = design->get_top_partition()->get_netlist();
    if (restore_at_final) {
        // Takes what was released before the switch, so the release, the switch and this push must
        // keep their order.
        push_new_design_data(reset_singletons, false);
        rudi_set_active(false);
        if (cfg_is_on(RUDI_STATE_TEXT::DEBUG_INI)) {
            dump_rudi_netlist(top, RUDI_STATE_TEXT::DONE_TAG);
            dump_rudi_routing(RUDI_STATE_TEXT::DONE_TAG);
        }
    } else if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle()) {
        // On a switch that is not the final restore, an existing bundle is only pointed at the
        // current top netlist.
        bundle->set_atom_netlist(top);
    }
}

void create_rudi_states_for_partition(KHD_PARTITION* partition, RUDI_NODE_SET* keep_set,
                                      const RUDI_ROUTING_TO_KEEP& routing_to_keep, int, RUDI_RETIRED_ATOMS* retired) {
    KDB_STATE& state = create_depopulated_state(partition);
    if (cfg_is_on(RUDI_STATE_TEXT::DEBUG_KEEP_REASONS_INI)) {
        tavro_debug("%s", RUDI_STATE_TEXT::REASONS_START);
        for (const std::string& reason : keep_set->m_reasons) tavro_debug(RUDI_STATE_TEXT::REASON_LINE, reason);
        tavro_debug("%s", RUDI_STATE_TEXT::REASONS_DONE);
    }
    RUDI_NODE_SET state_keep_set;
    // The state has a netlist of its own, so the atoms of keep_set are matched to the state's
    // atoms by id before the filter uses them.
    copy_keep_set_by_id(state_keep_set, *keep_set, get_state_netlist(state));
    filter_state(partition, state, state_keep_set, routing_to_keep, retired);
    // Activated only once the filter is done. The read-only status comes last, because the filter
    // has to change the state.
    partition->set_active_state(KHD_PARTITION::RUDI_DEPOPULATED);
    KHD_UTILS::set_read_only_status(state, true);
}

void compute_boundary_iterms(RUDI_BOUNDARY_ITERMS& boundary_iterms, const RUDI_NODE_SET& keep_set) {
    boundary_iterms = RUDI_BOUNDARY_ITERMS();
    // The terminal slots and the raw fanout lists are read directly; marked loads are passed
    // over, as the netlist's own fanout walk does.
    for (CDB_ATOM_NODE* atom : keep_set.m_nodes) {
        for (CDB_ATOM_ITERM* iterm : atom->iterm_slots()) {
            const CDB_ATOM_OTERM* driver = iterm ? iterm->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
            // An input with no driver, or with a kept one, is not on the boundary. With A and B
            // kept and X not, X to A yields A's input, B to X yields X's input, and A to B yields
            // nothing. The result can therefore hold inputs of atoms outside the keep set.
            if (driver != nullptr && !keep_set.contains(driver->get_my_node())) boundary_iterms.insert(iterm);
        }
        for (CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
            if (oterm == nullptr) continue;
            for (CDB_ATOM_ITERM* load = oterm->begin_raw_iterm_fanout(); load != nullptr; load = load->get_next_fanout(CDB_TRAVERSE_RAW))
                if (!load->is_marked() && !keep_set.contains(load->get_my_node())) boundary_iterms.insert(load);
        }
    }
}
