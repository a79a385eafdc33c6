/*
 * Replaces the chosen partitions of a design by reduced, blackboxed states for the fit, switches
 * between reduced and full contents, and finally removes the reduced states. tavro_rudi_initialize
 * works through the refusals and lets blackbox_partitions build the states; tavro_rudi_empty_state
 * and tavro_rudi_restore_state then switch the partitions between RUDI_DEPOPULATED and DEFAULT.
 * Both switches depend on s_rudi_active and do nothing while it is false. tavro_rudi_finish
 * restores and refreshes the environment's atom data, and tavro_rudi_shutdown drops the reduced
 * states and the flag.
 */
#include "rudi/tavro_rudi.h"

#include "rudi/tavro_rudi_dbops.h"
#include "rudi/tavro_rudi_debug.h"
#include "rudi/tavro_rudi_eligibility.h"
#include "rudi/tavro_rudi_state_texts.h"
#include "rudi/tavro_rudi_states.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut_legality.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dstr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_khd_pr_utility.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_messages.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Process-wide, so it outlives a run that ends early; that is why initialisation and shutdown both
// clear it.
bool s_rudi_active = false;

constexpr ACF_VARIABLE_TYPE_ENUM OTHER_FAMILIES_VARIABLE = 1228;
constexpr int ALE_SIZE_DATUM = 32;
constexpr int REQUIRED_ALE_SIZE = 6;

// The caller supplies the condition text and its line, while the source name is a fixed text.
// Because this does not return, callers may use a pointer right after their null test.
[[noreturn]] void lifecycle_error(const char* condition, int line) {
    tavro_internal_error(condition, RUDI_STATE_TEXT::LIFECYCLE_SOURCE, line);
}

// Profile bin of the category of blackboxing, closed on every exit.
GEN_PROFILER rudi_bin(const char* name) {
    return GEN_PROFILER(TAVRO_MODULE_TAG, name, BIN_LEVEL, RUDI_STATE_TEXT::BIN_CATEGORY);
}

// Non-port, non-blackbox atoms of the netlist over every hierarchy level.
int32_t count_design_atoms(CDB_ATOM_NETLIST* netlist) {
    // Each atom adds 0 or 1: of ten atoms with three ports and two other atoms that are
    // blackboxes, five are counted.
    int32_t atoms = 0;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) atoms += !atom->is_port() && !atom->is_blackbox();
    return atoms;
}

// The chosen partitions in ascending id, so that state creation and its debug lines keep one order.
std::vector<KHD_PARTITION*> by_id(const RUDI_PARTITION_SET& partitions) {
    std::vector<KHD_PARTITION*> sorted(partitions.begin(), partitions.end());
    std::sort(sorted.begin(), sorted.end(), [](const KHD_PARTITION* a, const KHD_PARTITION* b) { return a->get_id() < b->get_id(); });
    return sorted;
}

// The keep-set records of one initialisation; each is freed once its state exists, the rest on
// any exit.
struct OWNED_KEEP_SETS {
    // Indexed by partition id. The entries are owned raw pointers, so copying is deleted: two
    // copies would free the same records.
    RUDI_KEEP_SETS sets;
    OWNED_KEEP_SETS() = default;
    OWNED_KEEP_SETS(const OWNED_KEEP_SETS&) = delete;
    OWNED_KEEP_SETS& operator=(const OWNED_KEEP_SETS&) = delete;
    ~OWNED_KEEP_SETS() {
        for (RUDI_NODE_SET* set : sets) delete set;
    }
    // The slot is set to null after the delete, so the destructor does not free the record a
    // second time. The id must lie inside the container.
    void release(int partition_id) {
        delete sets[static_cast<size_t>(partition_id)];
        sets[static_cast<size_t>(partition_id)] = nullptr;
    }
};

bool other_families_allowed(const KHD_DESIGN& design) {
    // An option that is not found counts as not allowed.
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(
        design.get_state()->get_option_interface(), OTHER_FAMILIES_VARIABLE, true);
    return option != nullptr && option->get_value();
}

