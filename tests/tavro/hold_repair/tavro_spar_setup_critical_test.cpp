// The timing tamer's choice of setup-critical connections on the routed built-in design, with the
// arc timing of 40 connections scripted: count and window modes, the arcs that never qualify, the
// order of equally critical arcs and the largest normalised slack.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "hold_repair/tavro_spar_setup_order.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Replaces the timing of 40 reroutable connections with a fixed ladder of slacks and checks which
// of them populate_setup_critical_arcs() marks SELECTED. SetUp() collects the connections and
// installs an arc_timing hook that looks them up in the scripted map at call time, so a test can
// change the map and run the choice again. Results are read back from the arc table, which is
// emptied before a repeated run. The last test needs no routed design: it compares pairs of arcs
// directly with spar_more_setup_critical().
constexpr int SCRIPTED_CONNECTIONS = 40;
constexpr int NO_DELAY = 38;      // the most critical slack, but no STA delay
constexpr int NO_SLACK = 39;      // setup slack -INT_MAX
constexpr int TIED_SHORT = 24;    // same keys as TIED_LONG but a smaller maximum delay
constexpr int TIED_LONG = 25;

// Tests name an arc by its index in connections, so that an expected choice can be written as a
// range of indexes.
class TavroSparSetupCritical : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(true);
        const TDB_NETLIST* netlist = spar->m_tdb_netlist;
        for (int id = 0; id < netlist->get_edge_count() && int(connections.size()) < SCRIPTED_CONNECTIONS; ++id) {
            TDB_EDGE* edge = netlist->get_edge(id);
            CDB_ATOM_ITERM* iterm = edge && edge->is_ic_edge() ? edge->get_iterm() : nullptr;
            if (iterm && spar->m_ir_utils.has_iterm_routing(iterm) && spar->m_ir_utils.is_iterm_reroutable(iterm))
                connections.push_back(iterm);
        }
        // A fatal failure here keeps the test bodies from running; they index connections up to 39
        // without a check of their own.
        ASSERT_EQ(int(connections.size()), SCRIPTED_CONNECTIONS);
        // Connection i: setup -(35 - i) * 10 (i < 35), 0, 50, 100 for 35 .. 37; normalised 400
        // above; maximum delay 500; hold 300. Domains are absent from the table (ws 0).
        for (int i = 0; i < SCRIPTED_CONNECTIONS; ++i) {
            ARC_INFO arc;
            arc.setup_slack = i < 35 ? -(35 - i) * 10 : (i - 35) * 50;
            arc.max_delay = 500;
            arc.min_delay = 100;
            arc.hold_slack = 300;
            if (i == TIED_LONG) {
                // Gives 25 the slack of 24: -(35 - 24) * 10 = -110, normalised 290. Hold is 300
                // for both, so the maximum delay, 600 against 500, is the key that tells them
                // apart.
                arc.setup_slack = -(35 - TIED_SHORT) * 10;
                arc.max_delay = 600;
            }
            if (i == NO_DELAY) {
                // Normalised this becomes -100, below the 50 of connection 0, so the arc would
                // come first if its missing delay did not rule it out.
                arc.setup_slack = -500;
                arc.max_delay = INT_MAX;
            }
            arc.norm_setup_slack = arc.setup_slack + 400;
            // Set after the sum above, so that both fields hold exactly -INT_MAX and not -INT_MAX
            // + 400.
            if (i == NO_SLACK) arc.setup_slack = arc.norm_setup_slack = -INT_MAX;
            scripted[connections[size_t(i)]] = arc;
        }
        // An edge whose iterm is not scripted gets a default ARC_INFO instead of its analysed
        // timing.
        spar->arc_timing = [this](TDB_EDGE* edge) {
            const auto found = scripted.find(edge->get_iterm());
            return found == scripted.end() ? ARC_INFO{} : found->second;
        };
        msg_clear_debug_lines();
    }

    // Dereferences the record of each connection, so it may be called only after a populate run
    // has filled the arc table.
    std::set<int> chosen() {
        std::set<int> indexes;
        for (int i = 0; i < SCRIPTED_CONNECTIONS; ++i)
            if (spar->get_arc_info(connections[size_t(i)])->selected == ARC_INFO::SELECTED) indexes.insert(i);
        return indexes;
    }
    static std::set<int> range(int from, int to) {
        std::set<int> indexes;
        for (int i = from; i <= to; ++i) indexes.insert(i);
        return indexes;
    }

    std::vector<CDB_ATOM_ITERM*> connections;
    std::map<CDB_ATOM_ITERM*, ARC_INFO> scripted;
};

