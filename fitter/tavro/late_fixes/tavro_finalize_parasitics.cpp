/*
 * Walks a list of timing corners, searches the loaded timing netlist for connections that fail
 * hold, and attaches dangling wires to them. The static entry point deals with the early exit and
 * the first-call preparation, then hands the list and a start position to a call object that works
 * through one window of it. If that call added wires and positions remain, it re-enters the entry
 * point with the same list and the advanced position. The position has moved forward before each
 * re-entry and the list does not grow, so the chain ends.
 */
#include "late_fixes/tavro_finalize_parasitics.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_thr.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_incremental_db.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut_atom_dumper.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_blacklisting.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_khd_pr_utility.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_routing_dump.h"
#include "late_fixes/tavro_dangling_wires.h"
#include "late_fixes/tavro_parasitics_corners.h"
#include "late_fixes/tavro_parasitics_options.h"
#include "late_fixes/tavro_parasitics_search.h"
#include "late_fixes/tavro_sensitive_slacks.h"
#include "postroute/tavro_fanout_limits.h"
#include "postroute/tavro_finalize_support.h"
#include "pti/pti_dem.h"
#include "pti/tsm_pti.h"
#include "rapid_recompile.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <memory>
#include <optional>

// Raised in this code only by the early exit of run, which returns before any corner is visited.
bool TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = false;

namespace {

constexpr int HOLD_FIX_INVOKE_MODE = 3;
// Shared by the request for a whole window in run and the one for a single corner in visit_corner,
// so a change here alters both.
constexpr TAVRO_TDC_FLAGS HOLD_FIX_TDC_FLAGS{false, false, true, false, true, false};
constexpr const char* UNLOAD_LINE = "do_post_finalize_hold_fixing calls timing model unload";

// Ties the thr_mutex to a scope, so the early returns of search_and_apply release it too. Copying
// is deleted because two owners would destroy the same mutex twice.
class HOLD_FIX_MUTEX {
public:
    HOLD_FIX_MUTEX() : m_mutex(thr_mutex_create()) {}
    ~HOLD_FIX_MUTEX() { thr_mutex_destroy(m_mutex); }
    HOLD_FIX_MUTEX(const HOLD_FIX_MUTEX&) = delete;
    HOLD_FIX_MUTEX& operator=(const HOLD_FIX_MUTEX&) = delete;
    thr_mutex* get() const { return m_mutex; }

private:
    thr_mutex* m_mutex;
};

DEV_PART_ENUM hold_fix_part() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device ? device->get_basic_info()->get_part_enum() : DEV_PART_INVALID;
}

// Null when there is no current device, no die information or no DYGR die; set_up tests for that
// before it uses the result.
DYGR_DIE_INFO* hold_fix_dygr_die() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    return die ? die->get_dygr_die_info() : nullptr;
}

TAVRO_CORNER_RULES hold_fix_corner_rules(CMP_FACADE* cmp, const TAVRO_PARASITICS_OPTIONS& options) {
    const DEV_PART_ENUM part = hold_fix_part();
    TAVRO_CORNER_RULES rules;
    rules.default_slow = TDB_TIMING_MODEL::create_default_timing_model(cmp, 0, false);
    rules.default_fast = TDB_TIMING_MODEL::create_default_timing_model(cmp, 1, false);
    rules.vid = part != DEV_PART_GENERIC && DEV_PART_MANAGER().test_part_trait_of(part, DEV_PART_TRAIT_VID);
    rules.voltage_selector = options.voltage_selector;
    rules.vid_slow_cold = options.vid_slow_cold;
    rules.vid_slow_hot = options.vid_slow_hot;
    return rules;
}

void hold_fix_unload_models(PTI_DELAY_ANNOTATOR& annotator) {
    tavro_debug("%s", UNLOAD_LINE);
    annotator.unload_all_models();
}

// One call of the hold fix over its window of the corner list.
class HOLD_FIX_CALL {
public:
    HOLD_FIX_CALL(FITCC_ENV* env, std::vector<TDB_TIMING_MODEL>& corners, int start)
        : m_env(env), m_cmp(env->get_cmp()), m_corners(corners), m_position(start),
          m_options(tavro_read_parasitics_options_after_banner()) {}

    bool run(bool first_call);

private:
    // Static because it runs in the constructor's initializer list, before the object is complete.
    // Logging here puts the banner ahead of the reading of the options.
    static TAVRO_PARASITICS_OPTIONS tavro_read_parasitics_options_after_banner() {
        tavro_debug("%s", "Performing post finalize hold fixing operations...");
        return tavro_read_parasitics_options();
    }
    void set_up(bool first_call);
    // False when the corner loop must end after this corner.
    bool visit_corner(const TDB_TIMING_MODEL& model, bool first_corner);
    int search_and_apply(const TDB_TIMING_MODEL& model, bool& broken);
    void finish();
    bool update_after_changes();