// Steps 3 to 7 of the refusals, in order; true when one applied (and was reported).
bool refused(const KHD_DESIGN& design, bool split_fit, bool fast_forward, DEV_FAMILY_ENUM family) {
    // The first refusal that applies returns, so a single reason is reported even when several
    // hold. The order of the tests therefore decides what the user sees.
    if (cfg_is_on(RUDI_STATE_TEXT::DISABLE_INI)) {
        tavro_debug("%s", RUDI_STATE_TEXT::OFF_BY_INI);
        return true;
    }
    if (fast_forward) {
        msg_post_and_delete(ITAVRO_RUDI_FAST_FORWARD_NOT_ALLOWED(), nullptr);
        return true;
    }
    if (split_fit) {
        msg_post_and_delete(ITAVRO_RUDI_SPLIT_FIT_NOT_ALLOWED(), nullptr);
        return true;
    }
    if (!check_rudi_support()) {
        tavro_debug("%s", RUDI_STATE_TEXT::NOT_ACTIVE_WARNED);
        return true;
    }
    const DEV_FAMILY_ENUM base = DEV_FAMILY_MANAGER().get_base_family_enum(family);
    // The comparison uses the base family, so a family derived from Halvik or Obdana passes too.
    // The option is read only for other families, and the warning names the family that was passed
    // in, not its base.
    if (base != DEV_FAMILY_HALVIK && base != DEV_FAMILY_OBDANA && !other_families_allowed(design)) {
        msg_post_and_delete(WTAVRO_RUDI_UNSUPPORTED_FAMILY_WARNING(dstr_get_user_string(family)), nullptr);
        return true;
    }
    return false;
}

void post_enabled_partitions(const KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions) {
    // The message is tested for null before a partition is added. Walking the design's partitions
    // instead of the set lists them in the design's order.
    MSG_I* message = ITAVRO_RUDI_ENABLED_FOR_PARTITIONS();
    for (KHD_PARTITION* partition : design.partitions())
        if (rudi_partitions.contains(partition) && message) message->add_msg(ITAVRO_RUDI_PARTITION(partition->get_display_name()));
    msg_post_and_delete(message, nullptr);
}

// Blackboxing keeps a partition's earlier placement and routing: a chosen partition that no
// earlier compile left a result has nothing to keep, and its logic would never be fitted. Posts an
// error naming each such partition; true when there is none.
bool every_partition_compiled_earlier(const RUDI_PARTITION_SET& rudi_partitions) {
    // The loop goes on after a failure, so one run names all the partitions that lack an earlier
    // result, in ascending id.
    bool compiled = true;
    for (KHD_PARTITION* partition : by_id(rudi_partitions)) {
        if (has_earlier_compile(*partition)) continue;
        msg_post_text(MSG_SEVERITY::ERROR,
                      tavro_format_braces(RUDI_STATE_TEXT::NO_EARLIER_COMPILE, partition->get_display_name()));
        compiled = false;
    }
    return compiled;
}

// The returned function keeps the place_info pointer, which must stay valid as long as the
// function is used. An unplaced atom gives a location whose first field is false. For a placed one
// the block's z is divided by the ALE size: with size 6, z values 0 to 5 give 0, 6 to 11 give 1,
// and 13 gives 2. A location without a place block is an internal error.
RUDI_ALM_LOCATION make_alm_location(const DYGR_PLACE_INFO* place_info, int ale_size) {
    return [place_info, ale_size](const CDB_ATOM_NODE* atom) -> ALM_LOC {
        const int location = atom->get_location_index();
        if (location < 0) return ALM_LOC(false, 0, 0, 0);
        const DYGR_PLACE_BLOCK* block = place_info->get_place_block(static_cast<DEV_GID>(location));
        if (block == nullptr) lifecycle_error(RUDI_STATE_TEXT::NO_PLACE_BLOCK, __LINE__);
        return ALM_LOC(true, block->get_x(), block->get_y(), block->get_z() / ale_size);
    };
}

