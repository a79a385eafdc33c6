// The family-50 runs over pmux groups of hand-routed zipi registers: the undo, the fix-up variant
// and a full run over a kind-1 group.
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_dmgr.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_tbff_pulse_fixture.h"
#include "test_support.h"

#include <regex>

namespace {

class TavroTbffPulseRuns : public TAVRO_TBFF_PULSE_FIXTURE {
protected:
    static size_t u2b2_runs() { return journal_entries_starting_with("FITCC_ENV::run_u2b2").size(); }
    // Lets every register borrow over the probe's setup corners.
    void borrow(TBFF_PULSE_PROBE& probe) {
        tbff_select_setup_analysis(probe.m_timing_models);
        sta_compute_optimal_time_borrowing(false);
        ASSERT_FALSE(nothing_borrows());
    }
    // A routing element with more than one fan-in that is neither a pmux nor a LAB routing element.
    static uint32_t element_with_several_fanins() {
        const DYGR_ROUTE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(info, DEV_ELEMENT_WIRE_SHORT)) {
            int fanins = 0;
            for (auto it = info->begin_fanin_gids(gid); it != info->end_fanin_gids(gid); ++it) ++fanins;
            if (fanins > 1) return dygr_node_of_gid(gid);
        }
        ADD_FAILURE() << "no element with several fan-ins";
        return 0;
    }
};

// The undo sets every grouped register back to level 0: level 1 on a part that does not tell 0 and
// 1 apart is rewritten without a refresh, anything else goes through the application. Nothing
// borrows afterwards.
TEST_F(TavroTbffPulseRuns, TheUndoResetsEveryGroupedRegister) {
    const struct {
        const char* name;
        int level;
        bool trait;
        size_t u2b2_runs;
    } cases[] = {
        {"level 0 stays", 0, true, 0},
        {"level 1 without the trait is written directly", 1, false, 0},
        {"level 1 with the trait is applied", 1, true, 1},
        {"level 2 is applied", 2, false, 1},
    };
    for (const auto& c : cases) {
        open_run();
        CDB_ATOM_NODE* reg = zipi("r", c.level, {pmux(1, 1, 0)});
        TBFF_PULSE_PROBE probe(env());
        probe.m_has_pulse_width_0 = c.trait;
        borrow(probe);
        journal_clear();
        probe.undo();
        EXPECT_EQ(level_of(reg), 0) << c.name;
        EXPECT_EQ(u2b2_runs(), c.u2b2_runs) << c.name;
        EXPECT_TRUE(nothing_borrows()) << c.name;
        TearDown();
    }
}

// Registers of a block with an unmodifiable group are left out of the groups: the undo leaves them.
TEST_F(TavroTbffPulseRuns, TheUndoLeavesSkippedBlocksAndFixUpRegisters) {
    open_run();
    CDB_ATOM_NETLIST* frozen = child_netlist();
    CDB_ATOM_NODE* u = zipi("u", 2, {pmux(1, 1, 0)}, frozen);
    CDB_ATOM_NODE* m = zipi("m", 2, {pmux(1, 1, 0)});
    CDB_ATOM_NODE* n = zipi("n", 2, {pmux(1, 2, 1)});
    CDB_ATOM_NODE* other = zipi("other", 2, {pmux(2, 1, 0)});
    frozen->set_modifiable(false);
    TBFF_PULSE_PROBE probe(env());
    probe.undo();
    EXPECT_EQ(level_of(u), 2);
    EXPECT_EQ(level_of(m), 2);
    EXPECT_EQ(level_of(n), 2);
    EXPECT_EQ(level_of(other), 0);
}

// Without the borrow run: the modifiable registers of a block with an unmodifiable group take its
// level (unless the fix-up option is off); other blocks stay as they are; nothing borrows.
TEST_F(TavroTbffPulseRuns, TheFixUpVariantBringsABlockToItsUnmodifiableLevel) {
    for (const bool fix_up : {true, false}) {
        reload_module_with({{"tavro_tbff_analysis_mode_only", "off"}, {"tavro_tbff_fix_up_routing_pulse_width", fix_up ? "on" : "off"}});
        open_run();
        CDB_ATOM_NETLIST* frozen = child_netlist();
        zipi("u", 1, {pmux(1, 1, 0)}, frozen);
        CDB_ATOM_NODE* m = zipi("m", 0, {pmux(1, 1, 0)});
        CDB_ATOM_NODE* n = zipi("n", 2, {pmux(1, 2, 1)});
        CDB_ATOM_NODE* other = zipi("other", 0, {pmux(2, 1, 0)});
        frozen->set_modifiable(false);
        build_timing_netlist();
        cfg_set_value("sta_allow_bafmax", "off");
        tavro_optimize_tbff(env());
        const std::string label = fix_up ? "fix-up on" : "fix-up off";
        EXPECT_NE(debug_text().find("TBFF: Optimization running in fix_up mode"), std::string::npos) << label;
        EXPECT_EQ(level_of(m), fix_up ? 1 : 0) << label;
        EXPECT_EQ(level_of(n), fix_up ? 1 : 2) << label;
        EXPECT_EQ(level_of(other), 0) << label;
        EXPECT_EQ(u2b2_runs(), fix_up ? 1u : 0u) << label;
        EXPECT_TRUE(nothing_borrows()) << label;
        TearDown();
    }
}

// A register clocked through a LAB routing element above an element with several fan-ins forms a
// kind-1 group of its own. The full run widens it against the kind-1 ranges, borrows, tightens and
// checks hold; the atom ends at the level the group holds, and each application runs between the
// steps that call it.
TEST_F(TavroTbffPulseRuns, AFullRunCarriesAKindOneGroupThrough) {
    reload_module_with({{"tavro_tbff_analysis_mode_only", "off"}, {"tavro_debug_tbff_optimization", "on"}});
    open_run();
    CDB_ATOM_NODE* reg = zipi("k1", 0, {element(DEV_ELEMENT_LAB_RE, 1, 1, 3), element_with_several_fanins()});
    build_timing_netlist();
    TBFF_PULSE_PROBE probe(env());
    probe.m_has_pulse_width_0 = true;
    journal_clear();
    probe.run();
    const int32_t pmux_node = route_node_of(reg, element(DEV_ELEMENT_LAB_RE, 1, 1, 3));
    ASSERT_EQ(probe.m_pmux_groups.size(), 1u);
    EXPECT_EQ(probe.m_pmux_groups.at(pmux_node).front().m_pmux_kind, 1);
    EXPECT_EQ(level_of(reg), probe.m_pmux_to_pw.at(pmux_node));
    const std::string text = debug_text();
    const std::regex widened("TBFF: pmux " + std::to_string(pmux_node) + R"( group \(ROUTING_X1_Y\d+\) pulse width is set to level (\d))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, widened)) << text;
    const int opened = std::stoi(match[1].str());
    EXPECT_GT(opened, 0) << "a register without hold pressure opens";

    // The widening's application comes before the setup analysis of the optimal borrow, the
    // tightening's after it.
    std::vector<std::string> steps;
    for (const JOURNAL_ENTRY& entry : journal_entries())
        if (entry.operation == "STA_DB_MGR::set_mode") steps.push_back("mode " + entry.arguments);
        else if (entry.operation == "FITCC_ENV::run_u2b2") steps.push_back("u2b2");
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 4),
              (std::vector<std::string>{"mode 0", "u2b2", "mode 1", "mode 2"}));
    EXPECT_NE(text.find("TBFF: find 0 new hold violations after opening pulse width for time borrowing\n"), std::string::npos);
}

}  // namespace