    FITCC_ENV* m_env;
    CMP_FACADE* m_cmp;
    std::vector<TDB_TIMING_MODEL>& m_corners;
    int m_position;
    int m_window_end = 0;
    // m_wires keeps references to m_options and m_flags. Both are declared before it and so are
    // destroyed after it; keep that order.
    TAVRO_PARASITICS_OPTIONS m_options;
    TDC_TAN_PARAMETERS m_tan_parameters;
    TAVRO_PARASITICS_FLAGS m_flags;
    int m_call_wires = 0;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    CDB_RE_ROUTING* m_routing = nullptr;
    DYGR_DIE_INFO* m_die = nullptr;
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    std::unique_ptr<TAVRO_SENSITIVE_SLACKS> m_slacks;
    std::unique_ptr<CDB_RE_ROUTING_MODIFIER> m_modifier;
    std::unique_ptr<CDB_RE_ROUTING_INCREMENTAL_DB> m_routing_changes;
    std::unique_ptr<TAVRO_DANGLING_WIRES> m_wires;
};

void HOLD_FIX_CALL::set_up(bool first_call) {
    const TAVRO_CORNER_RULES rules = hold_fix_corner_rules(m_cmp, m_options);
    m_tan_parameters = tavro_hold_fix_tan_parameters(tdc_get_accessories()->get_tan_parameters());
    if (tavro_debug_enabled(MSG_D_LEVEL_2)) tavro_debug_text(tavro_tan_parameter_line(m_tan_parameters));

    m_chip = m_env->get_chip_db_entry();
    m_routing = m_chip->get_routing();
    m_die = hold_fix_dygr_die();
    // The chip routing's graph, else the device's.
    m_route_info = m_routing->get_dygr_route_info();
    if (m_route_info == nullptr && m_die != nullptr) m_route_info = m_die->get_route_info();
    // Done before m_wires is built, because the tools handed to it carry this die for its
    // blacklisting.
    if (m_die != nullptr) DYGR_BLACKLISTING_LOADER::setup_blacklisting(m_die);
    m_slacks = std::make_unique<TAVRO_SENSITIVE_SLACKS>(m_options.sensitive_slack_ps);
    m_modifier = std::make_unique<CDB_RE_ROUTING_MODIFIER>(m_routing, "tavro_parasitic_hold_fixup");
    m_routing_changes = std::make_unique<CDB_RE_ROUTING_INCREMENTAL_DB>(m_routing);
    const TAVRO_DANGLING_WIRE_TOOLS tools{m_routing, m_modifier.get(), m_routing_changes.get(), m_route_info, m_die,
                                          FITCC_KHD_PR_UTILITY::get_existing_instance()};
    m_wires = std::make_unique<TAVRO_DANGLING_WIRES>(tools, m_options, m_flags, KHD_ROOT::get()->get_design());

    // A follow-up call skips this block: its list is already chosen, and its routing already holds
    // wires, so a dump now would no longer show the state before the fix.
    if (first_call) {
        if (m_options.verbose) {
            cut_dump_atom_netlist(FIO_PATH("routing_fixup_parasitics_atom_netlist.echo"), m_env->get_atom_netlist(), true, true);
            tavro_dump_re_routing(*m_routing, "routing_fixup_parasitics_before.echo");
        }
        // Fills the list that run owns. Follow-up calls receive this filled list, and its not
        // being empty is what marks them as follow-ups.
        m_corners = tavro_doubled_corner_list(TDB_TIMING_MODEL::get_list_of_timing_models(hold_fix_part()), rules);
        m_position = 0;
    }
    const int length = static_cast<int>(m_corners.size());
    m_position = std::clamp(m_position, 0, length);
    // Each corner is listed twice, so half the length is one full round. With 3 corners the list
    // has 6 entries: start 0 gives the window 0 to 2, start 2 gives 2 to 4, and start 5 is cut at
    // the end and gives entry 5 alone.
    m_window_end = std::min(m_position + length / 2, length);
}

