// The retime stage (which also serves the fast-forward stage, told apart by the current
// snapshot): the timing netlist read back or rebuilt in retimer mode, the retiming engine's run,
// the zipi clock-routing commit, the taints of the retimed registers and the ending rebuild.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_dev.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dstr.h"
#include "ddb/ddb_fdi_data.h"
#include "expert/tavro_current_snapshot.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_retime_decision.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "kcl/kcl_zipi.h"
#include "legality/legality_lchip_zipi.h"
#include "postroute/tavro_fanout_limits.h"
#include "pti/pti_dem.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc_utility.h"

#include <vector>

namespace {

// Prepares the timing netlist, has the retiming engine run on it and commits what the engine
// changed. TAVRO_EXPERT::retime first settles the cases in which no retiming takes place, then
// lets choose_timing_netlist decide between reading and rebuilding, and passes that decision to
// request_retimer_timing_netlist. The timing netlist is shared through TDB_MANAGER, the atom
// netlist and the timing utility through FITCC_ENV, so deleting, marking as modified and
// requesting must keep their order. A true result can also mean that retiming was deliberately
// left out.
constexpr int INVOKE_MODE = 3;
constexpr int DEFAULT_TIMING_MODELS = 5;

KHD_DESIGN* current_design() { return KHD_ROOT::get()->get_design(""); }

// Starts loading in the background the corner of the slow default model with its corner field
// taken from the fast one, that is the fast model's corner; the delay-estimation engine is not
// needed from here on.
void start_background_fast_corner_model_load() {
    CMP_FACADE* cmp = FITCC_ENV::get_env()->get_cmp();
    const TDB_TIMING_MODEL fast = TDB_TIMING_MODEL::create_default_timing_model(cmp, 1, false);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // With no current device the request still goes out, carrying the invalid device value.
    const DEV_DEVICE_ENUM device_enum = device ? device->get_basic_info()->get_device_enum() : DEV_DEVICE_INVALID;
    FDI_TIMING_MODEL::get_timing_model_async(device_enum, 0, fast.get_corner(), false, false);
    PTI_DEM::shutdown();
}

// The name gets less exact as information runs out: the current device, then the family held by
// the facade, then the invalid family when there is no facade either.
std::string device_user_string(const CMP_FACADE* cmp) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device) return dstr_get_user_string(device->get_basic_info()->get_device_enum());
    return dstr_get_user_string(cmp ? cmp->get_device_family() : DEV_FAMILY_INVALID);
}

void post_message(MSG_POST* message) { msg_post_and_delete(message, msg_get_default_report()); }

// Every partition's netlist is modifiable (a partition without one is not).
bool safe_to_load_timing_netlist() {
    // A partition without a netlist fails this test but passes the one in
    // partitions_are_modifiable. With one modifiable partition and one without a netlist, this
    // function answers false and the other true.
    for (const KHD_PARTITION* partition : current_design()->partitions()) {
        const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (!netlist || !netlist->is_modifiable()) return false;
    }
    return true;
}

// Keeps the findings together for retime, which uses the request to obtain the utility and the
// flags to decide on writing the netlist back. The flags describe the state before that request is
// made.
struct TIMING_NETLIST_CHOICE {
    bool safe_to_load = false;
    bool have_netlist = false;
    bool in_retimer_mode = false;
    FITCC_ENV::TDC_REQUEST_TYPE request = FITCC_ENV::READ_FROM_DISK;
};

