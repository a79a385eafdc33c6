// Slack estimation: clock delays by global type, their annotation at the core or periphery end,
// and the slack maps filled from scripted per-terminal slacks.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "ddb/ddb_fdi_data.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc_utility.h"

#include <map>
#include <string>
#include <vector>

namespace p2c_slack_test {
namespace {

// The periphery block's four outputs and inputs are its ports; no routing is needed.
TAVRO_TEST_DIE slack_die() {
    TAVRO_TEST_DIE die;
    die.elements = {DEV_ELEMENT_WIRE_SHORT};
    // The port list is empty because the tests reach the block's terminals through the netlist
    // alone.
    die.blocks = {{DEV_ELEMENT_UIB, 0, {}}};
    return die;
}

using SLACKS = std::map<TAVRO_P2C_KEY, int>;
// Copies the map into an ordered one, so that a whole-map comparison with a literal holds whatever
// order the source iterates in, and an unexpected key fails it just as a missing one does.
SLACKS slacks_of(const TAVRO_P2C_SLACK_MAP& map) {
    SLACKS slacks;
    for (const auto& [key, slack] : map) slacks[key] = slack;
    return slacks;
}

// Each test gets a fresh run with one placed UIB and one clock source. A test builds its netlist
// with reg() and drive(), calls make_utility() if it scripts slacks, and then has the context do
// the estimation; the context points into the run's environment and must not outlive the run.
struct TavroP2cSlack : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        run = std::make_unique<TAVRO_P2C_RUN>(slack_die());
        uib = run->add_placed(CDB_ATOM_TYPE_UIB, "u0", 0);
        clock = run->add(CDB_ATOM_TYPE_CLKBUF, "clk")->get_output_term_by_type(DB_OPORT_COMBOUT);
    }
    void TearDown() override {
        // The run goes before the shared state is closed; the contexts are locals of the test
        // bodies and are gone by then.
        run.reset();
        tavro_close_run_and_reset_state();
    }
    // With a null data terminal the D input stays unconnected, which suits registers that only
    // drive something; the clock is connected in either case.
    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_OTERM* data) {
        CDB_ATOM_NODE* r = run->add(CDB_ATOM_TYPE_FF, name);
        if (data) run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_D), data);
        run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), clock);
        return r;
    }
    CDB_ATOM_OTERM* out(uint16_t k) const { return uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, k); }
    CDB_ATOM_ITERM* in(uint16_t k) const { return uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, k); }
    void drive(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* from) { run->fixture.netlist().connect(iterm, from); }
    FITCC_TDC_UTILITY* utility() const { return run->fixture.env->get_tdc_utility_ptr(); }
    // Makes the timing utility so that its terminals can be scripted before the estimation.
    void make_utility() {
        run->fixture.env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, 0, false, false,
                                                                 false, false, nullptr, false, false);
        ASSERT_NE(utility(), nullptr);
    }
    static CDB_ATOM_OTERM* q_of(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type) { return atom->get_output_term_by_type(type); }
    // The pair is directed, source first: (UIB, register) for periphery to core and (register,
    // UIB) for core to periphery.
    TAVRO_P2C_KEY key(const CDB_ATOM_NODE* from, const CDB_ATOM_NODE* to) const { return {int(from->get_id()), int(to->get_id())}; }

    std::unique_ptr<TAVRO_P2C_RUN> run;
    CDB_ATOM_NODE* uib = nullptr;
    CDB_ATOM_OTERM* clock = nullptr;
};

