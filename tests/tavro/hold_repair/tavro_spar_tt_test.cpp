// The timing-tamer pass on the routed built-in design, with the arc timing of one connection and
// the clock periods scripted: the ranking of recorded states, the pass's early ends, the state it
// restores, and what it leaves for the passes after it.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/vcm/fitter_vcm.h"
#include "fitter/vcm/fitter_vcm_routing_trees.h"
#include "hold_repair/tavro_spar_tt_tracker.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"

#include <climits>
#include <regex>
#include <string>
#include <vector>

namespace {

// Runs the timing-tamer pass on a routed design with scripted inputs and judges it by its debug
// lines, message ids and routing trees. The queue test needs no design: it gives each state its
// index as iteration and 100 plus the index as checkpoint, so both fields of the top must come
// from the same state. The other tests share a fixture that picks one connection, makes it fail
// setup, and lets a test script the figures of merit or the status of a change. Scripts must be in
// place before the pass runs, and debug lines are cleared between runs so that counts cover one
// run.
TEST(TavroSparTtQueue, TheBestStateIsOnTop) {
    struct STATE {
        int hold_ws;
        float fom;
    };
    struct CASE {
        const char* what;
        bool hold_aware;
        std::vector<STATE> states;  // pushed in order; the iteration is the index
        int best;
    };
    // With hold awareness the hold value ranks first: {-50, 20} loses to {0, 10} although its
    // figure is twice as large. In the last case -60 drops out despite the figure 30, then 20
    // beats 10 among the two states at -50, which gives index 1. Full ties go to the state pushed
    // first.
    const CASE cases[] = {
        {"the first of two equal best", false, {{0, 10}, {0, 12}, {0, 12}}, 1},
        {"all equal: the starting state", false, {{0, 10}, {0, 10}, {0, 10}}, 0},
        {"hold ignored without hold awareness", false, {{0, 10}, {-50, 20}}, 1},
        {"the smaller hold violation wins", true, {{-50, 20}, {0, 10}}, 1},
        {"equal hold: the larger figure", true, {{-50, 10}, {-50, 20}, {-60, 30}}, 1},
    };
    for (const CASE& c : cases) {
        TT_ITERATION_QUEUE queue(c.hold_aware);
        for (size_t i = 0; i < c.states.size(); ++i)
            queue.push({c.states[i].fom, c.states[i].hold_ws, int(i), uint64_t(100 + i)});
        EXPECT_EQ(queue.top().iteration, c.best) << c.what;
        EXPECT_EQ(queue.top().checkpoint_id, uint64_t(100 + c.best)) << c.what;
    }
}

class TavroSparTt : public TAVRO_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open(true);
        spar = std::make_unique<SCRIPTED_SPAR>(0);
        const TDB_NETLIST* netlist = spar->m_tdb_netlist;
        // Stops at the first connection edge whose iterm has a route and may be re-routed. Edge
        // slots can be null and an edge can lack an iterm, so both are checked before the routing
        // queries.
        for (int id = 0; id < netlist->get_edge_count() && chosen == nullptr; ++id) {
            TDB_EDGE* edge = netlist->get_edge(id);
            CDB_ATOM_ITERM* iterm = edge && edge->is_ic_edge() ? edge->get_iterm() : nullptr;
            if (iterm && spar->m_ir_utils.has_iterm_routing(iterm) && spar->m_ir_utils.is_iterm_reroutable(iterm))
                chosen = iterm;
        }
        ASSERT_NE(chosen, nullptr);
        // Only the chosen connection fails setup.
        spar->arc_timing = [this](TDB_EDGE* edge) {
            ARC_INFO arc;
            // Both members are read through `this` when the callback runs, so a test can clear
            // `choose` after SetUp and the next pass finds no failing arc. The values do not
            // depend on the routing: the connection still fails after it has been re-routed, which
            // lets one test run the pass several times.
            if (edge->get_iterm() == chosen && choose) {
                arc.setup_slack = arc.norm_setup_slack = -100;
                arc.hold_slack = 200;
                arc.min_delay = 100;
                arc.max_delay = 500;
            }
            return arc;
        };
        // As the run leaves it before the pass.
        spar->m_ir_utils.create_slack_calculator();
        spar->m_ir_utils.calc_setup_ws_per_domain();
        // script_foms divides by this count to tell which recorded state a period request belongs
        // to.
        corners = spar->m_corner_manager->get_num_loaded_corners();
        cfg_set_on("tavro_spar_tt_debug");
        // Two iterations give up to three recorded states: the starting one and one after each
        // change.
        cfg_set_value("tavro_spar_tt_num_iters", "2");
        msg_clear_debug_lines();
        journal_clear();
    }
    void TearDown() override {
        // The pass is destroyed first, while the fixture's design is still open.
        spar.reset();
        TAVRO_SPAR_FIXTURE::TearDown();
    }
    // The figures of merit of the recorded states, in recording order (the last repeats).
    void script_foms(std::vector<float> foms) {
        // The counter lives inside the closure, so each call of script_foms starts again at state
        // 0.
        spar->periods = [this, foms, calls = 0]() mutable {
            // One state asks for its periods once per loaded corner. With 2 corners, calls 0 and 1
            // belong to state 0 and calls 2 and 3 to state 1; later states stay on the last entry.
            const size_t state = std::min(size_t(calls++ / corners), foms.size() - 1);
            // The period is the inverse of the wanted figure: 10 gives 100000 and 12 gives 83333,
            // so a shorter period ranks higher.
            return std::vector<int32_t>{int32_t(1000000.0f / foms[state])};
        };
    }
    // The checkpoint that "Tracking iteration <k>" recorded, and the pair of the final line.
    static std::string tracked_checkpoint(int k) {
        std::smatch match;
        // The text needs a named variable because the match keeps iterators into it, and it must
        // outlive their use.
        const std::string text = debug_text();
        // The word after the number keeps iteration 1 from matching a line about iteration 10.
        // Without a matching line the result is empty, which callers must check before comparing
        // ids.
        const std::regex line("Tracking iteration " + std::to_string(k) + " with Fmax FoM [0-9.]+, checkpoint ([0-9]+)");
        return std::regex_search(text, match, line) ? match[1].str() : "";
    }
    // The first id is the state the pass ended in, the second the best one it found. Both are
    // empty when the line was not printed.
    static std::pair<std::string, std::string> final_checkpoints() {
        std::smatch match;
        const std::string text = debug_text();
        return std::regex_search(text, match, std::regex("Current checkpoint id ([0-9]+) best is ([0-9]+)"))
                   ? std::make_pair(match[1].str(), match[2].str())
                   : std::make_pair(std::string(), std::string());
    }
    static std::vector<VCM_TREE> routes() { return vcm_sorted_trees_of(*FITCC_ENV::get_env()->get_chip_db_entry()->get_routing()); }

    std::unique_ptr<SCRIPTED_SPAR> spar;
    CDB_ATOM_ITERM* chosen = nullptr;
    bool choose = true;
    int corners = 1;
};