// Reads the timing netlist back from the snapshot when that is safe and none is in memory, and
// decides whether the utility may use it or must rebuild it.
TIMING_NETLIST_CHOICE choose_timing_netlist(FITCC_ENV* env) {
    TIMING_NETLIST_CHOICE choice;
    const bool always_rebuild = cfg_is_on("fit_retime_always_rebuild_netlist", false);
    choice.safe_to_load = safe_to_load_timing_netlist();
    TDB_MANAGER* manager = TDB_MANAGER::get();
    bool loaded = false;
    // A netlist already in memory is kept and not read again. The flag loaded records whether this
    // function brought it in, which decides below who may delete it.
    if (!always_rebuild && choice.safe_to_load && manager->get_tdb_netlist() == nullptr) {
        loaded = manager->read_tdb_netlist_from_disk(true);
        tavro_debug("Reading tdb netlist from disk: %s", loaded ? "succeeded" : "failed");
    }
    // Fetched after the read, so that a netlist just loaded is judged in the same way as one that
    // was already there.
    const TDB_NETLIST* netlist = manager->get_tdb_netlist();
    choice.have_netlist = netlist != nullptr;
    choice.in_retimer_mode = netlist && netlist->is_retimer_mode();
    print_retime_netlist_decision(always_rebuild, choice.have_netlist, choice.in_retimer_mode, choice.safe_to_load);
    // A missing netlist is not in itself a reason to rebuild: with always_rebuild N, safe_to_load
    // Y and have_netlist N the request stays READ_FROM_DISK. With have_netlist Y and retimer mode
    // N it becomes a rebuild.
    if (always_rebuild || (choice.have_netlist && !choice.in_retimer_mode) || !choice.safe_to_load) {
        tavro_debug_text("Getting tdc_utility using 'MUST_REFLECT_NETLIST_CHANGES'");
        // The stored copy goes in every rebuild case, so that it cannot be read back later in
        // place of the rebuilt one. The copy in memory is deleted only if it was loaded above; an
        // earlier one is left to the utility request.
        manager->delete_tdb_netlist_from_disk();
        if (loaded) manager->delete_tdb_netlist();
        if (ZIPI::is_zipi_family(env->get_base_family_code())) env->indicate_that_atom_netlist_is_modified();
        choice.request = FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES;
    } else {
        tavro_debug_text("Getting tdc_utility using 'READ_FROM_DISK'");
    }
    return choice;
}

// Writes the timing netlist under the "routed" snapshot, then makes the earlier record current again.
void write_timing_netlist_to_routed_snapshot() {
    tavro_debug_text("Writing back tdb netlist to routed snapshot");
    // The reference leads into the design's own state, so assigning to it redirects the write that
    // follows. The saved record has to be a copy, because a second reference would change along
    // with it and nothing could be restored.
    KDB_SNAPSHOT_RECORD& current = current_design()->get_state()->get_kdb_state().get_current_snapshot();
    const KDB_SNAPSHOT_RECORD saved = current;
    current = KDB_SNAPSHOT_RECORD{std::string(KHD_SNAPSHOT(KHD_SNAPSHOT::ROUTED).to_string())};
    TDB_MANAGER::get()->write_tdb_netlist_to_disk();
    current = saved;
}

void commit_zipi_clock_routing(FITCC_ENV* env, bool taint_zipi_registers) {
    LCHIP_ZIPI_MANAGER zipi_manager(env->get_chip_db_entry());
    zipi_manager.commit_clock_routing();
    // The clock routing is committed whatever the flag says; the flag governs just the marking of
    // registers. Without an atom netlist there is nothing to mark.
    if (!taint_zipi_registers || !env->get_atom_netlist()) return;
    for (const CDB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
}

// No partition holds a netlist that is not modifiable.
bool partitions_are_modifiable() {
    for (const KHD_PARTITION* partition : current_design()->partitions())
        if (partition->has_netlist() && !partition->get_netlist()->is_modifiable()) return false;
    return true;
}

// Step in retimer mode: the utility on the retimer's timing models (the default models when the
// retimer names none).
FITCC_TDC_UTILITY* request_retimer_timing_netlist(TAVRO_EXPERT& expert, FITCC_ENV::TDC_REQUEST_TYPE request) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_retime: Getting TDB netlist", BIN_LEVEL);
    // The variable is not used by name, but it lives until the function returns, so both requests
    // below are made within its lifetime. It must not be removed as unused.
    FITCC_TDC_RETIMER_MODE retimer_mode;
    FITCC_ENV* env = expert.get_env();
    const std::vector<TDB_TIMING_MODEL> models = expert.get_retimer_timing_models();
    // An empty list is a valid answer from the retimer, and selects the overload that takes the
    // default models in place of the list.
    if (models.empty())
        return env->get_tdc_utility_or_create_if_necessary(request, INVOKE_MODE, DEFAULT_TIMING_MODELS, false, false,
                                                           true, true, nullptr, false, false);
    return env->get_tdc_utility_or_create_if_necessary(request, INVOKE_MODE, models, false, false, true, true, nullptr,
                                                       false, false);
}

