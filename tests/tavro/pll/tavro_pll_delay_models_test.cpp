// The three PLL delay models as the suite's model receives them: chains, groups, types, enable
// keys and the build order, per base family; the numbers of each kind of chain; the FDI cell
// delays with their switches and debug output.
#include "ccl/ccl_msg.h"
#include "ddb/ddb_fdi_data.h"
#include "pll/tavro_pll_delay_chains_op.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_pll_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Each entry is a call on a model: its name, the model's type number, then every chain as
// setting*steps and, for some LVDS groups, the enable key. This model is built first although it
// sits at index 2 of the finished list. The entry "finalize " keeps its trailing space because
// model_calls() adds one before the empty arguments.
const std::vector<std::string> CLOCK_PATH_CALLS = {
    "set_input_delay_chains 2: REF_CLK_DELAY*120",
    "set_feedback_delay_chains 2: FB_CLK_DELAY*80",
    "add_output_delay_chains 2: OUT_CLK_0_DELAY*20",
    "add_output_delay_chains 2: OUT_CLK_1_DELAY*20",
    "add_output_delay_chains 2: OUT_CLK_2_DELAY*20",
    "add_output_delay_chains 2: OUT_CLK_3_DELAY*20",
    "add_output_delay_chains 2: OUT_CLK_4_DELAY*20",
    "add_output_delay_chains 2: OUT_CLK_5_DELAY*20",
    "add_output_delay_chains 2: OUT_CLK_6_DELAY*20",
    "add_lvds_delay_chains 2: OUT_CLK_PERIPH_0_DELAY*20 enable OUT_CLK_PERIPH_0_EN",
    "add_lvds_delay_chains 2: OUT_CLK_PERIPH_1_DELAY*20 enable OUT_CLK_PERIPH_1_EN",
    "finalize ",
    "on_timing_corner_change 2_slow_900mv_100c",
};

// Base family 29 has its own setting names for the output and LVDS chains. Its four LVDS groups
// alternate between LVDSCLK and LOADEN, once for pair 0 and once for pair 1, and carry no enable
// key. The first feedback chain has three steps, not five.
const std::vector<std::string> IOPLL_FAMILY_29_CALLS = {
    "set_input_delay_chains 0: TIME_62*5 TIME_30*5 TIME_29*3",
    "set_feedback_delay_chains 0: TIME_20*3 TIME_24*5 TIME_23*3",
    "add_output_delay_chains 0: TIME_IOPLL_C0_COARSE_DLY*5 TIME_IOPLL_C0_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C1_COARSE_DLY*5 TIME_IOPLL_C1_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C2_COARSE_DLY*5 TIME_IOPLL_C2_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C3_COARSE_DLY*5 TIME_IOPLL_C3_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C4_COARSE_DLY*5 TIME_IOPLL_C4_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C5_COARSE_DLY*5 TIME_IOPLL_C5_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C6_COARSE_DLY*5 TIME_IOPLL_C6_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C7_COARSE_DLY*5 TIME_IOPLL_C7_FINE_DLY*3",
    "add_output_delay_chains 0: TIME_IOPLL_C8_COARSE_DLY*5 TIME_IOPLL_C8_FINE_DLY*3",
    "add_lvds_delay_chains 0: TIME_IOPLL_LVDSCLK_0_COARSE_DLY*5 TIME_IOPLL_LVDSCLK_0_FINE_DLY*3",
    "add_lvds_delay_chains 0: TIME_IOPLL_LOADEN_0_COARSE_DLY*5 TIME_IOPLL_LOADEN_0_FINE_DLY*3",
    "add_lvds_delay_chains 0: TIME_IOPLL_LVDSCLK_1_COARSE_DLY*5 TIME_IOPLL_LVDSCLK_1_FINE_DLY*3",
    "add_lvds_delay_chains 0: TIME_IOPLL_LOADEN_1_COARSE_DLY*5 TIME_IOPLL_LOADEN_1_FINE_DLY*3",
    "finalize ",
    "on_timing_corner_change 2_slow_900mv_100c",
};

