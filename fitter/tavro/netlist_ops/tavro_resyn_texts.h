/*
 * Gathers the resynthesis strings as compile-time constants, with no functions and no mutable
 * state. Option names serve as lookup keys for cfg_is_on and cfg_get_int_value, so a changed
 * character selects a different setting, and a default value lives at the reading call rather than
 * here. Texts with percent placeholders are format strings, so the number, order and types of
 * their arguments form a contract with the calling line, and both sides have to change together.
 * The remaining strings name profiler bins, report steps, dump files and modes.
 */
#pragma once
// The exact texts of timing-driven resynthesis: option names, debug lines, files, profile bins and
// the engine's statistics titles.
namespace RESYN_TEXT {

// ---- Options ----
inline constexpr const char* WATM_RESYN = "watm_resyn";
inline constexpr const char* WATM_RESYN_PHYSICAL = "watm_resyn_physical";
inline constexpr const char* FORCE_NON_PHYSICAL = "watm_resyn_force_non_physical";
// Turns a physical pass into a non-physical one. The placement then survives the run, because the
// gate clears it only when the run counted as physical.
inline constexpr const char* NO_PHYS_DATA = "watm_resyn_no_phys_data";
inline constexpr const char* TIMING_ANALYSIS_ONLY = "watm_resyn_timing_analysis_only";
// Read with a default of true, so estimated locations count as a placement only after this is
// explicitly turned off.
inline constexpr const char* FORCE_NETLIST_NOT_PLACED = "watm_force_netlist_not_placed";
inline constexpr const char* KEEP_PLACEMENT = "tavro_resyn_keep_placement";
inline constexpr const char* ENABLE_RACAD = "tavro_resyn_enable_racad";
inline constexpr const char* STA_CMD = "watm_resyn_sta_cmd";
inline constexpr const char* REPORT_ALL_CLOCKS = "tavro_watm_report_all_clocks";
inline constexpr const char* REUSE_TDB_FOR_EXPORT = "tavro_resyn_reuse_tdb_for_export";
inline constexpr const char* REUSE_TDB_FOR_IMPORT = "tavro_resyn_reuse_tdb_for_import";
inline constexpr const char* MAX_ITERATIONS = "tavro_resyn_max_iterations";
inline constexpr const char* ALL_ITERATIONS_RECOVER_AREA = "tavro_resyn_all_iterations_recover_area";
inline constexpr const char* FSYN_RESYN = "tavro_fsyn_resyn";
inline constexpr const char* DISCONNECT_LUTRAM_INPUTS = "tavro_resyn_disconnect_lutram_input_if_ena_gnd";
inline constexpr const char* INSERT_WIRELUTS = "khd_insert_wirelut_for_unconnected_output_ports";
inline constexpr const char* DUMP = "watm_dump";
inline constexpr const char* DUMP_BEFORE = "watm_dump_before";
inline constexpr const char* DUMP_AFTER = "watm_dump_after";
// A switch about another switch: when this is on, a scope guard holds USE_AUTO_TAINTER at "off"
// while the timing utility is created.
inline constexpr const char* TAINTER_OFF = "tdc_turn_off_auto_tainter_for_resyn";
inline constexpr const char* USE_AUTO_TAINTER = "tdc_use_auto_tainter";
// Integer option where 1 and 2 are kept and any other value is read as 0.
inline constexpr const char* RACAD_MODE = "fitter_resyn_racad_mode";
inline constexpr const char* CRPR_UPDATES = "fitter_resyn_num_of_crpr_update";
inline constexpr const char* IC_DELAY_ZERO = "watm_use_ic_delay_zero";
inline constexpr const char* FANOUT_PENALTY = "tavro_use_fanout_delay_penalty";
inline constexpr const char* IC_DELAYS_VERBOSE = "tavro_ic_delays_verbose";
// When more than one of this and the next two is on, the announced mode takes the first in the
// order listed; with none on it is MODE_ALL.
inline constexpr const char* HARD_BOUNDARIES = "wtim_phys_delay_hard_boundaries";
inline constexpr const char* HARD_OR_HIGH_FANOUT = "wtim_phys_delay_hard_boundaries_or_high_fanout";
inline constexpr const char* EXCEPT_DFF_DEST = "wtim_phys_delay_hard_boundaries_except_dff_dest";
inline constexpr const char* DISTANCE_THRESHOLD = "wtim_phys_delay_distance_threshold";
inline constexpr const char* SHOW_SKEWS = "tavro_resyn_show_skews";
inline constexpr const char* READ_DONT_TOUCH = "tavro_read_dont_touch_atom_names";

// ---- Gate ----
inline constexpr const char* TRACE_PHASE = "WATM";
inline constexpr const char* NOT_RUNNING_PLACED = "SYN_TAG: RACAD mapper is not running: netlist is placed";
inline constexpr const char* NOT_RUNNING_TDC_OFF = "SYN_TAG: RACAD mapper is not running. Timing-driven compile is OFF";
inline constexpr const char* NOT_RUNNING_ACF_OFF = "SYN_TAG: RACAD mapper is not running. ACF is OFF";
inline constexpr const char* RUNNING = "SYN_TAG: RACAD mapper is running %s";
inline constexpr const char* PHYSICAL_MODE = "(Physical MOde)";
inline constexpr const char* BIN_RESYNTHESIS = "WATM Resynthesis";
inline constexpr const char* BIN_RESYNTHESIS_GROUP = "WATM Resyn";
inline constexpr const char* RTM_SET_UP_AGAIN = "Setting up rtm utility at end of resyn";
// Text of the condition that must hold after the retiming utility is set up again. It is the
// message of the internal error, not evaluated code.
inline constexpr const char* RTM_MISSING = "tdc->get_rtm_utility() != nullptr";
// Takes the placed, non-modifiable and total counts, then the verdict. A placed cell that is also
// fixed is counted in both of the first two, so they need not add up to the total.
inline constexpr const char* PLACED_COUNTS = "There are %d placed and %d non-modifiable lcell_combs/ffs out of %d total. Calling it %s";
inline constexpr const char* CLEARED_LOCATIONS = "Cleared location on %d nodes\n";

// ---- Object and loop ----
inline constexpr const char* ALL_CLOCKS_COMMAND = "foreach_in_collection c [get_clocks {*}] { report_timing -to_clock $c }";
inline constexpr const char* REPORT_TIMING_COMMAND = "report_timing";
inline constexpr const char* TCL_COMMAND = "The tcl command to run is: %s";
inline constexpr const char* RACAD_NO_SURGE_AWARE = "SYN_TAG: Not running RACAD because surge-aware timing optimization is OFF";
inline constexpr const char* RACAD_NO_SURGE_RETIMER = "SYN_TAG: Not running RACAD because we're not running the surge retimer";
inline constexpr const char* RACAD_STATE = "SYN_TAG: RACAD is %s";
inline constexpr const char* STATS_BEFORE = "BEFORE_RACAD_MAPPER";
inline constexpr const char* STATS_AFTER = "AFTER_RACAD_MAPPER";
inline constexpr const char* STEP_BEFORE = "Before RESYN";
inline constexpr const char* STEP_LAST = "RESYN";
// Brace placeholders need a std::format-style formatter, not the printf-style one of the percent
// texts; iteration 3 gives "RESYN-iter-3". A printf-style call would print the braces as they
// stand.
inline constexpr const char* STEP_ITERATION = "RESYN-iter-{}";
inline constexpr const char* STEP_FINAL = "RESYN-FINAL";
inline constexpr const char* COOKIE_BEFORE = "before resynthesize_netlist cookie: {}";
inline constexpr const char* COOKIE_AFTER = "after resynthesize_netlist cookie: {}";
inline constexpr const char* STEP_LINE = "SYN_TAG: TAVRO_RESYN Step %s - running %s - opt target %s";
// Position carries the meaning: index 0 recovers area, 1 maps for pure timing, 2 is fsyn-resyn.
// Inserting or reordering entries changes the name that a given index yields.
inline constexpr const char* MODE_NAMES[] = {"map with area recovery", "map for pure timing", "fsyn-resyn"};
inline constexpr const char* FINAL_RACAD_ANALYSIS = "Running final timing analysis with RACAD";
inline constexpr const char* NEGATIVE_ITERATIONS = "tavro_resyn_max_iterations is %d; running no iteration";
inline constexpr const char* BIN_INSERT_WIRELUTS = "insert_wireluts";

// ---- Dumps ----
inline constexpr const char* DUMPS_DIR = "synth_dumps";
inline constexpr const char* DUMP_BEFORE_FILE = "%s/before_watm.atom";
inline constexpr const char* DUMP_AFTER_FILE = "%s/after_watm.atom";
inline constexpr const char* VERILOG_FLAVOUR = "eqcheck_vo";
inline constexpr const char* VERILOG_GOLDEN = "_watm_golden";
inline constexpr const char* VERILOG_REVISED = "_watm_revised";
// Spells out the directory name instead of using DUMPS_DIR, so a change to that constant has to be
// repeated here.
inline constexpr const char* CREATE_DUMPS_DIR_FAILED = "FIO_FILE_SYSTEM::create(\"synth_dumps\")";

// ---- Timing model ----
inline constexpr const char* BIN_ANALYSIS = "perform_timing_analysis";
inline constexpr const char* BIN_ANALYSIS_REUSED_SKEWS = "perform_timing_analysis_with_reused_skews";
inline constexpr const char* BIN_ANALYSIS_RACAD = "perform_timing_analysis_with_racad";
// The wording is the negation of the model_short_paths setting, so the caller passes "T" when that
// setting is false.
inline constexpr const char* RACAD_SLACK_MAP = "set RACAD in slack_map mode: dont_model_sp=%s clk_soln_scaling=%g";
// The total comes first: 7 physical and 5 table delays print as "Set 12 IC delays. 7 physical, 5
// non-physical".
inline constexpr const char* IC_DELAYS_SET = "Set %d IC delays. %d physical, %d non-physical";
inline constexpr const char* IC_DELAY_ZERO_MODE = "Timing analysis using ic delay 0 on atom netlist for RACAD mapper";
inline constexpr const char* FANOUT_PENALTY_MODE = "Timing analysis using fanout delay penalty on atom netlist for RACAD mapper";
inline constexpr const char* PHYSICAL_DELAY = "Using physical delay %d. Src %s dst %s (%d,%d) -> (%d,%d)";
inline constexpr const char* NON_PHYSICAL_DELAY = "Using non-physical delay %d. Src %s dst %s";
inline constexpr const char* PHYSICAL_DELAY_MODE = "TAVRO is using physical delays. Mode = %s, distance threshold = %d";
inline constexpr const char* MODE_HARD_BOUNDARIES = "hard boundaries";
inline constexpr const char* MODE_HARD_OR_HIGH_FANOUT = "hard boundaries or high fanout";
inline constexpr const char* MODE_EXCEPT_DFF_DIN = "hard boundaries except DFF din";
inline constexpr const char* MODE_ALL = "all";
inline constexpr const char* SKEWS_FILE = "skews.txt";
inline constexpr const char* SKEWS_FILE_NOT_OPENED = "Cannot write %s; the skews are saved all the same";
// %4d pads to at least four characters, so 12 and 1234 line up, while a five-digit delay widens
// its column instead of being cut.
inline constexpr const char* SKEW_LINE = "Skew (%4d, %4d, %4d, %4d) : %s\n";
inline constexpr const char* SKEW_SECOND_TIME = "Found iterm %s for a second time. Prev delays are %s\n";
inline constexpr const char* SKEW_SAME = "same";
inline constexpr const char* SKEW_DIFFERENT = "different (%4d, %4d, %4d, %4d) : %s";
inline constexpr const char* SKEWS_SAVED = "Saved skew on %d (%d non zero) clock iterms";
inline constexpr const char* SKEWS_WRITTEN = "%s skew on %d clock iterms";
inline constexpr const char* SKEWS_RESET = "Reset";
inline constexpr const char* SKEWS_RESTORED = "Restored";
inline constexpr const char* NIL = "NIL";
inline constexpr const char* NO_ITERM = "I";
inline constexpr const char* NO_OTERM = "O";

// ---- Exchange ----
inline constexpr const char* DONT_TOUCH_FILE = "dont_touch.txt";
inline constexpr const char* READING_DONT_TOUCH = "Reading don't touch atoms from file %s";
inline constexpr const char* DONT_TOUCH_NAMES = "Found %d don't touch names";
inline constexpr const char* RESTRICTED_CELLS = "Found %d restricted lcell combs. %d from user file";
// %zu expects a size_t, such as a container's size(); the %d counts above take an int.
inline constexpr const char* ADDED_CELLS = "Added %zu new lcells";
inline constexpr const char* DELETED_CELLS = "Deleted %zu existing lcells";
inline constexpr const char* DELETE_ZIPI = "Delete zipi {} because it is fanout-free";
inline constexpr const char* LUTRAM_DISCONNECTED = "Disconnected data-in and address inputs on LUTRAM {} in ROM mode";
inline constexpr const char* LUTRAM_TAG = "lutram_disconnect_inputs_if_rom_mode";

}  // namespace RESYN_TEXT