// Blackboxes the chosen partitions of an accepted design (steps 10 to 29).
void blackbox_partitions(KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions, DEV_FAMILY_ENUM family) {
    // Device and die are required before the flag is set and the routing rebuilt, so a run that
    // lacks either stops with nothing reduced.
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) lifecycle_error(RUDI_STATE_TEXT::NO_DEVICE, __LINE__);
    DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) lifecycle_error(RUDI_STATE_TEXT::NO_DIE_INFO, __LINE__);
    std::string request_error;
    die->request_data(4, &request_error);
    die->request_data(2, &request_error);

    print_rudi_start_banner();
    tavro_debug("%s", RUDI_STATE_TEXT::ACTIVATED);
    s_rudi_active = true;
    rebuild_chip_routing();
    // Collected before any reduced state is created and held until the routing to keep is known;
    // preserve_slacks_on_hidden_routing then needs both.
    const CDB_RE_PRESSLACK_CONTAINER hidden_slacks = collect_preserved_partition_slacks();

    CDB_ATOM_NETLIST* top = design.get_top_partition()->get_netlist();
    dump_rudi_netlist(top, RUDI_STATE_TEXT::INITIAL_TAG);
    if (cfg_is_on(RUDI_STATE_TEXT::DEBUG_INI)) {
        dump_rudi_directives(top, A2C_INTERFACE::get_instance(), RUDI_STATE_TEXT::INITIAL_TAG);
        dump_rudi_routing(RUDI_STATE_TEXT::INITIAL_TAG);
    }
    // Counted now because the progress banner at the end sets this number against the count of the
    // reduced netlist.
    const int32_t atoms_before = count_design_atoms(top);

    const DYGR_PLACE_INFO* place_info = die->get_dygr_die_info()->get_place_info();
    const int ale_size = device->get_basic_info()->get_int_data(ALE_SIZE_DATUM);
    // Checked before make_alm_location receives the size, which it uses as a divisor.
    if (ale_size != REQUIRED_ALE_SIZE) lifecycle_error(RUDI_STATE_TEXT::ALE_SIZE_NOT_SIX, __LINE__);
    OWNED_KEEP_SETS keep_sets;
    // The steps build on one another: the keep sets come first, the routing to keep is determined
    // from them, and the slacks are then preserved on that routing. All three are finished before
    // the first partition gets its reduced state.
    compute_keep_sets(design, rudi_partitions, keep_sets.sets,
                      DEV_FAMILY_MANAGER().get_base_family_enum(family) == DEV_FAMILY_OBDANA,
                      make_alm_location(place_info, ale_size));
    RUDI_ROUTING_TO_KEEP routing_to_keep;
    determine_routing_to_keep(rudi_partitions, keep_sets.sets, routing_to_keep);
    preserve_slacks_on_hidden_routing(design.get_state()->get_chip_db_entry(), routing_to_keep, hidden_slacks);

    // The returned record is held while the states are created and handed to push_new_design_data
    // afterwards.
    const RUDI_RESET_SINGLETONS reset_singletons = reset_design_singletons();
    const bool root_only = cfg_is_on(RUDI_STATE_TEXT::DEBUG_ROOT_ONLY_INI);
    {
        // Shared by all the partitions and confined to this block, so whatever state creation puts
        // into it is held until the last partition is done and let go before push_new_design_data
        // runs.
        RUDI_RETIRED_ATOMS retired;
        for (KHD_PARTITION* partition : by_id(rudi_partitions)) {
            const int id = partition->get_id();
            if (root_only && !partition->is_top()) continue;
            tavro_debug(RUDI_STATE_TEXT::CREATE_STATES, id, partition->get_name());
            create_rudi_states_for_partition(partition, keep_sets.sets[static_cast<size_t>(id)], routing_to_keep, id,
                                             &retired);
            keep_sets.release(id);
        }
    }
    // A root-only debug run ends in this internal error, because the partitions below the top were
    // passed over and have no reduced state.
    if (root_only) lifecycle_error(RUDI_STATE_TEXT::DEBUG_TOP_ONLY, __LINE__);
    tavro_debug(RUDI_STATE_TEXT::BLACKBOXED, static_cast<unsigned>(rudi_partitions.size()));

    push_new_design_data(reset_singletons, true);
    // Asked for again instead of reusing top, which was read before the states were created.
    CDB_ATOM_NETLIST* reduced_top = design.get_top_partition()->get_netlist();
    dump_rudi_netlist(reduced_top, RUDI_STATE_TEXT::BBOXED_TAG);
    dump_rudi_routing(RUDI_STATE_TEXT::BBOXED_TAG);
    print_rudi_progress_banner(atoms_before, count_design_atoms(reduced_top));
    tavro_debug("%s", RUDI_STATE_TEXT::POST_RUDI_STATS);
    KHD_DEBUG::dump_design_partition_stat(&design);
}