// The same for base family 50 and, with five steps of "m_buf", for every other base family.
std::vector<std::string> iopll_calls(int m_buf_steps) {
    // Just the first feedback chain depends on the argument: iopll_calls(3) gives "TIME_20*3
    // TIME_89*5 TIME_88*3", iopll_calls(5) starts with "TIME_20*5". Unlike in family 29, each LVDS
    // group has an enable key of its own.
    return {
        "set_input_delay_chains 0: TIME_62*5 TIME_91*5 TIME_90*3",
        "set_feedback_delay_chains 0: TIME_20*" + std::to_string(m_buf_steps) + " TIME_89*5 TIME_88*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_0_COARSE_DLY*5 TIME_IOPLL_C_CNT_0_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_1_COARSE_DLY*5 TIME_IOPLL_C_CNT_1_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_2_COARSE_DLY*5 TIME_IOPLL_C_CNT_2_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_3_COARSE_DLY*5 TIME_IOPLL_C_CNT_3_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_4_COARSE_DLY*5 TIME_IOPLL_C_CNT_4_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_5_COARSE_DLY*5 TIME_IOPLL_C_CNT_5_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_6_COARSE_DLY*5 TIME_IOPLL_C_CNT_6_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_7_COARSE_DLY*5 TIME_IOPLL_C_CNT_7_FINE_DLY*3",
        "add_output_delay_chains 0: TIME_IOPLL_C_CNT_8_COARSE_DLY*5 TIME_IOPLL_C_CNT_8_FINE_DLY*3",
        "add_lvds_delay_chains 0: TIME_IOPLL_PLL_COARSE_DLY_0*5 TIME_IOPLL_PLL_FINE_DLY_0*3 enable BOOL_IOPLL_PLL_DLY_0_ENABLE",
        "add_lvds_delay_chains 0: TIME_IOPLL_PLL_COARSE_DLY_1*5 TIME_IOPLL_PLL_FINE_DLY_1*3 enable BOOL_IOPLL_PLL_DLY_1_ENABLE",
        "add_lvds_delay_chains 0: TIME_IOPLL_PLL_COARSE_DLY_2*5 TIME_IOPLL_PLL_FINE_DLY_2*3 enable BOOL_IOPLL_PLL_DLY_2_ENABLE",
        "add_lvds_delay_chains 0: TIME_IOPLL_PLL_COARSE_DLY_3*5 TIME_IOPLL_PLL_FINE_DLY_3*3 enable BOOL_IOPLL_PLL_DLY_3_ENABLE",
        "finalize ",
        "on_timing_corner_change 2_slow_900mv_100c",
    };
}

// Shared by all families under test. The model has four outputs and no LVDS group, and its list
// goes from the last output straight to the corner change, without a finalize entry.
const std::vector<std::string> CMU_FPLL_CALLS = {
    "set_input_delay_chains 1: TIME_140*5 TIME_138*5 TIME_139*3",
    "set_feedback_delay_chains 1: TIME_135*5 TIME_136*5 TIME_137*3",
    "add_output_delay_chains 1: TIME_CMU_FPLL_C_CNT_0_COARSE_DLY*5 TIME_CMU_FPLL_C_CNT_0_FINE_DLY*3",
    "add_output_delay_chains 1: TIME_CMU_FPLL_C_CNT_1_COARSE_DLY*5 TIME_CMU_FPLL_C_CNT_1_FINE_DLY*3",
    "add_output_delay_chains 1: TIME_CMU_FPLL_C_CNT_2_COARSE_DLY*5 TIME_CMU_FPLL_C_CNT_2_FINE_DLY*3",
    "add_output_delay_chains 1: TIME_CMU_FPLL_C_CNT_3_COARSE_DLY*5 TIME_CMU_FPLL_C_CNT_3_FINE_DLY*3",
    "on_timing_corner_change 2_slow_900mv_100c",
};

// Turns the journal into the short strings used above: entries of other classes are filtered out,
// the class prefix is cut off, and name and arguments are joined with a space. The journal order
// is kept, because the order of the calls is part of what is tested.
std::vector<std::string> model_calls() {
    std::vector<std::string> calls;
    const std::string prefix = "FITCC_PLL_CONFIGURABLE_DELAY_MODEL::";
    for (const JOURNAL_ENTRY& entry : journal_entries_starting_with(prefix))
        calls.push_back(entry.operation.substr(prefix.size()) + " " + entry.arguments);
    return calls;
}