TEST_F(TavroSparSetupCritical, ChoosesByModeAndLimits) {
    // A count of 25 takes 0 to 23, which is 24 arcs, and leaves one place for the pair at -110.
    // Connection 25 wins it by its larger delay.
    std::set<int> first_25 = range(0, 25);
    first_25.erase(TIED_SHORT);  // its tie with the longer arc is lost at the cut
    struct CASE {
        const char* what;
        bool count_mode;
        int setup_range;
        int dont_fix;
        std::set<int> expected;
    };
    // The cut applies to the normalised slack and includes its limit: 200 admits 15 (-200 + 400)
    // but not 16 (210). The window applies to the raw slack: -200 also ends at 15, whose
    // normalised slack is +200. With window 25, connection 35 has slack 0 and stays out although
    // it lies inside the window.
    const CASE cases[] = {
        {"count 25: the 25 most critical", true, 25, 500, first_25},
        {"count 0: none", true, 0, 500, {}},
        {"count -1: every failing arc up to the cut", true, -1, 200, range(0, 15)},
        {"count 25 with a tight cut", true, 25, 100, range(0, 5)},
        {"window 25: every failing arc, none with slack >= 0", false, 25, 500, range(0, 34)},
        {"window -200", false, -200, 500, range(0, 15)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        cfg_set_value("tavro_spar_tt_specify_reroute_range_num_conns", c.count_mode ? "on" : "off");
        cfg_set_value("tavro_spar_tt_setup_range", std::to_string(c.setup_range));
        cfg_set_value("tavro_spar_tt_dont_fix_setup", std::to_string(c.dont_fix));
        // An empty table for each case, so that a SELECTED mark made under the previous limits
        // cannot be counted.
        spar->m_affected_arcs = {};
        spar->populate_setup_critical_arcs();
        EXPECT_EQ(chosen(), c.expected);
        // Every examined arc keeps a record: the others are marked examined.
        for (CDB_ATOM_ITERM* iterm : connections) EXPECT_NE(spar->get_arc_info(iterm)->selected, ARC_INFO::NOT_SELECTED);
    }
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

TEST_F(TavroSparSetupCritical, ArcsWithoutDelayOrSlackNeverQualify) {
    cfg_set_on("tavro_spar_tt_debug");
    // A range of -1 excludes neither arc by itself: as a count it sets no limit, and as a window
    // both slacks lie below it.
    cfg_set_value("tavro_spar_tt_setup_range", "-1");
    spar->populate_setup_critical_arcs();
    EXPECT_EQ(spar->get_arc_info(connections[NO_DELAY])->selected, ARC_INFO::EXAMINED);
    EXPECT_EQ(spar->get_arc_info(connections[NO_SLACK])->selected, ARC_INFO::EXAMINED);
    // The message carries the raw slack, -500, and not the normalised -100.
    const std::string line =
        "IRSPAR-TT: Cannot reroute iterm: " + TAVRO_IR_UTILS::iterm_to_string(connections[NO_DELAY]) + " with slack -500";
    EXPECT_EQ(count_of(debug_text(), line), 1) << debug_text();
}

TEST_F(TavroSparSetupCritical, TheLargestNormalisedSlackOnlyRises) {
    spar->populate_setup_critical_arcs();
    EXPECT_EQ(spar->m_max_tt_setup_slack, 500);  // connection 37: 100 + 400
    // Connection 37 falls from 500 to -500, so a maximum taken afresh would be lower. The -INT_MAX
    // marker is left alone because subtracting from it would overflow a 32-bit int.
    for (auto& [iterm, arc] : scripted)
        if (arc.norm_setup_slack != -INT_MAX) arc.norm_setup_slack -= 1000;
    // Only the table is emptied; m_max_tt_setup_slack stays in spar with the 500 of the first run.
    spar->m_affected_arcs = {};
    spar->populate_setup_critical_arcs();
    EXPECT_EQ(spar->m_max_tt_setup_slack, 500);
}

TEST(TavroSparSetupOrder, EquallyCriticalArcsGoByTheNextKey) {
    CDB_ATOM_NETLIST netlist{"order"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    CDB_ATOM_OTERM* drivers[] = {out(b.lut("d0", std::span<CDB_ATOM_OTERM* const>(), 0x1)),
                                 out(b.lut("d1", std::span<CDB_ATOM_OTERM* const>(), 0x1))};
    CDB_ATOM_NODE* cell = b.lut("cell", std::span<CDB_ATOM_OTERM* const>(drivers, 2), 0x8);
    CDB_ATOM_ITERM* low = cell->get_input_term_by_type(DB_PORT_DATAA);
    CDB_ATOM_ITERM* high = cell->get_input_term_by_type(DB_PORT_DATAB);
    // Arc a is always paired with the port that sorts first, so the all-equal row holds whichever
    // of the two ports the order prefers.
    if (LOGICAL_PORT_ORDER()(TAVRO_IR_UTILS::logical_port_of(high), TAVRO_IR_UTILS::logical_port_of(low))) std::swap(low, high);
    struct CASE {
        const char* what;
        int32_t slack_a, delay_a, hold_a, slack_b, delay_b, hold_b;
        bool a_first;
    };
    // In the first two rows the later keys favour b, for instance delay 900 over 100 and hold -90
    // under 0, so a comes first only if the earlier key decides.
    const CASE cases[] = {
        {"smaller normalised slack", -20, 100, 0, -10, 900, -90, true},
        {"equal slack, larger delay", -20, 200, 0, -20, 100, -90, true},
        {"equal slack and delay, smaller hold", -20, 100, -5, -20, 100, 5, true},
        {"all equal: the smaller port", -20, 100, 5, -20, 100, 5, true},
    };
    for (const CASE& c : cases) {
        ARC_INFO a, b;
        a.norm_setup_slack = c.slack_a, a.max_delay = c.delay_a, a.hold_slack = c.hold_a;
        b.norm_setup_slack = c.slack_b, b.max_delay = c.delay_b, b.hold_slack = c.hold_b;
        EXPECT_EQ(spar_more_setup_critical(a, low, b, high), c.a_first) << c.what;
        // The swapped call must give the opposite answer, even for the full tie, which the port
        // breaks.
        EXPECT_EQ(spar_more_setup_critical(b, high, a, low), !c.a_first) << c.what;
    }
}

}  // namespace
