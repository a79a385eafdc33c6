/*
 * Defines the factory functions that turn typed parameters into report messages, each bound at
 * compile time to one row of the message catalogue. The macro turns a function's own name into a
 * row number, and build_message compares the message class and the parameter types with that row,
 * so a mismatch stops the build. At run time a factory fills in the text, sets the ID and returns
 * a new object. A warning or info that the default index suppresses comes back as a null-form
 * object instead, so the caller owns an object in either case.
 */
#include "frame/tavro_messages.h"

#include "frame/tavro_message_catalogue.h"

#include <memory>
#include <string_view>
#include <type_traits>

namespace {

// The row of an ID name; a name without a row does not compile.
consteval size_t catalogue_row(std::string_view id_name) {
    // The search runs in the compiler only, so its length costs nothing at run time. If two rows
    // had the same name, the first would be taken.
    for (size_t row = 0; row < tavro_message_catalogue.size(); ++row)
        if (tavro_message_id_name(tavro_message_catalogue[row]) == id_name) return row;
    // A consteval call must be a constant expression and a throw is not one, so a misspelt factory
    // name ends the build here. Nothing is thrown at run time.
    throw "the catalogue has no row for this ID name";
}

// The kinds of a text's inserts ('s' text, 'd' integer), by insert number.
struct INSERT_KINDS {
    // Slot n - 1 holds insert n, so inserts 1 to 9 fit. An insert 10 would write past the end,
    // which constant evaluation rejects as a compile error. A slot left at zero means that the
    // text does not use that number.
    char kinds[9] = {};
    // The highest insert number found, not the number of uses: a text with insert 1 twice has
    // count 1.
    size_t count = 0;
};

// Reads inserts of the form %n!k!, where n is the number and k a kind of one letter. The text
// "Moved %2!d! of %1!s!" gives the kinds 's', 'd' and the count 2: the result follows the numbers,
// not the places in the text.
consteval INSERT_KINDS insert_kinds(std::string_view text) {
    INSERT_KINDS inserts;
    // The search goes on right behind the percent sign, whether or not it began an insert.
    for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        size_t end = at + 1;
        size_t number = 0;
        // Digits are gathered from the left, so "12" gives 1 and then 1 * 10 + 2 = 12. Without a
        // digit the number stays 0.
        for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) number = number * 10 + (text[end] - '0');
        // A percent sign without a number is taken as plain text. The length test stands before
        // the reads of text[end] and text[end + 2] and keeps both in range. A bare %1, or a longer
        // kind as in %1!ld!, is skipped and so not counted.
        if (number == 0 || end + 2 >= text.size() || text[end] != '!' || text[end + 2] != '!') continue;
        // When a number occurs more than once, its last use decides the kind.
        inserts.kinds[number - 1] = text[end + 1];
        // With only inserts 1 and 3 the count is 3 and the kind of insert 2 stays zero. No
        // parameter has that kind, so a gap in the numbering fails the comparison below.
        inserts.count = std::max(inserts.count, number);
    }
    return inserts;
}

// Only exactly int counts as an integer. A long or size_t parameter would be taken as text and so
// be refused for a 'd' insert.
template <typename ARG>
constexpr char insert_kind_of = std::is_same_v<ARG, int> ? 'd' : 's';

// Compares by position: a factory taking (int, text, int) gives 'd', 's', 'd' and passes only if
// inserts 1, 2 and 3 have these kinds.
template <typename... ARGS>
consteval bool parameters_match_inserts(std::string_view text) {
    const INSERT_KINDS expected = insert_kinds(text);
    // The closing zero keeps the array from being empty for a factory without parameters, as C++
    // has no arrays of length zero.
    const char given[] = {insert_kind_of<ARGS>..., '\0'};
    // The counts must agree before the loop, which would otherwise read past the given kinds when
    // the text has more inserts than there are parameters.
    if (expected.count != sizeof...(ARGS)) return false;
    for (size_t i = 0; i < expected.count; ++i)
        if (expected.kinds[i] != given[i]) return false;
    return true;
}

