// The statistics of the re-route forest's connections and the Fmax figure of merit over the
// loaded corners, with clock periods scripted per corner.
#include "tavro_spar_fixture.h"

#include "fitter/vcm/fitter_vcm.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// The tests check two reports: a table that groups the re-route forest's connections by arc count
// and by which arcs fail setup, and an Fmax figure summed over the clocks. For the table, chain()
// hangs sinks with given setup slacks into the forest, and lines_after() picks the printed rows
// out of the debug log. For Fmax, clock periods are scripted per corner, and a second fixture
// further down repeats the check on a routed design. Forest, records and log keep growing within a
// test, so later expectations include what earlier steps left behind.
class TavroSparTtStatistics : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(false);
    }

    CDB_ATOM_ITERM* sink(int32_t setup_slack) {
        // The counter keeps names distinct across chains, since sinks are otherwise told apart
        // only by their slack.
        const std::string name = "s" + std::to_string(next++);
        CDB_ATOM_OTERM* driver = out(b.lut(name + "_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
        CDB_ATOM_ITERM* iterm = b.lut(name, std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2)->get_input_term_by_type(DB_PORT_DATAA);
        spar->m_affected_arcs[iterm].setup_slack = setup_slack;
        return iterm;
    }
    // A chain of arcs from the root down, one per slack; returns the leaf's node.
    int chain(const std::vector<int32_t>& slacks_root_first) {
        // Each call adds one tree. A root is linked into the sibling list by hand, because
        // allocate_node() is given no position, while deeper arcs go through append_child(). An
        // empty slack list adds nothing and returns -1.
        SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
        int node = -1;
        for (const int32_t slack : slacks_root_first) {
            if (node == -1) {
                node = forest.allocate_node(sink(slack));
                if (forest.first_root == -1) {
                    forest.first_root = node;
                } else {
                    // Both directions of the sibling link are set before last_root moves on, as
                    // the old last root is still needed here.
                    forest.nodes[forest.last_root].next_sibling = node;
                    forest.nodes[node].prev_sibling = forest.last_root;
                }
                forest.last_root = node;
            } else {
                node = forest.append_child(node, sink(slack));
            }
        }
        return node;
    }
    // Collects everything from the first matching line to the end of the log, so an unexpected
    // extra row makes the comparison fail. If the log holds two dumps, the result starts at the
    // older one.
    static std::vector<std::string> lines_after(const std::string& first) {
        std::vector<std::string> lines;
        bool on = false;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
            on = on || line.text == first;
            if (on) lines.push_back(line.text);
        }
        return lines;
    }

    CDB_ATOM_NETLIST netlist{"statistics"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    int next = 0;
};

const std::string STATISTICS_OPENING = "Creating zipi statistics dump...";
const std::string STATISTICS_HEADER = "\t# of arcs | # of connections | # conns in each scenario bin";
const std::string STATISTICS_RULE = "\t----------|------------------|-----------------------------";

TEST_F(TavroSparTtStatistics, ConnectionsByArcCountAndFailingArcs) {
    chain({10});
    chain({-10});
    chain({20});
    chain({5, -5});  // root passes, leaf fails
    spar->dump_zipi_statistics();
    // A row has two bins per arc count of 1 and four for 2, one for each combination of passing
    // and failing arcs. Slacks 10, -10 and 20 give "2 1": two connections pass and one fails. In
    // the chain 5, -5 only the leaf fails, which falls into bin 1 of "0 1 0 0".
    EXPECT_EQ(lines_after(STATISTICS_OPENING), (std::vector<std::string>{STATISTICS_OPENING, STATISTICS_HEADER, STATISTICS_RULE, "\t        1 |                3 | 2 1 ",
                                                               "\t        2 |                1 | 0 1 0 0 "}));
}

TEST_F(TavroSparTtStatistics, EmptyAndDeepForests) {
    spar->dump_zipi_statistics();
    EXPECT_EQ(lines_after(STATISTICS_OPENING), (std::vector<std::string>{STATISTICS_OPENING, STATISTICS_HEADER, STATISTICS_RULE}));

    // Without this, lines_after() would start at the opening line of the empty dump above.
    msg_clear_debug_lines();
    // Ten arcs would need 1024 bins, so a connection this deep gets no row and is counted in the
    // closing line instead.
    chain(std::vector<int32_t>(10, -1));
    chain({-1});
    spar->dump_zipi_statistics();
    EXPECT_EQ(lines_after(STATISTICS_OPENING), (std::vector<std::string>{STATISTICS_OPENING, STATISTICS_HEADER, STATISTICS_RULE, "\t        1 |                1 | 0 1 ",
                                                               "Connections with more than 8 arcs: 1"}));

    SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
    // The new child has no arc record, so its setup slack cannot be looked up and the dump must
    // stop.
    forest.append_child(forest.first_root, b.lut("unknown", std::span<CDB_ATOM_OTERM* const>(), 0x1)
                                               ->get_input_term_by_type(DB_PORT_DATAA));
    EXPECT_INTERNAL_ERROR(spar->dump_zipi_statistics(), "m_affected_arcs.exists(iterm)");
}

TEST_F(TavroSparTtStatistics, FmaxIsTheSumOfEachClocksWorstCorner) {
    // Each case loads models 0 and 1 as its two corners.
    ASSERT_GE(spar->m_timing_models.size(), 2u);
    TDB_CORNER_MANAGER* const loaded = spar->m_corner_manager;
    struct CASE {
        const char* what;
        std::vector<int32_t> first, second;  // periods per corner
        float expected;
        int found;
    };
    // Each clock contributes 1000000 divided by its longest period over the corners. In the first
    // case that is 1000000 / 2500 + 1000000 / 4000 = 400 + 250 = 650. Clocks are matched by
    // position, so one listed in a single corner still counts. A period of 0 is skipped: the third
    // case uses 2000 for the first clock and gives 500 + 250.
    const CASE cases[] = {
        {"the slower corner wins per clock", {2500, 4000}, {2000, 3500}, 650.0f, 4},
        {"a longer clock list in the second corner", {2500}, {2000, 3500}, 400.0f + 1000000.0f / 3500.0f, 3},
        {"a clock without a period", {0, 4000}, {2000, 3500}, 500.0f + 250.0f, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TDB_CORNER_MANAGER corners;
        const TDB_CORNER* first = corners.load_corner(spar->m_timing_models[0]);
        const TDB_CORNER* second = corners.load_corner(spar->m_timing_models[1]);
        // Starts from the second corner so that the check after the estimate can tell whether the
        // current corner was put back.
        corners.change_corner(second);
        spar->m_corner_manager = &corners;
        // The answer depends on the corner that is current at the time of the call, so the
        // estimate has to switch corners before it asks for periods.
        spar->periods = [&] { return corners.get_current_internal_corner() == first ? c.first : c.second; };
        msg_clear_debug_lines();
        EXPECT_NEAR(spar->estimate_fmax(), c.expected, 0.01f);
        // One message appears for each non-zero period in each corner, not one per clock: two
        // corners with two periods give 4.
        EXPECT_EQ(count_of(debug_text(), "Found fmax "), c.found);
        EXPECT_EQ(corners.get_current_internal_corner(), second);
    }
    // A manager without loaded corners offers no periods, and the sum is 0.
    TDB_CORNER_MANAGER none;
    spar->m_corner_manager = &none;
    EXPECT_EQ(spar->estimate_fmax(), 0.0f);
    // The test's managers are locals, so the fixture's own manager has to be back in place before
    // they go out of scope.
    spar->m_corner_manager = loaded;
}

// On the routed design the periods come from the analysis of the present routing: the most
// setup-critical connection re-routed under a minimum budget lowers the estimate, and re-routed
// again as fast as it goes raises it.
class TavroSparTtFmaxRouted : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    // Timing must be up to date before the slack calculator and the worst slacks per domain are
    // set up from it. If the update fails, the assertion keeps the test body from running.
    void SetUp() override {
        open_scripted(true);
        spar->load_timing_models_and_do_dat();
        ASSERT_TRUE(sta_full_update_timing());
        spar->m_ir_utils.create_slack_calculator();
        spar->m_ir_utils.calc_setup_ws_per_domain();
    }
    // The routed, re-routable connection with the worst setup slack on a path from a register to a
    // register of the same clock, which the clock's Fmax counts.
    CDB_ATOM_ITERM* most_critical() const {
        CDB_ATOM_ITERM* worst = nullptr;
        int32_t worst_slack = INT_MAX;
        const TDB_NETLIST* netlist = spar->m_tdb_netlist;
        // Scans every edge of the timing netlist and keeps the interconnect edge with the smallest
        // setup slack; on a tie the first one stays. Null edges are passed over, and the result is
        // null when nothing qualifies.
        for (int id = 0; id < netlist->get_edge_count(); ++id) {
            const TDB_EDGE* edge = netlist->get_edge(id);
            CDB_ATOM_ITERM* iterm = edge != nullptr && edge->is_ic_edge() ? edge->get_iterm() : nullptr;
            if (iterm == nullptr || !spar->m_ir_utils.has_iterm_routing(iterm) || !spar->m_ir_utils.is_iterm_reroutable(iterm)) continue;
            const ARC_INFO arc = spar->m_ir_utils.init_arc_timing(edge, {});
            // The check for a non-negative id matters because two unset clocks would otherwise
            // compare as equal.
            const bool one_clock = arc.src_clock_id >= 0 && arc.src_clock_id == arc.dst_clock_id;
            if (one_clock && arc.max_delay != INT_MAX && arc.setup_slack < worst_slack) {
                worst_slack = arc.setup_slack;
                worst = iterm;
            }
        }
        return worst;
    }
    // Asks for the delays of the whole forest that would be re-routed with this iterm, then takes
    // the last entry of its list. A pair of INT_MAX means that no delay is known.
    HYDRA::DELAY_BUDGET present_delay(CDB_ATOM_ITERM* iterm) const {
        SPAR_DELAY_TABLE delays;
        spar->m_vcm->get_current_delays_for_iterm_forest(spar->m_vcm->get_iterm_forest_for_reroute_with_shared_tlp_iterms(iterm),
                                                         delays);
        return delays.contains(iterm) && !delays[iterm].empty() ? delays[iterm].back() : HYDRA::DELAY_BUDGET{INT_MAX, INT_MAX};
    }
    // Routes the one connection again with a single budget entry. A failed assertion here leaves
    // only this helper, not the calling test.
    void reroute(CDB_ATOM_ITERM* iterm, HYDRA::DELAY_BUDGET budget, float criticality) {
        VCM_IMPLEMENT_ARGS args;
        args.delay_budgets[iterm] = {budget};
        args.criticalities[iterm] = criticality;
        spar->m_vcm->reroute(iterm, false);
        ASSERT_EQ(spar->m_vcm->implement(&args).status, VCM_STATUS_SUCCESS);
    }
};

TEST_F(TavroSparTtFmaxRouted, TheEstimateFollowsTheCriticalConnectionsRoute) {
    CDB_ATOM_ITERM* critical = most_critical();
    ASSERT_NE(critical, nullptr);
    const float routed = spar->estimate_fmax();
    ASSERT_GT(routed, 0.0f);
    const HYDRA::DELAY_BUDGET before = present_delay(critical);
    // An unknown delay would make the next budget, before.max + 300, overflow.
    ASSERT_NE(before.max, INT_MAX);

    // A minimum above the present delay, no maximum and criticality 0 push the router into a
    // detour.
    reroute(critical, {before.max + 300, INT_MAX}, 0.0f);
    ASSERT_GT(present_delay(critical).max, before.max) << "the detour is slower";
    const float slower = spar->estimate_fmax();
    EXPECT_LT(slower, routed);

    // The reverse request: no minimum, the original delay as the maximum and full criticality.
    reroute(critical, {0, before.max}, 1.0f);
    ASSERT_LE(present_delay(critical).max, before.max);
    const float faster = spar->estimate_fmax();
    EXPECT_GT(faster, slower);
    // The factor allows a drop of a tenth of a percent, since the new route need not match the
    // first one exactly.
    EXPECT_GE(faster, routed * 0.999f) << "no slower than the route it started from";
}

}  // namespace
