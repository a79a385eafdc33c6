// One hold iteration on the routed built-in design with scripted collections and a change manager
// scripted through the call journal: its outcomes, the arc limit, the checkpoint rule, the revert
// to a hold-clean state, the minimum-budget raise and the no-route report; and one real iteration
// on the hold-skew design.
#include "tavro_spar_fixture.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "db/db_rdb.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/vcm/fitter_vcm.h"
#include "fitter/vcm/fitter_vcm_routing_trees.h"
#include "hold_repair/tavro_spar_no_route.h"
#include "project/project_hold_skew_design.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"
#include "tsm/tsm_sta.h"

#include <algorithm>
#include <iterator>
#include <climits>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs hold iterations on a routed design and reads their effect back from messages, debug lines,
// report tables, profile bins and the call journal. The tests call start() themselves because many
// of them need a fresh run for each case, and such loops close each run with TearDown().
class TavroSparIteration : public TAVRO_SPAR_FIXTURE {
protected:
    void start(std::unique_ptr<PROJECT_DESIGN> built = nullptr) {
        open(true, std::move(built));
        allow_hold_repair();
        spar = std::make_unique<SCRIPTED_COLLECTION_SPAR>(0);
        analyse_for_hold_repair(*spar);
        // The selection asks the repair's own utilities about routing, so the repair has to exist
        // by now.
        registers = routed_register_inputs();
        // The tests compare messages, debug lines, bins and journal entries exactly, so whatever
        // opening the design and analysing its timing left behind has to go before the iteration
        // under test.
        msg_get_default_report()->clear();
        msg_clear_debug_lines();
        GEN_PROFILE_BINS::reset();
        journal_clear();
    }
    void TearDown() override {
        // The repair goes first because it works on the run that the base class then closes.
        spar.reset();
        TAVRO_SPAR_FIXTURE::TearDown();
    }

    // The data inputs of the registers whose connection is routed, re-routable and the only one
    // of its net, so that re-routing one moves no other.
    std::vector<CDB_ATOM_ITERM*> routed_register_inputs() const {
        std::vector<CDB_ATOM_ITERM*> inputs;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            // Atoms that are not registers give null here and drop out in the next check, before
            // the routing queries are made.
            CDB_ATOM_ITERM* d = atom->is_ff() ? atom->get_input_term_by_type(DB_PORT_D) : nullptr;
            if (d == nullptr || !spar->m_ir_utils.has_iterm_routing(d) || !spar->m_ir_utils.is_iterm_reroutable(d)) continue;
            const auto fanout = d->get_source(CDB_TRAVERSE_HIERARCHY)->cfanout(CDB_TRAVERSE_HIERARCHY);
            if (std::distance(fanout.begin(), fanout.end()) == 1) inputs.push_back(d);
        }
        return inputs;
    }
    // Posted messages of the id, as their texts.
    static std::vector<std::string> messages(unsigned id) {
        std::vector<std::string> texts;
        for (const MSG_RECORD& record : msg_get_default_report()->records())
            if (record.id == id) texts.push_back(record.text);
        return texts;
    }
    static std::vector<unsigned> message_ids() {
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) ids.push_back(record.id);
        return ids;
    }
    // Returns 0 for a missing folder or table as well as for an empty one. The heading counts as a
    // row, so the tests expect one row more than the arcs listed.
    static size_t table_rows(const char* name) {
        std::shared_ptr<RDB_REPORT> report = rdb_get_or_create_report(
            FITCC_ENV::get_env()->get_cmp()->get_report_name(),
            rdb_report_type_to_string({RDB_REPORT_TYPE_LABEL_FIT, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)}));
        RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(&report->get_main_folder_r(), RDB_REC_FINALIZE_STAGE_FOLDER, false);
        const auto* table = folder ? dynamic_cast<const RDB_TABLE_OBJECT*>(folder->find_object(name)) : nullptr;
        return table ? table->num_rows() : 0;
    }
    // Returns a snapshot by value and in sorted order, so that routings taken at different moments
    // can be compared with a plain equality.
    static std::vector<VCM_TREE> routes() { return vcm_sorted_trees_of(*FITCC_ENV::get_env()->get_chip_db_entry()->get_routing()); }
    // The journal is emptied by start() and not between iterations, so the answer covers each
    // iteration run since then. A test that wants a "no" has to ask before an iteration that gets
    // as far as the change.
    static bool implemented() {
        const std::vector<std::string> operations = journal_operations();
        return std::find(operations.begin(), operations.end(), "VCM::implement") != operations.end();
    }

    std::unique_ptr<SCRIPTED_COLLECTION_SPAR> spar;
    std::vector<CDB_ATOM_ITERM*> registers;
};