// The general case stands for MSG_E; a further message class would also count as an error until it
// gets its own specialization.
template <typename MESSAGE> constexpr MSG_SEVERITY severity_of = MSG_SEVERITY::ERROR;
template <> constexpr MSG_SEVERITY severity_of<MSG_W> = MSG_SEVERITY::WARNING;
template <> constexpr MSG_SEVERITY severity_of<MSG_I> = MSG_SEVERITY::INFO;

// Left undefined for MSG_E on purpose of type checking: asking for the null form of an error does
// not compile.
template <typename MESSAGE> struct NULL_FORM;
template <> struct NULL_FORM<MSG_W> { using type = MSG_W_NULL; };
template <> struct NULL_FORM<MSG_I> { using type = MSG_I_NULL; };

// The pointer borrows the string's buffer, so it is good only while the factory's parameter lives,
// which covers the fill_args call. Overloading picks this form or the int form for each argument.
const char* insert_value(const std::string& text) { return text.c_str(); }
int insert_value(int value) { return value; }

// Does the work of all the factories. The message class and the row are given explicitly, while
// ARGS is deduced from the arguments without const or reference, so the kind check sees plain
// std::string and int.
template <typename MESSAGE, size_t ROW, typename... ARGS>
MESSAGE* build_message(const ARGS&... args) {
    // A compile-time copy, because the two assertions below can only read constants.
    constexpr TAVRO_MESSAGE_ROW row = tavro_message_catalogue[ROW];
    // Without this, a factory declared with MSG_W could build a warning from a row that is listed
    // as an error.
    static_assert(row.severity == severity_of<MESSAGE>, "the factory's message class differs from its row");
    // Only kinds and count are compared. Two parameters of the same kind, such as the register
    // name and the clock name, can be swapped and still compile, so their order has to be checked
    // by eye.
    static_assert(parameters_match_inserts<ARGS...>(row.catalogue), "the factory's parameters differ from its inserts");
    // For MSG_E this block is discarded at compile time: errors are never asked about, and they
    // have no null form to return. For the other classes the test comes before any text is filled
    // in, so a suppressed message skips that work.
    if constexpr (!std::is_same_v<MESSAGE, MSG_E>) {
        // Asked at every call, so the answer follows the index as it is now.
        if (MSG_INDEX::get_default_index()->is_suppressed(row.id)) return new typename NULL_FORM<MESSAGE>::type;
    }
    // The smart pointer owns the message until the end, so an exception while filling it in does
    // not leak it.
    auto message = std::make_unique<MESSAGE>(nullptr);
    // The expansion converts each argument in turn: a string and the number 5 are passed as a char
    // pointer and an int. The text is the same one that the assertion above has checked.
    message->fill_args(row.catalogue, insert_value(args)...);
    // This is the ID that the suppression test used, so a message and its suppression go by one
    // number.
    message->set_id(row.id);
    // Ownership passes to the caller, just as with the null form created above.
    return message.release();
}

}  // namespace

