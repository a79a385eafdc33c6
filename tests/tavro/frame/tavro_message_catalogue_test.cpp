/*
 * Pins the message catalogue to a literal copy of what it must contain. The test walks both tables
 * with one index, so a moved row counts as a difference just as a changed text does. The copy
 * holds severity and inserts in a short readable form, and two helpers bring the catalogue's side
 * into that form: one maps the severity enum to a letter, the other reads the insert markers out
 * of the message text. No message is built or posted here; the rows are only read.
 */
#include "frame/tavro_message_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

namespace {

// The fields are not independent: the first letter of id_name repeats severity, and inserts
// repeats what the markers in text say. The test checks both links, so an edit to one field may
// need its partner edited too.
struct EXPECTED_MESSAGE {
    const char* id_name;
    unsigned id;
    char severity;        // 'E', 'W' or 'I'
    // Ordered by insert number, not by place in the text, with each number named once. The word
    // text stands for a marker such as %1!s! and int for one such as %2!d!. The comparison is
    // exact, down to the comma and single space between entries.
    const char* inserts;  // "1 text, 2 int", empty for none
    // The template with its markers unexpanded. Spelling, double spaces and markers that touch the
    // next word, as in %1!s!for, are part of what is compared.
    const char* text;
};

// Row order has to follow tavro_message_catalogue, since the test pairs rows by index; two swapped
// rows show up as mismatches in both positions. Errors come first, then information messages, then
// warnings. Within a group neither the numbers nor the names are sorted throughout, so a new row's
// place has to be taken from the catalogue and cannot be worked out from its id.
const EXPECTED_MESSAGE expected_messages[] = {
    {"ETAVRO_RUDI_WRITE_INTERMEDIATE_SNAPSHOT_NOT_ALLOWED", 20572, 'E', "1 text",
     "Dudo Roriredazazo cannot be enabled if intermediate Fitter snapshots are being committed. Intermediate snapshots were committed because %1!s! during compilation."},
    {"ETAVRO_CANNOT_DEPOP_ZIPI_DUE_TO_GLOBAL", 19306, 'E', "1 text, 2 text",
     "Surge-Register %1!s! must be driven by a global clock. Its clock signal is %2!s!."},
    {"ETAVRO_FORCED_SURGE_REGISTER_HAS_C2P_AND_P2C_CONSTRAINT", 20777, 'E', "1 text",
     "Register %1!s! is targeted with both FORCE_SURGE_REGISTER_FOR_PERIPHERY_CORE_TRANSFER and FORCE_SURGE_REGISTER_FOR_CORE_PERIPHERY_TRANSFER assignments.  A core register can only be implemented as a Surge-Register for a single periphery transfer.  Remove at least one of these assignments."},
    {"ETAVRO_FORCED_SURGE_REGISTER_HAS_LOCATION_ASSIGNMENT", 20776, 'E', "1 text, 2 text",
     "Register %1!s! is targeted with a %2!s! assignment, but also has an incompatible core location constraint.  Remove at least one of these assignments."},
    {"ETAVRO_FSV_MAC_CHAIN_LENGTH_TOO_LONG", 14704, 'E', "1 int, 2 int",
     "The following DSP blocks form a DSP chain of length %1!d!. Maximum allowed DSP chain length on the current device is %2!d!."},
    {"ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR", 18728, 'E', "1 int, 2 text, 3 int",
     "The following DSP nodes form a DSP chain that requires %1!d! contiguous DSP locations. These DSP nodes are constrained to the Zorvel region %2!s!, where the longest contiguous group of DSP locations has length %3!d!."},
    {"ETAVRO_FSV_MAC_COULD_NOT_PLACE_MACS", 184036, 'E', "1 int",
     "Cannot place the following %1!d! DSP cells -- a legal placement which satisfies all the DSP requirements could not be found"},
    {"ETAVRO_FSV_MAC_TOO_MANY_DSPS_IN_ZVR", 18730, 'E', "1 int, 2 text, 3 int",
     "The following DSP nodes require %1!d! DSP locations, but they are all confined to Zorvel region %2!s! which only contains %3!d! DSP locations."},
    {"ETAVRO_FSV_MAC_TOO_MANY_MAC_BLOCKS", 184035, 'E', "1 int, 2 int",
     "Design uses %1!d! DSP blocks, but only %2!d! DSP blocks are available in the device"},
    {"ETAVRO_TAVRO_APL_NOT_ENABLED", 18864, 'E', "",
     "ADVANCED_PHYSICAL_OPTIMIZATION must be enabled to run fitter in Tarn Edition."},
    {"ETAVRO_TAVRO_COEF_SEL_CLK_MISMATCH", 12474, 'E', "1 text",
     "DSP \"%1!s!\" in 27x27 mode has mismatching Coefficient Select clock and/or enables"},
    {"ETAVRO_TAVRO_DELAY_CHAIN_NOT_USED", 16156, 'E', "1 text, 2 int, 3 text",
     "Can't set option %1!s! to %2!d! -- option is not used on pin %3!s!"},
    {"ETAVRO_TAVRO_FINAL_POSTFIT_NETLIST_CHECK_FAILED", 23491, 'E', "",
     "Failed final netlist checks."},
    {"ETAVRO_TAVRO_ILLEGAL_DSP_ATOM", 12475, 'E', "1 text",
     "Illegal DSP atom %1!s! with unconnected inputs"},
    {"ETAVRO_TAVRO_ILLEGAL_RAW_IOPLL", 18327, 'E', "1 text",
     "Illegal IOPLL WYSIWYG found: %1!s!. No raw user-instantiated IOPLL WYSIWYGs are allowed for the current part."},
    {"ETAVRO_TAVRO_INVALID_DELAY_CHAIN_VALUE", 16158, 'E', "1 text, 2 text, 3 int, 4 int, 5 int",
     "Can't set option %1!s! on pin %2!s! to %3!d! -- legal setting range is from %4!d! to %5!d!"},
    {"ETAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT", 20368, 'E', "",
     "One or more registers required for periphery IP timing closure are constrained by an unsupported placement constraint. Remove location constraints from the registers listed in the Submessages, and ensure that any Place Region or Clock Region constraints fully cover the periphery interface these registers connect to. Refer to submessages for a list of affected registers."},
    {"ETAVRO_TAVRO_P2C_WRONG_MAX_DELAY_VALUE", 16293, 'E', "1 text, 2 text",
     "You specified maximum delay of %1!s! and minimum delay of %2!s! for periphery-core transfer on an atom. The minimum delay must be less than the maximum delay. Update either the Max Delay for Periphery Core Transfer or Min Delay for Periphery Core Transfer assignment to correct the conflict."},
    {"ETAVRO_TAVRO_P2C_WRONG_MAX_WIRE_VALUE", 16199, 'E', "1 int, 2 int",
     "You specified a maximum of %1!d! wires and a minimum of %2!d! wires for periphery-core transfer on an atom. The minimum number of wires must be less than the maximum number of wires. Update either the Max Wires for Periphery Core Transfer or Min Wires for Periphery Core Transfer assignment to correct the conflict."},
    {"ETAVRO_TAVRO_SURGE_FASTFORWARD_UNSUPPORTED_DEVICE", 18774, 'E', "1 text",
     "Fast Forward Timing Closure Recommendations is not supported for device %1!s!. This feature is only available for device families with Surgeweave architectures."},
    {"ETAVRO_TAVRO_SURGE_RETIMER_FAILED_RETMING_PREPERATION", 18561, 'E', "",
     "The Fitter failed to successfully place Surge-Registers along a path."},
    {"ETAVRO_TAVRO_SURGE_RETIMER_UNSUPPORTED_DEVICE", 18419, 'E', "1 text",
     "The Surge-Retimer is not supported for device %1!s!. This feature is only available for device families with Surgeweave architectures."},
    {"ITAVRO_RUDI_ENABLED_FOR_PARTITIONS", 19492, 'I', "",
     "Dudo Roriredazazo is enabled for the following partitions."},
    {"ITAVRO_RUDI_FAST_FORWARD_NOT_ALLOWED", 21911, 'I', "",
     "Dudo Roriredazazo will not be enabled while performing a Fast Forward compile."},
    {"ITAVRO_RUDI_PARTITION", 19493, 'I', "1 text",
     "Partition: %1!s!"},
    {"ITAVRO_RUDI_SPLIT_FIT_NOT_ALLOWED", 20734, 'I', "",
     "Dudo Roriredazazo will not be enabled while performing an Incremental Optimization flow."},
    {"ITAVRO_FITCC_ECO_SKIP_VPR_ON", 11877, 'I', "",
     "Engineering Change Order (ECO) Fitter is skipping Place and Route"},
    {"ITAVRO_FITTER_POST_OPERATION_END", 16557, 'I', "1 text",
     "Fitter post-fit operations ending: elapsed time is %1!s!"},
    {"ITAVRO_FITTER_PREPARATION_END", 11165, 'I', "1 text",
     "Fitter preparation operations ending: elapsed time is %1!s!"},
    {"ITAVRO_FITTER_ROUTE_FIXUP_END", 18822, 'I', "1 text",
     "Fitter post-routing fixup operations ending: elapsed time is %1!s!"},
    {"ITAVRO_FITTER_ROUTING_END", 16607, 'I', "1 text",
     "Fitter routing operations ending: elapsed time is %1!s!"},
    {"ITAVRO_FITTER_SURGE_RETIMER_END", 18821, 'I', "1 text",
     "Fitter Surge-Retimer operations ending: elapsed time is %1!s!"},
    {"ITAVRO_FSV_ATOM_NAME", 184037, 'I', "1 text",
     "Node \"%1!s!\""},
    {"ITAVRO_FSV_ATOM_NAMES_OMITTED", 18798, 'I', "1 int",
     "And %1!d! more similar nodes (full list omitted for brevity)"},
    {"ITAVRO_FSV_LOCATE_DSP_BLOCKS_IN_ZVR", 18797, 'I', "1 text",
     "Use the context menu (right click) on the previous error message to locate the DSP block locations contained in Zorvel region \"%1!s!\" in Tessagrid."},
    {"ITAVRO_INTERMEDIATE_FIT_SNAPSHOT", 20273, 'I', "1 text, 2 text",
     "Intermediate fitter snapshots will %1!s! because %2!s! during compilation."},
    {"ITAVRO_IRSPAR_RESTORING_RETIMED_SNAPSHOT", 22312, 'I', "",
     "Unable to reroute a connection while fixing a hold violation. Restoring the Retimed snapshot."},
    {"ITAVRO_IRSPAR_RUNTIME", 23435, 'I', "1 text",
     "Hold fixing has been running for %1!s!. This usually happens when hold fixing requires multiple full-timing analyses."},
    {"ITAVRO_TAVRO_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN", 16160, 'I', "1 text",
     "Auto delay chain can't change the delay chain setting on I/O pin %1!s! since it's a PLL compensated pin"},
    {"ITAVRO_TAVRO_C2P_FINISH_INFO", 16246, 'I', "1 text, 2 text",
     "Register placement %1!s!for core-periphery transfers ending: elapsed time is %2!s!"},
    {"ITAVRO_TAVRO_C2P_START_INFO", 16238, 'I', "1 text",
     "Starting register placement %1!s!for core-periphery transfers"},
    {"ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_LIST", 20369, 'I', "1 int, 2 int, 3 int, 4 int",
     "List of registers constrained to region with bottom-left corner (%1!d!, %2!d!) and top-right corner (%3!d!, %4!d!): (Only the first 10 registers are listed)"},
    {"ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME", 20370, 'I', "1 text",
     "%1!s!"},
    {"ITAVRO_TAVRO_P2C_FINISH_INFO", 16239, 'I', "1 text, 2 text",
     "Register placement %1!s!for periphery-core transfers ending: elapsed time is %2!s!"},
    {"ITAVRO_TAVRO_P2C_RESULT_INFO", 16240, 'I', "1 text, 2 int, 3 text, 4 text",
     "Placed %1!s!%2!d!%3!s! core register(s) %4!s!"},
    {"ITAVRO_TAVRO_P2C_START_INFO", 16237, 'I', "1 text",
     "Starting register placement %1!s!for periphery-core transfers"},
    {"ITAVRO_TAVRO_P2C_TOTAL_NO_OPTIMIZATION_INFO", 18270, 'I', "",
     "No core registers were placed or routed"},
    {"ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ONLY_INFO", 18268, 'I', "1 int, 2 int",
     "Placed (but not routed) %1!d! of %2!d! core register(s)"},
    {"ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ROUTE_INFO", 18269, 'I', "1 int, 2 int",
     "Placed and routed %1!d! of %2!d! core register(s)"},
    {"ITAVRO_TAVRO_P2C_UNSUCCESSFUL_EXAMPLE_NODE", 16658, 'I', "1 text",
     "Example Register Name: %1!s!"},
    {"WTAVRO_RUDI_DISABLED_ALL_PARTITIONS_PRESERVED", 21646, 'W', "",
     "Dudo Roriredazazo cannot be enabled if all partitions are preserved."},
    {"WTAVRO_RUDI_DISABLED_TOP_PARTITION_NOT_PRESERVED", 21645, 'W', "",
     "Dudo Roriredazazo was not enabled. Dudo roriredazazo can only be enabled in Partial Reconfiguration and Reserved Core flows, and only when the top-level partition is preserved."},
    {"WTAVRO_RUDI_UNSUPPORTED_FAMILY_WARNING", 20800, 'W', "1 text",
     "Dudo Roriredazazo will not be enabled for %1!s! device family."},
    {"WTAVRO_DEPOP_ENABLED_WITH_HOLD_OPTIMIZATION_OFF", 18276, 'W', "",
     "The fitter will not perform Surge Aware Register Chain Optimization because hold timing optimization has been disabled."},
    {"WTAVRO_DEPOP_ENABLED_WITH_SURGE_RETIMER_OFF", 18881, 'W', "",
     "The fitter will not perform Surge Aware Register Chain Optimization because the Surge Retimer has been disabled and optimization depends on that feature."},
    {"WTAVRO_FSV_MAC_CHAIN_SPANS_MULTIPLE_ZVR", 18729, 'W', "1 int",
     "The following DSP nodes form a chain of length %1!d!, however these DSP blocks are constrained to more than one Zorvel region."},
    {"WTAVRO_IRSPAR_LARGE_HOLD_FAILING_ARCS", 23167, 'W', "1 int, 2 int",
     "During hold fix-up, %1!d! connections with hold failures larger than %2!d! ps are found and ignored."},
    {"WTAVRO_IRSPAR_NON_ROUTABLE_HOLD_FAILING_ARCS", 23166, 'W', "1 int",
     "During hold fix-up, %1!d! non-routable connections are found and ignored."},
    {"WTAVRO_TAVRO_AUTO_DELAY_CHAIN_DISABLE_HIGH_INPUT_PIN_OPTIMIZATION", 16165, 'W', "1 text, 2 int, 3 int",
     "Input pin %1!s! has too many fanouts (number of fanouts is %2!d! which is larger than the threshold value of %3!d!) -- the delay chains of the input pin will not be optimized"},
    {"WTAVRO_TAVRO_AUTO_DELAY_CHAIN_FIND_CONFLICT_REQUIREMENTS_ON_PLL_COMPENSATED_PIN", 16161, 'W', "1 text",
     "The I/O pin %1!s! cannot meet the timing constraints due to conflicting requirements. The I/O pin is a PLL compensated I/O, but the setup/hold requirements are in conflict with the source PLL mode(source synchronous or ZDB)."},
    {"WTAVRO_TAVRO_C2P_UNSUCCESSFUL", 16657, 'W', "1 int, 2 int, 3 text, 4 int",
     "Could not find solution for %1!d! of %2!d! core register(s) constrained %3!s!. Placement and routing for these %4!d! connection(s) were not committed -- please relax the constraint."},
    {"WTAVRO_TAVRO_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT", 16159, 'W', "1 text, 2 text, 3 int, 4 int, 5 int, 6 int",
     "Can't set option %1!s! on pin %2!s! to %3!d! -- legal setting range is from %4!d! to %5!d! -- changed to the default %6!d!"},
    {"WTAVRO_TAVRO_DELAY_CHAIN_NOT_USED_SET_TO_ZERO", 16157, 'W', "1 text, 2 int, 3 text, 4 int",
     "Can't set option %1!s! to %2!d! -- option is not used in pin %3!s! -- changed to %4!d!"},
    {"WTAVRO_TAVRO_FASTFORWARD_NOT_ENABLED", 19257, 'W', "",
     "Fast Forward Timing Closure Recommendations analysis is disabled.  Check the 'Optimize Timing' setting to ensure retiming optimizations and analysis are permitted, and re-run the Kormund Fitter to fully take advantage of the Surgeweave architecture."},
    {"WTAVRO_TAVRO_P2C_UNSUCCESSFUL", 16656, 'W', "1 int, 2 int, 3 text, 4 int",
     "Could not find solution for %1!d! of %2!d! core registers(s) constrained %3!s!. Placement and routing for these %4!d! connection(s) were not committed -- please relax the constraint."},
    {"WTAVRO_TAVRO_P2C_WRONG_CORE_REGISTER", 16245, 'W', "1 text",
     "Illegal constraints of performing periphery to core register paths optimization on register %1!s!."},
    {"WTAVRO_TAVRO_REMOVEWIRELUT_ECO_TCL_ARG_TYPE_FAILED", 21756, 'W', "1 int, 2 int",
     "Illegal argument type for setup guardband or hold guardband. The Fitter is using the default value for setup guardband (%1!d!) and hold guardband (%2!d!)."},
    {"WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_FINALIZE", 18968, 'W', "",
     "Cannot run Fitter Finalize stage with Fast Forward Emulate INI (rtm_enable_fast_forward_emulate=on)"},
    {"WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_RETIME", 18967, 'W', "",
     "Cannot run Fitter Retime stage with Fast Forward Emulate INI (rtm_enable_fast_forward_emulate=on)"},
    {"WTAVRO_TAVRO_SURGE_RETIMER_NOT_ENABLED", 19256, 'W', "",
     "Fitter Surge-Retiming optimizations are disabled.  Check the 'Optimize Timing' setting to ensure retiming optimizations and analysis are permitted, and re-run the Kormund Fitter to fully take advantage of the Surgeweave architecture."},
};

// Translates the enum into the letter used in the expected rows. With no default label, a compiler
// that warns about unhandled enumerators can point here when MSG_SEVERITY gains a value.
char severity_letter(MSG_SEVERITY severity) {
    switch (severity) {
        case MSG_SEVERITY::ERROR: return 'E';
        case MSG_SEVERITY::WARNING: return 'W';
        case MSG_SEVERITY::INFO: return 'I';
    }
    // Reached when the value matches none of the three cases. No expected row uses a question
    // mark, so such a severity fails the comparison and cannot pass for a known letter.
    return '?';
}

// "1 text, 2 int" from the text's inserts, in insert-number order.
std::string describe_inserts(const std::string& text) {
    // Group 1 catches the insert number and group 2 the format letter. A match ends at the closing
    // exclamation mark, so markers standing back to back are still found one by one:
    // %1!s!%2!d!%3!s! gives three matches. A marker with a letter other than s or d is not matched
    // and adds nothing to the result. Being static, the pattern is compiled on the first call and
    // reused for the later rows.
    static const std::regex insert(R"(%(\d+)!([sd])!)");
    // Keyed by the number as an int, so iteration runs in numeric order whatever order the text
    // uses, and 10 would follow 9, not 1. A number that occurs twice keeps one entry, with the
    // kind of its last occurrence.
    std::map<int, std::string> kinds;
    // The default-constructed end iterator means that no match is left, so a text without markers
    // skips the loop and the result stays empty, as in the rows with "". The pattern admits just
    // two letters, so whatever is not s must be d.
    for (std::sregex_iterator it(text.begin(), text.end(), insert), end; it != end; ++it)
        kinds[std::stoi((*it)[1])] = (*it)[2] == "s" ? "text" : "int";
    // For "Placed %1!s!%2!d!%3!s! core register(s) %4!s!" the map holds four entries, and the loop
    // joins them to "1 text, 2 int, 3 text, 4 text".
    std::string description;
    // The separator goes in front of each entry but the first, which is recognised by the
    // description still being empty. The brackets around the conditional are needed because +
    // binds tighter than ?:.
    for (const auto& [number, kind] : kinds)
        description += (description.empty() ? "" : ", ") + std::to_string(number) + " " + kind;
    return description;
}

TEST(TavroMessageCatalogue, RowsAreTheRequiredMessages) {
    // Has to be an ASSERT: the loop is bounded by the catalogue's size but also indexes
    // expected_messages, so a longer catalogue would read past the end of the array. The checks
    // inside the loop are EXPECTs, so one run reports the mismatches of the whole table.
    ASSERT_EQ(std::size(expected_messages), tavro_message_catalogue.size());
    for (size_t i = 0; i < tavro_message_catalogue.size(); ++i) {
        const TAVRO_MESSAGE_ROW& row = tavro_message_catalogue[i];
        const EXPECTED_MESSAGE& expected = expected_messages[i];
        // Adds the id name to failures reported in this iteration. The checks below are the same
        // source lines for each row, so without it a wrong number or letter would not tell which
        // message is meant.
        SCOPED_TRACE(expected.id_name);
        EXPECT_EQ(tavro_message_id_name(row), expected.id_name);
        EXPECT_EQ(row.id, expected.id);
        EXPECT_EQ(severity_letter(row.severity), expected.severity);
        // Looks at the expected row alone: the id name must open with the severity letter.
        // Together with the check before it, a message named ETAVRO_ but catalogued as a warning
        // cannot pass.
        EXPECT_EQ(expected.id_name[0], expected.severity);
        EXPECT_EQ(tavro_message_text(row), expected.text);
        // Derives the list from the catalogue's text, so the order and kind of the arguments are
        // guarded separately. If %2!d! became %2!s! in both tables, the text check would pass and
        // this one would fail until inserts says 2 text.
        EXPECT_EQ(describe_inserts(std::string(tavro_message_text(row))), expected.inserts);
    }
}

}  // namespace
