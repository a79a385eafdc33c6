// The optimiser's slack measurements: one quick setup (and hold) analysis per corner and direction
// whose edge slacks in that corner the records keep (the worst seen), the incremental re-annotation of the atoms
// the search changed, and the test mode that compares incremental with full annotation.
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "db/db_cut_delay_chain.h"
#include "ddb/ddb_dev_timing_model.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chain_stopwatches.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_accessories_ops.h"
#include "tsm/tsm_tdc_utility.h"

#include <climits>

namespace {

// Both annotation calls share this pair of values, so the fast and the slow model are annotated in
// the same way.
constexpr int INCREMENTAL_ANNOTATION_MODE = 3;
constexpr int INCREMENTAL_ANNOTATION_OPTION = 0;

// The analysis text of a direction (or PLL edge set) for setup ("TSU") or hold ("TH") slack.
const char* analysis_text(TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool hold) {
    // Rows follow the numeric order of the group type and columns are setup, then hold. Each text
    // takes the corner name and then the whole seconds, so a new text must keep that order of
    // arguments.
    static const char* const TEXTS[4][2] = {
        {"AUTO DELAY CHAIN: call TAN for Pin-to-Core edges, TSU slack, %s Corner... %d sec",
         "AUTO DELAY CHAIN: call TAN for Pin-to-Core edges, TH slack, %s Corner... %d sec"},
        {"AUTO DELAY CHAIN: call TAN for Core-to-Pin edges, TSU slack, %s Corner... %d sec",
         "AUTO DELAY CHAIN: call TAN for Core-to-Pin edges, TH slack, %s Corner... %d sec"},
        {"AUTO DELAY CHAIN: call STA for PLL edges, TSU slack, %s Corner... %d sec",
         "AUTO DELAY CHAIN: call STA for PLL edges, TH slack, %s Corner... %d sec"},
        {"AUTO DELAY CHAIN: call STA for PLL phase edges, TSU slack, %s Corner... %d sec",
         "AUTO DELAY CHAIN: call STA for PLL phase edges, TH slack, %s Corner... %d sec"},
    };
    // The group indexes the table unchecked; perform_timing_corner_analysis rejects other groups
    // before it gets here.
    return TEXTS[group][hold ? 1 : 0];
}

// The timing netlist's corner of an optimiser corner; null when that model is not loaded.
const TDB_CORNER* timing_netlist_corner(const TDB_NETLIST& netlist, CUT_TIMING_MODEL corner) {
    const DEV_TIMING_MODEL_INFO* info = dev_timing_model_info(CUT_DELAY_CHAIN_UTIL::get_dev_timing_model(corner));
    return info ? netlist.get_corner_manager()->get_internal_corner(TDB_TIMING_MODEL(*info)) : nullptr;
}

// A utility made again with the request of the incremental-annotation test.
FITCC_TDC_UTILITY* rebuild_tdc_utility(FITCC_ENV* env) {
    // Deleting first forces a new utility to be made instead of the present one being reused.
    // Pointers to the old utility are dead afterwards, so callers go on with the returned one or
    // ask the environment again.
    env->delete_tdc_utility_completely();
    FITCC_TDC_UTILITY* utility = env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, 5, true,
                                                                             false, true, false, nullptr, false, false);
    TAVRO_ASSERT(utility != NULL);
    utility->perform_quick_timing_analysis();
    return utility;
}

}  // namespace

// Runs the analysis on whatever delays the utility holds at the moment; nothing here switches it
// to the corner, so the caller must have done that. `corner` is an index into m_timing_corners and
// into the records' slack arrays, not a timing model.
void TAVRO_AUTO_DELAY_CHAIN_OP::perform_timing_corner_analysis(CUT_TIMING_MODEL, int corner, FITCC_TDC_UTILITY* utility,
                                                               TDC_ACCESSORIES*, bool, TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "perform_timing_corner_analysis", BIN_LEVEL);
    if (group < TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN || group > TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT) return;
    TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES& watches = tavro_auto_delay_chain_stopwatches();
    const char* corner_name = CUT_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(m_timing_corners[size_t(corner)]);
    // Only the analysis itself is charged to the analysis stopwatch; the message and the
    // collecting below go to the processing stopwatch.
    int seconds = watches.analysis.time_whole_seconds([utility] { utility->perform_quick_timing_analysis(); });
    watches.processing.time([&] {
        tavro_debug(analysis_text(group, false), corner_name, seconds);
        // Setup slacks have to be copied into the records before the hold analysis starts, because
        // the netlist is read for the slack of the latest analysis.
        collect_slack_new(group, 0, corner);
    });
    // Without hold optimisation the records' kind 1 slacks are left untouched.
    if (!m_hold_time) return;
    seconds = watches.analysis.time_whole_seconds([utility] { utility->perform_quick_min_timing_analysis(); });
    watches.processing.time([&] {
        tavro_debug(analysis_text(group, true), corner_name, seconds);
        collect_slack_new(group, 1, corner);
    });
}

