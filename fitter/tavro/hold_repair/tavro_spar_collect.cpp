/*
 * Sorts the connection edges of the netlist by hold and setup slack, in parallel, and decides what
 * the repair should try for each failing one. spar_collect_edges passes each edge's timing,
 * routing state and history lookup to spar_collect_arc, which updates the counts and tables of the
 * running thread. Goals depend on the arc's latest earlier record, and spar_carried_budgets walks
 * further back for delay budgets worth reusing. Threads share no record while collecting;
 * spar_merge_counts combines their counts and worst slacks afterwards.
 */
#include "hold_repair/tavro_spar_collect.h"

#include "hold_repair/tavro_spar_options.h"
#include "parallel_hand_off.h"
#include "tsm/tsm_tdb.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/partitioner.h>

#include <algorithm>

namespace {

constexpr int32_t PARASITIC_FIX_LIMIT = -15;

// Whether (slack, iterm) is worse than the worst so far: a smaller slack, or the same slack at a
// smaller logical port, so that the choice does not depend on the order the arcs come in.
bool is_worse_setup(int32_t slack, const CDB_ATOM_ITERM* iterm, int32_t worst_slack, const CDB_ATOM_ITERM* worst_iterm) {
    if (slack != worst_slack) return slack < worst_slack;
    // With equal slacks any iterm beats none, and none never beats anything, so merging an empty
    // record changes nothing.
    if (worst_iterm == nullptr) return iterm != nullptr;
    return iterm != nullptr &&
           LOGICAL_PORT_ORDER()(TAVRO_IR_UTILS::logical_port_of(iterm), TAVRO_IR_UTILS::logical_port_of(worst_iterm));
}

// The budget carried over from the iterations before: walking back from the present one, the
// budget of the record before the first iteration whose own slack is met, or else the most
// recent budget of a record that follows an iteration without a record of the arc.
int32_t carried_budget(const ARC_INFO& arc, int iteration, const SPAR_HISTORY_LOOKUP& history,
                       int32_t ARC_INFO::*slack, int32_t ARC_INFO::*budget) {
    // Suppose iteration 3 still fails, iteration 2 has no record and iteration 1 has a budget of
    // 120. The 120 is remembered at step 2, and is returned unless step 1 finds that iteration 1
    // met its slack after a usable record of iteration 0.
    int32_t carried = INT_MAX;
    for (int it = iteration; it >= 1; --it) {
        const ARC_INFO* current = it == iteration ? &arc : history(it);
        const ARC_INFO* previous = history(it - 1);
        // The test comes before the slack check, so a slack met right after such a record does not
        // end the walk.
        if (previous == nullptr || previous->goal == ARC_GOAL::IGNORE || previous->filter_state == ARC_INFO::NO_REROUTE)
            continue;
        // The slack was met right after this budget was in force, which outranks a remembered one.
        if (current != nullptr && spar_slack_met(current->*slack)) return previous->*budget;
        if (carried == INT_MAX && current == nullptr) carried = previous->*budget;
    }
    return carried;
}

}  // namespace

// The two walks are independent, so the minimum and maximum may come from different iterations.
SPAR_CARRIED_BUDGETS spar_carried_budgets(const ARC_INFO& arc, int iteration, const SPAR_HISTORY_LOOKUP& history) {
    return {carried_budget(arc, iteration, history, &ARC_INFO::hold_slack, &ARC_INFO::min_delay_budget),
            carried_budget(arc, iteration, history, &ARC_INFO::setup_slack, &ARC_INFO::max_delay_budget)};
}

int32_t spar_adjusted_slack(int32_t slack, int adjustment) {
    if (slack == INT_MAX || slack == -INT_MAX) return slack;
    // Computed in 64 bits, as the difference may leave int32_t: -2147483640 less 100 is clamped to
    // -2147483646.
    const int64_t value = int64_t{slack} - adjustment;
    return static_cast<int32_t>(std::clamp<int64_t>(value, -int64_t{INT_MAX - 1}, INT_MAX - 1));
}

SPAR_COLLECTION_SETTINGS SPAR_COLLECTION_SETTINGS::read(int iteration, bool count_only) {
    SPAR_COLLECTION_SETTINGS settings;
    settings.iteration = iteration;
    settings.num_iter = SPAR_INI::tavro_spar_num_iter;
    settings.min_hold_failure = SPAR_INI::tavro_spar_min_hold_failure;
    settings.max_hold_failure = SPAR_INI::tavro_spar_max_hold_failure;
    settings.halo_for_hold = SPAR_INI::tavro_spar_halo_for_hold;
    settings.hold_crit_slack = SPAR_INI::tavro_spar_hold_crit_slack;
    settings.fix_setup = SPAR_INI::tavro_spar_fix_setup;
    settings.count_only = count_only;
    return settings;
}

