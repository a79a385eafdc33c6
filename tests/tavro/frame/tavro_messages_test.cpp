/*
 * Checks the functions that create messages: the text they expand, the form they return for a
 * suppressed id, and the ownership of nested messages. A factory hands back a heap object that the
 * caller must free, either through a unique_ptr or by giving it to msg_post_and_delete, but not
 * both. Suppression lives in the default index and posted messages land in a report, so tests that
 * touch this shared state have to clear it for the next one.
 */
#include "frame/tavro_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

// The factories take different arguments and return different message classes, so each call is
// wrapped in a lambda of one common type. The message is created when the test body calls build,
// not when the case list is set up.
struct BUILT_MESSAGE_CASE {
    // Serves as the expected id name and as the suffix of the test's name, so it must be unique
    // within the list and made of letters, digits and underscores.
    const char* name;
    std::function<MSG_POST*()> build;
    MSG_SEVERITY severity;
    unsigned id;
    const char* text;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the case as raw bytes.
void PrintTo(const BUILT_MESSAGE_CASE& c, std::ostream* out) { *out << c.name; }

class TavroMessageFactories : public testing::TestWithParam<BUILT_MESSAGE_CASE> {
protected:
    void TearDown() override { MSG_INDEX::get_default_index()->clear(); }
};

TEST_P(TavroMessageFactories, BuildTextIdAndSeverityFromTheInserts) {
    const BUILT_MESSAGE_CASE& c = GetParam();
    // Nothing posts this message, so the unique_ptr is what frees it.
    std::unique_ptr<MSG_POST> message(c.build());
    EXPECT_EQ(message->severity(), c.severity);
    EXPECT_EQ(message->get_id(), c.id);
    EXPECT_EQ(message->get_id_name(), c.name);
    EXPECT_EQ(message->get_text(), c.text);
}

// The cases cover a message without inserts, a negative number, names holding | and brackets, six
// inserts in one text, and empty inserts. Spacing around optional words comes from the caller:
// "and routed ", 4, "" and "in region R" expand "Placed %1!s!%2!d!%3!s! core register(s) %4!s!" to
// "Placed and routed 4 core register(s) in region R", where the blank before 4 belongs to the
// first insert.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, TavroMessageFactories,
    testing::Values(
        BUILT_MESSAGE_CASE{"ETAVRO_TAVRO_APL_NOT_ENABLED", [] { return ETAVRO_TAVRO_APL_NOT_ENABLED(); },
                           MSG_SEVERITY::ERROR, 18864,
                           "ADVANCED_PHYSICAL_OPTIMIZATION must be enabled to run fitter in Tarn Edition."},
        BUILT_MESSAGE_CASE{"ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR",
                           [] { return ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR(12, "zr_1", -3); }, MSG_SEVERITY::ERROR,
                           18728,
                           "The following DSP nodes form a DSP chain that requires 12 contiguous DSP locations. These "
                           "DSP nodes are constrained to the Zorvel region zr_1, where the longest contiguous group of "
                           "DSP locations has length -3."},
        BUILT_MESSAGE_CASE{"ETAVRO_TAVRO_COEF_SEL_CLK_MISMATCH",
                           [] { return ETAVRO_TAVRO_COEF_SEL_CLK_MISMATCH("dsp|m0"); }, MSG_SEVERITY::ERROR, 12474,
                           "DSP \"dsp|m0\" in 27x27 mode has mismatching Coefficient Select clock and/or enables"},
        BUILT_MESSAGE_CASE{"WTAVRO_TAVRO_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT",
                           [] { return WTAVRO_TAVRO_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT("D1", "pin_a", 9, 0, 7, 2); },
                           MSG_SEVERITY::WARNING, 16159,
                           "Can't set option D1 on pin pin_a to 9 -- legal setting range is from 0 to 7 -- changed to "
                           "the default 2"},
        BUILT_MESSAGE_CASE{"WTAVRO_TAVRO_SURGE_RETIMER_NOT_ENABLED", [] { return WTAVRO_TAVRO_SURGE_RETIMER_NOT_ENABLED(); },
                           MSG_SEVERITY::WARNING, 19256,
                           "Fitter Surge-Retiming optimizations are disabled.  Check the 'Optimize Timing' setting to "
                           "ensure retiming optimizations and analysis are permitted, and re-run the Kormund Fitter to "
                           "fully take advantage of the Surgeweave architecture."},
        BUILT_MESSAGE_CASE{"ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME",
                           [] { return ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME("top|reg[3]"); },
                           MSG_SEVERITY::INFO, 20370, "top|reg[3]"},
        BUILT_MESSAGE_CASE{"ITAVRO_TAVRO_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN",
                           [] { return ITAVRO_TAVRO_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN("p/q"); },
                           MSG_SEVERITY::INFO, 16160,
                           "Auto delay chain can't change the delay chain setting on I/O pin p/q since it's a PLL "
                           "compensated pin"},
        BUILT_MESSAGE_CASE{"ITAVRO_TAVRO_P2C_RESULT_INFO",
                           [] { return ITAVRO_TAVRO_P2C_RESULT_INFO("and routed ", 4, "", "in region R"); },
                           MSG_SEVERITY::INFO, 16240, "Placed and routed 4 core register(s) in region R"},
        BUILT_MESSAGE_CASE{"ITAVRO_TAVRO_C2P_START_INFO", [] { return ITAVRO_TAVRO_C2P_START_INFO(""); },
                           MSG_SEVERITY::INFO, 16238, "Starting register placement for core-periphery transfers"}),
    [](const testing::TestParamInfo<BUILT_MESSAGE_CASE>& info) { return std::string(info.param.name); });