constexpr unsigned NON_ROUTABLE_WARNING = 23166;
constexpr unsigned LARGE_WARNING = 23167;
constexpr unsigned RESTORING_INFO = 22312;

// What a scripted collection leaves: repairable failing arcs, non-routable and too-large ones.
struct COLLECTED {
    int repairable = 0;
    int non_routable = 0;
    int too_large = 0;
};

TEST_F(TavroSparIteration, OutcomesOfOneIteration) {
    struct CASE {
        const char* what;
        COLLECTED collected;
        int iteration = 0;
        const char* implement_status = nullptr;  // scripted answer of the change manager; null: real
        std::vector<const char*> on;
        // In these cases 0 means that the change failed, 1 that connections were re-routed, 2 that
        // hold counts as clean, and 3 that the iteration stopped because of arcs it cannot repair.
        int result = 0;
        std::vector<unsigned> messages;  // ids posted, in order
        std::vector<const char*> lines;  // debug lines expected
        bool reverted = false;
        // Iterations saved to the history afterwards: just the case in which the real change
        // manager re-routes something saves one.
        size_t history = 0;
    };
    // The three numbers in braces are the repairable, the non-routable and the too-large arcs, so
    // {0, 12, 0} is twelve non-routable ones. The scripted statuses can be read from the lines
    // expected with them: "1" is an illegal location, "5" no-route and "13" success. No-route
    // reverts in both iterations shown, but the restoring message is expected in iteration 0
    // alone.
    const CASE cases[] = {
        {"nothing failing", {}, 0, nullptr, {}, 2, {}, {"IRSPAR hold clean! Ending iteration"}},
        {"only non-routable arcs", {0, 12, 0}, 0, nullptr, {}, 3, {NON_ROUTABLE_WARNING},
         {"IRSPAR failing hold, 12 connections couldn't be rerouted!"}},
        {"only too-large arcs", {0, 0, 2}, 0, nullptr, {}, 3, {LARGE_WARNING},
         {"IRSPAR filtered out 2 connections with very large hold failure!"}},
        {"both", {0, 1, 2}, 0, nullptr, {}, 3, {NON_ROUTABLE_WARNING, LARGE_WARNING}, {}},
        {"early exit, one impossible arc among repairable ones", {2, 1, 0}, 0, nullptr,
         {"tavro_spar_early_exit_when_impossible"}, 3, {}, {"IRSPAR will not fix hold. Impossible: 1 Large: 0 (larger than 5000)"}},
        {"implement status 1", {1}, 0, "1", {}, 0, {},
         {"VCM implement result: illegal location", "IRSPAR: VCM result was neither success nor no-route"}, true},
        {"no-route in iteration 0", {1}, 0, "5", {}, 0, {RESTORING_INFO},
         {"VCM implement result: no-route", "IRSPAR: VCM result was no-route"}, true},
        {"no-route in iteration 1", {1}, 1, "5", {}, 0, {}, {"IRSPAR: VCM result was no-route"}, true},
        {"success without routed iterms", {1}, 0, "13", {}, 2, {},
         {"VCM implement result: success!", "IRSPAR: No iterms to route. Marking as hold clean."}},
        {"real implement", {2}, 0, nullptr, {}, 1, {}, {"IRSPAR Re-routing "}, false, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        for (const char* name : c.on) cfg_set_on(name);
        // Unrepairable arcs are only listed: any connected input serves.
        std::vector<CDB_ATOM_ITERM*> listed;
        // The register inputs are left out because the repairable arcs come from them; otherwise
        // one iterm could be entered both as repairable and as unrepairable in the same case.
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            for (CDB_ATOM_ITERM* iterm : atom->iterms())
                if (iterm->get_source(CDB_TRAVERSE_HIERARCHY) && !std::count(registers.begin(), registers.end(), iterm))
                    listed.push_back(iterm);
        // The scripted collection indexes both vectors without a check, so a design with too few
        // connections has to stop the test here.
        ASSERT_GE(registers.size(), size_t(c.collected.repairable));
        ASSERT_GE(listed.size(), size_t(c.collected.non_routable + c.collected.too_large));
        // The index next runs on from the non-routable arcs into the too-large ones, which keeps
        // the two tables apart. The slacks differ from arc to arc: twelve non-routable arcs get
        // -30 down to -41, and the too-large ones start at -6000, beyond the 5000 named in the
        // messages. The collection answers clean only when it entered nothing at all.
        spar->collections = {[&](SCRIPTED_COLLECTION_SPAR& s) {
            size_t next = 0;
            for (int i = 0; i < c.collected.repairable; ++i) s.add_failing_arc(registers[size_t(i)], -40);
            for (int i = 0; i < c.collected.non_routable; ++i) s.m_non_routable_arcs[listed[next++]] = -30 - i;
            for (int i = 0; i < c.collected.too_large; ++i) s.m_large_hold_failure_arcs[listed[next++]] = -6000 - i;
            return c.collected.repairable == 0 && c.collected.non_routable == 0 && c.collected.too_large == 0;
        }};
        if (c.implement_status) journal_script_value("VCM::implement", c.implement_status);
        EXPECT_EQ(spar->hold_iteration(c.iteration), c.result);

        const std::string debug = debug_text();
        for (const char* line : c.lines) EXPECT_EQ(count_of(debug, line), 1) << line << "\n" << debug;
        EXPECT_EQ(message_ids(), c.messages);
        EXPECT_EQ(profile_bin_opened("Revert"), c.reverted);
        EXPECT_EQ(spar->m_historical_arcs.size(), c.history);
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        // Only the last case gets here, and it has two repairable arcs, which is what the fixed
        // range of two relies on. An achieved delay other than INT_MAX shows that the router's
        // answer reached the record.
        if (c.collected.repairable > 0 && c.result == 1) {
            for (CDB_ATOM_ITERM* iterm : std::vector(registers.begin(), registers.begin() + 2))
                EXPECT_NE(spar->get_arc_info(iterm)->achieved_min_delay, INT_MAX);
        }
        // The table lists ten arcs at most below its heading: twelve arcs give 11 rows and one arc
        // gives 2, although the warning still names the full count. The early-exit case also has a
        // non-routable arc but is kept out by its repairable ones, as it posts no warning.
        if (c.collected.non_routable > 0 && c.collected.repairable == 0) {
            EXPECT_EQ(table_rows(RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL), 1 + size_t(std::min(c.collected.non_routable, 10)));
        }
        if (c.collected.too_large > 0 && c.collected.repairable == 0) {
            EXPECT_EQ(table_rows(RDB_REC_TOP_LARGE_FAILING_ARCS_TBL), 1 + size_t(c.collected.too_large));
            EXPECT_EQ(messages(LARGE_WARNING),
                      std::vector<std::string>{"During hold fix-up, 2 connections with hold failures larger than 5000 ps are "
                                               "found and ignored."});
        }
        if (c.collected.non_routable == 12) {
            EXPECT_EQ(messages(NON_ROUTABLE_WARNING),
                      std::vector<std::string>{"During hold fix-up, 12 non-routable connections are found and ignored."});
        }
        // The early-exit case is the one with options set, so the empty list singles it out: it
        // has repairable arcs and still stops before the change manager is asked.
        EXPECT_EQ(implemented(), c.collected.repairable > 0 && c.on.empty());
        TearDown();
    }
}

TEST_F(TavroSparIteration, AFailedChangeIsTheInternalErrorWhenAsked) {
    for (const char* status : {"1", "5"}) {
        SCOPED_TRACE(status);
        start();
        cfg_set_on("tavro_spar_ie_on_vcm_failure");
        // The comma expression enters the arc and then answers false, meaning that hold is not
        // clean.
        spar->collections = {[this](SCRIPTED_COLLECTION_SPAR& s) { return s.add_failing_arc(registers[0], -40), false; }};
        journal_script_value("VCM::implement", status);
        EXPECT_INTERNAL_ERROR(spar->hold_iteration(0), "VCM::implement failed and tavro_spar_ie_on_vcm_failure=on");
        // The internal error leaves the iteration midway, so bins it had opened may still be open;
        // they are dropped before the run is closed.
        GEN_PROFILE_BINS::reset();
        TearDown();
    }
}

TEST_F(TavroSparIteration, TheArcLimitCountsDestinationTlpsAndUnmappedIterms) {
    start();
    const auto failing_arcs = [this](SCRIPTED_COLLECTION_SPAR& s) {
        for (size_t i = 0; i < 3; ++i) s.add_failing_arc(registers[i], -40);
        return false;
    };
    // Each iteration uses up one entry, and past the end the real collection would run, so the
    // same three arcs are scripted once for each of the three iterations.
    spar->collections = {failing_arcs, failing_arcs, failing_arcs};
    // A limit nothing fits reports the counts.
    cfg_set_int_value("tavro_spar_max_arcs_per_iter", 0);
    ASSERT_EQ(spar->hold_iteration(0), 0);
    std::smatch match;
    const std::string first = debug_text();
    ASSERT_TRUE(std::regex_search(first, match, std::regex(R"(Num destination TLP: (\d+)\n.*Num unmapped iterms: (\d+))")))
        << first;
    // How the three arcs divide into destinations and unmapped iterms depends on the placement, so
    // the counts are read from the log and not fixed here. Their sum is what the limit is held
    // against: with 3 and 0, a limit of 2 refuses the iteration and a limit of 3 lets it through.
    const int counted = std::stoi(match[1].str()) + std::stoi(match[2].str());
    // From two upwards, the limit counted - 1 is at least 1, so the refusal below does not merely
    // repeat the limit of zero.
    ASSERT_GE(counted, 2);

    // A refused iteration has to leave the routing as it was, which is checked both through the
    // journal and against this snapshot.
    const std::vector<VCM_TREE> before = routes();
    cfg_set_int_value("tavro_spar_max_arcs_per_iter", counted - 1);
    msg_clear_debug_lines();
    EXPECT_EQ(spar->hold_iteration(0), 0);
    EXPECT_EQ(count_of(debug_text(), "IRSPAR: Maximum number of arcs exceeded (" + match[1].str() + "+" + match[2].str() +
                                         " > " + std::to_string(counted - 1) + ")"),
              1)
        << debug_text();
    EXPECT_FALSE(implemented());
    EXPECT_EQ(routes(), before);

    // A sum equal to the limit is accepted, since only a larger one counts as exceeding it.
    cfg_set_int_value("tavro_spar_max_arcs_per_iter", counted);
    EXPECT_EQ(spar->hold_iteration(0), 1);
    EXPECT_TRUE(implemented());
}

TEST_F(TavroSparIteration, TheCheckpointIsKeptOnlyWhenHoldFailsAgainAfterACleanState) {
    struct CASE {
        bool clean_seen, clean_now, cleared;
    };
    // The checkpoint survives in one combination only: hold was clean earlier and fails now, which
    // is when there is a clean state worth returning to. In the other three the changes made so
    // far become final.
    const CASE cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "seen " << c.clean_seen << ", now " << c.clean_now);
        start();
        // A change before the iteration, and an iteration that stops right after its collection.
        CDB_ATOM_NODE* atom = registers[0]->get_my_node();
        // This change serves as the probe: undo_all() takes it back if the checkpoint still stands
        // and cannot reach it once the checkpoint is cleared.
        ASSERT_TRUE(spar->m_vcm->set_atom_parameter(atom, CGA_TIME_BORROW, 1));
        cfg_set_on("tavro_spar_early_exit_when_impossible");
        spar->m_hold_clean_reached = c.clean_seen;
        spar->collections = {[&](SCRIPTED_COLLECTION_SPAR& s) {
            // Together with the early-exit option, one non-routable arc ends the iteration with 3
            // whatever the collection answers, so no re-routing disturbs the probe.
            s.m_non_routable_arcs[registers[1]] = -20;
            return c.clean_now;
        }};
        ASSERT_EQ(spar->hold_iteration(0), 3);
        spar->m_vcm->undo_all();
        int64_t value = 0;
        // A value that cannot be read counts as not kept, the same as one that was undone.
        const bool kept = cga_current_interface()->get_value(atom->get_id(), CGA_TIME_BORROW, &value) && value == 1;
        EXPECT_EQ(kept, c.cleared) << "a cleared checkpoint keeps the change through an undo";
        TearDown();
    }
}

