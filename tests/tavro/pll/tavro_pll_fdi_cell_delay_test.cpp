// FDI cell delays of the PLL delay chains: the cell code of a chain, the timing model asked for,
// and the average cell delay with its debug output.
#include "pll/tavro_pll_delay_chains_op_fdi.h"
#include "tavro_pll_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lookup is by exact name. "N_fine" differs from "n_fine" just in case and already falls back
// to the generic code 234, so a misspelt counter name gets a wrong cell without any error.
TEST(PllFdiElement, CounterSettingsHaveTheirCellCodesAndEveryOtherNameTheGenericOne) {
    const std::pair<const char*, unsigned> cases[] = {
        {"n_fine", 218}, {"n_coarse", 219}, {"m_fine", 220},        {"m_coarse", 221},     {"n_buf", 222},
        {"m_buf", 223},  {"N_fine", 234},   {"ref_clk_delay", 234}, {"fb_clk_delay", 234}, {"", 234}};
    for (const auto& [name, code] : cases) EXPECT_EQ(counter_setting_to_fdi_element(name), code) << name;
}

// A timing model whose every cell delay is one value; it remembers the codes asked for.
class UNIFORM_CELL_MODEL : public FDI_TIMING_MODEL {
public:
    // Device and timing model info merely satisfy the base class; the delays come from m_delay.
    explicit UNIFORM_CELL_MODEL(float delay)
        : FDI_TIMING_MODEL(DEV_DEVICE_ENUM(741), *dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C), nullptr),
          m_delay(delay) {}
    // Filling every edge and point with one value makes the average equal to that value, so a test
    // knows the result without doing the averaging itself.
    FDI_CELL_DELAY get_cell_delay(unsigned cell_code, int variant) const override {
        asked.push_back(cell_code);
        EXPECT_EQ(variant, 0);
        FDI_CELL_DELAY cell;
        for (int edge = 0; edge < FDI_CELL_DELAY::EDGES; ++edge)
            for (int point = 0; point < FDI_CELL_DELAY::POINTS; ++point) cell.set_delay(edge, point, m_delay);
        return cell;
    }
    // Mutable because the overridden method is const but has to record its calls.
    mutable std::vector<unsigned> asked;

private:
    float m_delay;
};

TEST(PllFdiCellDelay, AverageIsPrintedWithItsSignAndReturnedWithout) {
    const PLL_TEST_SWITCHES switches{{"fitcc_fdi_cell_delay_debug_msg", true}};
    cfg_set_on("debug_msg");
    // A negative delay separates the two results: the message keeps -2 ps, the returned value is
    // its magnitude.
    const auto model = std::make_shared<UNIFORM_CELL_MODEL>(-2e-12f);
    msg_clear_debug_lines();
    testing::internal::CaptureStdout();
    const float average = init_fdi_cell_delay(model, "n_fine");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_FLOAT_EQ(average, 2e-12f);
    // Has to come before the expected text is built, because that calls the same model and would
    // add a second 218.
    EXPECT_EQ(model->asked, std::vector<unsigned>{218});
    std::ostringstream cell;
    cell << model->get_cell_delay(218, 0);
    EXPECT_EQ(printed,
              "FITCC_FDI_CELL_DELAY_DEBUG: init_fdi_cell_delay for delay_chain 'n_fine' : \t" + cell.str() + "\n");
    // The message ends with one line break of its own; debug_text() accounts for the second.
    EXPECT_EQ(debug_text(), "FITCC_FDI_CELL_DELAY_DEBUG: The average FDI cell delay is delay is -2.000000 ps.\n\n");
}

// The general debug switch is on, so the silence is due to the FDI switch, which this test does
// not set.
TEST(PllFdiCellDelay, SilentWithoutTheDebugSwitchAndZeroWithoutAModel) {
    cfg_set_on("debug_msg");
    const auto model = std::make_shared<UNIFORM_CELL_MODEL>(3e-12f);
    msg_clear_debug_lines();
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(init_fdi_cell_delay(model, "ref_clk_delay"), 3e-12f);
    EXPECT_EQ(init_fdi_cell_delay(nullptr, "n_fine"), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(debug_text(), "");
    // One entry: the call with a null model returned 0 without asking any model.
    EXPECT_EQ(model->asked, std::vector<unsigned>{234});
}

// The device stays the same in all calls, so a different answer comes from the family passed in or
// from the switch.
TEST(PllFdiTimingModel, TheLoadedModelOfTheKindUnlessFamily52OrSwitchedOff) {
    const PLL_TEST_DEVICE device("KV741-6");
    const DEV_DEVICE_ENUM device_enum = DEV_DEVICE_ENUM(741);
    const auto fast = get_fdi_timing_model(DEV_FAMILY_FEROLIN, device_enum, DEV_DAT_TIMING_MODEL_FAST);
    const auto slow = get_fdi_timing_model(DEV_FAMILY_FEROLIN, device_enum, DEV_DAT_TIMING_MODEL_SLOW);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(fast->get_timing_model_enum(), DEV_TIMING_MODEL_FAST_900MV_0C);
    EXPECT_EQ(slow->get_timing_model_enum(), DEV_TIMING_MODEL_SLOW_900MV_100C);
    EXPECT_EQ(slow->get_device_enum(), device_enum);
    // The device's own family decides, not its base family.
    EXPECT_EQ(get_fdi_timing_model(DEV_FAMILY_PELKOR, device_enum, DEV_DAT_TIMING_MODEL_SLOW), nullptr);
    EXPECT_NE(get_fdi_timing_model(DEV_FAMILY_PELKOR_DX, device_enum, DEV_DAT_TIMING_MODEL_SLOW), nullptr);

    // Set last, since the lookups above need the cell delays enabled.
    const PLL_TEST_SWITCHES switches{{"fitcc_iopll_use_fdi_cell_delays", false}};
    EXPECT_EQ(get_fdi_timing_model(DEV_FAMILY_FEROLIN, device_enum, DEV_DAT_TIMING_MODEL_SLOW), nullptr);
}

// With no loaded slow model the caller gets a null pointer and one report, and init_fdi_cell_delay
// turns that null into a delay of 0.
TEST(PllFdiTimingModel, NoLoadedModelIsReportedOnceAndGivesNoModel) {
    const PLL_TEST_DEVICE device("KV741-6");
    // Placed after the device set-up, as in the test of the built models, to override one loaded
    // entry.
    DMGR_UTILITY::set_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_INVALID);
    MSG_INTERNAL_ERROR::clear_reports();
    EXPECT_EQ(get_fdi_timing_model(DEV_FAMILY_FEROLIN, DEV_DEVICE_ENUM(741), DEV_DAT_TIMING_MODEL_SLOW), nullptr);
    const std::vector<MSG_INTERNAL_ERROR_ABORT> reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].condition, "dev_timing_model_enum != DEV_TIMING_MODEL_INVALID");
    EXPECT_EQ(reports[0].file, "fitter/tavro/tavro_pll_delay_chains_op");
}

}  // namespace
