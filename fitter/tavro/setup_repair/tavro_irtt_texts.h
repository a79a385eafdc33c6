/*
 * Gives the timing tamer one place for its fixed wording, as compile-time pointers to string
 * literals in a single namespace. Nothing here formats or prints: a caller passes a format
 * together with its values, so the conversions in a text fix the number, order and types of the
 * arguments at the call. Changing a conversion therefore means changing the calls that use it.
 * Some texts are fragments or file-name patterns that the caller completes. Being inline, the
 * constants can be included in many translation units and still have one definition each.
 */
#pragma once
// The exact texts of the timing tamer: debug lines (printf formats), internal-error conditions,
// profile bins, phases and the names of the files it writes or runs.
namespace IRTT_TEXT {

// ---- Object and run ------------------------------------------------------------------------
inline constexpr const char* CONSTRUCTOR_CALLED = "IRTT constructor called";
inline constexpr const char* DESTRUCTOR_CALLED = "IRTT destructor called";
inline constexpr const char* CLIENT_NAME = "irtt";
inline constexpr const char* MODEL_ALREADY_LOADED = "Default Timing model is already loaded.";
// The %s needs a C string; a std::string passed straight to a printf-style variadic call is not
// valid.
inline constexpr const char* RUNNING_FULL_DAT = "IRTT: Running full DAT on corner %s";
// Adjacent literals are joined by the compiler without a separator, so the space before each
// closing quote is what keeps the words apart. The same holds for the other texts split over
// lines.
inline constexpr const char* HOLD_ONLY_MODEL =
    "Current default TDB corner (%s) is marked hold-only, this shouldn't happen! Contact the timing modeling team "
    "for more details.";
inline constexpr const char* PRINTING_CORNERS = "Printing Timing Corners";
inline constexpr const char* CHANGE_TO_SLOW_MODEL = "Current corner of corner_manager to DAT_SLOW_MODEL";
inline constexpr const char* REPEATS_UNCHANGED_RUN =
    "IRTT begins from the timing that an earlier run of this compile began from and left unchanged. Hence early "
    "exiting!";
inline constexpr const char* EARLY_EXIT =
    "IRTT has no clock domain(with valid slacks) to work on. Hence early exiting!";
// Both values are whole picoseconds: the worst slack first, then the total.
inline constexpr const char* BEFORE_REROUTING = "Before re-routing : Worst setup slack : %d ps, Total Worst setup slack : %d ps";
// Takes three ints and then a floating-point value; the convergence number comes before the two
// slacks that BEFORE_REROUTING starts with.
inline constexpr const char* AFTER_REROUTING =
    "After re-routing : Best convergence number %d, Worst setup slack : %d ps, Total Worst setup slack : %d ps, "
    "Figure of merit : %g";

// ---- Figures of merit ----------------------------------------------------------------------
inline constexpr const char* RAW_FOM_START = "Compute_raw_fom_per_domain";
// The map size is printed with %u, not %zu as for the counts further down, so a size_t has to be
// converted to unsigned int first. On a 64-bit platform the widths differ.
inline constexpr const char* RAW_FOM_DOMAIN = "base_fom_hashmap_size=%u, clock_domain=[%d, %d], base_wns=%d, new_wns=%d";
inline constexpr const char* RAW_FOM_VALUES =
    "clock_domain=[%d, %d], base_wns=%d, new_wns=%d, base_raw_fom=%lld, new_raw_fom=%lld";
// Has no conversion; it only marks the start of the calculation in the debug output.
inline constexpr const char* FOM_START = "compute_fom";
// The two ints in the brackets identify the clock domain, a pair of clocks, and come before the
// value. The other clock_domain texts use the same order.
inline constexpr const char* FOM_DOMAIN = "clock_domain=[%d, %d], domain_fom=%f";
inline constexpr const char* FOM_TOTAL = "total_fom=%f";
// The fmax texts expect megahertz, while slacks are reported in picoseconds, so a period has to be
// converted: 2000 ps is 1000000 / 2000 = 500 MHz.
inline constexpr const char* REQ_FMAX = "req fmax: %f MHz";
inline constexpr const char* MED_FMAX = "med fmax: %f MHz";
inline constexpr const char* WNS_FMAX = "wns fmax: %f MHz";
inline constexpr const char* GEOMEAN_MED_FMAX = "geomean med fmax: %f MHz";
inline constexpr const char* GEOMEAN_WNS_FMAX = "geomean wns fmax: %f MHz";
// Names a single latch clock by its number, not a domain pair, so it takes one int.
inline constexpr const char* CLOCK_WITHOUT_PERIOD =
    "IRTT: latch clock %d has no period; its clock domain is left out of the statistical figure of merit";

// ---- FTI run -------------------------------------------------------------------------------
inline constexpr const char* RESETTING_SLACKS = "resetting slacks on TDB netlist";
inline constexpr const char* BUILDING_FLOW_OPTIONS = "building FTI flow options";
inline constexpr const char* RUNNING_FLOW = "running FTI flow";
// Has no conversion. It tells the reader of the log that the summary which follows does not come
// from an analysis.
inline constexpr const char* FTI_SKIPPED =
    "FTI raw slack vector is empty, meaning timing analysis has been skipped. Leaving VPR timing result arrays and "
    "TDB netlist intact and returning a fake result summary struct.";
inline constexpr const char* FTI_SKIPPED_NO_SELECTION = "IRTT: FTI skipped its analysis; no connection is selected";
// The raw figure is an integer and the normalized one below is floating point, so the two formats
// cannot be exchanged.
inline constexpr const char* RAW_DOMAIN_FOM = "irtt raw m_domain_figure_of_merit=%d";
inline constexpr const char* NORMALIZED_FOM = "irtt normalized FOM=%g";
inline constexpr const char* FREEING_RATIOS = "freeing slack ratio vector";
inline constexpr const char* ANNOTATING_RATIOS = "annotating slack ratio on tdb netlist";

// ---- Candidate selection -------------------------------------------------------------------
inline constexpr const char* WORST_DOMAIN_QUEUED =
    "clock_domain = [%d, %d], total number of iterms in priority queue = %zu";
// The source and destination names come first, then the slack of this connection, then the worst
// slack of its domain. Both slacks are %d, so swapping them would go unnoticed by the compiler.
inline constexpr const char* WORST_ARC_TAKEN =
    "IRTT Source: %s, Destination: %s, Setup_Slack: %d Worst setup slack for domain = %d";
inline constexpr const char* WORST_DOMAIN_CHOSEN = "clock_domain = [%d, %d], Number of iterms in the vector = %zu";
// Two decimals are shown, so the log can hide a small difference: a threshold of 0.896 prints as
// 0.90, and a connection at 0.898 printed the same way is still above it.
inline constexpr const char* CRITICALITY_THRESHOLD = "Criticality above which all connections will be rerouted : %.2f";
inline constexpr const char* CRIT_DOMAIN_CANDIDATES = "clock_domain = [%d, %d], total number of iterms in the vector = %zu";
// Takes the same arguments in the same order as CRIT_ARC_LEFT: two names, the criticality, the
// slack and the worst slack. Keep the two in step so that one argument list fits both outcomes.
inline constexpr const char* CRIT_ARC_TAKEN =
    "IRTT [To be rerouted] Source: %s, Destination: %s, Criticality = %.2f, Setup_Slack: %d, Worst setup slack "
    "for domain = %d";
inline constexpr const char* CRIT_ARC_LEFT =
    "IRTT [Not to be rerouted] Source: %s, Destination: %s, Criticality = %.2f, Setup_Slack: %d Worst setup slack "
    "for domain = %d";
// The criticality limit comes before the count, so the floating-point argument stands between the
// two domain ints and the size_t.
inline constexpr const char* CRIT_DOMAIN_CHOSEN =
    "clock_domain = [%d, %d], Number of iterms with criticality >= [%.2f] = %zu";
inline constexpr const char* THRESHOLD_CANDIDATES = "Total of connections that can be rerouted : %zu";

// ---- External slack files ------------------------------------------------------------------
inline constexpr const char* TLP_SLACKS_FILE = "psyracad_tlp_slacks.csv";
// The file name is also spelled out inside several messages below, so renaming the file means
// changing those texts as well.
inline constexpr const char* CLOCK_DOMAIN_FILE = "psyracad_clock_domain_data.csv";
// A column name as it stands in the header of the slack file, which lets a header row be told from
// a data row.
inline constexpr const char* TLP_SLACKS_HEADER_FIELD = "tlp_gid";
inline constexpr const char* CLOCK_DOMAIN_HEADER_FIELD = "launch_clock_id";
inline constexpr const char* READING_TLP_SLACKS = "Reading in psyracad_tlp_slacks.csv";
// Shows the number first and then the text of the line, so a row can be found again in the file.
inline constexpr const char* TLP_SLACKS_LINE = "psyracad_tlp_slacks.csv[%d]: %s";
inline constexpr const char* TLP_SLACKS_LOADED = "Loaded %d rows from psyracad_tlp_slacks.csv.";
inline constexpr const char* CREATING_CLOCK_MAP = "Creating old_clk_name_to_clk_id_map for psyracad_clock_domain_data.csv";
inline constexpr const char* CLOCK_MAP_ENTRY = "old_clk_name_to_clk_id_map[%s] = %d";
inline constexpr const char* READING_CLOCK_DOMAINS = "Reading in psyracad_clock_domain_data.csv";
inline constexpr const char* CLOCK_DOMAIN_LINE = "psyracad_clock_domain_data.csv[%d]: %s";
inline constexpr const char* CLOCK_DOMAINS_LOADED = "Loaded %d rows from psyracad_clock_domain_data.csv.";
// Takes the file name, the line number and a reason. The reason is inserted as it is: printf does
// not expand conversions inside an argument.
inline constexpr const char* BAD_ROW = "IRTT: %s line %d skipped: %s";
// Has a conversion of its own, so it must be formatted with the clock name before the result can
// serve as the reason in BAD_ROW.
inline constexpr const char* UNKNOWN_CLOCK = "no clock of this design is named \"%s\"";
// The count comes before the file name here, the reverse of the string-then-number order in
// BAD_ROW.
inline constexpr const char* BAD_ROWS_SKIPPED = "IRTT: %d rows of %s skipped";
// A prefix that stops at the opening bracket. It has no conversion, so the domain and the closing
// bracket have to come from elsewhere.
inline constexpr const char* REQUIRED_TIME_LINE = "required_time_per_domain[";
// The three fallback texts describe successive lookups: the id of the connection, its slack row,
// then the row of its clock domain. Each later text can print the id that the first one lacks.
inline constexpr const char* NO_TLP_GID =
    "find_reroute_arcs_and_cache_criticality(): Unable to find tlp_gid for iterm: %s - falling back on non-psychic "
    "slack";
inline constexpr const char* NO_SLACK_ROW =
    "find_reroute_arcs_and_cache_criticality(): No psyracad slack data for tlp_gid %u: %s - falling back on "
    "non-psychic slack";
// The domain pair and the unsigned id come before the name, so the string is the last of four
// arguments.
inline constexpr const char* NO_DOMAIN_ROW =
    "find_reroute_arcs_and_cache_criticality(): No psyracad clock domain data for clock domain %d-%d (tlp_gid %u): "
    "%s - falling back on non-psychic slack";
// Takes ten values: the name, the unsigned id, old slack, old worst slack, old ratio, required
// time, new slack, new worst slack, new ratio and criticality. The required time is floating point
// here, whereas REQUIRED_TIME below prints an int.
inline constexpr const char* SLACK_APPLIED =
    "find_reroute_arcs_and_cache_criticality(): Applied psyracad Slack for iterm: %s - tlp_gid=%u, old_slack=%d, "
    "old_wns=%d, old_sr=%f, required_time=%f, new_slack=%d, new_wns=%d, new_sr=%f, crit=%f";

// ---- Manual rip-up -------------------------------------------------------------------------
inline constexpr const char* MANUAL_RIPUP_START = "Manually ripup iterms that are downstrem of gid=%u";
inline constexpr const char* MANUAL_RIPUP_ITERM = "iterm=%s";
// The name comes before the domain pair, unlike the texts that open with clock_domain.
inline constexpr const char* MANUAL_RIPUP_ADD = "Manually ripping up iterm=%s in clock_domain[%d,%d]";

// ---- Re-route of the chosen connections ----------------------------------------------------
inline constexpr const char* REROUTE_COUNT = "clock_domain = [%d, %d], Number of iterms that will be rerouted = %zu";
// Carries its own line end, unlike REROUTE_COUNT above; a printing routine that adds one would
// leave an empty line after it.
inline constexpr const char* ROUTING_TO_RESOLVE_CONGESTION = "Routing to resolve congestion\n";
inline constexpr const char* IMPLEMENT_SUCCEEDED = "VCM successfully re-routed connections!";
inline constexpr const char* IMPLEMENT_FAILED = "VCM could not re-route connections successfully... Hence undo!";
// After the name come three ints, the criticality as floating point, and two more ints. A bool
// passed for from_cache is promoted to int and prints as 0 or 1.
inline constexpr const char* CALLBACK_CONNECTION =
    "In get_dbs_and_crits_irtt_callback() iterm %s delay %d normalized_slack %d maxdb %d crit %g from_cache %d num "
    "zipis %d\n";
// The limit comes first and the delay second, the reverse of their order in CALLBACK_CONNECTION.
inline constexpr const char* CALLBACK_MAXDB_BELOW_DELAY =
    "In get_dbs_and_crits_irtt_callback() maxDB (%d) is less than delay (%d)\n";
// Both numbers are size_t: the length of the list, then the index. With zero-based indexing a list
// of 2 entries has none for index 2.
inline constexpr const char* CALLBACK_SHORT_BUDGET_LIST =
    "In get_dbs_and_crits_irtt_callback() the delay budgets of iterm %s hold %zu entries, none for index %zu: maxDB "
    "from its slack";
inline constexpr const char* ROUTING_INFO_FILE = "irtt_routing_info.txt";
// The pieces of the routing report are plain fragments without conversions. The leading line break
// here ends whatever came before and sets the blocks apart.
inline constexpr const char* ROUTING_INFO_ITERM = "\nIterm : ";
// Starts with a tab and ends with a space, so the number of the slot has to be written after it.
inline constexpr const char* ROUTING_INFO_SLOT = "\tIteration ";
// Brings its own line break, so it can finish a line begun with the slot fragment.
inline constexpr const char* ROUTING_INFO_NOT_REROUTED = "Not rerouted\n";

// ---- Delay budgets and criticalities -------------------------------------------------------
inline constexpr const char* MINDR_CLIENT_NAME = "irtt";
inline constexpr const char* CURRENT_HYDRA_DELAYS = "Routing to get current hydra delays";
// A fallback notice, not an error: the delays then come from the arc records and not from a
// routing.
inline constexpr const char* CURRENT_DELAYS_INCOMPLETE =
    "IRTT: the change manager has no complete routing for every leaf; current delays taken from the arc records";
inline constexpr const char* START_ASSIGNING = "Start assigning Delay Budgets and Criticalities";
inline constexpr const char* LEAF_ITERM = "Iterm : %s";
// The texts beginning with a tab are details indented under the LEAF_ITERM line of the same
// connection.
inline constexpr const char* MINDR_NO_ROUTE = "\tNot supported at this moment due to a no-route in MinDR";
// The delay pairs are given as minimum, then maximum, in this text and in the three that follow.
inline constexpr const char* MINDR_IC_DELAY = "\tMinDR IC Delay : %d(Min) %d(Max)";
inline constexpr const char* MINDR_CELL_DELAY = "\tMinDR Cell Delay : %d(Min) %d(Max)";
inline constexpr const char* CURRENT_IC_DELAY = "\tCurrent IC Hydra Delay : %d(Min) %d(Max)";
inline constexpr const char* CURRENT_CELL_DELAY = "\titerm Current Cell Hydra Delay : %d(Min) %d(Max)";
inline constexpr const char* ONE_ZIPI = "There is a leim zipi on this connection";
inline constexpr const char* TWO_ZIPIS = "There are 2 zipis on this connection";
// One level up corresponds to a single zipi in the path; the text below covers the search that
// went up a second level.
inline constexpr const char* NO_ARC_ONE_LEVEL = "Error could not find cached arc for iterm %s after traversing up one level";
inline constexpr const char* NO_ARC_TWO_LEVELS =
    "Error could not find cached arc for iterm %s after traversing up !two! levels";
inline constexpr const char* FIRST_ARC_MAXDB = "\tGiving first arc iterm %s a maxDB of %d";
// Either label can fill the first %s of LEAF_SLACKS: with this one the line starts "leaf iterm="
// followed by the name.
inline constexpr const char* LABEL_LEAF = "leaf iterm";
inline constexpr const char* LABEL_ZIPI = "zipi iterm";
// Two strings, the label and the name, come before six ints: the domain pair, the worst slack, the
// setup slack, d_0 and d_min.
inline constexpr const char* LEAF_SLACKS = "\t%s=%s, clock_domain=[%d, %d], wns=%d, setup_slack=%d, d_0=%d, d_min=%d";
inline constexpr const char* REQUIRED_TIME = "\trequired time=%d";
// Three ints in the order minimum, maximum, delay before the rip-up, so the old delay can be
// compared with the new limits on one line.
inline constexpr const char* NEW_BUDGET =
    "\tNew Hydra Delay Budget for root of iterm : %d(Min) %d(Max), delay_before_ripup : %d";
// %f prints six decimals, so the effect of an adjustment smaller than that does not show.
inline constexpr const char* ASSIGNING_CRIT = "\tAssigning crit = %f, adjusted crit = %f";
inline constexpr const char* CORRELATION =
    "In perform_correlation_analysis() iterm %s existing_max_delay %d rerouted_hydra_max_delay %d\n";

// ---- Convergence iterations ----------------------------------------------------------------
inline constexpr const char* BASE_RAW_FOM = "calling compute base raw fom";
inline constexpr const char* EARLY_EXIT_ON_FOM =
    "Early exiting due to fom being too high, not much to be gained by continuing";
inline constexpr const char* COULD_NOT_CONVERGE = "Timing Tamer could not converge at any convergence number!";
inline constexpr const char* BEST_CONVERGENCE = "The best routing convergence occurred at convergence number %d";
// This text and the next take the same single iteration number and differ only in the word before
// or after, which lets the two states be paired in the log.
inline constexpr const char* BEFORE_REROUTE = "iteration = %d, before reroute";
inline constexpr const char* AFTER_REROUTE = "iteration = %d, after reroute";
inline constexpr const char* DOMAIN_REROUTABLE = "clock_domain = [%d, %d], Number of iterms that can be rerouted = %zu";
inline constexpr const char* NO_REROUTING = "No rerouting in iteration %d. Hence no more iterations required.";
inline constexpr const char* FOM_FROM_FTI = "getting fom from fti";
inline constexpr const char* NEW_RAW_FOM = "calling compute new raw fom";
// Says that the value is absent for this number, so no FOM_VALUE line should be expected to
// describe it.
inline constexpr const char* FOM_NOT_MEASURED =
    "IRTT: no connection was selected after convergence number %d; its figure of merit is not measured";
// %g keeps small values readable: 0.00001234 prints as 1.234e-05, where the %f of FOM_UPDATED
// gives 0.000012.
inline constexpr const char* FOM_VALUE = "fom=%g";
inline constexpr const char* ITERATION_SUMMARY =
    "After re-routing iteration %d : Worst setup slack : %d ps, Total worst setup slack : %d ps, Figure of merit : %g";
inline constexpr const char* BASE_UPDATE = "FOM has improved by a big factor. We will update base iteration and base fom";
inline constexpr const char* BASE_ITERATION_UPDATED = "Base iteration has been updated to iteration %d";
inline constexpr const char* FOM_UPDATED = "Fom has been updated to %f";

// ---- Internal-error conditions -------------------------------------------------------------
inline constexpr const char* NO_DEVICE = "dev_device";
inline constexpr const char* NO_DIE_INFO = "die_info";
inline constexpr const char* NO_ROUTE_INFO = "m_route_info";
inline constexpr const char* NO_TDB_NETLIST = "m_tdb_netlist";
inline constexpr const char* DAT_NOT_LOADED = "dat_loaded";
inline constexpr const char* MODEL_NOT_LOADED = "m_corner_manager->has_corner(m_default_slow_model)";
inline constexpr const char* NO_WORST_SLACKS = "!worst_setup_slack_per_domain.empty()";
inline constexpr const char* DOMAIN_NOT_MEASURED = "it != m_new_fom_pair_per_domain.end()";
inline constexpr const char* NO_DOMAINS = "num_domains >= 1";
// This pair is named after the relation in the text itself, not after the failure.
inline constexpr const char* PMIN_ABOVE_HALF = "pmin>log05";
inline constexpr const char* PMAX_BELOW_HALF = "pmax<log05";
inline constexpr const char* NO_CLOCK_DOMAINS = "num_clock_domains>=1";
inline constexpr const char* NO_RATIOS = "!fti_result.m_slack_ratio_vec.empty()";
// The pointer has to be tested before EMPTY_CLOCK_NETWORK, whose condition dereferences it.
inline constexpr const char* NO_CLOCK_NETWORK = "fti_result.m_edge_is_in_clk_network";
inline constexpr const char* EMPTY_CLOCK_NETWORK = "!fti_result.m_edge_is_in_clk_network->empty()";
inline constexpr const char* NO_EDGE = "edge";
inline constexpr const char* PREV_ID = "prev_id != KGL::INVALID_ID";
// Two zipis cut a connection into three segments, which agrees with the limit of 3 here and in
// TOO_MANY_SEGMENTS.
inline constexpr const char* TOO_MANY_ARCS = "iterm_info_vec[index].arcs.size() <= 3";
// States the event that went wrong, not a condition that should have held.
inline constexpr const char* RESTORE_FAILED = "VCM::restore_checkpoint failed";
// Together with the next text this gives a count from one: at iteration 3 the list must hold
// exactly 3 entries.
inline constexpr const char* ITERATION_BELOW_ONE = "iteration > 0";
inline constexpr const char* ITERATION_INFO_SIZE = "iteration_info.size() == iteration";
inline constexpr const char* NO_ENTRIES = "!iteration_info.empty()";
inline constexpr const char* NO_ROOT_ITERM = "root_iterm";
inline constexpr const char* NO_SOURCE_OTERM = "source_oterm";
inline constexpr const char* NOT_ZIPI = "CUT_ATOM_UTIL::is_zipi_marked_reg(source_oterm->get_my_node())";
inline constexpr const char* TOO_MANY_SEGMENTS = "db_vec.size() <= 3";
// The condition is the constant false, so the report says nothing beyond the place; the name of
// this constant tells the cause.
inline constexpr const char* NO_CACHED_ARC = "false";
inline constexpr const char* NO_TIMING_NODE = "node";
// The limit is inclusive, so the last permitted value equals the number of iterations.
inline constexpr const char* SLOT_OUT_OF_RANGE = "iteration <= irtt_number_of_iterations";

// ---- Profile bins --------------------------------------------------------------------------
inline constexpr const char* BIN_MAIN_RUN = "IRTT main run function";
inline constexpr const char* BIN_LOAD_MODEL = "IRTT Load Default Timing Model and do DAT";
// Three separate bins keep the analyses with new, old and no RACAD skews apart in the profile.
inline constexpr const char* BIN_NEW_RACAD = "Timing Analysis with new RACAD clock skews";
inline constexpr const char* BIN_OLD_RACAD = "Timing Analysis with old RACAD clock skews";
inline constexpr const char* BIN_NO_RACAD = "Timing Analysis without RACAD";
inline constexpr const char* BIN_RAW_FOM = "Compute raw fom";
inline constexpr const char* BIN_RUN_FTI = "Run FTI";
inline constexpr const char* BIN_GB_PARAMETERS = "Build FTI_GB parameters";
inline constexpr const char* BIN_ANNOTATE_RATIOS = "Annotate slack ratio on tdb netlist";
inline constexpr const char* BIN_TIMING_RESULT = "TDB timing analysis result";
inline constexpr const char* BIN_WORST_SLACK_SELECTION = "Find arcs with worst setup slacks";
inline constexpr const char* BIN_CRIT_SELECTION = "Find reroutable arcs with criticality";
inline constexpr const char* BIN_THRESHOLD = "Find lower limit for criticality";
inline constexpr const char* BIN_BUILD_FOREST = "Build iterms forest";
inline constexpr const char* BIN_FIND_BUDGETS = "Find iterms to reroute with their delay budgets";
inline constexpr const char* BIN_CONVERGENCE = "IRTT Convergence function";

// ---- Phases and files ----------------------------------------------------------------------
inline constexpr const char* PHASE_BEFORE = "IRTT : Before Rerouting";
inline constexpr const char* PHASE_AFTER = "IRTT : After finishing rerouting";
// Ends with a space because the iteration number is to be appended; there is no %d to fill.
inline constexpr const char* PHASE_AFTER_ITERATION = "IRTT : After Rerouting Iteration ";
inline constexpr const char* TCL_SCRIPT = "tavro_irtt.tcl";
// The three dump names start with a dot, so each can follow a base name; used alone on Unix it
// would be a hidden file.
inline constexpr const char* ATOM_NETLIST_DUMP = ".irtt_pre_atom_netlist.txt";
inline constexpr const char* TDB_NETLIST_DUMP = ".irtt_pre_tdb_netlist";
inline constexpr const char* ROUTING_DUMP = ".irtt_pre_cdb_re_netlist.rt";
inline constexpr const char* HISTOGRAM_BEFORE = "Irtt_setup_slack_histogram_before_rerouting.txt";
inline constexpr const char* HISTOGRAM_AFTER = "Irtt_setup_slack_histogram_after_finishing_rerouting.txt";
// The number goes in before the extension, so iteration 2 does not overwrite the histogram of
// iteration 1.
inline constexpr const char* HISTOGRAM_AFTER_ITERATION = "Irtt_setup_slack_histogram_after_rerouting_itertion%d.txt";
// The CSV pairs are "irtt_<stage>_slacks_by_tlp.csv" and "irtt_<stage>_wns_by_clock_domain.csv".
inline constexpr const char* STAGE_PREROUTE_NORACAD = "preroute_noracad";
// The stage texts fill the %s of the two patterns below; this one gives
// irtt_preroute_racad_slacks_by_tlp.csv.
inline constexpr const char* STAGE_PREROUTE_RACAD = "preroute_racad";
inline constexpr const char* STAGE_POSTROUTE_OLDRACAD = "postroute_oldracad";
inline constexpr const char* STAGE_POSTROUTE_NEWRACAD = "postroute_newracad";
inline constexpr const char* STAGE_POSTROUTE_NORACAD = "postroute_noracad";
inline constexpr const char* SLACKS_BY_TLP_FILE = "irtt_%s_slacks_by_tlp.csv";
inline constexpr const char* WNS_BY_DOMAIN_FILE = "irtt_%s_wns_by_clock_domain.csv";

}  // namespace IRTT_TEXT