// Returns the number of wires attached in this corner. Zero also covers a missing timing netlist
// and a stopped search; broken is set only for a failure without a sink.
int HOLD_FIX_CALL::search_and_apply(const TDB_TIMING_MODEL& model, bool& broken) {
    TDB_NETLIST* netlist = tdc_get_accessories()->get_tdb_netlist();
    if (netlist == nullptr) return 0;
    {
        GEN_PROFILER profile(TAVRO_MODULE_TAG, "Storing slacks for GID", BIN_LEVEL);
        m_slacks->store(*netlist, *m_routing);
    }
    // Declared before the tasks and the search, so it outlives every use of the pointer passed
    // below.
    HOLD_FIX_MUTEX mutex;
    const TDB_CORNER* corner = netlist->get_corner_manager()->get_internal_corner(model);
    std::vector<TAVRO_SEARCH_TASK> tasks;
    tasks.reserve(static_cast<size_t>(m_options.slices));
    // One task per slice, each with its own annotator for this corner; the failures of all slices
    // end up in the one list below.
    for (int slice = 0; slice < m_options.slices; ++slice)
        tasks.emplace_back(slice, PTI_LOCAL_ROUTING_ANNOTATOR(m_chip, corner, m_cmp));
    std::vector<TAVRO_HOLD_FAILURE> failures;
    {
        GEN_PROFILER profile(TAVRO_MODULE_TAG, "Find parasitic wires", BIN_LEVEL);
        tavro_search_hold_failures(tasks, {netlist, m_routing, m_route_info, m_wires->gid_index(),
                                           m_options, m_options.slices, mutex.get(), m_flags, failures});
    }
    // A stopped search may leave an incomplete list, so nothing from it is attached.
    if (m_flags.stopped()) return 0;
    // The whole list is checked before apply touches the routing, so one edge without an iterm
    // leaves this corner with no wires at all rather than some.
    for (const TAVRO_HOLD_FAILURE& failure : failures) {
        if (failure.edge->get_iterm() != nullptr) continue;
        MSG_INTERNAL_ERROR::report("iterm", TAVRO_MODULE_TAG, TAVRO_PARASITICS_SOURCE, __LINE__);
        broken = true;
        return 0;
    }
    return m_wires->apply(failures, netlist->get_re_hop_manager());
}

// The steps depend on their order: the netlist is requested and switched to this corner, the
// analysis is limited to short paths, and only then does the timing run whose slacks the search
// reads.
bool HOLD_FIX_CALL::visit_corner(const TDB_TIMING_MODEL& model, bool first_corner) {
    tavro_debug("Checking corner %s", model.get_debug_string().c_str());
    {
        GEN_PROFILER profile(TAVRO_MODULE_TAG, "Running full DAT", BIN_LEVEL);
        tavro_request_tdc(m_env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, HOLD_FIX_INVOKE_MODE,
                          std::vector<TDB_TIMING_MODEL>{model}, HOLD_FIX_TDC_FLAGS);
    }
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    if (TDB_NETLIST* netlist = accessories->get_tdb_netlist()) netlist->get_corner_manager()->change_corner(model);
    // By model: a corner the request did not load is loaded for the analysis.
    sta_set_corners_for_analysis(std::vector<TDB_TIMING_MODEL>{model}, std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>{STA_SHORT_PATH});
    PTI_DELAY_ANNOTATOR annotator(m_cmp, true);
    hold_fix_unload_models(annotator);
    accessories->run_full_timing_analysis(1, m_tan_parameters, true);

    bool broken = false;
    const int corner_wires = search_and_apply(model, broken);
    if (broken) {
        // Steps past this corner, so a follow-up call, made if earlier corners of this call got
        // wires, does not start on it again.
        ++m_position;
        return false;
    }
    tavro_debug("Added %d wires to fix this corner.", corner_wires);
    m_call_wires += corner_wires;
    if (m_options.serialize_corners) {
        // Earlier corners of this call got no wires, or the loop would have ended there, so a
        // count above zero comes from this corner. The remaining corners are left to the follow-up
        // call, which sees the changed routing.
        if (m_call_wires != 0) {
            tavro_debug("%s", "Stop this round of hold parasitic fixing to save runtime from DAT on other corners.");
            ++m_position;
            return false;
        }
        // Reached only while this call has added no wires. The first corner writes the whole
        // netlist; later ones add just their own corner and then drop it from memory, so loaded
        // corners do not pile up.
        if (first_corner) {
            TDB_MANAGER::get()->write_tdb_netlist_to_disk();
        } else {
            TDB_MANAGER::get()->write_tdb_corners_to_disk({model});
            if (TDB_NETLIST* netlist = accessories->get_tdb_netlist()) netlist->get_corner_manager()->erase(model);
        }
    }
    if (m_flags.stopped()) {
        // Closing the window at the current position makes the test in finish take its last-call
        // branch and keeps run from making a follow-up call.
        m_window_end = m_position;
        return false;
    }
    ++m_position;
    return true;
}

void HOLD_FIX_CALL::finish() {
    if (!m_wires->update_partition_models()) m_flags.clear_all_fixed();
    tavro_debug("%s", m_flags.fixed() ? "All hold failures are fixed." : "Some hold failures remain.");
    // The negated condition is the one under which run makes a follow-up call, so the final dump,
    // fan-out check and slack hand-over happen once, in the last call of the chain. With 3 corners
    // and wires added at entry 0, position 1 is below window end 4 and they are skipped.
    if (!(m_position < m_window_end && m_call_wires != 0)) {
        if (m_options.verbose) tavro_dump_re_routing(*m_routing, "routing_fixup_parasitics_after.echo");
        tavro_check_fanout_limits(m_env, !m_options.prevent_fanout_assert);
        m_slacks->preserve(m_chip->get_preserved_router_slacks());
    }
    tavro_debug("%d dangling wires were added to fix hold failures.", m_call_wires);
    // Released before the routing diff and before a follow-up call creates its own modifier on the
    // same routing. m_wires still holds the raw pointer, so from here on only its getters may be
    // used.
    m_modifier.reset();
}