// The retimed view goes to the fast-forward snapshot; the partitions' states are writable after.
void write_retimed_view(TAVRO_EXPERT& expert) {
    // Tested before anything is written but used only afterwards: a netlist that cannot be
    // modified does not prevent the view from being written, it just leaves the read-only status
    // of the states alone.
    const bool partitions_ok = partitions_are_modifiable();
    if (cfg_is_on("fit_retime_run_zipi_router", true)) commit_zipi_clock_routing(expert.get_env(), false);
    expert.write_rtm_view_to_disk();
    if (!partitions_ok) return;
    for (KHD_PARTITION* partition : current_design()->partitions())
        if (KHD_STATE* state = partition->get_state(KHD_PARTITION::s_unspecified))
            KHD_UTILS::set_read_only_status(state->get_kdb_state(), false);
}

// After a successful retime: the zipi clock routing committed, the retimed registers and then the
// whole netlist tainted, and the timing netlist rebuilt for the next stage.
void commit_taint_and_rebuild(TAVRO_EXPERT& expert) {
    FITCC_ENV* env = expert.get_env();
    const bool global_taint = cfg_is_on("fit_post_retimer_global_taint", true);
    // The utility is dropped ahead of the clock routing only if the whole netlist is going to be
    // marked as modified anyway. With the global taint off it is kept, and only the individual
    // registers are marked.
    if (global_taint && cfg_is_on("fit_retime_destroy_tdc_before_zipi_router", true)) env->delete_tdc_utility_completely();
    if (cfg_is_on("fit_retime_run_zipi_router", true)) commit_zipi_clock_routing(env, true);
    if (cfg_is_on("tavro_dump_post_retime_atmx", false) && expert.get_design())
        expert.get_design()->dump_current_atom_netlist_to_atm_file(expert.get_cmp()->get_dump_path_base() +
                                                                   ".post_retime.atm");
    // The mark has to precede the request below, which asks for a timing netlist that reflects the
    // netlist's changes.
    if (global_taint) env->indicate_that_atom_netlist_is_modified();
    // Unlike the request before retiming, this one has no FITCC_TDC_RETIMER_MODE object in scope
    // and uses the default models even if the retimer named its own.
    if (cfg_is_on("fit_retime_ending_tdb_rebuild", true))
        env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, INVOKE_MODE,
                                                    DEFAULT_TIMING_MODELS, false, false, false, false, nullptr, false,
                                                    false);
}

}  // namespace

// Defined outside the unnamed namespace, so other source files can link to it. It only prints the
// decision and takes no part in it.
void print_retime_netlist_decision(bool always_rebuild, bool have_netlist, bool in_retimer_mode, bool safe_to_load) {
    const auto yes_no = [](bool on) { return on ? 'Y' : 'N'; };
    tavro_debug("always_rebuild: %c; have_netlist: %c; have_netlist_in_retimer_mode: %c; safe_to_load: %c",
                yes_no(always_rebuild), yes_no(have_netlist), yes_no(in_retimer_mode), yes_no(safe_to_load));
}