// The arc is a copy: goal and budgets are written into it and it is stored at the very end.
// Returns on the way leave it out of the arcs table, though counts and side lists may already be
// updated.
void spar_collect_arc(SPAR_THREAD_DATA& data, const SPAR_COLLECTION_SETTINGS& settings, CDB_ATOM_ITERM* iterm,
                      ARC_INFO arc, SPAR_ARC_ROUTING routing, const SPAR_HISTORY_LOOKUP& history) {
    const int32_t hold = arc.hold_slack;
    const int32_t setup = arc.setup_slack;
    // Done before the returns below, so passing arcs and those that cannot be re-routed are listed
    // too, the latter flagged true.
    if (routing.has_routing && settings.halo_for_hold && spar_slack_met(hold) && hold < settings.hold_crit_slack)
        data.near_critical.insert(iterm, std::make_pair(iterm, !routing.reroutable));

    const int64_t failure = -int64_t{hold};
    // Both limits are strict. With 0 and 5000, a slack of -4999 is repairable and -5000 is too
    // large.
    const bool hold_fails = spar_slack_fails(hold) && failure > settings.min_hold_failure;
    const bool repairable = hold_fails && failure < settings.max_hold_failure;
    if (!routing.has_routing || !routing.reroutable) {
        if (hold_fails) data.non_routable.insert(iterm, hold);
        return;
    }
    // There is no return here: an arc whose hold failure is too large can still get a setup
    // repair.
    if (hold_fails && !repairable) data.too_large.insert(iterm, hold);
    if (repairable) {
        data.hold_tns += hold;
        data.hold_wns = std::min(data.hold_wns, hold);
        if (hold < PARASITIC_FIX_LIMIT) ++data.hold_over_15ps;
    }
    const bool setup_fails = spar_slack_fails(setup);
    if (!repairable && !setup_fails) return;

    const ARC_INFO* prev = nullptr;
    // The search passes over iterations without a record, so the latest one may be several
    // iterations old.
    for (int it = settings.iteration - 1; it >= 0 && prev == nullptr; --it) prev = history(it);
    if (setup_fails && is_worse_setup(setup, iterm, data.worst_setup_slack, data.worst_setup_iterm)) {
        data.worst_setup_iterm = iterm;
        data.worst_setup_slack = setup;
    }
    if (repairable) {
        // An arc failing both ways counts under both_total and not under hold_total.
        uint32_t& total = setup_fails ? data.both_total : data.hold_total;
        uint32_t& fresh = setup_fails ? data.both_new : data.hold_new;
        ++total;
        if (prev == nullptr) ++fresh;
    }
    // The goal, the setup counts and the arcs table are left alone when only counting.
    if (settings.count_only) return;

    // The goal; setup_repair marks the goals that try a setup repair.
    const uint8_t attempts = prev ? prev->attempts_left : SPAR_FIRST_SETUP_ATTEMPTS;
    const bool last = settings.iteration == settings.num_iter - 1;
    bool setup_repair = false;
    ARC_GOAL goal;
    auto ignore_setup = [&data] { ++data.ignored_setup; };
    if (prev == nullptr) {
        if (repairable) {
            goal = ARC_GOAL::FIX_HOLD;
        } else if (settings.iteration >= settings.num_iter - 1) {
            // A setup failure first seen in the last iteration is not started; with 10 iterations
            // that is iteration 9.
            return ignore_setup();
        } else {
            goal = ARC_GOAL::FIX_SETUP;
            setup_repair = true;
        }
    } else if (repairable && last) {
        // In the last iteration a known hold failure gets no new target but reuses carried budgets
        // where there are any.
        goal = ARC_GOAL::FALLBACK;
    } else {
        switch (prev->goal) {
        case ARC_GOAL::FIX_HOLD:
            if (repairable) {
                goal = ARC_GOAL::FIX_HOLD;
            } else if (attempts == 0) {
                return ignore_setup();  // no attempt left, as in every other row
            } else {
                goal = ARC_GOAL::FIX_SETUP;
                setup_repair = true;
            }
            break;
        case ARC_GOAL::FIX_SETUP:
        case ARC_GOAL::RELAX_HOLD:
            if (attempts == 0) {
                if (!repairable) return ignore_setup();
                goal = ARC_GOAL::FALLBACK;
            } else if (prev->goal == ARC_GOAL::FIX_SETUP) {
                // After a setup attempt a repairable hold failure comes first. Otherwise, a router
                // that reached 230 against a maximum of 200 missed its budget, so hold is relaxed;
                // had it reached 190, setup is tried again.
                goal = repairable                                          ? ARC_GOAL::FIX_HOLD
                       : prev->achieved_max_delay > prev->max_delay_budget ? ARC_GOAL::RELAX_HOLD
                                                                           : ARC_GOAL::FIX_SETUP;
                setup_repair = !repairable;
            } else if (repairable) {
                if (!settings.fix_setup) return;  // dropped without a count
                // setup_repair stays false, so this arc is missing from setup_total although it
                // uses up an attempt below.
                goal = ARC_GOAL::RELAX_HOLD;
            } else {
                goal = ARC_GOAL::RELAX_HOLD;
                setup_repair = true;
            }
            break;
        case ARC_GOAL::MAINTAIN:
        case ARC_GOAL::FALLBACK:
        case ARC_GOAL::IGNORE:
            if (repairable) {
                goal = ARC_GOAL::FIX_HOLD;
            } else if (attempts == 0) {
                return ignore_setup();
            } else {
                goal = ARC_GOAL::FIX_SETUP;
                setup_repair = true;
            }
            break;
        default:
            if (!repairable) return ignore_setup();
            goal = ARC_GOAL::INVALID;
            break;
        }
    }
    if (setup_repair) {
        if (!settings.fix_setup) return ignore_setup();
        ++data.setup_total;
        if (prev == nullptr) ++data.setup_new;
    }

    // Looked up while the arc still has its own slacks and no goal, since it stands for the
    // present iteration in the walk.
    const auto [min_budget, max_budget] = spar_carried_budgets(arc, settings.iteration, history);
    arc.selected = ARC_INFO::SELECTED;
    arc.goal = goal;
    arc.max_attempts = prev ? prev->max_attempts : SPAR_FIRST_SETUP_ATTEMPTS;
    arc.attempts_left = attempts;
    switch (goal) {
    case ARC_GOAL::FIX_SETUP:
        // Keeps the hold requirement of earlier iterations during a setup repair; the maximum is
        // left for max_delay_budget_of.
        if (min_budget != INT_MAX) arc.min_delay_budget = min_budget;
        // Cannot wrap below 0: a first record starts at 3, and the switch chooses setup goals only
        // with attempts left.
        arc.attempts_left = attempts - 1;
        break;
    case ARC_GOAL::RELAX_HOLD:
        // prev is not null here, because RELAX_HOLD is chosen only in the switch on its goal.
        arc.max_delay_budget = prev->max_delay_budget;
        arc.attempts_left = attempts - 1;
        break;
    case ARC_GOAL::FALLBACK:
        if (min_budget != INT_MAX) arc.min_delay_budget = min_budget;
        if (max_budget != INT_MAX) arc.max_delay_budget = max_budget;
        break;
    default:
        break;
    }
    if (!data.arcs.insert(iterm, arc).second) SPAR_INTERNAL_ERROR("inserted.second");
}