// Iteration 2 is hold clean and re-routes a connection for setup; iteration 3 fails hold again
// with nothing it may re-route: the run goes back to the routing iteration 2 started from.
TEST_F(TavroSparIteration, HoldFailingAgainWithEveryLeafFilteredRevertsToTheCleanState) {
    start();
    // Four iterations, numbered 0 to 3, use the first four collections; the fifth belongs to the
    // run's closing count.
    cfg_set_int_value("tavro_spar_num_iter", 4);
    cfg_set_on("tavro_spar_disable_slalloc");
    cfg_set_on("debug_msg");
    std::vector<VCM_TREE> clean_routing;
    std::vector<VCM_TREE> after_clean_iteration;
    const auto hold_failing = [this](SCRIPTED_COLLECTION_SPAR& s) { return s.add_failing_arc(registers[0], -40), false; };
    spar->collections = {
        hold_failing,
        hold_failing,
        [&](SCRIPTED_COLLECTION_SPAR& s) {
            // Taken inside the collection, because this is the last moment before iteration 2
            // changes the routing.
            clean_routing = routes();
            // The hold slack of 100 is positive, so this arc agrees with the clean answer; it is
            // re-routed for its setup slack of -20.
            ARC_INFO& arc = s.add_failing_arc(registers[1], 100);
            arc.setup_slack = -20;
            arc.goal = ARC_GOAL::FIX_SETUP;
            arc.min_delay_budget = 900;  // a detour: the routing changes
            return true;
        },
        [&](SCRIPTED_COLLECTION_SPAR& s) {
            // At the start of iteration 3 this is what iteration 2 left behind. It has to differ
            // from the clean routing, or the final comparison would hold even without a revert.
            after_clean_iteration = routes();
            // With IGNORE as its goal the only arc is filtered out, so the iteration has nothing
            // to re-route while hold fails after a clean state: the two conditions for going back.
            s.add_failing_arc(registers[0], -40).goal = ARC_GOAL::IGNORE;
            return false;
        },
        [](SCRIPTED_COLLECTION_SPAR&) { return false; },  // the run's final collection
    };
    EXPECT_TRUE(spar->run());
    EXPECT_EQ(spar->collections_run, 5u);
    const std::string debug = debug_text();
    EXPECT_EQ(count_of(debug, "IRSPAR all arcs filtered out! Exiting early"), 1) << debug;
    EXPECT_EQ(count_of(debug, "IRSPAR reverting to hold clean iteration"), 1) << debug;
    EXPECT_NE(after_clean_iteration, clean_routing) << "iteration 2 changed the routing";
    EXPECT_EQ(routes(), clean_routing);
}

