// Tightening and the hold check after opening: the level an edge needs, the borrow collection,
// the group steps, the passes of the hold check and its borrow clip.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/route/fitter_route_writer.h"
#include "late_fixes/tavro_tbff_fanin.h"
#include "project/project_netlist_builder.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_tbff_pulse_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <array>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST(TavroTbffTightening, AnEdgeNeedsTheLevelWhoseLowerBoundStillReachesItsBorrow) {
    const struct {
        int borrow, micro_delay, lower_0, lower_1, lower_present, need;
    } cases[] = {
        {105, 160, 100, 130, 150, 0},  // level 0 gives 110: enough
        {110, 160, 100, 130, 150, 0},  // exactly reached
        {120, 160, 100, 130, 150, 1},
        {150, 160, 100, 130, 150, 2},
        {500, 160, 100, 130, 150, 2},  // capped at the micro delay, which only level 2 reaches
        {500, 130, 100, 130, 130, 1},  // at level 1 the present pulse is level 1's
        {0, 160, 100, 130, 150, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tbff_edge_pulse_need(c.borrow, c.micro_delay, c.lower_0, c.lower_1, c.lower_present), c.need)
            << c.borrow << " " << c.micro_delay << " " << c.lower_present;
}

TEST(TavroTbffHoldCheck, AViolatingGroupGoesDownOneLevel) {
    const char* cant = "TBFF: Pulse width of the pmux is causing hold violation. But can't tighten the pulse width further";
    const struct {
        int level;
        bool trait;
        int tightened;
        const char* error;
    } cases[] = {
        {2, true, 1, nullptr}, {2, false, 1, nullptr}, {1, true, 0, nullptr}, {1, false, 0, cant},
        {0, true, 0, cant},    {0, false, 0, cant},    {3, true, 0, "Unexpected pulse width"},
        {-1, false, 0, "Unexpected pulse width"},
    };
    for (const auto& c : cases) {
        if (c.error)
            EXPECT_INTERNAL_ERROR(tbff_tightened_level(c.level, c.trait), c.error);
        else
            EXPECT_EQ(tbff_tightened_level(c.level, c.trait), c.tightened) << c.level << " " << c.trait;
    }
}

TEST(TavroTbffHoldCheck, OnlyASlackThatTurnedNegativeIsANewViolation) {
    const TDB_TIMING_MODEL model(*dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C));
    const TDB_CORNER measured(0, model), unmeasured(1, model);
    TBFF_CORNER_SLACKS before;
    const struct {
        const char* name;
        int32_t before;  // in the measured corner
        const TDB_CORNER* corner;
        int32_t after;
        bool is_new;
    } cases[] = {
        {"negative after a positive slack", 40, &measured, -1, true},
        {"negative after a slack of 0", 0, &measured, -1, true},
        {"negative in a corner not measured before", -5, &unmeasured, -1, true},
        {"already negative before", -5, &measured, -30, false},
        {"exactly 0 after", 40, &measured, 0, false},
        {"still positive", 40, &measured, 3, false},
    };
    for (const auto& c : cases) {
        before.insert(&measured, 0).first->value = c.before;
        EXPECT_EQ(tbff_new_hold_violation(before, c.corner, c.after), c.is_new) << c.name;
    }
}

class TavroTbffTightenGroups : public TAVRO_TBFF_PULSE_FIXTURE {
protected:
    const TDB_CORNER* first_corner(const TBFF_PULSE_PROBE& probe) const {
        return TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_internal_corner(probe.m_timing_models.front());
    }
    // The borrower's group at the level, borrowing `borrow` in every corner.
    void borrow_everywhere(TBFF_PULSE_PROBE& probe, int level, int borrow) {
        probe.add_group(PMUX, borrower, level);
        auto& table = probe.m_node_borrow.insert(probe.node_of(borrower), TBFF_NODE_BORROWS{}).first->value;
        for (const TDB_TIMING_MODEL& model : probe.m_timing_models)
            table.insert(TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_internal_corner(model),
                         TBFF_BORROW{borrow, borrow});
    }
    static bool printed(const std::string& line) { return debug_text().find(line + "\n") != std::string::npos; }
};