bool TAVRO_EXPERT::retime() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_retime", BIN_LEVEL, nullptr, "Retime");
    // These exits come before the background load, so a skipped stage starts nothing. The checks
    // further down come after it, so a run that ends there has already requested the corner and
    // shut down the estimation engine.
    if (FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter() || cfg_is_on("flow_skip_retime_stage", false))
        return true;
    start_background_fast_corner_model_load();
    const KHD_SNAPSHOT snapshot = current_snapshot();
    const bool retime_stage = snapshot == KHD_SNAPSHOT::RETIMED;
    const bool fastforward_stage = snapshot == KHD_SNAPSHOT::FASTFORWARD;
    // Emulation replaces retiming in the retimed and final snapshots with a warning and a
    // successful return. The fast-forward snapshot is not held back and goes on to the checks
    // below.
    if (CUT_DEV_ZIPI_UTIL::is_surge_retimer_fast_forward_emulate_enabled() &&
        (retime_stage || snapshot == KHD_SNAPSHOT::FINAL)) {
        post_message(WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_RETIME());
        return true;
    }
    // An unsupported family is a failure, while a retimer that is not enabled, tested next, is a
    // success with a warning. In a snapshot that is neither retimed nor fast-forward, both return
    // without posting a message.
    if (!ZIPI::is_zipi_family(m_env->get_base_family_code())) {
        if (retime_stage) post_message(ETAVRO_TAVRO_SURGE_RETIMER_UNSUPPORTED_DEVICE(device_user_string(m_cmp)));
        if (fastforward_stage) post_message(ETAVRO_TAVRO_SURGE_FASTFORWARD_UNSUPPORTED_DEVICE(device_user_string(m_cmp)));
        return false;
    }
    if (CUT_DEV_ZIPI_UTIL::get_surge_retimer_state(m_cmp) == 1) {
        if (retime_stage) post_message(WTAVRO_TAVRO_SURGE_RETIMER_NOT_ENABLED());
        if (fastforward_stage) post_message(WTAVRO_TAVRO_FASTFORWARD_NOT_ENABLED());
        return true;
    }
    tavro_check_fanout_limits(m_env, !cfg_is_on("tavro_prevent_fanout_limit_check_assert"));
    // Set before the timing netlist is chosen or requested, so that this work already finds the
    // environment in zipi mode.
    m_env->set_zipi_netlist(true);

    const TIMING_NETLIST_CHOICE choice = choose_timing_netlist(m_env);
    FITCC_TDC_UTILITY* utility = request_retimer_timing_netlist(*this, choice.request);
    if (m_env->get_tdc_utility_ptr() == nullptr)
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "m_env->get_tdc_utility_ptr() != nullptr");
    // The flags date from before the request. A netlist that was then missing or not in retimer
    // mode leads to a write now, while one that was present and in retimer mode is not written
    // again.
    if (!(choice.have_netlist && choice.in_retimer_mode)) {
        tavro_debug_text("Writing back tdb netlist to current snapshot");
        TDB_MANAGER::get()->write_tdb_netlist_to_disk();
    }
    if (choice.safe_to_load && cfg_is_on("tavro_retimer_write_netlist_to_routed_snapshot", false))
        write_timing_netlist_to_routed_snapshot();
    // The debugging run takes the place of do_retime, and returning here also leaves out the
    // retimed view, the taints and the ending rebuild.
    if (cfg_is_on("tavro_debug_run_racad_instead_of_retime")) {
        do_debug_racad();
        return true;
    }
    // Called after the write-backs, so the stored netlist is the one from before this preparation.
    if (utility) utility->prepare_for_retiming();

    const bool result = do_retime();
    const bool ea = is_ea_flow();
    // The view is written whatever the result of the retiming, and ahead of
    // commit_taint_and_rebuild, so it does not contain the later taints or the ending rebuild. In
    // the EA flow neither of the two takes place.
    if (!ea && cfg_is_on("tavro_write_rtm_view_to_disk") && current_snapshot() != KHD_SNAPSHOT::FASTFORWARD)
        write_retimed_view(*this);
    if (result && !ea) commit_taint_and_rebuild(*this);
    return result;
}