struct SUPPRESSIBLE_CASE {
    const char* name;
    unsigned id;
    std::function<MSG_POST*()> build;
    // True for the warning and the information message, false for the error. The one flag decides
    // class, text, id and record count together.
    bool null_form_expected;
};
void PrintTo(const SUPPRESSIBLE_CASE& c, std::ostream* out) { *out << c.name; }

class TavroMessageSuppression : public testing::TestWithParam<SUPPRESSIBLE_CASE> {
protected:
    // The error case leaves a record in the default report, and the test counts records from zero,
    // so the report has to be emptied along with the index.
    void TearDown() override {
        MSG_INDEX::get_default_index()->clear();
        msg_get_default_report()->clear();
    }
};

TEST_P(TavroMessageSuppression, SuppressedIdGivesANullFormThatPostsNothingExceptForErrors) {
    const SUPPRESSIBLE_CASE& c = GetParam();
    // Must come before build, because the factory consults the index at the moment it is called.
    MSG_INDEX::get_default_index()->suppress(c.id);
    // Kept as a raw pointer because msg_post_and_delete frees it below; a unique_ptr would delete
    // it a second time.
    MSG_POST* message = c.build();
    const bool is_null_form =
        dynamic_cast<MSG_W_NULL*>(message) != nullptr || dynamic_cast<MSG_I_NULL*>(message) != nullptr;
    EXPECT_EQ(is_null_form, c.null_form_expected);
    EXPECT_EQ(message->get_text().empty(), c.null_form_expected);
    EXPECT_EQ(message->get_id() == 0, c.null_form_expected);
    // With nullptr as the report, the record is looked for in the default report. Posting returns
    // true for a null form too, although nothing is recorded.
    EXPECT_TRUE(msg_post_and_delete(message, nullptr));
    EXPECT_EQ(msg_get_default_report()->records().size(), c.null_form_expected ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, TavroMessageSuppression,
    testing::Values(
        SUPPRESSIBLE_CASE{"Warning", 23167, [] { return WTAVRO_IRSPAR_LARGE_HOLD_FAILING_ARCS(3, 200); }, true},
        SUPPRESSIBLE_CASE{"Information", 16607, [] { return ITAVRO_FITTER_ROUTING_END("00:00:01"); }, true},
        SUPPRESSIBLE_CASE{"ErrorIsNeverSuppressed", 23491,
                          [] { return ETAVRO_TAVRO_FINAL_POSTFIT_NETLIST_CHECK_FAILED(); }, false}),
    [](const testing::TestParamInfo<SUPPRESSIBLE_CASE>& info) { return std::string(info.param.name); });

// Shares its suite name with the fixture above but is a plain TEST, so that TearDown does not run
// for it. The clear in the middle both lifts the suppression and leaves the index empty
// afterwards. The first message stays a null form even though its id is no longer suppressed when
// it is examined.
TEST(TavroMessageFactories, SuppressionFollowsTheIndexAtEachCall) {
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    index->suppress(21646);
    std::unique_ptr<MSG_W> suppressed(WTAVRO_RUDI_DISABLED_ALL_PARTITIONS_PRESERVED());
    index->clear();
    std::unique_ptr<MSG_W> built(WTAVRO_RUDI_DISABLED_ALL_PARTITIONS_PRESERVED());
    EXPECT_NE(dynamic_cast<MSG_W_NULL*>(suppressed.get()), nullptr);
    EXPECT_EQ(dynamic_cast<MSG_W_NULL*>(built.get()), nullptr);
    EXPECT_EQ(built->get_id(), 21646u);
}

// The parent owns its sub-messages: posting shows the tree, deleting the parent frees all of it
// (the sanitizer build reports a leak or a double free otherwise).
TEST(TavroMessageFactories, ParentOwnsAndPostsItsSubMessages) {
    MSG_E* error = ETAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT();
    for (int region = 0; region < 2; ++region) {
        MSG_I* list = ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_LIST(region, 0, region + 5, 9);
        list->add_msg(ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME("reg_" + std::to_string(region)));
        error->add_msg(list);
    }
    // A local report keeps the tree out of the default one, which this test would otherwise have
    // to clear.
    MSG_REPORT report;
    EXPECT_TRUE(msg_post_and_delete(error, &report));

    // The message tree is already deleted here, so what follows reads the report's own data and
    // must not touch error.
    const auto records = report.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 20368u);
    ASSERT_EQ(records[0].sub_messages.size(), 2u);
    // Index 1 is the second pass of the loop: region 1 gives the corners (1, 0) and (1 + 5, 9),
    // and its child is named reg_1.
    EXPECT_EQ(records[0].sub_messages[1].text,
              "List of registers constrained to region with bottom-left corner (1, 0) and top-right corner (6, 9): "
              "(Only the first 10 registers are listed)");
    ASSERT_EQ(records[0].sub_messages[1].sub_messages.size(), 1u);
    EXPECT_EQ(records[0].sub_messages[1].sub_messages[0].text, "reg_1");
}

}  // namespace