// Lowers each record of the group to the smallest slack seen for this kind and corner. With 120
// stored, a measured 150 changes nothing and a measured -30 replaces it. A stored value never
// rises, so slacks that have improved since show up only in records that were reset before the
// analysis.
void TAVRO_AUTO_DELAY_CHAIN_OP::collect_slack_new(TAVRO_OPT_ELEMENT_GROUP_TYPE group, int kind, int corner) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "collect_slack_new", BIN_LEVEL);
    const TDB_CORNER* tdb_corner = nullptr;
    // A flag of its own is needed because a null corner is a valid result of the look-up; testing
    // the pointer would repeat the look-up for every record.
    bool corner_found = false;
    for (TDB_EDGE_SLACK_INFO* record : m_tdb_edge_slack_infos) {
        if (record->group_type != group) continue;
        const TDB_NETLIST* tdb_netlist = tdc_get_accessories()->get_tdb_netlist();
        TAVRO_ASSERT(tdb_netlist != NULL);
        // The count is checked before it is narrowed to 32 bits. Returning here leaves the
        // remaining records as they were.
        if (tdb_netlist->get_edge_count() == INT_MAX) {
            MSG_INTERNAL_ERROR::report("tdb_netlist->get_edge_count() < INT_MAX", TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, __LINE__);
            return;
        }
        const int32_t num_edge = tdb_netlist->get_edge_count();
        // Edge ids run from 0, so with 500 edges the id 499 passes and 500 is an internal error. A
        // failure means the record does not fit the present netlist.
        if (!(num_edge > record->edge_id)) TAVRO_INTERNAL_ERROR("num_edge > this->edge_id");
        // Each corner's records take that corner's slack of the latest analysis.
        if (!corner_found) tdb_corner = timing_netlist_corner(*tdb_netlist, m_timing_corners[size_t(corner)]);
        corner_found = true;
        // An id within range may still have no edge; it then counts as having no slack, and the
        // record keeps what it has.
        const int32_t slack =
            tdb_netlist->get_edge(record->edge_id) ? tdb_netlist->get_edge_slack(record->edge_id, tdb_corner) : TAVRO_NO_EDGE_SLACK;
        int32_t& stored = record->slack[kind][corner];
        // Two different markers meet here: one for an edge without a measured slack, one for a
        // record slot not filled yet. The empty slot is tested apart so that its marker is never
        // compared as if it were a slack.
        if (slack != TAVRO_NO_EDGE_SLACK && (stored == TAVRO_NO_REQUIREMENT || stored > slack)) stored = slack;
    }
}

// Brings the annotated delays in line with the atoms changed since the last update, without
// annotating the whole netlist. The fast model is updated only when several corners are optimised;
// the slow model is updated in both cases.
void TAVRO_AUTO_DELAY_CHAIN_OP::incrementally_update_tainted_atoms() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "incrementally_update_tainted_atoms", BIN_LEVEL);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    std::vector<uint32_t> atoms;
    // The expanded list is taken once and serves both models, so they cover the same atoms.
    m_env->run_u2b2_and_expand_taint_list(taints, atoms);
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    if (m_multi_corner)
        tdc_accessories_incremental_annotate(accessories, atoms, m_env->get_cmp(), DEV_DAT_TIMING_MODEL_FAST,
                                             INCREMENTAL_ANNOTATION_MODE, INCREMENTAL_ANNOTATION_OPTION, true);
    tdc_accessories_incremental_annotate(accessories, atoms, m_env->get_cmp(), DEV_DAT_TIMING_MODEL_SLOW,
                                         INCREMENTAL_ANNOTATION_MODE, INCREMENTAL_ANNOTATION_OPTION, true);
    // This must stay last: it declares the timing data equal to the atom netlist, which holds only
    // after the annotations above have run.
    taints->indicate_tdc_reflects_atom_netlist_exactly();
}

// Writes two dumps of the timing netlist under the fast model: one after a rebuild with that
// model, one after a rebuild with the slow model followed by a switch to fast and an update. The
// comparison itself is left to whoever reads the dumps.
void TAVRO_AUTO_DELAY_CHAIN_OP::test_incremental_a2t() {
    if (!m_test_incremental_a2t) return;
    // Both dumps are of the fast model, so the test makes no sense when only the slow one is
    // optimised.
    if (!m_multi_corner) TAVRO_INTERNAL_ERROR("Testing fitter ia2t requires fast corner optimization");
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    FITCC_TDC_UTILITY* utility = m_env->get_tdc_utility_ptr();
    if (utility) utility->switch_annotated_timing_model(DEV_DAT_TIMING_MODEL_FAST);
    rebuild_tdc_utility(m_env);
    if (const TDB_NETLIST* netlist = accessories->get_tdb_netlist()) netlist->dump_to_file("fast_build_fit", false);
    // The utility is fetched again because the rebuild has replaced the one held in `utility`.
    m_env->get_tdc_utility_ptr()->switch_annotated_timing_model(DEV_DAT_TIMING_MODEL_SLOW);
    utility = rebuild_tdc_utility(m_env);
    utility->switch_annotated_timing_model(DEV_DAT_TIMING_MODEL_FAST);
    // The switch alone is not enough: the accessories are updated after it, and the analysis then
    // runs on the updated delays before the second dump.
    tdc_accessories_update(accessories);
    utility->perform_quick_timing_analysis();
    if (const TDB_NETLIST* netlist = accessories->get_tdb_netlist()) netlist->dump_to_file("fast_ia2t_fit", false);
    // The test ends on the slow model with the slack info map dropped, so slacks have to be
    // gathered anew after it.
    utility->switch_annotated_timing_model(DEV_DAT_TIMING_MODEL_SLOW);
    tdc_accessories_update(accessories);
    delete_slack_info_map();
}