// The stored name is converted to a snapshot value first, so the comparison is between snapshots
// and not between texts.
bool at_final_snapshot(const KHD_DESIGN& design) {
    const std::string& name = design.get_state()->get_kdb_state().get_current_snapshot().m_name;
    return KHD_SNAPSHOT::from_string(name) == KHD_SNAPSHOT::FINAL;
}

// Without inherited preservation, the one preserved parent of recompiled non-PR partitions becomes
// writable again.
void release_inheriting_parent(const KHD_DESIGN& design) {
    const KTL_HASH_SET_LITE<KHD_PARTITION*> work = rudi_inheriting_parents(design);
    // An empty set is accepted and leaves the loop with nothing to do; more than one parent is an
    // internal error.
    if (!(work.size() <= 1U)) lifecycle_error(RUDI_STATE_TEXT::ONE_INHERITING_PARENT, __LINE__);
    for (KHD_PARTITION* parent : work)
        KHD_UTILS::set_read_only_status(parent->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state(), false);
}

// One partition is enough. What counts is the active state: a partition that has a reduced state
// but shows its full one does not make this true.
bool shows_reduced_contents(const KHD_DESIGN& design) {
    for (const KHD_PARTITION* partition : design.partitions())
        if (partition->get_active_state() == KHD_PARTITION::RUDI_DEPOPULATED) return true;
    return false;
}

// After the reduced states went away while shown: the full netlists linked and in the chip's views.
void show_full_contents(KHD_DESIGN& design) {
    // Linking comes first, so the top netlist given to the chip entry and the bundle already has
    // its partitions in place. Either of the two may be absent and is then passed over.
    KHD_UTILS::link_partitions_to_boxes(&design, true);
    CDB_ATOM_NETLIST* top = design.get_top_partition()->get_netlist();
    if (CDB_CHIP_DB_ENTRY* chip = design.get_state()->get_chip_db_entry()) chip->set_atom_netlist(top);
    if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle()) bundle->set_atom_netlist(top);
}

void check_restored_legality(KHD_DESIGN& design) {
    // Without an environment or a compile facade the check still runs, with the invalid family and
    // a null namespace for the message limit.
    CMP_FACADE* cmp = FITCC_ENV::get_env() ? FITCC_ENV::get_env()->get_cmp() : nullptr;
    const int family = cmp ? cmp->get_device_family() : DEV_FAMILY_INVALID;
    const int limit = cut_get_drc_detail_message_limit_from_global_namespace(cmp ? cmp->get_hdb_namespace() : nullptr);
    const bool result = cut_legality_check_atom_netlist(family, limit, design.get_top_partition()->get_netlist(), nullptr,
                                                        false, false, {});
    if (!result) lifecycle_error(RUDI_STATE_TEXT::LEGALITY_FAILED, __LINE__);
    tavro_debug("%s", RUDI_STATE_TEXT::LEGALITY_PASSING);
}

}  // namespace

bool tavro_rudi_active() { return s_rudi_active; }
// Changes the flag alone; the partitions keep whatever state they have.
void rudi_set_active(bool active) { s_rudi_active = active; }

bool tavro_rudi_is_active() { return s_rudi_active; }

