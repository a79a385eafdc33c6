/*
 * Checks the message layer from building a text to reading back what was posted. A message is
 * created on the heap, filled and handed to msg_post_and_delete, and the tests then look only at
 * the records in the report, which outlive the message. Debug lines and internal errors take
 * separate paths: the first depend on configuration switches, the second are collected by report
 * and thrown by stop.
 */
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg_loc.h"
#include "ccl/ccl_msg_echo.h"
#include "test_support.h"

namespace {

TEST(Msg, FillArgsSubstitutesNumberedInsertsAndSplitsIdName) {
    MSG_I message(nullptr);
    message.fill_args("Placed %1!s!%2!d!%3!s! core register(s) %4!s!/ITAVRO_X", "and ", 12, " new", "now");
    EXPECT_EQ(message.get_text(), "Placed and 12 new core register(s) now");
    EXPECT_EQ(message.get_id_name(), "ITAVRO_X");
    MSG_W slashes(nullptr);
    // The text itself has a slash, so the id name must be split off at the later one; splitting at
    // the first would leave only "I" as text.
    slashes.fill_args("I/O pin %1!s!/WTAVRO_Y", "p");
    EXPECT_EQ(slashes.get_text(), "I/O pin p");
    EXPECT_EQ(slashes.get_id_name(), "WTAVRO_Y");
}

TEST(Msg, PostRecordsWithSubMessagesAndCountsBySeverity) {
    MSG_REPORT report;
    auto* parent = new MSG_E(nullptr);
    parent->set_text("parent");
    auto* child = new MSG_I(nullptr);
    child->set_text("child");
    // The parent takes the child, so deleting the parent after posting is the only clean-up here.
    parent->add_msg(child);
    EXPECT_TRUE(msg_post_and_delete(parent, &report));
    ASSERT_EQ(report.records().size(), 1u);
    EXPECT_EQ(report.records()[0].sub_messages.at(0).text, "child");
    EXPECT_EQ(report.get_error_count(), 1);
    // Posting to a report of one's own leaves the default report untouched.
    EXPECT_EQ(msg_get_default_report()->get_error_count(), 0);
    MSG_W_NULL null_message;
    // A null message answers true as if posted, yet leaves no record.
    EXPECT_TRUE(null_message.post());
    EXPECT_EQ(msg_get_default_report()->records().size(), 0u);
}

TEST(Msg, DebugLinesFollowSwitchesAndLevels) {
    // msg_local_vdebug takes a va_list, so this lambda turns ordinary arguments into one. The
    // result is kept in a variable because va_end must run before returning.
    auto print = [](const char* module, MSG_D_LEVEL level, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const bool printed = msg_local_vdebug(module, level, format, args);
        va_end(args);
        return printed;
    };
    EXPECT_FALSE(print("TAVRO", MSG_D_LEVEL_2, "%s", "off"));
    cfg_set_on("debug_msg");
    EXPECT_TRUE(print("TAVRO", MSG_D_LEVEL_2, "%d-%s", 4, "on"));
    EXPECT_FALSE(print("TAVRO", MSG_D_LEVEL_3, "%s", "too deep"));
    // The key holds the module name in lower case. It raises the limit for TAVRO to 3, so the
    // level that was refused a moment ago now prints.
    cfg_set_int_value("debug_msg_level_tavro", 3);
    EXPECT_TRUE(print("TAVRO", MSG_D_LEVEL_3, "%s", "deeper"));
    EXPECT_EQ(debug_text(), "4-on\ndeeper\n");
    // After shutdown the line is refused although nothing has turned the switch off.
    msg_shutdown();
    EXPECT_FALSE(print("TAVRO", MSG_D_LEVEL_2, "%s", "not initialised"));
}

TEST(Msg, InternalErrorReportReturnsAndStopThrowsTheLastReport) {
    // report only records and returns, so several can pile up before stop throws. The exception
    // carries the latest one, while reports() keeps both.
    MSG_INTERNAL_ERROR::report("first", "TAVRO", "fitter/tavro/x", 10);
    MSG_INTERNAL_ERROR::report("second", "TAVRO", "h/y", 20);
    try {
        MSG_INTERNAL_ERROR::stop();
        FAIL() << "stop returned";
    } catch (const MSG_INTERNAL_ERROR_ABORT& abort) {
        EXPECT_EQ(abort.condition, "second");
        EXPECT_EQ(abort.file, "h/y");
        EXPECT_EQ(abort.line, 20);
    }
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().size(), 2u);
}