// False when U2B2 failed.
bool HOLD_FIX_CALL::update_after_changes() {
    bool u2b2_ok = true;
    if (m_options.incremental_u2b2) {
        // The diff must come first, since run_u2b2 is given this object as its record of the
        // routing changes.
        m_routing_changes->perform_diff();
        u2b2_ok = m_env->run_u2b2(true, {}, {}, m_routing_changes.get(), nullptr, nullptr);
    }
    if (m_options.incremental_dat) {
        GEN_PROFILER profile(TAVRO_MODULE_TAG, "Incremental DAT", BIN_LEVEL);
        // Only the sources that received wires are rebuilt. The taints are cleared after that,
        // because the call that follows declares the timing netlist an exact match of the atom
        // netlist.
        PTI_DELAY_ANNOTATOR(m_cmp, true).rebuild_netlist_for_atoms(m_wires->changed_sources());
        TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
        taints->clear_tainted_atom_ids();
        taints->indicate_tdc_reflects_atom_netlist_exactly();
    } else {
        m_env->indicate_that_atom_netlist_is_modified();
    }
    return u2b2_ok;
}

bool HOLD_FIX_CALL::run(bool first_call) {
    set_up(first_call);
    // Without serialization the corners of the window are requested together here; with it,
    // visit_corner requests them one at a time and can stop early.
    if (!m_options.serialize_corners) {
        const std::vector<TDB_TIMING_MODEL> window(m_corners.begin() + m_position, m_corners.begin() + m_window_end);
        tavro_request_tdc(m_env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, HOLD_FIX_INVOKE_MODE, window, HOLD_FIX_TDC_FLAGS);
    }
    PTI_DELAY_ANNOTATOR annotator(m_cmp, true);
    if (FDI_TIMING_MODEL::is_delay_estimator_enabled() && annotator.is_unload_all_models_allowed()) PTI_DEM::shutdown();
    hold_fix_unload_models(annotator);

    for (bool first_corner = true; m_position < m_window_end; first_corner = false)
        if (!visit_corner(m_corners[static_cast<size_t>(m_position)], first_corner)) break;
    // Moves the window to one full round from where the loop ended. With 3 corners, wires at entry
    // 1 in a serialized run give position 2 and end 5, so the other corners and then entry 1's
    // corner can be checked again. A stopped run keeps its closed window.
    if (!m_flags.stopped()) m_window_end = std::min(m_position + static_cast<int>(m_corners.size()) / 2,
                                                    static_cast<int>(m_corners.size()));
    finish();
    // Without new wires the routing is unchanged, so there is nothing to update and no reason to
    // look at the corners again.
    if (m_call_wires == 0) return m_flags.fixed();

    const bool u2b2_ok = update_after_changes();
    // Evaluated before the results are combined, so the follow-up call runs even if failures
    // remain here or U2B2 failed. Its success cannot turn this call's false into true.
    const bool rest_fixed =
        m_position < m_window_end ? TAVRO_FINALIZE_PARASITICS::run(m_env, m_corners, m_position) : true;
    return m_flags.fixed() && rest_fixed && u2b2_ok;
}

}  // namespace

bool TAVRO_FINALIZE_PARASITICS::run(FITCC_ENV* env, std::vector<TDB_TIMING_MODEL> corners, int start) {
    GEN_PROFILER profile(TAVRO_MODULE_TAG, "TAVRO_EXPERT::do_post_finalize_hold_fixing", BIN_LEVEL, "Postfit - Other");
    if (RAPID_RECOMPILE_OP::did_spar_give_up()) {
        // Resets the give-up flag, so that a later run does not take this exit again for the same
        // event.
        RAPID_RECOMPILE_OP::set_spar_give_up_flag(false);
        has_written_out_tdb = true;
        TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
        taints->clear_tainted_atom_ids();
        taints->indicate_tdc_reflects_atom_netlist_exactly();
        return true;
    }
    const bool first_call = corners.empty();
    if (first_call) {
        run_incremental_dat_after_spar(env);
        if (cfg_is_on("tavro_force_read_sdc_before_route_fixup_parasitics")) reread_sdc(env);
    }
    // The call object refers to the local corners vector, which outlives it; a follow-up call gets
    // its own copy.
    return HOLD_FIX_CALL(env, corners, start).run(first_call);
}