TEST_F(TavroP2cSlack, SlacksOfBothDirectionsAreRecordedWithinTheBound) {
    struct CASE {
        const char* name;
        int slack;
        bool recorded;
        int shortfall;
    };
    // The same scripted slack is read in the setup and the hold analysis. Its magnitude must stay
    // below 100000: 99999 is kept, 100000 and -100000 are dropped from both maps. The max-delay
    // map keeps the slack itself, the min-delay map only what is missing to zero, so +30 gives 0
    // and -30 gives 30.
    const CASE cases[] = {{"99999", 99999, true, 0}, {"100000", 100000, false, 0}, {"-100000", -100000, false, 0},
                          {"hold +30", 30, true, 0}, {"hold -30", -30, true, 30}};
    std::vector<std::pair<const CASE*, CDB_ATOM_NODE*>> registers;
    for (const CASE& c : cases) registers.emplace_back(&c, reg(c.name, out(0)));
    // Neither this register nor the next may appear in the maps: u1 has no location, and the other
    // one is driven from the core. The whole-map comparisons below would show either as an extra
    // key.
    CDB_ATOM_NODE* unplaced_driver = reg("unplaced driver", q_of(run->add(CDB_ATOM_TYPE_UIB, "u1"), DB_OPORT_PERIPH_DOUT));
    CDB_ATOM_NODE* core_driver = reg("core driver", q_of(reg("source", nullptr), DB_OPORT_REGOUT));
    // C2P: one placed fanout (beside an unplaced one), none, two.
    CDB_ATOM_NODE* one = reg("one", nullptr);
    drive(in(0), q_of(one, DB_OPORT_REGOUT));
    // The LCELL has no location, so in(0) stays the one placed fanout of this register and the
    // pair is recorded.
    drive(run->add(CDB_ATOM_TYPE_LCELL_COMB, "cell")->get_input_term_by_type(DB_PORT_DATAA), q_of(one, DB_OPORT_REGOUT));
    CDB_ATOM_NODE* two = reg("two", nullptr);
    drive(in(1), q_of(two, DB_OPORT_REGOUT));
    // A second placed fanout rules the register out, even though both lead to the same UIB.
    drive(in(2), q_of(two, DB_OPORT_REGOUT));
    make_utility();
    for (const auto& [c, r] : registers) utility()->script_slack_of_iterm(r->get_input_term_by_type(DB_PORT_D), c->slack);
    utility()->script_slack_of_iterm(in(0), -70);
    const auto context = run->context();
    ASSERT_TRUE(context->perform_slack_estimation());
    SLACKS setup, hold;
    for (const auto& [c, r] : registers) {
        if (!c->recorded) continue;
        setup[key(uib, r)] = c->slack;
        hold[key(uib, r)] = c->shortfall;
    }
    EXPECT_EQ(slacks_of(context->p2c_max_delay_map()), setup);
    EXPECT_EQ(slacks_of(context->p2c_min_delay_map()), hold);
    EXPECT_EQ(slacks_of(context->c2p_max_delay_map()), (SLACKS{{key(one, uib), -70}}));
    EXPECT_EQ(slacks_of(context->c2p_min_delay_map()), (SLACKS{{key(one, uib), 70}}));
    EXPECT_EQ(context->p2c_slack_window_map().size(), setup.size());
    EXPECT_EQ(context->c2p_slack_window_map().size(), 1u);
    (void)unplaced_driver;
    (void)core_driver;
}

TEST_F(TavroP2cSlack, ASlackDroppedInTheHoldAnalysisRemovesTheKeyFromBothMaps) {
    CDB_ATOM_NODE* r = reg("r", out(0));
    make_utility();
    utility()->script_slack_of_iterm(r->get_input_term_by_type(DB_PORT_D), 500);
    const auto context = run->context();
    ASSERT_TRUE(context->perform_slack_estimation());
    ASSERT_EQ(context->p2c_max_delay_map().size(), 1u);
    // The setup map already holds 500 for this key. Running the hold step alone with an
    // out-of-range slack must erase that entry too, so that the two maps keep the same keys.
    utility()->script_slack_of_iterm(r->get_input_term_by_type(DB_PORT_D), -100000);
    context->compute_slack_window(TAVRO_PERIPHERY_TO_CORE_PLACEMENT::HOLD);
    EXPECT_TRUE(context->p2c_max_delay_map().empty());
    EXPECT_TRUE(context->p2c_min_delay_map().empty());
}

TEST_F(TavroP2cSlack, ClockPathsEndAtTheCoreOrThePeriphery) {
    const auto context = run->context();
    context->compute_global_clock_average_delays();
    // Widening to double before the product and truncating after it both matter, as the comparison
    // below is exact: 250.9 ps becomes 250.
    const auto to_ps = [](float seconds) { return static_cast<int>(static_cast<double>(seconds) * 1e12); };
    const std::map<int, std::vector<int>> heads{{5, {656, 1810}}, {6, {1541, 1808, 1810}}, {11, {1062, 1811}}};
    ASSERT_EQ(context->global_clock_max_delays().size(), 3u);
    for (const auto& [type, head] : heads) {
        GLOBAL_CLOCK_DELAY max, min;
        // The path ending in 911 fills first, the one ending in 910 fills second; the next test
        // reads second as the core end and first as the periphery end. Of the four path delays,
        // entry 1 serves as the maximum and entry 3 as the minimum.
        for (int end : {911, 910}) {
            FDI_PATH path;
            for (int element : head) path << DEV_ELEMENT_ENUM(element);
            for (int element : {659, 311, 311, 341, 607, 1198, end}) path << DEV_ELEMENT_ENUM(element);
            const std::array<float, 4> delays = context->default_timing_model()->get_path_delay(path);
            (end == 911 ? max.first : max.second) = to_ps(delays[1]);
            (end == 911 ? min.first : min.second) = to_ps(delays[3]);
        }
        EXPECT_EQ(context->global_clock_max_delays().at(type), max) << type;
        EXPECT_EQ(context->global_clock_min_delays().at(type), min) << type;
    }
}

