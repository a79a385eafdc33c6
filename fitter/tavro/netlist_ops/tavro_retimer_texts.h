/*
 * Named string constants without any logic, each a pointer to a literal that lives as long as the
 * program, so a caller may keep it without copying. Being inline constexpr, they share one
 * definition across all files that include them. The exact letters matter: the surge code, for
 * instance, looks up options, opens profile bins and builds metadata symbols from these texts.
 * Where a text holds %d, the caller's arguments must match the placeholders in number, type and
 * order.
 */
#pragma once
// The exact texts of the retiming operations: profile bins, debug lines, dump files, option names
// and the atom metadata they read.
namespace RETIMER_TEXT {

inline constexpr const char* BIN_DEPOPULATE = "Depopulate Netlist";
inline constexpr const char* BIN_REPOPULATE = "Depopulation Atom Netlist Modifications";
inline constexpr const char* BIN_COLLECT = "Collect Candidate List";
inline constexpr const char* BIN_P2C_DEPOPULATION = "P2C Depopulation";
inline constexpr const char* BIN_MERGE = "retimer_merge_zipis";
// The bin is opened before the test whether the report is wanted, so it also covers calls that
// return without a table.
inline constexpr const char* BIN_RESTRICTION_REPORT = "Generate_surge_reg_restrictions_report";
inline constexpr const char* BIN_UIB_ESRAM = "dedicated_repopulate_uib_esram_c2p_core_atoms";

inline constexpr const char* BIN_PREFIT_EARLY_RETIMER = "Prefit Early Retimer Flow";
inline constexpr const char* BIN_EARLY_RETIMING = "Early Retiming Flow";
inline constexpr const char* BIN_CE_ACLR_REMOVAL = "Early Retiming HACK";

inline constexpr const char* EARLY_RETIME_SKIPPED_RR = "Skipping Early Retime since we are in RR mode.";
inline constexpr const char* EARLY_RETIME_SKIPPED_PR = "Skipping Early Retime since we are in PR mode.";
inline constexpr const char* EARLY_RETIMER_OFF = "Skip early retimer (it's off)";
inline constexpr const char* EARLY_RETIMER_TDC_OFF = "Skip early retimer (TDC is off)";
inline constexpr const char* RUNNING_EARLY_RETIMING = "Running Early Retiming Flow";
inline constexpr const char* ENABLE_PREPARE_FOR_RETIMING = "Early Retiming: enable prepare_for_retiming";
inline constexpr const char* DELETING_TAN_NODES = "TDC utility: deleting TAN utility nodes and assignments";
inline constexpr const char* STATS_BEFORE = "BEFORE_EARLY_RETIMING";
inline constexpr const char* STATS_AFTER = "AFTER_EARLY_RETIMING";
// Takes two ints, the CE count first: 3 and 5 print "Removed 3 CE iterms and 5 ACLR iterms".
// Swapped arguments would compile and report the wrong counts.
inline constexpr const char* CE_ACLR_REMOVED = "Info: Removed %d CE iterms and %d ACLR iterms";
inline constexpr const char* DELETING_DANGLING_LUTS = "Deleting %d luts left dangling by ce/alcr removal";

inline constexpr const char* DUMP_PRE_HACK = "early_rtm_atom_dump_pre_hack";
inline constexpr const char* DUMP_PRE_RETIME = "early_rtm_atom_dump_pre_retime";
inline constexpr const char* DUMP_POST_DELAYS = "early_rtm_atom_dump_post_delays";
inline constexpr const char* DUMP_POST_RETIME = "early_rtm_atom_dump_post_retime";
// The timing names leave out the "atom_dump" part of the dump names for the same points, which
// keeps the two sets distinct. The pre-hack dump has no timing name beside it.
inline constexpr const char* TIMING_FILE_PRE_RETIME = "early_rtm_pre_retime";
inline constexpr const char* TIMING_FILE_POST_DELAYS = "early_rtm_post_delays";
inline constexpr const char* TIMING_FILE_POST_RETIME = "early_rtm_post_retime";
inline constexpr const char* EQCHECK_FLAVOUR = "eqcheck_vo";
// Both endings start with an underscore, so joining one to a base name needs no further separator.
inline constexpr const char* EQCHECK_GOLDEN_SUFFIX = "_golden";
inline constexpr const char* EQCHECK_REVISED_SUFFIX = "_revised";
inline constexpr const char* VERIFIER_SUB_STAGE = "early_retime";
inline constexpr const char* VERIFIER_STAGE = "plan";
inline constexpr const char* DRC_SNAPSHOT = "planned";
inline constexpr const char* DRC_TOOL = "kormund_fit";

inline constexpr const char* DEPOP_SKIPPED = "DEPOP: family not supported or disabled by KSF or INI, returning.";
inline constexpr const char* REPOPULATION_FAILED = "Error: Repopulation failed to find locations for depop FF!";
// Checks come first and merges second: 40 and 6 print "performed 40 checks and 6 merges".
inline constexpr const char* MERGE_SUMMARY = "Info: ZIPI FF merge performed %d checks and %d merges";
// The merge dump names include their .echo extension, while the early_rtm dump names above have
// none. Code that handles both groups must not add an extension to this one.
inline constexpr const char* MERGE_DUMP_BEFORE = "tavro_retimer_merge_zipis_before.echo";
inline constexpr const char* MERGE_DUMP_AFTER = "tavro_retimer_merge_zipis_after.echo";

inline constexpr const char* DUPLICATE_HIGH_FANOUT_DEPOP_SIGNALS = "duplicate_high_fanout_depop_signals";
inline constexpr const char* FORCE_REPOPULATION = "rtm_depopulate_force_repop_ea";
inline constexpr const char* POST_REPOPULATION_GLOBAL_TAINT = "tavro_post_repop_global_taint";
inline constexpr const char* FORCE_TDC_FOR_CANDIDATES = "force_tdc_on_during_load_depop_cand";
inline constexpr const char* DEPOPULATE_P2C = "tavro_depop_p2c_ff";
inline constexpr const char* ROUTE_FIXUP_VERBOSE = "route_fixup_flow_verbose";
inline constexpr const char* MANAGE_P2C_ZIPI = "route_zipi_manage_p2c_zipi";
// Read without an explicit default. When on, it is enough to get the restriction table as long as
// timing is on.
inline constexpr const char* REGISTER_STATISTICS = "dump_retiming_capability_register_statistics";
// Read with a default of false, and not sufficient alone: ZIPI depopulation or RFPAR must also be
// enabled for the device and netlist.
inline constexpr const char* RESTRICTIONS_REPORT = "tavro_generate_depopulation_zipi_reg_restrictions_report";
// Read with a default of true. Turning it off replaces the single global taint after the UIB/ESRAM
// repopulation with one report per marked register.
inline constexpr const char* UIB_ESRAM_GLOBAL_TAINT = "tavro_post_uib_esram_retimer_global_taint";

inline constexpr const char* ALLOW_EARLY_RETIMER_WITH_RR = "tavro_retimer_allow_early_retimer_with_rapid_recompile";
inline constexpr const char* SKIP_EARLY_RETIMER_PR = "rtm_skip_early_rtm_pr";
inline constexpr const char* CE_ACLR_WORKAROUND = "fit_hack_ce_aclr";
inline constexpr const char* CE_ACLR_DELETE_ITERMS = "fit_hack_ce_aclr_delete_iterms";
inline constexpr const char* CE_ACLR_GOBBLE = "fit_hack_ce_aclr_gobble";
inline constexpr const char* EARLY_DUP_REGS = "early_retiming_pre_dup_regs";
inline constexpr const char* DUMP_EARLY_NETLISTS = "rtm_dump_early_retiming_netlists";
inline constexpr const char* EQCHECK_LEGACY = "rtm_early_retime_eqcheck_legacy";
inline constexpr const char* UPDATE_FIT_REPORT = "rtm_early_retime_update_fit_report";
inline constexpr const char* TAINTER_OFF_FOR_EARLY_RETIMER = "tdc_turn_off_auto_tainter_for_early_retimer";
inline constexpr const char* USE_AUTO_TAINTER = "tdc_use_auto_tainter";
inline constexpr const char* VERBOSE_STATS = "tavro_early_rtm_verbose_stats";
inline constexpr const char* PRINT_OUTGOING_COOKIE = "sta_print_outgoing_cookie";
inline constexpr const char* DISABLE_SLOWER_MULTI_CLOCKS = "tdc_disable_slower_multi_clocks_early_retimer";
inline constexpr const char* SKIP_TDC_REBUILD = "early_retiming_skip_tdc_rebuild";
inline constexpr const char* DRC_OPTIONS = "drc_options";

inline constexpr const char* BIN_FORCE_DEPOP = "Force Depopulate Netlist (early)";
// This text and the four after it each take exactly one int, so a name or a wider integer cannot
// be passed in its place without changing the placeholder.
inline constexpr const char* FORCE_DEPOP_NOT_MODIFIABLE = "lutram depop: input ff %d is not modifiable";
inline constexpr const char* FORCE_DEPOP_NOT_SIMPLE = "lutram depop: input ff %d is not a simple ff";
inline constexpr const char* FORCE_DEPOP_NO_DATA_IN = "lutram depop: input ff %d is unconnected or gnd";
inline constexpr const char* FORCE_DEPOP_PREPARING = "preparing to depop lutram input register %d";
inline constexpr const char* FORCE_DEPOP_ALREADY_ZIPI = "lutram depop: input ff %d is already zipi";
// Takes two ints, registers before assignments: 8 and 2 print "depoped 8 LUTRAM data in ff, and 2
// user assignments".
inline constexpr const char* FORCE_DEPOP_SUMMARY = "Force Depop flow depoped %d LUTRAM data in ff, and %d user assignments";
inline constexpr const char* DUMP_AFTER_LUTRAM_DEPOP = "after_lutram_depop";
inline constexpr const char* CONSTANT_DRIVER_SUFFIX = "~FITTER_INSERTED";
inline constexpr const char* LUTRAM_ZIPI_VERBOSE = "lutram_zipi_debug_verbose";
inline constexpr const char* FORCE_USER_DEPOP = "rtm_depopulate_force_user_depop";
inline constexpr const char* DEPOP_LUTRAM_INPUT_REGISTER = "tavro_depop_lutram_port_a_data_in_register";

inline constexpr const char* META_RETIMER_NO_TOUCH = "RETIMER_NO_TOUCH";
inline constexpr const char* META_LOCKED = "LOCKED";
// Serves as the key in the UIB/ESRAM candidate test, with META_UIB_ESRAM_C2P_ORIG as the value
// looked for under it.
inline constexpr const char* META_P2C_ZIPI = "P2C_ZIPI";
// Although this text begins the one above, the two become different symbols, so a test for one
// does not match the other.
inline constexpr const char* META_P2C = "P2C";
inline constexpr const char* META_UIB_ESRAM_C2P_ORIG = "UIB_ESRAM_C2P_ORIG";

}  // namespace RETIMER_TEXT