// One factory: its name picks its catalogue row, its parameters are the row's inserts in order.
#define TAVRO_MESSAGE_FACTORY(MESSAGE, ID_NAME, PARAMETERS, ARGUMENTS) \
    MESSAGE* ID_NAME PARAMETERS { return build_message<MESSAGE, catalogue_row(#ID_NAME)> ARGUMENTS; }

// This first use expands to a function of that name which takes the reason and returns
// build_message for MSG_E, with the row found from the name as a string. Renaming a factory
// therefore means renaming its catalogue row too. Both lists keep their own parentheses, so the
// commas inside them do not split the macro's arguments. The second list must repeat the
// parameters in the same order, since position alone ties a value to its insert; a message without
// inserts passes two empty pairs.
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_RUDI_WRITE_INTERMEDIATE_SNAPSHOT_NOT_ALLOWED,
                      (const std::string& reason),
                      (reason))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_CANNOT_DEPOP_ZIPI_DUE_TO_GLOBAL,
                      (const std::string& register_name, const std::string& clock_name),
                      (register_name, clock_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_FORCED_SURGE_REGISTER_HAS_C2P_AND_P2C_CONSTRAINT,
                      (const std::string& register_name),
                      (register_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_FORCED_SURGE_REGISTER_HAS_LOCATION_ASSIGNMENT,
                      (const std::string& register_name, const std::string& assignment_name),
                      (register_name, assignment_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_FSV_MAC_CHAIN_LENGTH_TOO_LONG,
                      (int chain_length, int maximum_length),
                      (chain_length, maximum_length))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR,
                      (int required_locations, const std::string& region_name, int longest_group),
                      (required_locations, region_name, longest_group))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_FSV_MAC_COULD_NOT_PLACE_MACS, (int cell_count), (cell_count))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_FSV_MAC_TOO_MANY_DSPS_IN_ZVR,
                      (int required_locations, const std::string& region_name, int region_locations),
                      (required_locations, region_name, region_locations))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_FSV_MAC_TOO_MANY_MAC_BLOCKS,
                      (int used_blocks, int available_blocks),
                      (used_blocks, available_blocks))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_APL_NOT_ENABLED, (), ())
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_COEF_SEL_CLK_MISMATCH, (const std::string& dsp_name), (dsp_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_DELAY_CHAIN_NOT_USED,
                      (const std::string& option_name, int value, const std::string& pin_name),
                      (option_name, value, pin_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_FINAL_POSTFIT_NETLIST_CHECK_FAILED, (), ())
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_ILLEGAL_DSP_ATOM, (const std::string& atom_name), (atom_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_ILLEGAL_RAW_IOPLL, (const std::string& atom_name), (atom_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_INVALID_DELAY_CHAIN_VALUE,
                      (const std::string& option_name, const std::string& pin_name, int value, int lowest,
                       int highest),
                      (option_name, pin_name, value, lowest, highest))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT, (), ())
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_P2C_WRONG_MAX_DELAY_VALUE,
                      (const std::string& maximum_delay, const std::string& minimum_delay),
                      (maximum_delay, minimum_delay))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_P2C_WRONG_MAX_WIRE_VALUE,
                      (int maximum_wires, int minimum_wires),
                      (maximum_wires, minimum_wires))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_SURGE_FASTFORWARD_UNSUPPORTED_DEVICE,
                      (const std::string& device_name),
                      (device_name))
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_SURGE_RETIMER_FAILED_RETMING_PREPERATION, (), ())
TAVRO_MESSAGE_FACTORY(MSG_E, ETAVRO_TAVRO_SURGE_RETIMER_UNSUPPORTED_DEVICE,
                      (const std::string& device_name),
                      (device_name))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_RUDI_ENABLED_FOR_PARTITIONS, (), ())
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_RUDI_FAST_FORWARD_NOT_ALLOWED, (), ())
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_RUDI_PARTITION, (const std::string& partition_name), (partition_name))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_RUDI_SPLIT_FIT_NOT_ALLOWED, (), ())
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FITCC_ECO_SKIP_VPR_ON, (), ())
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FITTER_POST_OPERATION_END,
                      (const std::string& elapsed_time),
                      (elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FITTER_PREPARATION_END, (const std::string& elapsed_time), (elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FITTER_ROUTE_FIXUP_END, (const std::string& elapsed_time), (elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FITTER_ROUTING_END, (const std::string& elapsed_time), (elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FITTER_SURGE_RETIMER_END,
                      (const std::string& elapsed_time),
                      (elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FSV_ATOM_NAME, (const std::string& atom_name), (atom_name))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FSV_ATOM_NAMES_OMITTED, (int omitted_count), (omitted_count))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_FSV_LOCATE_DSP_BLOCKS_IN_ZVR,
                      (const std::string& region_name),
                      (region_name))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_INTERMEDIATE_FIT_SNAPSHOT,
                      (const std::string& outcome, const std::string& reason),
                      (outcome, reason))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_IRSPAR_RESTORING_RETIMED_SNAPSHOT, (), ())
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_IRSPAR_RUNTIME, (const std::string& elapsed_time), (elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN,
                      (const std::string& pin_name),
                      (pin_name))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_C2P_FINISH_INFO,
                      (const std::string& routing_text, const std::string& elapsed_time),
                      (routing_text, elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_C2P_START_INFO, (const std::string& routing_text), (routing_text))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_LIST,
                      (int left, int bottom, int right, int top),
                      (left, bottom, right, top))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME,
                      (const std::string& register_name),
                      (register_name))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_FINISH_INFO,
                      (const std::string& routing_text, const std::string& elapsed_time),
                      (routing_text, elapsed_time))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_RESULT_INFO,
                      (const std::string& qualifier, int register_count, const std::string& suffix,
                       const std::string& constraint_text),
                      (qualifier, register_count, suffix, constraint_text))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_START_INFO, (const std::string& routing_text), (routing_text))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_TOTAL_NO_OPTIMIZATION_INFO, (), ())
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ONLY_INFO,
                      (int placed_count, int register_count),
                      (placed_count, register_count))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ROUTE_INFO,
                      (int placed_count, int register_count),
                      (placed_count, register_count))
