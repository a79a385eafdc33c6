/*
 * Declares one constructor function per user message, grouped into errors, information and
 * warnings; the return type MSG_E, MSG_I or MSG_W carries the severity and matches the first
 * letter of the name. A call only builds the message object, so nothing reaches the user until the
 * caller posts it. Inserts are matched by position alone, and many neighbours share a type, so a
 * swapped pair compiles and only shows up as a wrong text. Callers format string inserts
 * themselves, which costs the same when a warning or information message is suppressed.
 */
#pragma once
// The module's user messages: one factory per message, named by its ID, whose parameters are the
// message's inserts in order. The caller owns the returned message: it may attach sub-messages
// with add_msg (the parent then owns them), posts it and deletes it (or msg_post_and_delete).
// A warning or information message whose ID the default message index suppresses is built as the
// null form (no text, no ID, its arguments unread), which posts nothing; a caller treats it like
// any other message. Errors are always built in full. The texts are in tavro_message_catalogue.h.
#include "ccl/ccl_msg.h"

#include <string>

// ---- Errors -----------------------------------------------------------------------------------
MSG_E* ETAVRO_RUDI_WRITE_INTERMEDIATE_SNAPSHOT_NOT_ALLOWED(const std::string& reason);
// Register first, clock second: both are strings, so the compiler accepts them the wrong way
// round.
MSG_E* ETAVRO_CANNOT_DEPOP_ZIPI_DUE_TO_GLOBAL(const std::string& register_name, const std::string& clock_name);
MSG_E* ETAVRO_FORCED_SURGE_REGISTER_HAS_C2P_AND_P2C_CONSTRAINT(const std::string& register_name);
MSG_E* ETAVRO_FORCED_SURGE_REGISTER_HAS_LOCATION_ASSIGNMENT(const std::string& register_name,
                                                            const std::string& assignment_name);
// The actual length goes before the limit: a chain of 12 against a maximum of 10 is passed as (12,
// 10).
MSG_E* ETAVRO_FSV_MAC_CHAIN_LENGTH_TOO_LONG(int chain_length, int maximum_length);
MSG_E* ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR(int required_locations, const std::string& region_name,
                                             int longest_group);
MSG_E* ETAVRO_FSV_MAC_COULD_NOT_PLACE_MACS(int cell_count);
// Has the same parameter types as ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR, but the last number is
// the region's locations, not its longest group; the compiler cannot tell a call to the wrong one.
MSG_E* ETAVRO_FSV_MAC_TOO_MANY_DSPS_IN_ZVR(int required_locations, const std::string& region_name,
                                           int region_locations);
MSG_E* ETAVRO_FSV_MAC_TOO_MANY_MAC_BLOCKS(int used_blocks, int available_blocks);
MSG_E* ETAVRO_TAVRO_APL_NOT_ENABLED();
MSG_E* ETAVRO_TAVRO_COEF_SEL_CLK_MISMATCH(const std::string& dsp_name);
// The value stands between option and pin here, while ETAVRO_TAVRO_INVALID_DELAY_CHAIN_VALUE takes
// option, pin and then the value.
MSG_E* ETAVRO_TAVRO_DELAY_CHAIN_NOT_USED(const std::string& option_name, int value, const std::string& pin_name);
MSG_E* ETAVRO_TAVRO_FINAL_POSTFIT_NETLIST_CHECK_FAILED();
MSG_E* ETAVRO_TAVRO_ILLEGAL_DSP_ATOM(const std::string& atom_name);
MSG_E* ETAVRO_TAVRO_ILLEGAL_RAW_IOPLL(const std::string& atom_name);
// The three numbers are the refused value and then the bounds: 9 against a range of 0 to 7 is
// passed as 9, 0, 7.
MSG_E* ETAVRO_TAVRO_INVALID_DELAY_CHAIN_VALUE(const std::string& option_name, const std::string& pin_name,
                                              int value, int lowest, int highest);