TEST_F(TavroSparTt, NoIterationRestoresTheStartingState) {
    // Zero and a negative count behave alike: no iteration runs, yet the starting state is
    // recorded and reported as the best.
    for (const char* iterations : {"0", "-1"}) {
        SCOPED_TRACE(iterations);
        cfg_set_value("tavro_spar_tt_num_iters", iterations);
        msg_clear_debug_lines();
        const std::vector<VCM_TREE> before = routes();
        spar->run_timing_tamer();
        const std::string text = debug_text();
        EXPECT_EQ(count_of(text, "IRSPAR timing tamer iteration"), 0);
        EXPECT_EQ(count_of(text, "Best iteration was the retimed solution with Fmax FoM "), 1) << text;
        EXPECT_EQ(final_checkpoints().first, final_checkpoints().second);
        EXPECT_EQ(routes(), before);
    }
}

TEST_F(TavroSparTt, EarlyEnds) {
    struct CASE {
        const char* what;
        bool choose;
        const char* implement_status;
        std::vector<const char*> lines;
        // How many states the pass records before it ends. A failed change leaves the starting
        // state alone, 1; with no arc chosen or nothing to route a second recording is expected,
        // 2.
        int tracked;
        std::vector<unsigned> messages;
    };
    const CASE cases[] = {
        {"no-route in the first iteration", true, "5",
         {"VCM implement result: no-route", "No route in hydra, stop for now. In the future, let keep track of what "
                                            "connections failed and do something to them."},
         1, {22312}},
        {"another failure", true, "1", {"IRSPAR-TT: VCM result was neither success nor no-route", "No route in hydra"}, 1, {}},
        {"no chosen arc", false, nullptr, {"IRSPAR-TT all arcs filtered out! Exiting early"}, 2, {}},
        {"success without routed iterms", true, "13", {"IRSPAR-TT: No iterms to route."}, 2, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        choose = c.choose;
        msg_clear_debug_lines();
        msg_get_default_report()->clear();
        journal_clear();
        // A null status scripts nothing; that case ends before the status of a change matters,
        // because no arc is chosen.
        if (c.implement_status) journal_script_value("VCM::implement", c.implement_status);
        // Taken per case, since the cases share one design. Whatever ends the pass early, the
        // routes must come back to this.
        const std::vector<VCM_TREE> before = routes();
        spar->run_timing_tamer();
        const std::string text = debug_text();
        for (const char* line : c.lines) EXPECT_EQ(count_of(text, line), 1) << line << "\n" << text;
        EXPECT_EQ(count_of(text, "Tracking iteration "), c.tracked);
        EXPECT_EQ(count_of(text, "Best iteration was the retimed solution"), 1);
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : msg_get_default_report()->records())
            if (record.id != 0) ids.push_back(record.id);  // the Fmax reports carry no id
        EXPECT_EQ(ids, c.messages);
        EXPECT_EQ(routes(), before);
    }
}