TEST(Msg, SuppressionAndRegistration) {
    const unsigned ids[] = {100, 200};
    const MSG_POST_TYPE types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_WARNING};
    {
        MSG_ID_REGISTRAR registrar(ids, types, 2);
        // Starting from INFO shows that the lookup really wrote WARNING, the type at the same
        // position as id 200.
        MSG_POST_TYPE type = MSG_POST_TYPE_INFO;
        EXPECT_TRUE(msg_registered_post_type(200, &type));
        EXPECT_EQ(type, MSG_POST_TYPE_WARNING);
    }
    // The registration ends with the registrar's scope.
    EXPECT_FALSE(msg_is_registered_id(200));
    MSG_INDEX::get_default_index()->suppress(5);
    EXPECT_TRUE(MSG_INDEX::get_default_index()->is_suppressed(5));
    EXPECT_FALSE(MSG_INDEX::get_default_index()->is_suppressed(6));
}

TEST(Msg, AttachedLocationsAreRecordedInOrder) {
    MSG_REPORT report;
    auto* message = new MSG_E(nullptr);
    auto* list = new MSG_GEN_LOC_NODE_LIST;
    list->set_label("DSP locations");
    // The rows come as 4 and then 0, so a sorted record would differ from one kept in order of
    // adding. For y = 4 the area is {2, 4, 2, 7}.
    for (int y : {4, 0}) {
        auto* area = new MSG_GEN_LOC_CHIP_AREA;
        area->set_area(2, y, 2, y + 3);
        list->add_node(area);
    }
    // A null node is skipped, so the list still records two areas.
    list->add_node(nullptr);
    msg_add_gen_loc_obj_to_msg(message, list);
    msg_add_gen_loc_obj_to_msg(message, new MSG_GEN_LOC_CHIP_AREA);
    msg_add_gen_loc_obj_to_msg(message, nullptr);
    msg_add_gen_loc_obj_to_msg(nullptr, new MSG_GEN_LOC_CHIP_AREA);  // nowhere to go: freed
    msg_post_and_delete(message, &report);
    // The list is recorded with its label and its areas nested inside; the area that was never set
    // comes out as four zeros.
    const std::vector<MSG_LOCATION> expected = {
        {false, {}, "DSP locations", {{true, {2, 4, 2, 7}, {}, {}}, {true, {2, 0, 2, 3}, {}, {}}}},
        {true, {0, 0, 0, 0}, {}, {}},
    };
    ASSERT_EQ(report.records().size(), 1u);
    EXPECT_EQ(report.records()[0].locations, expected);
}

// Outside input in a message is cut at the limit, never inside a UTF-8 character.
TEST(Msg, EchoedInputIsCutWhenLong) {
    const std::string at_limit(MSG_ECHO_LIMIT, 'a');
    // With a limit of 200, the two-byte character takes bytes 200 and 201. It is dropped whole,
    // leaving 199 letters, while the note gives the full length: 199 + 2 + 4 = 205.
    const std::string two_byte_at_cut = std::string(MSG_ECHO_LIMIT - 1, 'a') + "\xC3\xA9" + "tail";
    const struct {
        std::string text;
        std::string echoed;
    } cases[] = {
        {"", ""},
        {"short", "short"},
        {at_limit, at_limit},
        {at_limit + "b", at_limit + "... (201 bytes)"},
        {std::string(1 << 20, 'x'), std::string(MSG_ECHO_LIMIT, 'x') + "... (1048576 bytes)"},
        {two_byte_at_cut, std::string(MSG_ECHO_LIMIT - 1, 'a') + "... (205 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(msg_echo(c.text), c.echoed) << c.text.size();
}

}  // namespace