TEST_F(TavroSparIteration, AnAffectedArcTakesTheLargerSetMinimumBudget) {
    struct CASE {
        int32_t own, failing, raised;
    };
    // INT_MAX means that no budget is set, so it must not win as the larger number: 40 against
    // INT_MAX stays 40. Two set budgets give the larger, as with 130 and 120, and two unset ones
    // stay unset.
    const CASE cases[] = {{40, 120, 120}, {40, INT_MAX, 40}, {INT_MAX, 120, 120}, {INT_MAX, INT_MAX, INT_MAX}, {130, 120, 130}};
    for (const CASE& c : cases) EXPECT_EQ(spar_raised_min_delay_budget(c.own, c.failing), c.raised) << c.own << ", " << c.failing;
}

TEST_F(TavroSparIteration, TheNoRouteReportNamesTheFirstConnectionAndTheNets) {
    start();
    CDB_ATOM_ITERM* sink = registers[0];
    // Only the first pair, net 42 with sink 3, is expected in the report; the second shows that a
    // longer list adds no further line.
    const std::vector<std::pair<uint64_t, int>> connections = {{42, 3}, {43, 0}};
    const std::vector<const CDB_ATOM_ITERM*> iterms = {sink};
    // The nets are given out of order; the ordered set makes the report list them as 3, 7, 9.
    const std::set<uint64_t> congested = {9, 3, 7};
    KTL::DENSE_HASH_SET<uint64_t> ripped_up;
    for (const uint64_t net : {5u, 11u, 2u}) ripped_up.insert(net);
    std::string ripped_up_text;
    // The order in which the hash set is walked is not fixed by the order of insertion, so the
    // expected text is built by walking the same set that the report receives.
    for (const uint64_t net : ripped_up) ripped_up_text += (ripped_up_text.empty() ? "" : ", ") + std::to_string(net);

    spar_report_no_route({connections, iterms, congested, ripped_up}, 4, spar->m_ir_utils);
    const std::string debug = debug_text();
    EXPECT_EQ(count_of(debug, "No-routed on connection: net 42, sink 3 in iteration 4\n"), 1) << debug;
    EXPECT_EQ(count_of(debug, "Iterm dump: " + TAVRO_IR_UTILS::iterm_to_string(sink)), 1) << debug;
    EXPECT_EQ(count_of(debug, "No-routed because congestion not resolved after reaching the max iteration.\n"), 1);
    EXPECT_EQ(count_of(debug, "Congested nets: 3, 7, 9\n"), 1) << debug;
    EXPECT_EQ(count_of(debug, "Autonomously ripped up nets: " + ripped_up_text + "\n"), 1) << debug;

    // Empty lists leave their lines out.
    msg_clear_debug_lines();
    const std::vector<std::pair<uint64_t, int>> none;
    const std::vector<const CDB_ATOM_ITERM*> no_iterms;
    const std::set<uint64_t> no_nets;
    const KTL::DENSE_HASH_SET<uint64_t> nothing_ripped_up;
    // The congestion sentence depends on the congested nets alone: it appears here without any
    // connection, and the call after this one, with no nets either, prints nothing.
    spar_report_no_route({none, no_iterms, congested, nothing_ripped_up}, 0, spar->m_ir_utils);
    EXPECT_EQ(debug_text(), "No-routed because congestion not resolved after reaching the max iteration.\nCongested nets: 3, 7, 9\n");
    msg_clear_debug_lines();
    spar_report_no_route({none, no_iterms, no_nets, nothing_ripped_up}, 0, spar->m_ir_utils);
    EXPECT_EQ(debug_text(), "");
}

