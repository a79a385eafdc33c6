/*
 * Keeps the wording of two jobs, port translation and the dangling clock-routing clean-up, as
 * plain string constants without any logic. Being inline constexpr in a header, they can be
 * included by several source files without duplicate definitions. The two namespaces both declare
 * OPTION_VERBOSE and MODIFIER with different values, so code that uses both has to qualify those
 * names.
 */
#pragma once
// The exact texts of port translation and the dangling clock-routing clean-up: option names,
// modifier and profile-bin names, internal-error conditions and debug lines (printf formats).

namespace PORT_TRANSLATION_TEXT {

inline constexpr const char* OPTION_VERBOSE = "tavro_verbose_port_translation";
inline constexpr const char* OPTION_IGNORE_TE_TEST_ATOMS = "port_translation_ignore_te_test_atoms";
inline constexpr const char* OPTION_BEFORE_PLACEMENT = "tavro_port_translation_before_placement";
inline constexpr const char* OPTION_DANGLING_VIRTUALS = "tavro_port_translation_dangling_virtuals";
inline constexpr const char* MODIFIER = "port_translation";
inline constexpr const char* FCD_ROUTER_BIN = "tavro_simple_fcd_router";

// These constants are named after the failure while the text gives the condition that has to hold:
// NO_PLACE_BLOCKS, for instance, reads "place_block_gids.size() > 0".
inline constexpr const char* NO_CHIP_DB_ENTRY = "m_chip_db_entry";
inline constexpr const char* NO_BUNDLE = "DBCM chip must be loaded before running delay annotation!";
inline constexpr const char* NO_DEVICE = "dev_device";
inline constexpr const char* NO_DIE_INFO = "di";
inline constexpr const char* NO_DYGR_DIE_INFO = "dy";
inline constexpr const char* NO_ROUTE_INFO = "ri";
inline constexpr const char* NO_PORT_MAP_INTERFACE = "portmap_iface";
inline constexpr const char* NO_DBCM_UTIL = "cut_dev_dygr_dcbm_util";
inline constexpr const char* NO_GID_VECTOR = "vec";
inline constexpr const char* NO_GID_POINTER = "gid_ptr";
inline constexpr const char* NO_PLACE_BLOCKS = "place_block_gids.size() > 0";
inline constexpr const char* NO_PLACE_BLOCK = "place_block";
// This and the next text state opposite conditions on one variable: it must still be illegal
// before a match is stored and legal once the search is over, which together demand exactly one
// match.
inline constexpr const char* SECOND_PLACE_BLOCK = "place_block_gid == DEV_ILLEGAL_GLOBAL_ID";
inline constexpr const char* NO_MATCHING_PLACE_BLOCK = "place_block_gid != DEV_ILLEGAL_GLOBAL_ID";
inline constexpr const char* INVALID_INSTANCE = "instance_id != DBCM_TREE::INVALID";
inline constexpr const char* NO_PORT_GID = "port_re_gid != DEV_ILLEGAL_GLOBAL_ID";

inline constexpr const char* BEGINS = "Port translation begins";
inline constexpr const char* ENDS = "Port translation ends";
// Takes seven arguments in this order: string, int, string, string, string, unsigned, int. A
// changed specifier needs the matching change at the caller, since printf does not convert
// arguments.
inline constexpr const char* TERM_MAPPING = "TERM %s of atom %i (%s) of type = %s has a ICD name of %s with gid=%u (mapping %d)";
inline constexpr const char* WALK_START = "* Now SISO walking";
inline constexpr const char* GID_LINE = "\t- %s:%s (GID %u)";
// The hop count comes first and the limit second, both as int.
inline constexpr const char* TOO_MANY_HOPS = "\t\t- Too many hops (%d > max=%d). Aborting";
inline constexpr const char* NO_FAN = "\t\t- Aborted: node has no fan";
inline constexpr const char* CRF_AT_START =
    "\t\t- Aborted: node has fan-in with 1 or more CRF edges right at the very beginning (Port translation not required)";
inline constexpr const char* CRF_ENDED = "\t\t- Ended: node has fan-in with 1 or more CRF edges";
inline constexpr const char* FORKING = "\t\t- Aborted: node has fan-in with more than 1 non-CRF edge";

}  // namespace PORT_TRANSLATION_TEXT

namespace DANGLING_CLOCK_CLEANUP_TEXT {

inline constexpr const char* OPTION_VERBOSE = "tavro_verbose_dangling_routing_cleanupaf";
inline constexpr const char* MODIFIER = "tavro_pk_dangling_clock_cleanup";
inline constexpr const char* PROCESSING = "Processing LPCLK CLKBUF atom: %d";

}  // namespace DANGLING_CLOCK_CLEANUP_TEXT
