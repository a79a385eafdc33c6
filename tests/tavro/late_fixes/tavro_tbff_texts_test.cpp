// The exact texts of the time-borrowing flip-flop optimisation.
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "late_fixes/tavro_tbff_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The expected side is written out as literals, so rewording a constant fails here until the
// literal is changed as well.
TEST(TavroTbffTexts, TheTableHoldsTheRequiredTexts) {
    using namespace TBFF_TEXT;
    // Format strings are compared unexpanded, with their conversions. Changing a %zu to %d, which
    // would no longer fit a size_t argument, fails the test just as a changed word does.
    const std::pair<const char*, const char*> texts[] = {
        {SOURCE, "fitter/tavro/tavro_tbff_autoborrow"},
        {INITIALIZING, "TBFF: Initializing TBFF optimization"},
        {NO_NETLIST, "TAVRO_TBFF: No netlist for some reason, attempting to load from disk"},
        {STILL_NO_NETLIST, "TAVRO_TBFF: Still no netlist, attempting to create"},
        {NETLIST_MISMATCH, "TAVRO_TBFF: Timing netlist doesn't match atom netlist, attempting to recreate"},
        {ANALYZING_WITH_HOLD_ONLY, "TBFF: Analyzing %zu corners including hold-only corners"},
        {RECREATE_DESCRIPTION, "Re-creating netlist when retimer is disabled via INI, see case for context"},
        {STARTING, "TBFF: Starting TBFF optimization"},
        {SKIPPING_PREREQUISITES, "TBFF: Skipping TBFF optimization because prerequisites were not met"},
        {CORNER_NOT_FOUND, "TBFF: Corner not found, will run DAT: %s"},
        {ANALYSIS_ONLY_MODE, "TBFF: Optimization running in analysis-only mode"},
        {ANALYZING, "TBFF: Analyzing %zu corners"},
        {SKIPPING_INI, "TBFF: Skipping TBFF optimization because of INI settings"},
        {FIX_UP_MODE, "TBFF: Optimization running in fix_up mode"},
        {CHANGING_FIX_UP_REGISTERS,
         "TBFF: changing %zu zipi registers of all modifiable pmux groups to the same pulse width as unmodifiable groups"},
        {UNDOING_ANALYSIS_ONLY, "TBFF: Undoing changes made in analysis-only mode"},
        {DONE_OPTIMAL_BORROW, "TBFF: Done calculating optimal borrow values"},
        {PMUX_ALREADY_SET, "Setting pmux %d in TLB instance %d already set at %d"},
        {PMUX_SET, "Setting pmux %d in TLB instance %d to pw setting %d"},
        {PMUX_CHECKING, "Checking pmux %d (%u) in TLB instance %d (will be grouped under pmuxid %d)"},
        {DEBUG_INSTANCE, "TBFF: Debug instance %d (%s) is controlled by atom %d. Pmux GID %u"},
        {PMUX_TIGHTENED, "TBFF: pmux %d group pulse width is further tightened to level %d"},
        {MODIFIABLE_IN_UNMODIFIABLE_GROUP, "TBFF: modifiable atom %d belongs to an unmodifiable pmux group %d"},
        {FOUND_UNMODIFIABLE,
         "TBFF: found unmodifiable atom %d pmux %d %u (on %s, eventually mapped to %d) enum %d currently set to pw %d"},
        {TLB_UNMODIFIABLE_GROUP,
         "TBFF: %s (%d) routing top level block contains unmodifiable PMUX group with pulse width %d"},
        {TLB_PMUX_COUNT, "TBFF: %s (%d) routing top level block contains %zu PMUX, found %zu used"},
        {SETTING_GROUP_PULSE_WIDTH, "TBFF: Setting pulse width setting of %zu atoms sharing pmux %d to pw setting %d"},
        {PMUX_CHANGED_TO_UNMODIFIABLE, "Previously observed pmux id %d changed to unmodifiable!"},
        {UNEXPECTED_CORNER, "Unexpected corner when computing optimal borrow values"},
        {ALREADY_RAN, "!m_already_ran"},
        {CORNER_STILL_MISSING, "m_corner_manager->has_corner(model)"},
        {OPTIMIZE_BIN, "tavro_optimize_tbff"},
        {REVERT_BIN, "tavro_revert_tbff"},
    };
    // Compares the characters; EXPECT_EQ on two const char pointers would compare addresses.
    for (const auto& [text, required] : texts) EXPECT_STREQ(text, required);
}

// The message is checked with the number filled in, for example "Previously observed pmux id 17
// changed to unmodifiable!" for 17.
TEST(TavroTbffTexts, TheUnmodifiablePmuxErrorNamesThePmuxAndTheSource) {
    // Zero, an ordinary id and the longest int in decimal, -2147483648 with its sign, which would
    // show a buffer that is too short or an unsigned conversion.
    for (int pmux : {0, 17, INT_MIN}) {
        // Declared inside the loop, so it starts empty for each id: a report that does not reach
        // the listener cannot pass on the value of the previous round.
        std::string file;
        // The listener has to be in place before the error is raised. It copies the file name into
        // the string, so the name can still be read once the abort object is gone.
        MSG_INTERNAL_ERROR::set_report_listener([&](const MSG_INTERNAL_ERROR_ABORT& abort) { file = abort.file; });
        EXPECT_INTERNAL_ERROR(tbff_pmux_changed_to_unmodifiable(pmux),
                              "Previously observed pmux id " + std::to_string(pmux) + " changed to unmodifiable!");
        // The listener holds a reference to the local string, so it is removed before the string
        // goes out of scope at the end of the round; a later error would otherwise write to a dead
        // object.
        MSG_INTERNAL_ERROR::set_report_listener(nullptr);
        // The reported file is the fixed source text, the same as SOURCE in the table above,
        // without a file extension.
        EXPECT_EQ(file, "fitter/tavro/tavro_tbff_autoborrow");
    }
}

}  // namespace