// False means that an error was posted: a chosen partition has no earlier compile, or an
// intermediate snapshot would be written without the ini allowing it. Having nothing to do or
// being refused returns true with the flag still false, so the caller goes on with the full
// contents. The snapshot argument is not used.
bool tavro_rudi_initialize(KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE>, bool split_fit, bool fast_forward, DEV_FAMILY_ENUM family) {
    const GEN_PROFILER bin = rudi_bin(RUDI_STATE_TEXT::INITIALIZE_BIN);
    // A run that ended before its "final" restore must not leave the module reduced.
    s_rudi_active = false;
    const RUDI_PARTITION_SET rudi_partitions = get_rudi_partitions();
    if (rudi_partitions.empty()) {
        tavro_debug("%s", RUDI_STATE_TEXT::NOTHING_TO_DO);
        return true;
    }
    KHD_DESIGN& design = *rudi_current_design();
    if (refused(design, split_fit, fast_forward, family)) return true;
    if (!every_partition_compiled_earlier(rudi_partitions)) return false;
    post_enabled_partitions(design, rudi_partitions);
    std::string reason;
    // The test fills reason, which goes into the error message. It comes before
    // blackbox_partitions, so a rejected run has created no reduced states.
    if (tavro_write_intermediate_snapshot(&reason) && !cfg_is_on(RUDI_STATE_TEXT::ALLOW_SPLITFIT_INI, true)) {
        msg_post_and_delete(ETAVRO_RUDI_WRITE_INTERMEDIATE_SNAPSHOT_NOT_ALLOWED(reason), nullptr);
        return false;
    }
    blackbox_partitions(design, rudi_partitions, family);
    return true;
}

void tavro_rudi_empty_state() {
    // The second argument is false here; tavro_rudi_restore_state passes true for it at the final
    // snapshot.
    if (s_rudi_active) set_active_state_for_all_rudi_partitions(KHD_PARTITION::RUDI_DEPOPULATED, false);
}

void tavro_rudi_restore_state() {
    const GEN_PROFILER bin = rudi_bin(RUDI_STATE_TEXT::RESTORE_BIN);
    if (!s_rudi_active) return;
    const KHD_DESIGN& design = *rudi_current_design();
    // Read once before the switch, so that the state change and the release of the parent act on
    // the same answer.
    const bool at_final = at_final_snapshot(design);
    set_active_state_for_all_rudi_partitions(KHD_PARTITION::DEFAULT, at_final);
    // The parent becomes writable only at the final snapshot; a restore at an earlier one leaves
    // its read-only status alone.
    if (at_final && !cfg_is_on(RUDI_STATE_TEXT::INHERIT_PRESERVATION_INI)) release_inheriting_parent(design);
}

void tavro_rudi_shutdown() {
    const GEN_PROFILER bin = rudi_bin(RUDI_STATE_TEXT::SHUTDOWN_BIN);
    // The flag is not consulted, so reduced states are removed even when it is already false.
    // Without a design only the flag and the banner remain to be done.
    if (KHD_DESIGN* design = rudi_current_design()) {
        // Must be read before the states are removed, since afterwards no partition could report
        // the reduced one as active. The answer decides both the unlinking before the removal and
        // the relinking after it.
        const bool reduced_shown = shows_reduced_contents(*design);
        // Blackboxes and the chip's views must not keep the reduced netlists that go with their states.
        if (reduced_shown) unlink_partitions();
        for (KHD_PARTITION* partition : design->partitions())
            if (partition->has_state(KHD_PARTITION::RUDI_DEPOPULATED)) partition->remove_state(KHD_PARTITION::RUDI_DEPOPULATED);
        if (reduced_shown) show_full_contents(*design);
    }
    // The flag ends with the states, also for a run that never reached its "final" restore.
    s_rudi_active = false;
    print_rudi_end_banner();
}

void tavro_rudi_finish() {
    // Restoring comes first so that the atom information, the new PR utility and the legality
    // check work on what the restore leaves in place. With the flag false the restore does
    // nothing, but the steps below still run.
    tavro_rudi_restore_state();
    tavro_debug("%s", RUDI_STATE_TEXT::FINISHED);
    FITCC_ENV* env = FITCC_ENV::get_env();
    env->get_design()->load_basic_atom_information();
    // The existing instance is destroyed before a new one is requested, so the utility is not
    // carried over from before the restore.
    FITCC_KHD_PR_UTILITY::destroy_instance();
    if (FITCC_KHD_PR_UTILITY::get_new_instance() == nullptr) lifecycle_error(RUDI_STATE_TEXT::NO_PR_UTILITY, __LINE__);
    env->indicate_that_atom_netlist_is_modified();
    // The legality check is the last step, so turning it off by ini skips nothing else. When it
    // does run, a failure is an internal error.
    if (!cfg_is_on(RUDI_STATE_TEXT::LEGALITY_CHECK_INI, true)) return;
    check_restored_legality(*rudi_current_design());
}