// Flattens the lists of the models into one, so that a single comparison covers the order between
// models as well as the order inside each.
std::vector<std::string> concatenated(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Just the IOPLL list varies by family; the clock-path and CMU FPLL lists are added by the test
// for every case.
struct FAMILY_CASE {
    const char* name;
    const char* part;
    std::vector<std::string> iopll;
};
// Keeps failure messages to the case name instead of a dump that includes the long call list.
void PrintTo(const FAMILY_CASE& c, std::ostream* out) { *out << c.name; }

class PllDelayModelsByFamily : public testing::TestWithParam<FAMILY_CASE> {};

TEST_P(PllDelayModelsByFamily, ModelsReceiveTheirGroupsInBuildOrder) {
    // Must exist before the build: the operation gets no environment, so the part chosen here is
    // what makes the cases differ.
    const PLL_TEST_DEVICE device(GetParam().part);
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    // Drops whatever the set-up recorded, since the whole list is compared and one extra entry
    // would fail it.
    journal_clear();
    op.build_delay_models();
    // Clock path, then IOPLL, then CMU FPLL is the build order. In the finished list the same
    // models stand at 2, 0 and 1, so the two orders must not be mixed up.
    EXPECT_EQ(model_calls(), concatenated({CLOCK_PATH_CALLS, GetParam().iopll, CMU_FPLL_CALLS}));
    // An assertion, because the loop after it would pass without checking anything if the list
    // were empty.
    ASSERT_EQ(op.get_delay_models().size(), 3u);
    for (const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model : op.get_delay_models()) EXPECT_TRUE(model.is_finalized());
}

// One part for each variant of the IOPLL list: other setting names, a three-step feedback buffer,
// and the common case with five steps.
INSTANTIATE_TEST_SUITE_P(
    Families, PllDelayModelsByFamily,
    testing::Values(FAMILY_CASE{"BaseFamily29", "KO899-6", IOPLL_FAMILY_29_CALLS},
                    FAMILY_CASE{"BaseFamily50", "KH840-6", iopll_calls(3)},
                    FAMILY_CASE{"BaseFamily15", "KV741-6", iopll_calls(5)}),
    [](const testing::TestParamInfo<FAMILY_CASE>& info) { return std::string(info.param.name); });

// Where a chain sits in the models.
enum class GROUP { INPUT, FEEDBACK, OUTPUT, LVDS };

// Finds a chain by its place. Input and feedback exist once per model, so group_index is ignored
// for them. Every index goes through at(), which throws on a wrong place instead of reading past
// the end. The reference points into the models of op and is valid until they are rebuilt or op is
// destroyed.
const FITCC_DELAY_CHAIN_INFO& chain_at(const TAVRO_PLL_DELAY_CHAINS_OP& op, size_t model_index, GROUP group,
                                       size_t group_index, size_t chain_index) {
    const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model = op.get_delay_models().at(model_index);
    switch (group) {
        case GROUP::INPUT: return model.get_input_delay_chains().get_chains().at(chain_index);
        case GROUP::FEEDBACK: return model.get_feedback_delay_chains().get_chains().at(chain_index);
        case GROUP::OUTPUT: return model.get_output_delay_chains().at(group_index).get_chains().at(chain_index);
        // Leaves the switch for the return below, so that the function ends in a return for every
        // value.
        case GROUP::LVDS: break;
    }
    return model.get_lvds_delay_chains().at(group_index).get_chains().at(chain_index);
}

// MEASURED chains are checked against bounds, NONE chains against the exact value 1e30f.
enum class FDI { MEASURED, NONE };

TEST(PllDelayModelChains, StepsTargetsCornerDelaysAndCellDelaysOfEachKindOfChain) {
    const PLL_TEST_DEVICE device("KV741-6");
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    op.build_delay_models();
    struct CASE {
        const char* chain;
        size_t model;
        GROUP group;
        size_t group_index;
        size_t chain_index;
        // The delay of one step in the model; target_ps is kept apart because it can differ from
        // it.
        int step_ps;
        uint32_t steps;
        int target_ps;
        // Number of entries in the chain's table of delays per timing corner; 0 means that it has
        // no such table.
        uint32_t corners;
        FDI fdi;
    };
    // Three kinds of chain show up. The input and feedback chains of model 0 have 33 corner delays
    // and a target of their own, such as 1214 ps for a step of 1000 ps. Those of model 2 have cell
    // delays but no corner table, and their target equals the step. The remaining rows have
    // neither, and again the target is the step.
    const CASE cases[] = {
        {"n_buf", 0, GROUP::INPUT, 0, 0, 1000, 5, 1214, 33, FDI::MEASURED},
        {"n_coarse", 0, GROUP::INPUT, 0, 1, 200, 5, 303, 33, FDI::MEASURED},
        {"n_fine", 0, GROUP::INPUT, 0, 2, 50, 3, 75, 33, FDI::MEASURED},
        {"m_buf", 0, GROUP::FEEDBACK, 0, 0, 1000, 5, 1213, 33, FDI::MEASURED},
        {"m_coarse", 0, GROUP::FEEDBACK, 0, 1, 200, 5, 322, 33, FDI::MEASURED},
        {"m_fine", 0, GROUP::FEEDBACK, 0, 2, 50, 3, 80, 33, FDI::MEASURED},
        {"IOPLL output 0 coarse", 0, GROUP::OUTPUT, 0, 0, 200, 5, 200, 0, FDI::NONE},
        {"IOPLL output 8 fine", 0, GROUP::OUTPUT, 8, 1, 50, 3, 50, 0, FDI::NONE},
        {"IOPLL LVDS 3 coarse", 0, GROUP::LVDS, 3, 0, 200, 5, 200, 0, FDI::NONE},
        {"CMU FPLL input buffer", 1, GROUP::INPUT, 0, 0, 1000, 5, 1000, 0, FDI::NONE},
        {"CMU FPLL feedback fine", 1, GROUP::FEEDBACK, 0, 2, 50, 3, 50, 0, FDI::NONE},
        {"CMU FPLL output 3 coarse", 1, GROUP::OUTPUT, 3, 0, 200, 5, 200, 0, FDI::NONE},
        {"reference clock", 2, GROUP::INPUT, 0, 0, 50, 120, 50, 0, FDI::MEASURED},
        {"feedback clock", 2, GROUP::FEEDBACK, 0, 0, 50, 80, 50, 0, FDI::MEASURED},
        {"output clock 6", 2, GROUP::OUTPUT, 6, 0, 50, 20, 50, 0, FDI::NONE},
        {"periphery clock 1", 2, GROUP::LVDS, 1, 0, 50, 20, 50, 0, FDI::NONE},
    };
    for (const CASE& c : cases) {
        const FITCC_DELAY_CHAIN_INFO& chain = chain_at(op, c.model, c.group, c.group_index, c.chain_index);
        // BIG_TIME carries its unit, so the plain number of the table has to be converted before
        // the comparison.
        EXPECT_EQ(chain.get_step(), BIG_TIME(c.step_ps, BIG_TIME::UNIT_PS)) << c.chain;
        EXPECT_EQ(chain.get_num_steps(), c.steps) << c.chain;
        EXPECT_EQ(chain.get_target_delay_ps(), c.target_ps) << c.chain;
        EXPECT_EQ(chain.get_corner_delays().size(), c.corners) << c.chain;
        // 1e30f marks a chain for which no cell delay is filled in. It is not the same as 0, which
        // the FDI tests below expect when a chain asks for a cell delay and no timing model is
        // available.
        if (c.fdi == FDI::NONE) {
            EXPECT_EQ(chain.get_fast_fdi_cell_delay(), 1e30f) << c.chain;
            EXPECT_EQ(chain.get_slow_fdi_cell_delay(), 1e30f) << c.chain;
        } else {
            // Cell delays of some hundred picoseconds, slower in the slow model.
            EXPECT_GT(chain.get_fast_fdi_cell_delay(), 1e-11f) << c.chain;
            // Cell delays are in seconds, so the bounds are 10 ps below and 1000 ps above. Being
            // ranges, they survive small changes in the timing data, while the order of slow and
            // fast stays strict.
            EXPECT_GT(chain.get_slow_fdi_cell_delay(), chain.get_fast_fdi_cell_delay()) << c.chain;
            EXPECT_LT(chain.get_slow_fdi_cell_delay(), 1e-9f) << c.chain;
        }
    }
}

// The part under test is a derived device; the value below belongs to its base device, which shows
// whose rows the build looked up.
TEST(PllDelayModelChains, CounterChainsOfADerivedDeviceTakeTheBaseDevicesRows) {
    const PLL_TEST_DEVICE device("KO845-12");
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    op.build_delay_models();
    const FITCC_DELAY_CHAIN_INFO& m_buf = chain_at(op, 0, GROUP::FEEDBACK, 0, 0);
    // Stops the test before at() if the table is empty, as at() would throw for a missing corner
    // name.
    ASSERT_EQ(m_buf.get_corner_delays().size(), 33u);
    EXPECT_EQ(m_buf.get_corner_delays().at("3_slow_800mv_100c"), 1537);
}

// Building has to replace what is there and not add to it. Two builds in a row would otherwise
// leave 18 outputs in model 0 instead of 9.
TEST(PllDelayModelChains, RebuildingKeepsThreeModelsAndEachGroupOnce) {
    const PLL_TEST_DEVICE device("KH840-6");
    // Gives the test write access to m_delay_models, to start a build from a list of the wrong
    // length.
    struct PROBE : TAVRO_PLL_DELAY_CHAINS_OP {
        using TAVRO_PLL_DELAY_CHAINS_OP::TAVRO_PLL_DELAY_CHAINS_OP;
        std::vector<FITCC_PLL_CONFIGURABLE_DELAY_MODEL>& models() { return m_delay_models; }
    } op(nullptr);
    for (size_t models_before : {0u, 1u, 5u}) {
        // Works on what the previous round left. Round one starts empty; round two cuts three
        // filled models down to one; round three appends two fresh models to three filled ones,
        // and the build has to drop them again.
        op.models().resize(models_before);
        op.build_delay_models();
        op.build_delay_models();
        // Has to stop the test on a wrong size, because the lines after it index the list without
        // a bounds check.
        ASSERT_EQ(op.models().size(), 3u) << models_before;
        EXPECT_EQ(op.models()[0].get_output_delay_chains().size(), 9u) << models_before;
        EXPECT_EQ(op.models()[0].get_lvds_delay_chains().size(), 4u) << models_before;
        EXPECT_EQ(op.models()[1].get_output_delay_chains().size(), 4u) << models_before;
        EXPECT_EQ(op.models()[2].get_output_delay_chains().size(), 7u) << models_before;
        EXPECT_EQ(op.models()[2].get_lvds_delay_chains().size(), 2u) << models_before;
    }
}

// FDI cell delays of the two chains of each kind that have them: counter and clock-path chains.
struct FDI_DELAYS {
    float counter_fast;
    float counter_slow;
    float clock_fast;
    float clock_slow;
};
// One chain of each kind stands for the others: the first input chain of model 0 and that of model
// 2. The delays are returned by value, as the operation and the chains inside it are gone once the
// function returns.
FDI_DELAYS built_fdi_delays() {
    TAVRO_PLL_DELAY_CHAINS_OP op(nullptr);
    op.build_delay_models();
    const FITCC_DELAY_CHAIN_INFO& counter = chain_at(op, 0, GROUP::INPUT, 0, 0);
    const FITCC_DELAY_CHAIN_INFO& clock = chain_at(op, 2, GROUP::INPUT, 0, 0);
    return {counter.get_fast_fdi_cell_delay(), counter.get_slow_fdi_cell_delay(), clock.get_fast_fdi_cell_delay(),
            clock.get_slow_fdi_cell_delay()};
}

// Each case removes one condition and leaves the other in place: the first part has a suitable
// family but the switch is off, the second has the switch on but belongs to family 52.
TEST(PllDelayModelFdi, SwitchedOffOrFamily52GiveZeroCellDelaysAndNoDebugOutput) {
    struct CASE {
        const char* name;
        const char* part;
        bool use_fdi_cell_delays;
    };
    const CASE cases[] = {{"switched off", "KV741-6", false}, {"family 52", "KP885-12", true}};
    for (const CASE& c : cases) {
        // The debug output is enabled in both cases, so silence means that no cell delay was
        // looked up, not that printing was off.
        const PLL_TEST_SWITCHES switches{{"fitcc_iopll_use_fdi_cell_delays", c.use_fdi_cell_delays},
                                         {"fitcc_fdi_cell_delay_debug_msg", true}};
        cfg_set_on("debug_msg");
        const PLL_TEST_DEVICE device(c.part);
        msg_clear_debug_lines();
        // GoogleTest allows one capture of stdout at a time, so each round has to end its own with
        // GetCapturedStdout() before the next begins.
        testing::internal::CaptureStdout();
        const FDI_DELAYS delays = built_fdi_delays();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(debug_text(), "") << c.name;
        // Zero and not 1e30f: the chain still takes part, with a cell delay that adds nothing.
        EXPECT_EQ(delays.counter_fast, 0.0f) << c.name;
        EXPECT_EQ(delays.counter_slow, 0.0f) << c.name;
        EXPECT_EQ(delays.clock_fast, 0.0f) << c.name;
        EXPECT_EQ(delays.clock_slow, 0.0f) << c.name;
    }
}

// Losing the fast model must not affect the slow delays, which are still expected to be above
// zero.
TEST(PllDelayModelFdi, MissingLoadedModelIsReportedAndItsCellDelaysCountAsZero) {
    const PLL_TEST_DEVICE device("KV741-6");
    // Comes after the device is set up and overrides the fast entry alone.
    DMGR_UTILITY::set_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_FAST, DEV_TIMING_MODEL_INVALID);
    MSG_INTERNAL_ERROR::clear_reports();
    const FDI_DELAYS delays = built_fdi_delays();
    const std::vector<MSG_INTERNAL_ERROR_ABORT> reports = MSG_INTERNAL_ERROR::reports();
    // Eight chains use cell delays, six in model 0 and two in model 2, yet there are two reports:
    // the timing model is fetched once per delay model, not once per chain.
    ASSERT_EQ(reports.size(), 2u) << "one for each build that asks for the fast model";
    for (const MSG_INTERNAL_ERROR_ABORT& report : reports) {
        EXPECT_EQ(report.condition, "dev_timing_model_enum != DEV_TIMING_MODEL_INVALID");
        EXPECT_EQ(report.module, "TAVRO");
        EXPECT_EQ(report.file, "fitter/tavro/tavro_pll_delay_chains_op");
    }
    EXPECT_EQ(delays.counter_fast, 0.0f);
    EXPECT_EQ(delays.clock_fast, 0.0f);
    EXPECT_GT(delays.counter_slow, 0.0f);
    EXPECT_GT(delays.clock_slow, 0.0f);
}

