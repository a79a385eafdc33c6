/*
 * Checks the text helpers in printf and brace style, the switch for debug messages and the report
 * of a failed assertion. Formatting errors must come back as text and not as exceptions, so the
 * tests compare complete strings.
 */
#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "tavro_internal_error.h"
#include "test_support.h"

namespace {

TEST(TavroFormat, FormatsPrintfAndBraceStyles) {
    EXPECT_EQ(tavro_format("%d", 5), "5");
    EXPECT_EQ(tavro_format("%s", "abc"), "abc");
    EXPECT_EQ(tavro_format("%u:%s:%llu", 3u, "x", 9ull), "3:x:9");
    EXPECT_EQ(tavro_format_braces("{} and {}", 1, true), "1 and true");
}

// %q is not a valid conversion, so the report lists the format and then each argument on its own
// line. A null text pointer shows as (unprintable), and a call without arguments has no argument
// lines.
TEST(TavroFormat, MismatchYieldsTheReport) {
    EXPECT_EQ(tavro_format("%d %q", 3, "abc"),
              "ERROR: args not compatible with format string\nformat: %d %q\narg[0]: 3\narg[1]: abc\n");
    const char* null_text = nullptr;
    EXPECT_EQ(tavro_format("%d %q", null_text, 7),
              "ERROR: args not compatible with format string\nformat: %d %q\narg[0]: (unprintable)\narg[1]: 7\n");
    EXPECT_EQ(tavro_format_braces("{"), "ERROR: args not compatible with format string\nformat: {\n");
}

TEST(TavroFormat, TryFunctionsAssignUnprintableOnFailure) {
    // The old content shows that a failure overwrites the output and does not leave it untouched.
    std::string out = "old";
    EXPECT_FALSE(tavro_try_sprintf(out, "%q", fmt::make_printf_args(1)));
    EXPECT_EQ(out, "(unprintable)");
    out = "old";
    EXPECT_TRUE(tavro_try_format(out, "{}", fmt::make_format_args(2)));
    EXPECT_EQ(out, "2");
}

// The order of steps matters: the switch is off at first, cfg_set_on enables level 2 but not level
// 3, and after msg_shutdown level 2 is off again although the setting was never withdrawn.
TEST(TavroDebug, EnabledOnlyWhenInitialisedAndSwitchedOn) {
    EXPECT_FALSE(tavro_debug_enabled(MSG_D_LEVEL_2));
    cfg_set_on("debug_msg");
    EXPECT_TRUE(tavro_debug_enabled(MSG_D_LEVEL_2));
    EXPECT_FALSE(tavro_debug_enabled(MSG_D_LEVEL_3));
    tavro_debug("value %d", 3);
    EXPECT_EQ(msg_debug_lines().at(0).module, "TAVRO");
    EXPECT_EQ(debug_text(), "value 3\n");
    msg_shutdown();
    EXPECT_FALSE(tavro_debug_enabled(MSG_D_LEVEL_2));
}

TEST(TavroInternalError, ReportsConditionModuleFileAndLineThenStops) {
    int line = 0;
    try {
        // Must stay directly above the assertion, because the expected line is counted from here.
        line = __LINE__ + 1;
        TAVRO_ASSERT(1 + 1 == 3);
        FAIL() << "the internal error returned";
    } catch (const MSG_INTERNAL_ERROR_ABORT& abort) {
        EXPECT_EQ(abort.condition, "1 + 1 == 3");
        EXPECT_EQ(abort.module, "TAVRO");
        EXPECT_EQ(abort.file, "tests/tavro/frame/tavro_format_test");
        EXPECT_EQ(abort.line, line);
    }
}

}  // namespace