TEST_F(TavroP2cSlack, UnplacedRegistersGetCoreEndDelaysAndTwoCornerHoldIsScaled) {
    cfg_set_on("tavro_p2c_use_two_corners");
    CDB_ATOM_NODE* core = reg("core", nullptr);
    CDB_ATOM_NODE* placed = reg("placed", nullptr);
    // A location element without an index is enough for the register to get the periphery-end
    // delays.
    placed->set_location_element(TAVRO_P2C_RUN::DYGR_PLACE_INFO_ELEMENT);
    drive(in(3), clock);  // a periphery atom's clocked input
    CDB_ATOM_NODE* rclk_reg = reg("rclk", nullptr);
    rclk_reg->get_input_term_by_type(DB_PORT_CLK)->set_global_type(6);
    CDB_ATOM_NODE* other_type = reg("other type", nullptr);
    // Type 7 has no entry in the delay tables, which hold 5, 6 and 11. It must not end up with the
    // delays of type 5, which the registers with no type set here receive.
    other_type->get_input_term_by_type(DB_PORT_CLK)->set_global_type(7);
    const auto context = run->context();
    ASSERT_TRUE(context->perform_slack_estimation());
    const TDB_NETLIST& tdb = *TDB_MANAGER::get()->get_tdb_netlist();
    const auto delays = [&](const CDB_ATOM_ITERM* iterm) { return tdb.get_4_delays(tdb.get_ic_edge_to_iterm(iterm)->get_id(), nullptr); };
    const auto expected = [&](int type, bool core_end) {
        const GLOBAL_CLOCK_DELAY max = context->global_clock_max_delays().at(type);
        const GLOBAL_CLOCK_DELAY min = context->global_clock_min_delays().at(type);
        // The last annotation is the hold one, scaled in single precision.
        const int max_ps = static_cast<int>(static_cast<float>(core_end ? max.second : max.first) * context->hold_max_scaling_factor());
        // Truncated again after the scaling: a factor of 0.5 would turn 101 ps into 50. The same
        // product in double could come out a picosecond apart from the annotated value.
        const int min_ps = static_cast<int>(static_cast<float>(core_end ? min.second : min.first) * context->hold_min_scaling_factor());
        return TDB_4_DELAYS{max_ps, max_ps, min_ps, min_ps};
    };
    EXPECT_EQ(delays(core->get_input_term_by_type(DB_PORT_CLK)), expected(5, true));
    EXPECT_EQ(delays(placed->get_input_term_by_type(DB_PORT_CLK)), expected(5, false));
    EXPECT_EQ(delays(in(3)), expected(5, false));
    EXPECT_EQ(delays(rclk_reg->get_input_term_by_type(DB_PORT_CLK)), expected(6, true));
    EXPECT_NE(delays(other_type->get_input_term_by_type(DB_PORT_CLK)), expected(5, true));
}

TEST_F(TavroP2cSlack, NothingRunsWithoutTimingDrivenCompileOrOnAnotherFamily) {
    reg("r", out(0));
    {
        run->fixture.env->set_tdc_off();
        const auto context = run->context();
        EXPECT_FALSE(context->perform_slack_estimation());
        EXPECT_TRUE(context->global_clock_max_delays().empty());
    }
    // Torn down by hand, since the second run needs its state opened afresh. SetUp() is not called
    // again because it would make a run of the default family; uib and clock still belong to the
    // old run and must not be used below.
    TearDown();
    cfg_clear_values();
    journal_clear();
    run = std::make_unique<TAVRO_P2C_RUN>(slack_die(), DEV_FAMILY_HALVIK);
    const auto context = run->context();
    EXPECT_FALSE(context->perform_slack_estimation());
    EXPECT_TRUE(context->p2c_max_delay_map().empty());
    EXPECT_TRUE(journal_entries_starting_with("FITCC_TDC_UTILITY::request").empty());
}

}  // namespace
}  // namespace p2c_slack_test
