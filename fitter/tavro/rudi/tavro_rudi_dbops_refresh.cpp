// Release and refresh of the services that keep their own view of the design.
#include "rudi/tavro_rudi_dbops.h"

#include "rudi/tavro_rudi_state_texts.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_place_db.h"
#include "db/db_u2b2_mapping_model.h"
#include "db/db_u2b2_port_map_interface.h"
#include "ddb/ddb_dbcm.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "rapid_recompile.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <vector>

namespace {

[[noreturn]] void refresh_error(const char* condition, int line) {
    tavro_internal_error(condition, RUDI_STATE_TEXT::DBOPS_SOURCE, line);
}

// The s_unspecified argument selects the partition's active state, so the callers below see the
// reduced state or the full one, depending on which is switched on.
const KDB_STATE& active_kdb_state(const KHD_PARTITION& partition) {
    return partition.get_state(KHD_PARTITION::s_unspecified)->get_kdb_state();
}

}  // namespace

// The first half of a switch of partition states; push_new_design_data is the second and needs the
// set returned here. Services with pointers into the old netlists are dropped before the
// partitions are unlinked.
RUDI_RESET_SINGLETONS reset_design_singletons() {
    RUDI_RESET_SINGLETONS reset_singletons;
    // Comes before the check below, which would otherwise find a timing netlist that the utility
    // still keeps alive.
    if (FITCC_ENV* env = FITCC_ENV::get_env()) env->delete_tdc_utility_completely();
    if (!(TDB_MANAGER::get() == nullptr || TDB_MANAGER::get()->get_tdb_netlist() == nullptr))
        refresh_error(RUDI_STATE_TEXT::LIVE_TIMING_NETLIST, __LINE__);
    RAPID_RECOMPILE_OP::get_spar_modified_atom_ids().clear();
    unlink_partitions();
    U2B2_PORT_MAP_INTERFACE::destroy_instance();
    if (PLACE_DB::is_initted()) {
        PLACE_DB::reset();
        // Recorded so that the refresh updates the placement database only if it existed before;
        // one that was never initialised is left alone.
        reset_singletons.insert(RUDI_RESET_PLACE_DB);
    }
    return reset_singletons;
}

// Without a netlist in the top partition there is nothing to unlink, and the list of boxes stays
// empty.
void unlink_partitions() {
    GEN_PROFILE_BINS::open_with_tag(TAVRO_MODULE_TAG, RUDI_STATE_TEXT::UNLINK_BIN, BIN_LEVEL, nullptr);
    std::vector<CDB_ATOM_BLACKBOX*> boxes;
    if (CDB_ATOM_NETLIST* top = rudi_current_design()->get_top_partition()->get_netlist()) {
        for (CDB_ATOM_NODE* atom : top->nodes(CDB_TRAVERSE_WITH_BOXES))
            if (atom->is_blackbox()) boxes.push_back(static_cast<CDB_ATOM_BLACKBOX*>(atom));
    }
    // Every box is collected before any is changed: unlinking a box hides the boxes below it.
    for (CDB_ATOM_BLACKBOX* box : boxes) {
        if (box == nullptr) {
            MSG_INTERNAL_ERROR::report(RUDI_STATE_TEXT::NO_BOX, TAVRO_MODULE_TAG, RUDI_STATE_TEXT::DBOPS_SOURCE, __LINE__);
            break;
        }
        // Only the link is cut; the child netlist still belongs to its partition, and
        // link_partitions_to_boxes can connect it again later.
        box->set_child_netlist(nullptr);
    }
    GEN_PROFILE_BINS::close(RUDI_STATE_TEXT::UNLINK_BIN);
}