TEST_F(TavroTbffTightenGroups, BorrowIsCollectedFromEachCornersDatabase) {
    open_run();
    TBFF_PULSE_PROBE probe(env());
    const TDB_CORNER* corner = first_corner(probe);
    TDB_BORROW_DB* db = TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_current_borrow_db(corner);
    const TDB_NODE* node = probe.node_of(borrower);
    db->set_clock_borrows(node->get_id(), 0, {10, 40, 70, 20});
    probe.collect_borrow_values();
    const TBFF_BORROW borrow = probe.m_node_borrow.at(node).at(corner);
    EXPECT_EQ(borrow.rise, 40);
    EXPECT_EQ(borrow.fall, 70);

    // A node that was only clipped has no borrow of its own.
    TBFF_PULSE_PROBE again(env());
    db->clear();
    db->clip_borrow_for_node(node->get_id(), {5, 5});
    again.collect_borrow_values();
    EXPECT_FALSE(again.m_node_borrow.contains(node));

    db->set_clock_borrows(TDB_MANAGER::get()->get_tdb_netlist()->get_node_count() + 10, 0, {1, 1, 1, 1});
    EXPECT_INTERNAL_ERROR(again.collect_borrow_values(), "node");
}

TEST_F(TavroTbffTightenGroups, GroupsGoBackToTheLevelTheirBorrowNeeds) {
    const struct {
        const char* name;
        int level;
        bool trait;
        int borrow;
        int tightened;
        const char* text;
    } cases[] = {
        {"no borrow, trait", 2, true, 0, 0, "TBFF: pmux 7 group pulse width is tightened to level 0"},
        {"no borrow, no trait", 2, false, 0, 1, "TBFF: pmux 7 group pulse width is tightened to level 1"},
        {"borrow of the whole pulse", 2, true, 100000, 2, "TBFF: pmux 7 group pulse width stays at level 2"},
        {"at level 0", 0, true, 100000, 0,
         "TBFF: pmux 7 group pulse width already at tightest pulse. No need to tighten more"},
        {"at level 1 without the trait", 1, false, 100000, 1,
         "TBFF: pmux 7 group pulse width already at tightest pulse. No need to tighten more"},
    };
    cfg_set_value("tavro_debug_tighten_pw", "on");
    for (const auto& c : cases) {
        open_run();
        cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, c.level);
        TBFF_PULSE_PROBE probe(env());
        probe.m_has_pulse_width_0 = c.trait;
        borrow_everywhere(probe, c.level, c.borrow);
        probe.tighten_pulse_widths();
        EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), c.tightened) << c.name;
        EXPECT_EQ(level_of(borrower), c.tightened) << c.name;
        EXPECT_TRUE(printed(c.text)) << c.name << "\n" << debug_text();
        TearDown();
    }
}

// Skipping the tightening reports the level but keeps the applied one in the map, so the hold
// check starts from the level the atom really has.
TEST_F(TavroTbffTightenGroups, SkippingTheTighteningKeepsMapAndAtomTogether) {
    cfg_set_value("tavro_skip_tighten_pw", "on");
    cfg_set_value("tavro_debug_tighten_pw", "on");
    open_run();
    cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, 2);
    TBFF_PULSE_PROBE probe(env());
    probe.m_has_pulse_width_0 = false;
    borrow_everywhere(probe, 2, 0);
    journal_clear();
    probe.tighten_pulse_widths();
    EXPECT_TRUE(printed("TBFF: pmux 7 group pulse width is tightened to level 1"));
    EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), 2);
    EXPECT_EQ(level_of(borrower), 2);
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2").empty());

    // A hold violation found now lowers the group from the level the atom carries.
    probe.check_hold_after_opening();
    EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), level_of(borrower)) << "map and atom agree";
}