// Pins two outputs of one build: the full cell delays on stdout and the averages as debug
// messages.
TEST(PllDelayModelFdi, DebugOutputNamesEachChainSlowModelFirst) {
    const PLL_TEST_SWITCHES switches{{"fitcc_fdi_cell_delay_debug_msg", true}};
    cfg_set_on("debug_msg");
    const PLL_TEST_DEVICE device("KV741-6");
    const DEV_DEVICE_ENUM device_enum = DMGR_UTILITY::get_current_device()->get_basic_info()->get_device_enum();
    // The two timing models that this part is expected to have loaded, fetched here independently
    // of the operation to compute the expected text.
    const auto slow = FDI_TIMING_MODEL::get_timing_model(device_enum, 0, DEV_TIMING_MODEL_SLOW_900MV_100C);
    const auto fast = FDI_TIMING_MODEL::get_timing_model(device_enum, 1, DEV_TIMING_MODEL_FAST_900MV_0C);
    struct CHAIN {
        const char* name;
        unsigned cell_code;
    };
    // In build order, so the clock-path chains lead although their model is the last in the list.
    // Both share the generic cell code 234; each counter chain has its own.
    const CHAIN chains[] = {{"ref_clk_delay", 234}, {"fb_clk_delay", 234}, {"n_buf", 222},  {"n_coarse", 219},
                            {"n_fine", 218},        {"m_buf", 223},        {"m_coarse", 221}, {"m_fine", 220}};
    std::ostringstream expected;
    for (const CHAIN& chain : chains) {
        // Slow before fast within each chain; swapping them would change the expected text even
        // though the set of lines stays the same.
        for (const auto* model : {slow.get(), fast.get()}) {
            expected << "FITCC_FDI_CELL_DELAY_DEBUG: init_fdi_cell_delay for delay_chain '" << chain.name << "' : \t"
                     << model->get_cell_delay(chain.cell_code, 0) << "\n";
        }
    }
    msg_clear_debug_lines();
    testing::internal::CaptureStdout();
    // The returned delays are not needed; the call is made for its output.
    built_fdi_delays();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected.str());
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    // Eight chains times two timing models.
    ASSERT_EQ(lines.size(), 16u);
    for (const MSG_DEBUG_LINE& line : lines) {
        EXPECT_EQ(line.module, "TAVRO");
        // The wording is matched literally and the number in between is left open, since the
        // averages are checked with known values in the FDI cell delay test.
        EXPECT_TRUE(line.text.starts_with("FITCC_FDI_CELL_DELAY_DEBUG: The average FDI cell delay is delay is "))
            << line.text;
        EXPECT_TRUE(line.text.ends_with(" ps.\n")) << line.text;
    }
}

}  // namespace
