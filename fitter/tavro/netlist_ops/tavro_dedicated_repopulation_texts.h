/*
 * Holds the option names, metadata words and message formats that the repopulation manager uses,
 * as compile-time constants with no logic. The format strings are passed on with separate
 * arguments, so their placeholders must keep matching the calls in number, order and type.
 */
#pragma once
// The exact texts of the dedicated periphery-core repopulation: profile bin, option names, atom
// metadata, summary and debug lines.
namespace DEDICATED_REPOPULATION_TEXT {

inline constexpr const char* BIN_RUN = "P2C Dedicated Depopulation";
inline constexpr const char* BIN_CATEGORY = "VPR - Other";

inline constexpr const char* VERBOSE = "tavro_dedicated_repopulation_verbose_debug";
// Off means run() stops after depopulation and returns its result.
inline constexpr const char* REPOPULATE_AT_POST_PLAN = "rtm_do_p2c_repopulation_in_post_plan";
inline constexpr const char* MAX_ERRORS = "tavro_ded_depop_max_errors";
inline constexpr const char* MAX_WARNING_NODES = "tavro_ded_depop_max_warning_nodes";
inline constexpr const char* DISABLE_P2C = "hv_disable_depop_emif_p2c";
inline constexpr const char* DISABLE_C2P = "hv_disable_depop_emif_c2p";
// Applies to both directions: the C2P evaluation tests this option too, despite the name.
inline constexpr const char* EVERY_TRANSFER = "hv_emif_depop_ff_for_every_p2c";
// When on, registers next to a port or blackbox of their own netlist are refused, on the output
// side for P2C and on the input side for C2P.
inline constexpr const char* SKIP_BOUNDARY_PORT = "hv_p2c_dedicated_depopulation_skip_boundary_port";

// The metadata key for both directions; the value, P2C or C2P, tells them apart.
inline constexpr const char* META_P2C_ZIPI = "P2C_ZIPI";
inline constexpr const char* META_P2C = "P2C";
inline constexpr const char* META_C2P = "C2P";
// Used as a key with LOCKED as its value, on each register accepted for depopulation.
inline constexpr const char* META_RETIMER_NO_TOUCH = "RETIMER_NO_TOUCH";
inline constexpr const char* META_LOCKED = "LOCKED";
// This name and the next also go into the posted location conflict error, so a user sees them.
inline constexpr const char* P2C_ASSIGNMENT_NAME = "FORCE_SURGE_REGISTER_FOR_PERIPHERY_CORE_TRANSFER";
inline constexpr const char* C2P_ASSIGNMENT_NAME = "FORCE_SURGE_REGISTER_FOR_CORE_PERIPHERY_TRANSFER";
// Its 11 characters are matched by MINIMUM_DUPLICATE_PATH in the manager; change both together.
inline constexpr const char* DUPLICATE_MARK = "~_Duplicate";

// The reasons are phrases without capital or full stop because they are inserted into the summary
// and refusal lines.
inline constexpr const char* REASON_SECONDARY_SIGNAL = "secondary signal usage";
inline constexpr const char* REASON_DISCONNECTED = "disconnected core register";
inline constexpr const char* REASON_MULTIPLE_FANOUT = "multiple fan-out on connection";
inline constexpr const char* REASON_BOUNDARY_CROSSING = "partition boundary crossing";

inline constexpr const char* NOT_ZIPI_DEVICE = "DEDICATED_REPOPULATION: not a real zipi device, skip";
// Takes the register count as a size_t, then the reason.
inline constexpr const char* SUMMARY_COUNT = "%zu paths cannot be implemented as ZIPI because of %s";
inline constexpr const char* SUMMARY_PATH = "\t%s";
inline constexpr const char* DEPOPULATES = "P2C dedicated depopulation depops %zu core ff";
inline constexpr const char* RUNNING_U2B2 = "running u2b2 for p2c/c2p zipi repop at post-plan";
inline constexpr const char* FAILED_TOP_LEVEL_PORT = "failed to get top level port for TERM %s of atom %i (%s)";
inline constexpr const char* TERM_NODE_MISMATCH = "term node is %d, src_atom is %d";
// Arguments in order: port type, atom id, atom path, atom type and number of port maps. The first,
// third and fourth are strings.
inline constexpr const char* IGNORING_TERM =
    "Ignoring P2C/C2P repopulation for TERM %s of atom %i (%s) of type = %s: it has %d port mappings, but we only deal "
    "with TERM with exact 1 port mapping";

inline constexpr const char* V_EVALUATING = "DEDICATED_REPOPULATION: evaluating ff %d (%s)";
inline constexpr const char* V_ASSIGNMENT = "DEDICATED_REPOPULATION: ff %d carries %s";
inline constexpr const char* V_ALREADY_PLACED = "DEDICATED_REPOPULATION: candidate ff %d is already placed";
inline constexpr const char* V_REFUSED = "DEDICATED_REPOPULATION: ff %d refused (%s), periphery atom %d at location %d";
inline constexpr const char* V_P2C_SOURCE_FANOUT =
    "DEDICATED_REPOPULATION: periphery source of ff %d (atom %d) has more than one fanout, taken anyway";
inline constexpr const char* V_C2P_FANOUT = "DEDICATED_REPOPULATION: qualifying c2p fanout %d (%s)";
inline constexpr const char* V_NO_C2P = "DEDICATED_REPOPULATION: ff %d has no c2p connection";
// Also logged when a single C2P connection shares the output with other fanout.
inline constexpr const char* V_MANY_C2P = "DEDICATED_REPOPULATION: ff %d has more than one c2p connection";
inline constexpr const char* V_RECORDED = "DEDICATED_REPOPULATION: ff %d recorded as %s";

}  // namespace DEDICATED_REPOPULATION_TEXT