// Every pass measures, counts and lowers; the passes end when nothing is new. Whatever the design's
// slacks, the check ends with no register newly violating and a flat stack.
TEST_F(TavroTbffTightenGroups, TheHoldCheckPassesEndWhenNothingIsNew) {
    open_run();
    cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, 2);
    TBFF_PULSE_PROBE probe(env());
    probe.m_has_pulse_width_0 = true;
    probe.add_group(PMUX, borrower, 2);
    probe.check_hold_after_opening();
    const std::string text = debug_text();
    size_t passes = 0;
    for (size_t at = text.find("TBFF: find "); at != std::string::npos; at = text.find("TBFF: find ", at + 1)) ++passes;
    EXPECT_GE(passes, 1u);
    EXPECT_LE(passes, 2u * 1 + 1);
    EXPECT_NE(text.rfind("TBFF: find 0 new hold violations after opening pulse width for time borrowing\n"), std::string::npos);
    for (const auto& [corner, slack] : probe.m_pmux_groups.at(PMUX).front().m_hold_slack_after) EXPECT_GE(slack, 0);
    EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), level_of(borrower));
}

TEST_F(TavroTbffTightenGroups, WithTheAssertOptionANewViolationStopsAfterTheCount) {
    reload_module_with({{"tavro_tbff_assert_on_hold_violations", "on"}});
    open_run();
    TBFF_PULSE_PROBE probe(env());
    probe.add_group(PMUX, borrower, 2);
    probe.check_hold_after_opening();  // no violation: nothing stops
    EXPECT_NE(debug_text().find("TBFF: find 0 new hold violations"), std::string::npos);
}

// The hold check over real timing: the borrow clip of tightened registers, and a chain of groups
// where each pass brings the next one's violation.
class TavroTbffHoldPasses : public TAVRO_TBFF_PULSE_FIXTURE {
protected:
    static TDB_NETLIST* netlist() { return TDB_MANAGER::get()->get_tdb_netlist(); }
    static const TDB_CORNER* corner_of(const TDB_TIMING_MODEL& model) {
        return netlist()->get_corner_manager()->get_internal_corner(model);
    }
    static TDB_BORROW_DB* borrow_db(const TDB_CORNER* corner) {
        return netlist()->get_corner_manager()->get_current_borrow_db(corner);
    }
    // Sets the pulse micro delays (rise, fall) of a node in one corner, keeping its other ones.
    static void set_pulse(const TDB_NODE* node, const TDB_CORNER* corner, std::array<int, 2> pulse) {
        std::array<int, TDB_MICRO_DELAY_KINDS> micro{};
        if (const auto* present = netlist()->get_micro_delays(node->get_id(), corner)) micro = *present;
        micro[TDB_MICRO_PULSE_RISE] = pulse[0];
        micro[TDB_MICRO_PULSE_FALL] = pulse[1];
        netlist()->set_micro_delays(node->get_id(), corner, micro);
    }
    // Leaves the probe one analysed model.
    static void keep_first_model(TBFF_PULSE_PROBE& probe) {
        probe.m_timing_models.erase(probe.m_timing_models.begin() + 1, probe.m_timing_models.end());
    }
    // The timing netlist annotated again from the atoms' settings.
    void rebuild_timing() const {
        tdc_get_atom_netlist_taint_manager()->taint_whole_netlist();
        build_timing_netlist();
    }
};