MSG_E* ETAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT();
// The delays arrive as finished text, so the caller settles number format and unit. The maximum
// comes before the minimum, the reverse of the lowest, highest order used for delay chain values.
MSG_E* ETAVRO_TAVRO_P2C_WRONG_MAX_DELAY_VALUE(const std::string& maximum_delay, const std::string& minimum_delay);
// Takes plain counts, unlike the delay variant, but keeps its order: a maximum of 2 with a minimum
// of 5 is (2, 5).
MSG_E* ETAVRO_TAVRO_P2C_WRONG_MAX_WIRE_VALUE(int maximum_wires, int minimum_wires);
MSG_E* ETAVRO_TAVRO_SURGE_FASTFORWARD_UNSUPPORTED_DEVICE(const std::string& device_name);
MSG_E* ETAVRO_TAVRO_SURGE_RETIMER_FAILED_RETMING_PREPERATION();
MSG_E* ETAVRO_TAVRO_SURGE_RETIMER_UNSUPPORTED_DEVICE(const std::string& device_name);

// ---- Information ------------------------------------------------------------------------------
MSG_I* ITAVRO_RUDI_ENABLED_FOR_PARTITIONS();
MSG_I* ITAVRO_RUDI_FAST_FORWARD_NOT_ALLOWED();
MSG_I* ITAVRO_RUDI_PARTITION(const std::string& partition_name);
MSG_I* ITAVRO_RUDI_SPLIT_FIT_NOT_ALLOWED();
MSG_I* ITAVRO_FITCC_ECO_SKIP_VPR_ON();
// This and the other END messages take the elapsed time as ready text, so the caller converts the
// measured time first.
MSG_I* ITAVRO_FITTER_POST_OPERATION_END(const std::string& elapsed_time);
MSG_I* ITAVRO_FITTER_PREPARATION_END(const std::string& elapsed_time);
MSG_I* ITAVRO_FITTER_ROUTE_FIXUP_END(const std::string& elapsed_time);
MSG_I* ITAVRO_FITTER_ROUTING_END(const std::string& elapsed_time);
MSG_I* ITAVRO_FITTER_SURGE_RETIMER_END(const std::string& elapsed_time);
MSG_I* ITAVRO_FSV_ATOM_NAME(const std::string& atom_name);
MSG_I* ITAVRO_FSV_ATOM_NAMES_OMITTED(int omitted_count);
MSG_I* ITAVRO_FSV_LOCATE_DSP_BLOCKS_IN_ZVR(const std::string& region_name);
MSG_I* ITAVRO_INTERMEDIATE_FIT_SNAPSHOT(const std::string& outcome, const std::string& reason);
MSG_I* ITAVRO_IRSPAR_RESTORING_RETIMED_SNAPSHOT();
MSG_I* ITAVRO_IRSPAR_RUNTIME(const std::string& elapsed_time);
MSG_I* ITAVRO_TAVRO_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN(const std::string& pin_name);
// Takes the same routing text as the start message, followed by the time; passing one string to
// both keeps the pair recognisable in the log.
MSG_I* ITAVRO_TAVRO_C2P_FINISH_INFO(const std::string& routing_text, const std::string& elapsed_time);
MSG_I* ITAVRO_TAVRO_C2P_START_INFO(const std::string& routing_text);
// Four integers in the order left, bottom, right, top: a region from column 3, row 5 to column 10,
// row 8 is 3, 5, 10, 8.
MSG_I* ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_LIST(int left, int bottom, int right, int top);
MSG_I* ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME(const std::string& register_name);
MSG_I* ITAVRO_TAVRO_P2C_FINISH_INFO(const std::string& routing_text, const std::string& elapsed_time);
// Three of the four inserts are strings, placed before and after the count, so their order decides
// how the sentence reads.
MSG_I* ITAVRO_TAVRO_P2C_RESULT_INFO(const std::string& qualifier, int register_count, const std::string& suffix,
                                    const std::string& constraint_text);
