// The timing-tamer pass: iterations that re-route the setup-critical connections, each resulting
// state recorded with its Fmax figure of merit and checkpoint, the best state restored at the end.
#include "hold_repair/tavro_spar_impl.h"

#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_options.h"
#include "hold_repair/tavro_spar_results.h"
#include "hold_repair/tavro_spar_tt_tracker.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <string>

// Keeps m_records a heap with its highest-ranked record in front. push_heap requires the records
// before the new one to be a heap already, so other changes to m_records must preserve that. On a
// tie the earlier record stays in front: Fmax figures 300, 310, 310 leave the second record there.
void TT_ITERATION_QUEUE::push(const TT_ITERATION_RECORD& record) {
    m_records.push_back(record);
    // A new record rises only past a record it strictly outranks.
    std::push_heap(m_records.begin(), m_records.end(),
                   [this](const TT_ITERATION_RECORD& a, const TT_ITERATION_RECORD& b) { return ranks_below(a, b); });
}

// With hold awareness on, hold_ws decides and the Fmax figure only breaks ties: -20 with 400 ranks
// below -10 with 300. With it off, hold_ws is ignored.
bool TT_ITERATION_QUEUE::ranks_below(const TT_ITERATION_RECORD& a, const TT_ITERATION_RECORD& b) const {
    if (m_hold_aware && a.hold_ws != b.hold_ws) return a.hold_ws < b.hold_ws;
    return a.fmax_fom < b.fmax_fom;
}

TT_ITERATION_TRACKER::TT_ITERATION_TRACKER(TAVRO_SPAR_IMPL& spar) : m_spar(spar), m_queue(spar.tt_hold_aware()) {}

// Records the state as it stands at the call, so it must run after an iteration's changes and
// before the next iteration begins.
void TT_ITERATION_TRACKER::track(int iteration) {
    const TT_ITERATION_RECORD record = m_spar.tt_state_record(iteration);
    if (SPAR_INI::tavro_spar_tt_debug)
        tavro_debug("Tracking iteration %d with Fmax FoM %f, checkpoint %zu", iteration, static_cast<double>(record.fmax_fom),
                    static_cast<size_t>(record.checkpoint_id));
    m_queue.push(record);
}

// The figure of merit and the checkpoint id must describe the same state, because the id is what
// run_timing_tamer later restores on the strength of the figure.
TT_ITERATION_RECORD TAVRO_SPAR_IMPL::tt_state_record(int iteration) {
    TT_ITERATION_RECORD record;
    record.fmax_fom = estimate_fmax();
    // Without hold awareness the calculation over all domains is skipped and each record carries
    // the same 0.
    record.hold_ws = m_tt_hold_aware ? m_ir_utils.calc_hold_ws_all_domains() : 0;
    record.iteration = iteration;
    record.checkpoint_id = m_vcm->get_checkpoint_id();
    return record;
}

// Asks for one setup path per clock, from the clock to itself; paths between different clocks do
// not appear.
void TAVRO_SPAR_IMPL::print_timing_report() const {
    tavro_debug("Printing Timing info for each path");
    tdc_get_accessories()->run_tcl_script_text(
        "foreach_in_collection clk [get_clocks] { report_timing -detail full_path -setup -npaths 1 "
        "-from_clock $clk -to_clock $clk }");
}

void TAVRO_SPAR_IMPL::release_iteration_history() {
    // Moving empty vectors in releases every table and forest.
    m_historical_arcs = std::vector<SPAR_HISTORY_TABLE>();
    m_historical_reroute_forests = std::vector<SPAR_PORT_FOREST>();
    m_iteration = 0;
}

// The starting state is tracked as record 0 and competes with the results, so it is what gets
// restored when no iteration outranks it, or when the iteration limit is zero and the loop never
// runs.
void TAVRO_SPAR_IMPL::run_timing_tamer() {
    // Records of an earlier pass name forests this pass replaces.
    release_iteration_history();
    const bool debug = SPAR_INI::tavro_spar_tt_debug;
    TT_ITERATION_TRACKER tracker(*this);
    tracker.track(0);
    const int iterations = SPAR_INI::tavro_spar_tt_num_iters;
    for (int k = 0; k < iterations;) {
        // Rebuilt in each round, before the iteration, so that it works on slacks of the routing
        // the previous round left.
        m_ir_utils.create_slack_calculator();
        m_ir_utils.calc_setup_ws_per_domain();
        const int result = timing_tamer_iteration(k);
        // A reverted iteration ends the loop before k advances, so it is neither counted nor
        // tracked as a candidate.
        if (result == SPAR_TT_REVERTED) {
            tavro_debug("No route in hydra, stop for now. In the future, let keep track of what connections failed and do "
                        "something to them.");
            break;
        }
        // Advancing first gives the first iteration's result the number 1 and leaves 0 to the
        // starting state.
        ++k;
        tracker.track(k);
        // Tested after tracking, so the last iteration's result still competes for the best.
        if (result == SPAR_TT_DONE) break;
        print_fmax(("PRTT Iteration: " + std::to_string(k)).c_str());
        if (debug) print_timing_report();
    }
    const TT_ITERATION_RECORD best = tracker.best();
    if (best.iteration != 0) {
        tavro_debug("Best iteration happened at iter %d with Fmax FoM %f", best.iteration, static_cast<double>(best.fmax_fom));
    } else {
        tavro_debug("Best iteration was the retimed solution with Fmax FoM %f", static_cast<double>(best.fmax_fom));
    }
    tavro_debug("Current checkpoint id %zu best is %zu", static_cast<size_t>(m_vcm->get_checkpoint_id()),
                static_cast<size_t>(best.checkpoint_id));
    m_vcm->restore_checkpoint(best.checkpoint_id);
    // A later undo must not take the restored state back.
    m_vcm->clear_checkpoint_data();
    print_fmax("IRSPAR-TT Final");
    if (debug) print_timing_report();
    // Stops after the restore but before the history is released, so both the best state and the
    // history are still in place.
    if (SPAR_INI::tavro_spar_tt_ie_after_debug) SPAR_INTERNAL_ERROR("false");
    release_iteration_history();
}