// Covers counts, sums and worst slacks only; the tables stay in the thread records. Sums, minimums
// and the tie-break by port make the result independent of merge order.
void spar_merge_counts(SPAR_THREAD_DATA& total, const SPAR_THREAD_DATA& thread) {
    if (is_worse_setup(thread.worst_setup_slack, thread.worst_setup_iterm, total.worst_setup_slack, total.worst_setup_iterm)) {
        total.worst_setup_iterm = thread.worst_setup_iterm;
        total.worst_setup_slack = thread.worst_setup_slack;
    }
    total.hold_new += thread.hold_new;
    total.setup_new += thread.setup_new;
    total.both_new += thread.both_new;
    total.hold_total += thread.hold_total;
    total.setup_total += thread.setup_total;
    total.both_total += thread.both_total;
    total.ignored_setup += thread.ignored_setup;
    total.hold_tns += thread.hold_tns;
    total.hold_wns = std::min(total.hold_wns, thread.hold_wns);
    total.hold_over_15ps += thread.hold_over_15ps;
}

void spar_collect_edges(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils, const SPAR_COLLECTION_SETTINGS& settings,
                        const SPAR_ARC_TIMING& timing, const SPAR_THREAD_HISTORY& history, SPAR_THREAD_RECORDS& threads) {
    const int edge_count = netlist.get_edge_count();
    if (edge_count <= 0) return;
    tbb::task_group_context context;
    par::parallel_for(
        tbb::blocked_range<int>(0, edge_count, 1),
        [&](const tbb::blocked_range<int>& ids) {
            // Each thread writes to its own record, so the updates need no lock.
            SPAR_THREAD_DATA& data = threads.local();
            for (int id = ids.begin(); id != ids.end(); ++id) {
                TDB_EDGE* edge = netlist.get_edge(id);
                if (edge == nullptr || !edge->is_ic_edge() || edge->get_iterm() == nullptr) continue;
                CDB_ATOM_ITERM* iterm = edge->get_iterm();
                SPAR_ARC_ROUTING routing;
                routing.has_routing = utils.has_iterm_routing(iterm);
                routing.reroutable = routing.has_routing && utils.is_iterm_reroutable(iterm);
                // The lookup captures locals by reference, which holds because it is used only
                // during the call below. Its cache belongs to the thread's record.
                const SPAR_HISTORY_LOOKUP lookup = [&](int iteration) { return history(iterm, iteration, &data.history_cache); };
                spar_collect_arc(data, settings, iterm, timing(edge), routing, lookup);
            }
        },
        tbb::auto_partitioner(), context);
}