MSG_I* ITAVRO_TAVRO_P2C_START_INFO(const std::string& routing_text);
MSG_I* ITAVRO_TAVRO_P2C_TOTAL_NO_OPTIMIZATION_INFO();
MSG_I* ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ONLY_INFO(int placed_count, int register_count);
// Has the same signature as the PLACE_ONLY message, so the choice between them rests with the
// caller. The placed count comes first: 7 of 10 registers is (7, 10).
MSG_I* ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ROUTE_INFO(int placed_count, int register_count);
MSG_I* ITAVRO_TAVRO_P2C_UNSUCCESSFUL_EXAMPLE_NODE(const std::string& register_name);

// ---- Warnings ---------------------------------------------------------------------------------
MSG_W* WTAVRO_RUDI_DISABLED_ALL_PARTITIONS_PRESERVED();
MSG_W* WTAVRO_RUDI_DISABLED_TOP_PARTITION_NOT_PRESERVED();
MSG_W* WTAVRO_RUDI_UNSUPPORTED_FAMILY_WARNING(const std::string& family_name);
MSG_W* WTAVRO_DEPOP_ENABLED_WITH_HOLD_OPTIMIZATION_OFF();
MSG_W* WTAVRO_DEPOP_ENABLED_WITH_SURGE_RETIMER_OFF();
MSG_W* WTAVRO_FSV_MAC_CHAIN_SPANS_MULTIPLE_ZVR(int chain_length);
// The count comes first and the threshold second, in picoseconds.
MSG_W* WTAVRO_IRSPAR_LARGE_HOLD_FAILING_ARCS(int connection_count, int threshold_ps);
MSG_W* WTAVRO_IRSPAR_NON_ROUTABLE_HOLD_FAILING_ARCS(int connection_count);
MSG_W* WTAVRO_TAVRO_AUTO_DELAY_CHAIN_DISABLE_HIGH_INPUT_PIN_OPTIMIZATION(const std::string& pin_name, int fanout_count,
                                                                         int threshold);
MSG_W* WTAVRO_TAVRO_AUTO_DELAY_CHAIN_FIND_CONFLICT_REQUIREMENTS_ON_PLL_COMPENSATED_PIN(const std::string& pin_name);
MSG_W* WTAVRO_TAVRO_C2P_UNSUCCESSFUL(int failed_count, int register_count, const std::string& constraint_text,
                                     int connection_count);
// Takes the five inserts of ETAVRO_TAVRO_INVALID_DELAY_CHAIN_VALUE in the same order and adds the
// default last. It only reports the change: the numbers are passed by value, so the caller has to
// apply the default itself.
MSG_W* WTAVRO_TAVRO_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT(const std::string& option_name,
                                                                 const std::string& pin_name, int value, int lowest,
                                                                 int highest, int default_value);
// The replacement value is an insert of its own despite the name, so pass the value that was
// really applied.
MSG_W* WTAVRO_TAVRO_DELAY_CHAIN_NOT_USED_SET_TO_ZERO(const std::string& option_name, int value,
                                                     const std::string& pin_name, int new_value);
MSG_W* WTAVRO_TAVRO_FASTFORWARD_NOT_ENABLED();
MSG_W* WTAVRO_TAVRO_P2C_UNSUCCESSFUL(int failed_count, int register_count, const std::string& constraint_text,
                                     int connection_count);
MSG_W* WTAVRO_TAVRO_P2C_WRONG_CORE_REGISTER(const std::string& register_name);
// Setup goes before hold; both are integers, so a swap goes unnoticed.
MSG_W* WTAVRO_TAVRO_REMOVEWIRELUT_ECO_TCL_ARG_TYPE_FAILED(int setup_guardband, int hold_guardband);
MSG_W* WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_FINALIZE();
MSG_W* WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_RETIME();
MSG_W* WTAVRO_TAVRO_SURGE_RETIMER_NOT_ENABLED();
