/*
 * Checks the start values of the process-wide exception switch and callbacks, and the flag that
 * marks a termination.
 */
#include "ccl/ccl_main_globals.h"
#include "test_support.h"

namespace {

TEST(MainGlobals, ExceptionHandlingIsOffUntilTheHostSwitchesItOn) {
    EXPECT_FALSE(main_eh_enabled());
    main_set_eh_enabled(true);
    EXPECT_TRUE(main_eh_enabled());
    EXPECT_EQ(main_seh_callback.load(), nullptr);
    EXPECT_EQ(main_terminator_callback.load(), nullptr);
}

TEST(MainGlobals, TerminationFlagAnswersWhetherATerminationWasUnderWay) {
    EXPECT_FALSE(main_terminate_called(false));  // a query marks nothing
    EXPECT_FALSE(main_terminate_called(false));
    // Passing true sets the flag but returns its earlier state, so the first caller gets false and
    // a nested one true.
    EXPECT_FALSE(main_terminate_called(true));   // the first fatal routine
    EXPECT_TRUE(main_terminate_called(false));
    EXPECT_TRUE(main_terminate_called(true));    // a recursive one
}

}  // namespace