// The order matters. Linking comes first, because the later steps walk the hierarchy from the top
// netlist. The chip entry gets that netlist before rebuild_chip_routing reads it back from there.
// The U2B2 run follows the reset of its databases, and the placement database is updated last, on
// the finished design.
void push_new_design_data(const RUDI_RESET_SINGLETONS& reset_singletons, bool merge_saved_port_maps) {
    KHD_DESIGN* design = rudi_current_design();
    KHD_UTILS::link_partitions_to_boxes(design, true);
    CDB_ATOM_NETLIST* top = design->get_top_partition()->get_netlist();
    if (CDB_CHIP_DB_ENTRY* chip = rudi_current_chip()) chip->set_atom_netlist(top);
    if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle()) bundle->set_atom_netlist(top);
    rebuild_u2b2_port_map(merge_saved_port_maps);
    rebuild_chip_routing();
    // With merge_saved_port_maps the port maps already came from the partitions' saved models, so
    // no run is needed. Otherwise the databases have just been emptied and U2B2 has to fill them
    // from the newly linked netlist.
    if (!merge_saved_port_maps) {
        FITCC_ENV* env = FITCC_ENV::get_env();
        if (env == nullptr) refresh_error(RUDI_STATE_TEXT::NO_ENV, __LINE__);
        // Has to precede the run, so that the environment treats the netlist as changed.
        env->indicate_that_atom_netlist_is_modified();
        // A failed U2B2 run leaves the port maps empty for the rest of the compile: stop.
        if (!env->run_u2b2(tdc_get_atom_netlist_taint_manager())) refresh_error(RUDI_STATE_TEXT::U2B2_FAILED, __LINE__);
    }
    if (reset_singletons.count(RUDI_RESET_PLACE_DB)) {
        tavro_debug("%s", RUDI_STATE_TEXT::PUSHING_PLACE_DB);
        PLACE_DB::get()->update(true);
    }
}

// Empties both U2B2 databases in either mode. Only with merge_saved_port_maps are they filled
// again here, from the mapping models in the partitions' active states; partitions without such a
// model are skipped.
void rebuild_u2b2_port_map(bool merge_saved_port_maps) {
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) refresh_error(RUDI_STATE_TEXT::NO_BUNDLE, __LINE__);
    U2B2_PORT_MAP_DB* port_maps = bundle->get_port_map_db();
    U2B2_CFG_DB_MANAGER* config = U2B2_CFG_DB_MANAGER::get_instance();
    if (port_maps) port_maps->reset();
    if (config) {
        config->reset();
        // Locations are set by atom id, so the size follows the id counter and not the number of
        // atoms. With a next id of 501 the size is 501, even if the netlist holds just 40 atoms.
        config->set_atom_netlist_size(CDB_ATOM_NODE::get_next_id());
    }
    if (merge_saved_port_maps) {
        for (const KHD_PARTITION* partition : rudi_current_design()->partitions()) {
            const U2B2_MAPPING_MODEL* saved = rudi_get_model<U2B2_MAPPING_MODEL>(
                active_kdb_state(*partition), U2B2_MAPPING_MODEL::s_model_type_string);
            if (saved == nullptr) continue;
            if (port_maps) port_maps->merge(saved->get_port_map());
            if (!config) continue;
            // Entries whose sub is -1 are passed over, so those atoms stay as the reset left them.
            for (const auto& [atom_id, location] : saved->get_locations())
                if (location.sub != -1) config->set_location(atom_id, location);
        }
    }
    if (cfg_is_on(RUDI_STATE_TEXT::DEBUG_HIGH_INI) && port_maps)
        port_maps->debug_dump(RUDI_STATE_TEXT::PORT_MAP_DUMP_FILE, U2B2_PORT_MAP_TYPE_PHYSICAL, bundle->get_device());
}

// Clears the chip routing and ties it to the chip's current netlist before merging, so nothing of
// the previous partition states remains. A partition whose active state has no routing model, or a
// model without routing, adds nothing.
void rebuild_chip_routing() {
    CDB_CHIP_DB_ENTRY* chip = rudi_current_chip();
    CDB_RE_ROUTING* routing = chip->get_routing();
    routing->clear();
    routing->detach_atom_netlist();
    // The chip routing spans the whole hierarchy, whereas each partition's routing below is
    // attached to its own netlist alone.
    routing->attach_atom_netlist(chip->get_atom_netlist(), CDB_TRAVERSE_HIERARCHY);
    for (const KHD_PARTITION* partition : rudi_current_design()->partitions()) {
        const CDB_ROUTING_MODEL* model = get_routing_model(active_kdb_state(*partition), RUDI_STATE_TEXT::ROUTING_MODEL);
        if (model == nullptr || model->get_routing() == nullptr) continue;
        // The partition's routing must refer to its current netlist before it is merged, since the
        // switch of states may have replaced the one it was tied to.
        model->get_routing()->attach_atom_netlist(partition->get_netlist(), CDB_TRAVERSE_THIS_NETLIST);
        routing->merge_partition(*model->get_routing());
    }
}