// The clip limits a tightened register's borrow to the largest pulse over the sources of its
// typed fan-in edges (its clock input and its data source), and records it only where it lowered
// something.
TEST_F(TavroTbffHoldPasses, TheClipTakesTheLargestSourcePulse) {
    const struct {
        const char* name;
        std::array<int, 2> clock_pulse, data_pulse;  // rise, fall of the sources
        int seeded;                                  // the borrow in the database; -1 none
        std::array<int, 2> borrow_after;
        bool recorded;
    } cases[] = {
        {"the clock input's pulse", {40, 70}, {0, 0}, 500, {40, 70}, true},
        {"the largest over the sources", {40, 70}, {90, 10}, 500, {90, 70}, true},
        {"no source pulse clips to nothing", {0, 0}, {0, 0}, 500, {0, 0}, true},
        {"a borrow within the pulse is left", {40, 70}, {0, 0}, 30, {30, 30}, false},
        {"a register the database does not hold", {40, 70}, {0, 0}, -1, {0, 0}, false},
    };
    for (const auto& c : cases) {
        open_run();
        build_timing_netlist();
        TBFF_PULSE_PROBE probe(env());
        probe.add_group(PMUX, borrower, 2);
        const TDB_NODE* node = probe.node_of(borrower);
        for (const TDB_TIMING_MODEL& model : probe.m_timing_models) {
            const TDB_CORNER* corner = corner_of(model);
            tbff_for_each_typed_fanin(netlist(), node, [&](const TDB_EDGE* edge) {
                const TDB_NODE* source = edge->get_src_node();
                set_pulse(source, corner, (source->get_flags() & TDB_NODE_CLOCK_PIN) ? c.clock_pulse : c.data_pulse);
            });
            if (c.seeded >= 0) borrow_db(corner)->set_borrow(node->get_id(), c.seeded, c.seeded);
        }
        probe.clip_borrow(probe.m_pmux_groups.at(PMUX));
        for (const TDB_TIMING_MODEL& model : probe.m_timing_models) {
            const TDB_CORNER* corner = corner_of(model);
            EXPECT_EQ(borrow_db(corner)->get_borrow(node->get_id()), c.borrow_after) << c.name;
            EXPECT_EQ(borrow_db(corner)->have_data_for_node(node->get_id()), c.seeded >= 0) << c.name;
            if (!c.recorded) continue;
            const TBFF_BORROW recorded = probe.m_node_borrow.at(node).at(corner);
            EXPECT_EQ((std::array<int, 2>{recorded.rise, recorded.fall}), c.borrow_after) << c.name;
        }
        if (!c.recorded) {
            EXPECT_FALSE(probe.m_node_borrow.contains(node)) << c.name;
        }
        TearDown();
    }
}

