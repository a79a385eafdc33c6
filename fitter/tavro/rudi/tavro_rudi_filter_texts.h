/*
 * Supplies the string constants that blackboxing code passes to its error calls, profile bins,
 * debug lines, dumps and option look-ups. They hold no logic, but several are printf-style
 * formats, so the number, order and types of their placeholders have to match the arguments at the
 * call. Being inline constexpr, they can sit in a header included by many sources without clashing
 * definitions.
 */
#pragma once
// The exact texts of partition blackboxing's reduction and push-back: the state and netlist
// filters, the routing to keep and its filter, the routing push to partitions and the reporting
// scope (debug lines, dump names, internal-error conditions, profile bins, INI option names).
namespace RUDI_FILTER_TEXT {

// Passed to the error calls where a source name is expected, so a report gives this path together
// with the line of the failing check.
inline constexpr const char* SOURCE = "fitter/tavro/tavro_rudi";
inline constexpr const char* REPORT_SOURCE = "fitter/tavro/tavro_rudi_report";

// ---- Netlist and state filters ---------------------------------------------------------------
inline constexpr const char* FILTER_STATE_BIN = "RUDI filter_state";
inline constexpr const char* FILTER_NETLIST_BIN = "RUDI filter_netlist";
// %zu needs a size_t; filter_netlist passes the size taken through the whole hierarchy, although
// its own walk stays in one netlist.
inline constexpr const char* POST_FILTER_SIZE = "Post filter-netlist size=%zu";
inline constexpr const char* PRE_TAG = "pre";
inline constexpr const char* POST_TAG = "post";
// filter_state stops with this text or the next when the state has no netlist model or the model
// has no netlist.
inline constexpr const char* NO_KDB_MODEL = "kdb_model";
inline constexpr const char* NO_NETLIST = "netlist";
inline constexpr const char* NULL_ITERM = "iterm";
// filter_netlist reads this once and uses the answer for both dumps, so the pre and post dumps
// come as a pair.
inline constexpr const char* DEBUG_HIGH_INI = "khd_rudi_debug_high";
// filter_netlist passes true as the default, so the table is cleared unless the option is turned
// off.
inline constexpr const char* CLEAR_CFM_INI = "tavro_rudi_clear_cfm";

// ---- Routing to keep and routing filter ------------------------------------------------------
inline constexpr const char* ROUTING_TO_KEEP_BIN = "determine_routing_to_keep";
inline constexpr const char* ROUTING_TO_KEEP_MODIFIER = "rudi_determine_routing_to_keep";
// The number is padded to three digits: 7 with the tag aaa gives rudi-routing-007-aaa.dump, while
// 1234 is printed in full.
inline constexpr const char* ROUTING_DUMP_FILE = "rudi-routing-%03u-%s.dump";
inline constexpr const char* BEFORE_PRUNING_TAG = "aaa";
inline constexpr const char* AFTER_PRUNING_TAG = "bbb";
inline constexpr const char* REMOVED_ROUTING = "Removed routing for %zu nets and %zu connections";
inline constexpr const char* FILTER_ROUTING_BIN = "rudi_filter_routing";
inline constexpr const char* FILTER_ROUTING_MODIFIER = "rudi_filter_routing";
inline constexpr const char* FILTER_ROUTING_FILE = "rudi_filter_routing-%u-%s.rt";
// The arguments are the name, the new size, then the old one: 40 and 100 print as routing=40 (was
// 100).
inline constexpr const char* ROUTING_FOR_PARTITION = "RUDI routing for partition %s routing=%zu (was %zu)";
inline constexpr const char* NO_DEVICE = "dev_device";
inline constexpr const char* NO_DIE_INFO = "di";
inline constexpr const char* NO_DYGR_DIE_INFO = "dy";
inline constexpr const char* NO_ROUTE_INFO = "route_info";
inline constexpr const char* GLOBAL_INPUT = "zipi_family|| keep_src || !iterm->is_global()";
inline constexpr const char* NO_BOX = "box";
inline constexpr const char* NO_RE_ROUTING = "re_routing";
inline constexpr const char* DEBUG_ROUTING_INI = "rudi_debug_routing";
inline constexpr const char* FILTER_ROUTING_DEBUG_INI = "rudi_filter_routing_debug";

// ---- Routing push ----------------------------------------------------------------------------
inline constexpr const char* PUSH_BIN = "rudi_push_routing_to_partitions";
inline constexpr const char* PUSH_LINE = "Push routing to partition %s";
inline constexpr const char* MISSING_GID = "Missing GID %u";
inline constexpr const char* PRESPLIT_TAG = "presplit";
inline constexpr const char* POSTSPLIT_TAG = "postsplit";
inline constexpr const char* REMERGE_TAG = "postsplit_remerge";
inline constexpr const char* ONE_WORK_PARENT = "work.size() <= 1U";
inline constexpr const char* NO_NETLIST_MODEL = "nm";
inline constexpr const char* INI_FLOW = "INI flow not yet updated for CDB_RE_ROUTING!";
inline constexpr const char* FCD_OK = "fcd_ok";
inline constexpr const char* BLC_OK = "blc_ok";
inline constexpr const char* CRF_OK = "crf_ok";
inline constexpr const char* FCD_DROPPED = "0 == check_for_dropped_gids( &fcd )";
inline constexpr const char* BLC_DROPPED = "0 == check_for_dropped_gids( &blc )";
inline constexpr const char* CRF_DROPPED = "0 == check_for_dropped_gids( &crf )";
inline constexpr const char* ROUTING_MODEL_NAME = "routing";
inline constexpr const char* DEBUG_PUSH_INI = "rudi_debug_routing_push";
inline constexpr const char* DEBUG_REMERGE_INI = "khd_rudi_debug_remerge";

// ---- Reporting scope -------------------------------------------------------------------------
inline constexpr const char* PREPARE_BIN = "TAVRO_RUDI_REPORT_DETAILS: Prepare Atom Netlist for Reporting";
inline constexpr const char* RESTORE_BIN = "TAVRO_RUDI_REPORT_DETAILS: Restore Atom Netlist After Reporting";
inline constexpr const char* REPORT_ACTIVE = "TAVRO_RUDI_REPORT:  full read only netlist is active";
// Adjacent literals join into one string, so the space that ends the first piece is needed to keep
// the condition's text intact.
inline constexpr const char* UNEXPECTED_ACTIVE_STATE =
    "!active_state || active_state.get() == KHD_PARTITION::STATE_ENUM::DEFAULT || active_state.get() == "
    "KHD_PARTITION::STATE_ENUM::RUDI_DEPOPULATED";
inline constexpr const char* REPORTING_INI = "tavro_rudi_reporting";

}  // namespace RUDI_FILTER_TEXT