TAVRO_MESSAGE_FACTORY(MSG_I, ITAVRO_TAVRO_P2C_UNSUCCESSFUL_EXAMPLE_NODE,
                      (const std::string& register_name),
                      (register_name))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_RUDI_DISABLED_ALL_PARTITIONS_PRESERVED, (), ())
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_RUDI_DISABLED_TOP_PARTITION_NOT_PRESERVED, (), ())
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_RUDI_UNSUPPORTED_FAMILY_WARNING,
                      (const std::string& family_name),
                      (family_name))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_DEPOP_ENABLED_WITH_HOLD_OPTIMIZATION_OFF, (), ())
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_DEPOP_ENABLED_WITH_SURGE_RETIMER_OFF, (), ())
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_FSV_MAC_CHAIN_SPANS_MULTIPLE_ZVR, (int chain_length), (chain_length))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_IRSPAR_LARGE_HOLD_FAILING_ARCS,
                      (int connection_count, int threshold_ps),
                      (connection_count, threshold_ps))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_IRSPAR_NON_ROUTABLE_HOLD_FAILING_ARCS,
                      (int connection_count),
                      (connection_count))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_AUTO_DELAY_CHAIN_DISABLE_HIGH_INPUT_PIN_OPTIMIZATION,
                      (const std::string& pin_name, int fanout_count, int threshold),
                      (pin_name, fanout_count, threshold))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_AUTO_DELAY_CHAIN_FIND_CONFLICT_REQUIREMENTS_ON_PLL_COMPENSATED_PIN,
                      (const std::string& pin_name),
                      (pin_name))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_C2P_UNSUCCESSFUL,
                      (int failed_count, int register_count, const std::string& constraint_text,
                       int connection_count),
                      (failed_count, register_count, constraint_text, connection_count))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT,
                      (const std::string& option_name, const std::string& pin_name, int value, int lowest,
                       int highest, int default_value),
                      (option_name, pin_name, value, lowest, highest, default_value))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_DELAY_CHAIN_NOT_USED_SET_TO_ZERO,
                      (const std::string& option_name, int value, const std::string& pin_name, int new_value),
                      (option_name, value, pin_name, new_value))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_FASTFORWARD_NOT_ENABLED, (), ())
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_P2C_UNSUCCESSFUL,
                      (int failed_count, int register_count, const std::string& constraint_text,
                       int connection_count),
                      (failed_count, register_count, constraint_text, connection_count))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_P2C_WRONG_CORE_REGISTER,
                      (const std::string& register_name),
                      (register_name))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_REMOVEWIRELUT_ECO_TCL_ARG_TYPE_FAILED,
                      (int setup_guardband, int hold_guardband),
                      (setup_guardband, hold_guardband))
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_FINALIZE, (), ())
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_RETIME, (), ())
TAVRO_MESSAGE_FACTORY(MSG_W, WTAVRO_TAVRO_SURGE_RETIMER_NOT_ENABLED, (), ())