TEST_F(TavroSparIteration, ARealIterationOnTheHoldSkewDesignMeetsItsBudgets) {
    start(project_build_hold_skew_design(int(DEV_FAMILY_CORVANE), false));
    cfg_set_on("tavro_spar_print_hydra_min_delays");
    cfg_set_on("tavro_spar_dump_delay_correlation");  // reads the present delays, which prints the probes
    // No collection is scripted, so the real one runs, and the result 1 confirms that connections
    // were re-routed.
    ASSERT_EQ(spar->hold_iteration(0), 1) << debug_text();
    // An empty forest would let the loop below pass without checking anything.
    ASSERT_FALSE(spar->m_reroute_forest.nodes.empty());
    const std::string debug = debug_text();
    for (const int leaf : spar->m_reroute_forest.leaves()) {
        CDB_ATOM_ITERM* iterm = spar->m_reroute_forest.nodes[leaf].value;
        const ARC_INFO* arc = spar->get_arc_info(iterm);
        // The leaf's achieved pair is the router's last pair for the connection, its cell delay added.
        const auto answer = spar->router_answers.find(iterm);
        ASSERT_NE(answer, spar->router_answers.end()) << TAVRO_IR_UTILS::iterm_to_string(iterm);
        if (!answer->second.delays.empty()) {
            const HYDRA::DELAY_BUDGET last = answer->second.delays.back(), cell = answer->second.cell_delay;
            // INT_MAX as a cell delay means that there is none; adding it would overflow, so the
            // router's last value then stands alone.
            EXPECT_EQ(arc->achieved_min_delay, cell.min == INT_MAX ? last.min : last.min + cell.min);
            EXPECT_EQ(arc->achieved_max_delay, cell.max == INT_MAX ? last.max : last.max + cell.max);
        }
        // Each leaf the minimum-delay router can route is probed for one pair.
        EXPECT_NE(debug.find("IRSPAR: iterm " + TAVRO_IR_UTILS::iterm_to_string(iterm) + " mindelay route "), std::string::npos)
            << TAVRO_IR_UTILS::iterm_to_string(iterm);
        // A leaf without a minimum budget has nothing to meet, and one whose budget the router
        // reported as missed cannot be held to it.
        if (arc->min_delay_budget == INT_MAX || spar->budget_missed.contains(iterm)) continue;
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>> delays;
        ASSERT_TRUE(spar->m_vcm->get_current_delays_for_iterm_forest(
            spar->m_vcm->get_iterm_forest_for_reroute_with_shared_tlp_iterms(iterm), delays));
        const auto found = delays.find(iterm);
        ASSERT_NE(found, delays.end());
        int32_t fastest = 0;
        // The minimum of the whole connection is the sum over its segments: minima of 200 and 150
        // make 350, which meets a budget of 300. The delays are asked from the change manager
        // anew, so the check does not lean on the achieved values in the record.
        for (const HYDRA::DELAY_BUDGET& segment : found->value) fastest += segment.min;
        EXPECT_GE(fastest, arc->min_delay_budget) << TAVRO_IR_UTILS::iterm_to_string(iterm);
    }
    // The return value does not matter here; the call is made for the collection at its start,
    // which measures what the first iteration achieved.
    spar->hold_iteration(1);
    // Every corner counts: the slow ones fail by more than one iteration makes up, so the next
    // collection may find as many failing connections, each failing by less.
    ASSERT_EQ(spar->hold_failures_found.size(), 2u);
    EXPECT_LE(spar->hold_failures_found[1], spar->hold_failures_found[0]);
    // The totals are sums of negative slacks, so a greater total means less failure: going from
    // -500 to -300 is an improvement. It has to be strict, while the number of failing connections
    // above may stay the same.
    EXPECT_GT(spar->hold_failure_totals[1], spar->hold_failure_totals[0]);
}

}  // namespace
