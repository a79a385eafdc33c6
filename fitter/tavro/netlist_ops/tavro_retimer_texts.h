#pragma once
// The exact texts of the retiming operations: profile bins, debug lines, dump files, option names
// and the atom metadata they read.
namespace RETIMER_TEXT {

inline constexpr const char* BIN_DEPOPULATE = "Depopulate Netlist";
inline constexpr const char* BIN_REPOPULATE = "Depopulation Atom Netlist Modifications";
inline constexpr const char* BIN_COLLECT = "Collect Candidate List";
inline constexpr const char* BIN_P2C_DEPOPULATION = "P2C Depopulation";
inline constexpr const char* BIN_MERGE = "retimer_merge_zipis";
inline constexpr const char* BIN_RESTRICTION_REPORT = "Generate_surge_reg_restrictions_report";
inline constexpr const char* BIN_UIB_ESRAM = "dedicated_repopulate_uib_esram_c2p_core_atoms";

inline constexpr const char* DEPOP_SKIPPED = "DEPOP: family not supported or disabled by KSF or INI, returning.";
inline constexpr const char* REPOPULATION_FAILED = "Error: Repopulation failed to find locations for depop FF!";
inline constexpr const char* MERGE_SUMMARY = "Info: ZIPI FF merge performed %d checks and %d merges";
inline constexpr const char* MERGE_DUMP_BEFORE = "tavro_retimer_merge_zipis_before.echo";
inline constexpr const char* MERGE_DUMP_AFTER = "tavro_retimer_merge_zipis_after.echo";

inline constexpr const char* DUPLICATE_HIGH_FANOUT_DEPOP_SIGNALS = "duplicate_high_fanout_depop_signals";
inline constexpr const char* FORCE_REPOPULATION = "rtm_depopulate_force_repop_ea";
inline constexpr const char* POST_REPOPULATION_GLOBAL_TAINT = "tavro_post_repop_global_taint";
inline constexpr const char* FORCE_TDC_FOR_CANDIDATES = "force_tdc_on_during_load_depop_cand";
inline constexpr const char* DEPOPULATE_P2C = "tavro_depop_p2c_ff";
inline constexpr const char* ROUTE_FIXUP_VERBOSE = "route_fixup_flow_verbose";
inline constexpr const char* MANAGE_P2C_ZIPI = "route_zipi_manage_p2c_zipi";
inline constexpr const char* REGISTER_STATISTICS = "dump_retiming_capability_register_statistics";
inline constexpr const char* RESTRICTIONS_REPORT = "tavro_generate_depopulation_zipi_reg_restrictions_report";
inline constexpr const char* UIB_ESRAM_GLOBAL_TAINT = "tavro_post_uib_esram_retimer_global_taint";

inline constexpr const char* META_RETIMER_NO_TOUCH = "RETIMER_NO_TOUCH";
inline constexpr const char* META_LOCKED = "LOCKED";
inline constexpr const char* META_P2C_ZIPI = "P2C_ZIPI";
inline constexpr const char* META_P2C = "P2C";
inline constexpr const char* META_UIB_ESRAM_C2P_ORIG = "UIB_ESRAM_C2P_ORIG";

}  // namespace RETIMER_TEXT