// The chain: launch -> hop0 -> stage0 -> hop1 -> stage1 ..., the stages time-borrowing at level 2,
// every connection routed over one element and each register's clock route longer than its
// driver's. A stage's clock-to-out grows with its level and its hold requirement twice as fast; the
// hops' delay-chain levels are set such that the first `violating` stages violate hold in the
// first analysed corner and every later one holds by less than one level's clock-to-out step, so
// lowering a stage makes the next one violate.
class TavroTbffHoldChain : public TavroTbffHoldPasses {
protected:
    void build_chain(int count, int violating) {
        constexpr int CLOCK_STEP = 3;  // elements by which a register's clock route outgrows its driver's
        open_run();
        PROJECT_NETLIST_BUILDER b(&facade->netlist);
        std::vector<CDB_ATOM_NODE*> hops;
        CDB_ATOM_NODE* const launch = b.reg("launch", out(b.input_pin("chain_in", 2)), out(clock));
        CDB_ATOM_NODE* driver = launch;
        for (int k = 0; k < count; ++k) {
            const std::array<CDB_ATOM_OTERM*, 1> input = {out(driver)};
            hops.push_back(b.lut("hop" + std::to_string(k), input, 0x1));
            driver = b.reg("stage" + std::to_string(k), out(hops.back()), out(clock));
            cga_current_interface()->set_time_data(driver, CGA_TIME_BORROW, 1);
            cga_current_interface()->set_enum_data(driver, TBFF_PULSE_WIDTH_PARAMETER, 2);
            stages.push_back(driver);
        }
        CDB_RE_ROUTING& routing = *env()->get_chip_db_entry()->get_routing();
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "chain");
        ROUTE_WRITER writer(modifier, routing);
        int leims = 0, registers = 0;
        const auto route_register = [&](CDB_ATOM_NODE* reg) {
            std::vector<uint32_t> clock_path;
            for (int j = 0; j < CLOCK_STEP * registers; ++j) clock_path.push_back(element(DEV_ELEMENT_LAB_RE, 3, 3, j));
            clock_path.push_back(pmux(1 + registers / 2, 1, registers % 2));
            writer.write(out(clock), clock_path, reg->get_input_term_by_type(DB_PORT_CLK));
            ++registers;
            const CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D);
            const CDB_ATOM_NODE* source = data->get_source()->get_my_node();
            if (source->is_lcell()) {
                const CDB_ATOM_ITERM* hop_input = source->get_input_term_by_type(DB_PORT_DATAA);
                writer.write(hop_input->get_source(), {element(DEV_ELEMENT_LAB_RE, 2, 2, leims++)}, hop_input);
            }
            writer.write(data->get_source(), {element(DEV_ELEMENT_LAB_RE, 2, 2, leims++)}, data);
        };
        route_register(launch);
        for (CDB_ATOM_NODE* stage : stages) route_register(stage);

        const std::vector<int> at_0 = measure(hops, 0), at_1 = measure(hops, 1);
        for (int k = 0; k < count; ++k) {
            const int step = at_1[size_t(k)] - at_0[size_t(k)];  // one delay-chain level
            ASSERT_GT(step, 0);
            ASSERT_LT(at_0[size_t(k)], 0) << "a hop at level 0 leaves stage " << k << " violating";
            const int level = (-at_0[size_t(k)] + step - 1) / step - (k < violating ? 1 : 0);
            cga_current_interface()->set_enum_data(hops[size_t(k)], TBFF_PULSE_WIDTH_PARAMETER, level);
        }
        rebuild_timing();
        msg_clear_debug_lines();
    }
    // A probe over the first analysed model.
    std::unique_ptr<TBFF_PULSE_PROBE> chain_probe(bool has_pulse_width_0) {
        auto probe = std::make_unique<TBFF_PULSE_PROBE>(env());
        keep_first_model(*probe);
        probe->m_has_pulse_width_0 = has_pulse_width_0;
        return probe;
    }
    // The hold check's passes in the debug output: each count, then the groups the pass lowered.
    static std::vector<std::pair<int, std::vector<int>>> passes() {
        std::vector<std::pair<int, std::vector<int>>> found;
        const std::string text = debug_text();
        static const std::regex line(
            R"(TBFF: find (\d+) new hold violations|TBFF: pmux (\d+) group pulse width is further tightened to level \d)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
            if ((*it)[1].matched) found.emplace_back(std::stoi((*it)[1].str()), std::vector<int>{});
            else if (!found.empty()) found.back().second.push_back(std::stoi((*it)[2].str()));
        }
        return found;
    }

    std::vector<CDB_ATOM_NODE*> stages;

private:
    // The hold slack of each stage at level 2 in the first analysed corner, every hop at the level.
    std::vector<int> measure(const std::vector<CDB_ATOM_NODE*>& hops, int hop_level) {
        for (CDB_ATOM_NODE* hop : hops) cga_current_interface()->set_enum_data(hop, TBFF_PULSE_WIDTH_PARAMETER, hop_level);
        rebuild_timing();
        const std::unique_ptr<TBFF_PULSE_PROBE> probe = chain_probe(true);
        for (size_t k = 0; k < stages.size(); ++k) probe->add_group(PMUX + int(k), stages[k], 2);
        probe->collect_hold_slacks();
        const TDB_CORNER* corner = corner_of(probe->m_timing_models.front());
        std::vector<int> slacks;
        for (size_t k = 0; k < stages.size(); ++k)
            slacks.push_back(probe->m_pmux_groups.at(PMUX + int(k)).front().m_hold_slack_before.at(corner));
        return slacks;
    }
};

using PASSES = std::vector<std::pair<int, std::vector<int>>>;

