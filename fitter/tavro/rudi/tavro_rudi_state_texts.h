/*
 * Holds constants only; nothing here runs. Some texts are finished lines, while others are formats
 * whose placeholders must match, in order and type, what the caller passes. The INI names act as
 * lookup keys, so changing one changes which option is read, whereas changing a debug line alters
 * only the output. The constants are inline, so every source that includes the header shares one
 * definition.
 */
#pragma once
// The exact texts of partition blackboxing's lifecycle, eligibility, partition states, model copies
// and database refresh: debug lines, internal-error conditions, profile bins, model names and INI
// option names.
namespace RUDI_STATE_TEXT {

// The sources that the internal errors name.
inline constexpr const char* LIFECYCLE_SOURCE = "fitter/tavro/tavro_rudi";
// These name a source in an error report; they are not include paths and carry no file extension.
inline constexpr const char* UTIL_SOURCE = "fitter/tavro/tavro_rudi_util";
inline constexpr const char* DBOPS_SOURCE = "fitter/tavro/tavro_rudi_dbops";

// ---- Lifecycle -------------------------------------------------------------------------------
inline constexpr const char* NOTHING_TO_DO = "Nothing to RUDI!";
// The error of a partition chosen for blackboxing that no earlier compile placed and routed.
inline constexpr const char* NO_EARLIER_COMPILE =
    "Dudo Roriredazazo cannot blackbox partition {}: no earlier compile placed and routed it, so there is no result to "
    "keep";
inline constexpr const char* OFF_BY_INI = "RUDI off due to INI";
inline constexpr const char* NOT_ACTIVE_WARNED = "RUDI is not active, and warning was outputted";
inline constexpr const char* ACTIVATED = "RUDI activated - buckle up!";
// Takes an integer first and a string second; swapping the arguments would break the line.
inline constexpr const char* CREATE_STATES = "create_rudi_states_for_partition: %d %s";
inline constexpr const char* BLACKBOXED = "Blackboxed %u partitions";
inline constexpr const char* POST_RUDI_STATS = "Post-RUDI Design Stats";
inline constexpr const char* FINISHED = "RUDI: Done - restored all original partition contents!";
inline constexpr const char* LEGALITY_PASSING = "RUDI post restore legality is passing";
inline constexpr const char* INITIAL_TAG = "initial";
inline constexpr const char* BBOXED_TAG = "bboxed";
// Passed to both the netlist dump and the routing dump after a restore, so the two can be matched
// by tag.
inline constexpr const char* DONE_TAG = "done";
inline constexpr const char* FINAL_SNAPSHOT = "final";

// ---- Eligibility -----------------------------------------------------------------------------
inline constexpr const char* INSTANCE_ASSIGNMENT = "... Found FAST_PRESERVE inst assignment for Partition %s";
inline constexpr const char* GLOBAL_ASSIGNMENT = "... Found FAST_PRESERVE global assignment for Partition %s";
inline constexpr const char* FAST_PRESERVE_AUTO = "AUTO";
// The skip lines each take the partition's name as their single argument, while the two "not
// supported" lines below take none and concern the design as a whole.
inline constexpr const char* SKIP_TOP = "RUDI skipping top partition %s";
inline constexpr const char* SKIP_NOT_PRESERVED = "RUDI skipping partition %s because it is not preserved @ final";
inline constexpr const char* SKIP_RECOMPILED = "RUDI skipping partition %s because it is recompiled";
inline constexpr const char* TOP_NOT_PRESERVED = "RUDI not supported: top partition not preserved";
inline constexpr const char* NOTHING_RECOMPILED = "RUDI not supported: nothing recompiled!?";
inline constexpr const char* BANNER_AUTHOR = "rudi";
// Each case number belongs with the description that follows it, so change them as a pair.
inline constexpr unsigned long long USER_MESSAGE_CASE = 476307;
inline constexpr const char* USER_MESSAGE_DESCRIPTION = "User message when RUDI cannot be applied on partition.";
inline constexpr unsigned long long FORBID_SPLIT_FIT_CASE = 476308;
inline constexpr const char* FORBID_SPLIT_FIT_DESCRIPTION = "Forbid split-fit + RUDI";

// ---- Partition states ------------------------------------------------------------------------
inline constexpr const char* REASONS_START = "Start dumping reasons why RUDI kept atoms";
inline constexpr const char* REASON_LINE = "   %s";
inline constexpr const char* REASONS_DONE = "Done  dumping reasons why RUDI kept atoms";
// The model's name comes first, the expected type second.
inline constexpr const char* MODEL_TYPE_MISMATCH = "Model %s does not have type %s";

// ---- Model copies and slacks -----------------------------------------------------------------
inline constexpr const char* NETLIST_MODEL = "netlist";
inline constexpr const char* ROUTING_MODEL = "routing";
// Differs from NETLIST_MODEL, so the temporary model and the regular one have separate names.
inline constexpr const char* TEMPORARY_NETLIST_MODEL = "rudi_netlist";
inline constexpr const char* SAVING_NETLIST = "Saving netlist from path: %s";
inline constexpr const char* RELOADING_NETLIST = "Reloading netlist from path: %s";
inline constexpr const char* FULL_TAG = "full";
inline constexpr const char* EMPTY_INITIAL_TAG = "empty-initial";
inline constexpr const char* PRESERVED_SLACKS = "RUDI Preserved %d slack records on hidden routing";

// ---- Release and refresh ---------------------------------------------------------------------
inline constexpr const char* PUSHING_PLACE_DB = "RUDI is pushing new data to the PLACE_DB Singleton.";
inline constexpr const char* PORT_MAP_DUMP_FILE = "post_rudi.port_map";

// ---- Internal errors -------------------------------------------------------------------------
inline constexpr const char* NO_DEVICE = "dev_device";
inline constexpr const char* NO_DIE_INFO = "di";
inline constexpr const char* ALE_SIZE_NOT_SIX = "ale_size == 6";
inline constexpr const char* NO_PLACE_BLOCK = "place_block";
inline constexpr const char* DEBUG_TOP_ONLY = "!ini_debug_top";
// Zero parents satisfy this as well as one; only two or more break it.
inline constexpr const char* ONE_INHERITING_PARENT = "work.size() <= 1U";
inline constexpr const char* NO_PR_UTILITY = "pr_util";
inline constexpr const char* LEGALITY_FAILED = "result";
inline constexpr const char* NO_PARTITION = "partition";
inline constexpr const char* NO_NETLIST_MODEL = "nm";
inline constexpr const char* NO_NETLIST = "netlist";
inline constexpr const char* NO_FULL_NETLIST_MODEL = "full_kdb_netlist_model";
inline constexpr const char* NO_FULL_NETLIST = "full_netlist";
inline constexpr const char* COMMIT_FAILED = "commit_ok";
inline constexpr const char* NO_RELOADED_MODEL = "empty_netlist_model";
// The counterpart for models of COPY_IS_SOURCE, which makes the same demand of the netlists inside
// them.
inline constexpr const char* RELOADED_SOURCE_MODEL = "empty_netlist_model != full_kdb_netlist_model";
inline constexpr const char* DELETE_FAILED = "delete_ok";
inline constexpr const char* NO_COPIED_NETLIST = "empty_netlist";
inline constexpr const char* COPY_IS_SOURCE = "empty_netlist != full_netlist";
inline constexpr const char* COPY_SIZE_DIFFERS =
    "empty_netlist->size( CDB_TRAVERSE::LOCAL ) == full_netlist->size( CDB_TRAVERSE::LOCAL )";
// Goes before NAME_ID_DIFFERS: the entry must have been found before its second member can be
// compared.
inline constexpr const char* MISSING_ATOM_ID = "find_it != atom_to_name_id_map.end()";
inline constexpr const char* NAME_ID_DIFFERS = "find_it->second == node->get_instance_name_id()";
inline constexpr const char* ID_PROHIBITION_LOST = "CDB_ATOM_NODE::is_id_manipulation_forbidden()";
inline constexpr const char* NO_ROUTING_MODEL = "empty_routing_model";
// Holds in two cases: there is no timing manager, or there is one without a netlist. The null test
// comes first, so the second half is not evaluated on a missing manager.
inline constexpr const char* LIVE_TIMING_NETLIST =
    "TDB_MANAGER::get() == nullptr || TDB_MANAGER::get()->get_tdb_netlist() == nullptr";
inline constexpr const char* NO_BOX = "box";
inline constexpr const char* NO_BUNDLE = "bundle";
inline constexpr const char* NO_ENV = "env";
inline constexpr const char* U2B2_FAILED = "run_u2b2";

// ---- Profile bins ----------------------------------------------------------------------------
inline constexpr const char* BIN_CATEGORY = "RUDI";
inline constexpr const char* INITIALIZE_BIN = "rudi_initialize";
inline constexpr const char* RESTORE_BIN = "tavro_rudi_restore_state";
inline constexpr const char* SHUTDOWN_BIN = "rudi_shutdown";
inline constexpr const char* SET_ACTIVE_STATE_BIN = "set_active_state_for_all_rudi_partitions";
inline constexpr const char* UNLINK_BIN = "unlink_partitions";

// ---- INI options -----------------------------------------------------------------------------
inline constexpr const char* DISABLE_INI = "khd_disable_rudi";
inline constexpr const char* ALLOW_SPLITFIT_INI = "khd_rudi_allow_splitfit";
// Turns on the netlist and routing dumps that follow a final restore.
inline constexpr const char* DEBUG_INI = "khd_rudi_debug";
inline constexpr const char* DEBUG_ROOT_ONLY_INI = "khd_rudi_debug_root_only";
inline constexpr const char* DEBUG_HIGH_INI = "khd_rudi_debug_high";
// Gates the whole block of reason lines, including its start and done lines.
inline constexpr const char* DEBUG_KEEP_REASONS_INI = "khd_rudi_debug_keep_reasons";
inline constexpr const char* INHERIT_PRESERVATION_INI = "khd_inherit_preservation";
inline constexpr const char* LEGALITY_CHECK_INI = "run_netlist_legality_check_after_fast_preservation";
// A separate option from DISABLE_INI, not the same key with the opposite sense.
inline constexpr const char* ENABLE_INI = "khd_enable_rudi";
inline constexpr const char* SUPPORT_ROOT_INI = "tavro_rudi_support_root";
inline constexpr const char* SUPPORT_ANY_PRESERVED_INI = "tavro_rudi_support_any_preserved";
inline constexpr const char* ALLOW_RECOMPILE_TOP_INI = "khd_rudi_allow_recompile_top";
inline constexpr const char* ALLOW_NO_CHANGE_INI = "khd_rudi_allow_no_change_flow";
inline constexpr const char* FORBID_ID_MANIPULATION_INI = "forbid_atom_id_manipulation";
inline constexpr const char* ECO_HACK_INI = "eco_khd_hack";

}  // namespace RUDI_STATE_TEXT