TEST_F(TavroSparTt, TheBestRecordedStateIsRestored) {
    struct CASE {
        const char* what;
        std::vector<float> foms;
        const char* second_implement;  // scripted status of the second iteration's change; null: real
        int best;
    };
    // With 10, 12, 12 the second 12 does not displace the first, so iteration 1 wins. With 12, 10,
    // 11 no iteration beats the start, although 11 improves on 10. In the last case the second
    // change fails, so just two states get a figure.
    const CASE cases[] = {
        {"the first of two equal best", {10, 12, 12}, nullptr, 1},
        {"the starting state", {12, 10, 11}, nullptr, 0},
        {"a failed later iteration keeps the earlier best", {10, 12}, "5", 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        msg_clear_debug_lines();
        journal_clear();
        script_foms(c.foms);
        // The last argument aims the status at the second change; the first one runs for real and
        // produces the state that must survive.
        if (c.second_implement) journal_script_value("VCM::implement", c.second_implement, 2);
        spar->run_timing_tamer();
        const std::string best = tracked_checkpoint(c.best);
        ASSERT_FALSE(best.empty()) << debug_text();
        EXPECT_EQ(final_checkpoints().second, best);
        // The starting state is reported with the retimed-solution line instead, so this line is
        // expected for later states alone.
        if (c.best != 0) {
            EXPECT_EQ(count_of(debug_text(), "Best iteration happened at iter " + std::to_string(c.best)), 1);
        }
        if (c.second_implement) {
            EXPECT_EQ(final_checkpoints().first, best) << "the failed change alone is taken back";
        }
        // The restored state is kept: an undo after the pass takes nothing back.
        const std::vector<VCM_TREE> after = routes();
        spar->m_vcm->undo_all();
        EXPECT_EQ(routes(), after);
    }
}

TEST_F(TavroSparTt, CriticalitiesReachTheRouterWhenOn) {
    cfg_set_value("tavro_spar_tt_num_iters", "1");
    for (const bool on : {true, false}) {
        cfg_set_value("tavro_spar_tt_set_criticalities", on ? "on" : "off");
        msg_clear_debug_lines();
        spar->run_timing_tamer();
        // The switch decides whether the criticality is handed over, not whether the connection is
        // re-routed: the next check expects one re-routed connection either way.
        EXPECT_EQ(count_of(debug_text(), "Giving iterm " + TAVRO_IR_UTILS::iterm_to_string(chosen) + " crit "), on ? 1 : 0);
        EXPECT_EQ(count_of(debug_text(), "IRSPAR-TT Re-routing 1 connections"), 1) << debug_text();
    }
}

TEST_F(TavroSparTt, APassStartsWithoutEarlierHistoryAndLeavesNone) {
    // Three hold iterations before: the chosen connection re-routed with an achieved delay of 1.
    spar->m_iteration = 3;
    spar->m_historical_arcs.resize(3);
    spar->m_historical_reroute_forests.resize(3);
    ARC_INFO hold_record;
    hold_record.selected = ARC_INFO::SELECTED;
    hold_record.achieved_max_delay = 1;
    // Index 2 is the latest of the three earlier iterations. If the pass read this record, its
    // delay of 1 would appear in the "Previous delay" line that is counted below.
    spar->m_historical_arcs[2][TAVRO_IR_UTILS::logical_port_of(chosen)] = hold_record;
    spar->m_tt_hold_aware = true;
    spar->run_timing_tamer();
    const std::string text = debug_text();
    EXPECT_EQ(count_of(text, "IRSPAR timing tamer iteration 1"), 1) << text;
    EXPECT_EQ(count_of(text, "\t\tPrevious delay: 1 STA: 0"), 0) << text;
    // The counter and both history vectors are reset together, as the vectors are indexed by
    // iteration.
    EXPECT_EQ(spar->m_iteration, 0);
    EXPECT_TRUE(spar->m_historical_arcs.empty());
    EXPECT_TRUE(spar->m_historical_reroute_forests.empty());
}

TEST_F(TavroSparTt, TheInternalErrorAfterTheDebugReports) {
    cfg_set_on("tavro_spar_tt_ie_after_debug");
    // Without iterations the pass goes straight to its final reports, so the error is reached
    // without any re-routing.
    cfg_set_value("tavro_spar_tt_num_iters", "0");
    EXPECT_INTERNAL_ERROR(spar->run_timing_tamer(), "false");
}

}  // namespace