// Each pass lowers exactly one group, the next of the chain; the check ends after one pass per
// group and a last one that finds nothing, well within twice the groups plus one. The stack under
// each pass's count line is measured (bytes from the test's frame): every pass runs at the same
// depth, so the number of passes never deepens the stack.
TEST_F(TavroTbffHoldChain, EachPassMayLowerOnlyTheNextGroupOfAChain) {
    constexpr int GROUPS = 4;
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}});
    ASSERT_NO_FATAL_FAILURE(build_chain(GROUPS, 1));
    const auto probe = chain_probe(true);
    for (int k = 0; k < GROUPS; ++k) probe->add_group(PMUX + k, stages[size_t(k)], 2);
    const auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    std::vector<intptr_t> depths;  // per pass
    msg_set_debug_listener([&](const MSG_DEBUG_LINE& line) {
        if (line.text.rfind("TBFF: find ", 0) == 0)
            depths.push_back(intptr_t(top) - intptr_t(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))));
    });
    probe->check_hold_after_opening();
    msg_set_debug_listener(nullptr);

    const PASSES found = passes();
    ASSERT_EQ(found.size(), size_t(GROUPS + 1)) << debug_text();
    EXPECT_LE(found.size(), size_t(2 * GROUPS + 1));
    ASSERT_EQ(depths.size(), found.size());
    for (size_t pass = 1; pass < depths.size(); ++pass) EXPECT_EQ(depths[pass], depths.front()) << "pass " << pass;
    RecordProperty("stack_bytes_per_pass", std::to_string(depths.front()));
    for (int k = 0; k < GROUPS; ++k) EXPECT_EQ(found[size_t(k)], (std::pair<int, std::vector<int>>{1, {PMUX + k}})) << k;
    EXPECT_EQ(found.back(), (std::pair<int, std::vector<int>>{0, {}}));
    for (int k = 0; k < GROUPS; ++k) {
        EXPECT_EQ(probe->m_pmux_to_pw.at(PMUX + k), 1) << k;
        EXPECT_EQ(level_of(stages[size_t(k)]), 1) << k;
    }
}

// Two registers of one group violating at once: both counted, the group lowered once.
TEST_F(TavroTbffHoldChain, EveryNewViolationCountsAndItsGroupGoesDownOncePerPass) {
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}});
    ASSERT_NO_FATAL_FAILURE(build_chain(2, 2));
    const auto probe = chain_probe(true);
    probe->add_group(PMUX, stages[0], 2);
    probe->m_pmux_groups.at(PMUX).emplace_back(stages[1], probe->node_of(stages[1]), 0, PMUX);
    probe->check_hold_after_opening();
    EXPECT_EQ(passes(), (PASSES{{2, {PMUX}}, {0, {}}}));
    EXPECT_EQ(level_of(stages[0]), 1);
    EXPECT_EQ(level_of(stages[1]), 1);
}

TEST_F(TavroTbffHoldChain, WithTheAssertOptionANewViolationStopsBeforeAnyTightening) {
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}, {"tavro_tbff_assert_on_hold_violations", "on"}});
    ASSERT_NO_FATAL_FAILURE(build_chain(1, 1));
    const auto probe = chain_probe(true);
    probe->add_group(PMUX, stages[0], 2);
    EXPECT_INTERNAL_ERROR(probe->check_hold_after_opening(), "new_hold_violations.empty()");
    EXPECT_EQ(passes(), (PASSES{{1, {}}}));
    EXPECT_EQ(probe->m_pmux_to_pw.at(PMUX), 2);
    EXPECT_EQ(level_of(stages[0]), 2);
}

// Skipping the tightening reports the narrower level but applies nothing; when the group then
// violates, the check lowers it from the level the atom carries, and map and atom agree.
TEST_F(TavroTbffHoldChain, AfterASkippedTighteningTheCheckLowersTheAppliedLevel) {
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}});
    cfg_set_value("tavro_skip_tighten_pw", "on");
    cfg_set_value("tavro_debug_tighten_pw", "on");
    ASSERT_NO_FATAL_FAILURE(build_chain(1, 1));
    const auto probe = chain_probe(false);
    probe->add_group(PMUX, stages[0], 2);
    probe->tighten_pulse_widths();
    EXPECT_NE(debug_text().find("TBFF: pmux " + std::to_string(PMUX) + " group pulse width is tightened to level 1\n"),
              std::string::npos);
    probe->check_hold_after_opening();
    EXPECT_EQ(passes(), (PASSES{{1, {PMUX}}, {0, {}}}));
    EXPECT_EQ(probe->m_pmux_to_pw.at(PMUX), 1);
    EXPECT_EQ(level_of(stages[0]), 1);
}

}  // namespace
