#pragma once
// The failing-arc collection's work on one arc and the merge of the per-thread records. An arc
// is sorted by its adjusted hold slack h and setup slack s: a hold failure (h negative, not
// -INT_MAX, and -h above the minimum) is repairable below the maximum and too large from it on;
// an arc that cannot be re-routed is only listed. A repairable hold failure or a failing setup
// slack gets a goal from the arc's most recent earlier record, and the budgets of earlier
// iterations are carried over. Counts, sums and tables do not depend on how the edges were
// spread over threads.
#include "hold_repair/tavro_spar_impl.h"

#include <oneapi/tbb/enumerable_thread_specific.h>

#include <cstdint>
#include <functional>

// The INI values one collection reads, taken once.
struct SPAR_COLLECTION_SETTINGS {
    int iteration = 0;    // the iteration in progress
    int num_iter = 10;    // tavro_spar_num_iter: iteration num_iter - 1 is the last
    int min_hold_failure = 0;
    int max_hold_failure = 5000;
    bool halo_for_hold = false;
    int hold_crit_slack = 20;
    bool fix_setup = true;
    bool count_only = false;  // count only: no records, no setup counts

    static SPAR_COLLECTION_SETTINGS read(int iteration, bool count_only);
};

// The record of one thread of the collection.
struct SPAR_THREAD_DATA {
    CDB_ATOM_ITERM* worst_setup_iterm = nullptr;
    int32_t worst_setup_slack = INT_MAX;
    uint32_t hold_new = 0;
    uint32_t setup_new = 0;
    uint32_t both_new = 0;
    uint32_t hold_total = 0;
    uint32_t setup_total = 0;
    uint32_t both_total = 0;
    uint32_t ignored_setup = 0;
    int64_t hold_tns = 0;  // summed over up to one slack per edge
    int32_t hold_wns = INT_MAX;
    uint32_t hold_over_15ps = 0;
    SPAR_NEAR_CRITICAL_ARCS near_critical;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> arcs;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int32_t> non_routable;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int32_t> too_large;
    SPAR_HISTORY_CACHE history_cache;
};

// What the collection knows of an arc's routing.
struct SPAR_ARC_ROUTING {
    bool has_routing = false;
    bool reroutable = false;  // only meaningful with has_routing
};

// The iterm's record of an earlier iteration (0 .. iteration - 1), null when none.
using SPAR_HISTORY_LOOKUP = std::function<const ARC_INFO*(int iteration)>;

// The setup attempts of an arc's first record.
inline constexpr uint8_t SPAR_FIRST_SETUP_ATTEMPTS = 3;

// The budgets carried over to the arc (its record of `iteration`) from earlier iterations, INT_MAX
// for none: walking back from the present one, the budget of the record before the first
// iteration whose own slack is met, or else the most recent budget of a record that follows an
// iteration without a record of the arc. Records that were ignored or not re-routed carry none.
struct SPAR_CARRIED_BUDGETS {
    int32_t min_delay = INT_MAX;
    int32_t max_delay = INT_MAX;
};
SPAR_CARRIED_BUDGETS spar_carried_budgets(const ARC_INFO& arc, int iteration, const SPAR_HISTORY_LOOKUP& history);

// A slack that holds a value: 0 .. INT_MAX - 1.
inline bool spar_slack_met(int32_t slack) { return static_cast<uint32_t>(slack) <= uint32_t{INT_MAX} - 1; }
// No slack of that kind: INT_MAX or -INT_MAX.
inline bool spar_no_slack(int32_t slack) { return slack == INT_MAX || slack == -INT_MAX; }
// A slack that fails: negative and not -INT_MAX.
inline bool spar_slack_fails(int32_t slack) { return slack < 0 && slack != -INT_MAX; }

// slack - adjustment, kept inside the range of real slacks so that it never turns into INT_MAX or
// -INT_MAX; those two (no slack) stay as they are.
int32_t spar_adjusted_slack(int32_t slack, int adjustment);

// Sorts one arc (its record as get_adjusted_arc_timing gives it) into the thread's record.
void spar_collect_arc(SPAR_THREAD_DATA& data, const SPAR_COLLECTION_SETTINGS& settings, CDB_ATOM_ITERM* iterm,
                      ARC_INFO arc, SPAR_ARC_ROUTING routing, const SPAR_HISTORY_LOOKUP& history);

// Adds the thread's counts and worst slacks into the total record.
void spar_merge_counts(SPAR_THREAD_DATA& total, const SPAR_THREAD_DATA& thread);

// One record per thread that took part, iterated in the order the threads made them.
using SPAR_THREAD_RECORDS = tbb::enumerable_thread_specific<SPAR_THREAD_DATA>;
// The adjusted timing of a connection edge.
using SPAR_ARC_TIMING = std::function<ARC_INFO(TDB_EDGE*)>;
// The record of the iterm in an earlier iteration, derived records going into the thread's cache.
using SPAR_THREAD_HISTORY = std::function<const ARC_INFO*(CDB_ATOM_ITERM*, int iteration, SPAR_HISTORY_CACHE*)>;

// Sorts every connection edge of the netlist (a live interconnect edge into an iterm) in
// parallel over the edge ids, each thread into its own record.
void spar_collect_edges(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils, const SPAR_COLLECTION_SETTINGS& settings,
                        const SPAR_ARC_TIMING& timing, const SPAR_THREAD_HISTORY& history, SPAR_THREAD_RECORDS& threads);
