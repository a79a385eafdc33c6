/*
 * Keeps the wording of the placement code in one namespace, so that the group solver and the
 * switch-delay cache name a text and pass only its values. Placeholders use printf notation, which
 * makes the number, order and width of the arguments part of a text: change one and its callers
 * must change too. Many internal-error texts quote the condition that must hold, so they read as
 * the opposite of the failure. The solver and the cache builder both pass the same SOURCE with
 * their own line number, so it is the condition text that tells which check failed. The
 * definitions are inline, so several source files can include them without clashing.
 */
#pragma once
// Texts of periphery-core transfer placement: debug lines, internal-error conditions, option
// names and profile bins.
namespace P2C_TEXT {

// ---- Options ----------------------------------------------------------------------------------
inline constexpr const char* OPTION_VERBOSE = "tavro_verbose_p2c_placement";
// An option name is a lookup key, not prose: it has to match the registered option character for
// character, so rewording one here changes which option is meant.
inline constexpr const char* OPTION_DISALLOW_PARTIAL = "tavro_disallow_partial_p2c_placement";
inline constexpr const char* OPTION_PUBLISH = "tavro_p2c_publish_routing";
inline constexpr const char* OPTION_PUBLISH_WIRE_BASED = "tavro_p2c_publish_routing_for_wire_based";
inline constexpr const char* OPTION_BOTH_SIDES = "tavro_perform_check_for_core_ff_constrainted_on_both_side";
inline constexpr const char* OPTION_TWO_CORNERS = "tavro_p2c_use_two_corners";
inline constexpr const char* OPTION_SLACK_ESTIMATION = "tavro_p2c_perform_slack_estimation";
// Takes the name, the rejected value and the value used in its place, in that order. The
// granularity is the divisor in the MISSING_BAND condition, so 0 would divide by zero and a
// negative value would reverse the order of the bands.
inline constexpr const char* BAD_GRANULARITY = "%s is %d, below 1: using %d";

// ---- Internal errors ----------------------------------------------------------------------------
inline constexpr const char* SOURCE = "fitter/tavro/tavro_periphery_to_core_placement";
inline constexpr const char* NO_BUNDLE = "DBCM chip must be loaded before running delay annotation!";
inline constexpr const char* NO_CHIP_ENTRY = "m_chip_db_entry";
// Differs from NO_A2C_FOR_LOCK only by the member prefix. Keeping the two strings distinct is what
// separates the two checks in an error report.
inline constexpr const char* NO_A2C = "m_a2c";
inline constexpr const char* NO_TIMING_MODEL = "m_default_timing_model";
inline constexpr const char* INVALID_TIMING_MODEL = "dev_timing_model_enum != DEV_TIMING_MODEL_INVALID";
// DEV_ILLEGAL_GLOBAL_ID marks a gid that was not found, here and in the port, register and LAB
// cell conditions further down.
inline constexpr const char* NO_ZIPI_LOCATION = "gid != DEV_ILLEGAL_GLOBAL_ID";
inline constexpr const char* NO_TDC_UTILITY = "m_tdc_utility != 0";
inline constexpr const char* TDC_OUT_OF_STEP = "m_env->tdc_utility_reflects_atom_netlist_exactly()";
inline constexpr const char* BAD_TA_TYPE = "ta_type == HOLD";
inline constexpr const char* UNSUPPORTED_TA_TYPE = "Unsupported Timing Analysis type when running timing analysis";
// The band key is the distance from the lower bound divided by the granularity. With whole
// numbers, a slack of 57, a lower bound of 7 and a granularity of 10 give band 5, and the
// condition demands that this band already exists in the group.
inline constexpr const char* MISSING_BAND = "slack_window_group.count((cit->second - max_slack_lower_bound) / granularity) != 0";
// Raised by the switch-delay cache when route graph 0 is null. The check comes before the
// blacklist is set up and before the first element is read, because the element loop dereferences
// the graph.
inline constexpr const char* NO_ROUTE_GRAPH = "dygr_route_graph";
inline constexpr const char* INVALID_INSTANCE = "instance_id != DBCM_TREE::INVALID";
inline constexpr const char* NO_PORT_GID = "port_re_gid != DEV_ILLEGAL_GLOBAL_ID";
inline constexpr const char* NO_A2C_FOR_LOCK = "a2c";
inline constexpr const char* C2P_DESTINATION_VALUES = "have_c2p_assignment(dst_node, &new_matrix)";
// The two sizes must agree because groups and matrices are kept in separate vectors; three groups
// with two matrices would fail this condition.
inline constexpr const char* P2C_GROUP_VECTORS = "p2c_matrix_vec.size() == p2c_ff_with_same_control_signals_2d_vec.size()";
// Either half is enough: a register passes when its location is already an FF element, or when FF
// is merely its default element.
inline constexpr const char* FF_A = "ff_a->get_location_element() == DEV_ELEMENT_FF || ff_a->get_default_dev_element() == DEV_ELEMENT_FF";
inline constexpr const char* FF_B = "ff_b->get_location_element() == DEV_ELEMENT_FF || ff_b->get_default_dev_element() == DEV_ELEMENT_FF";

// ---- Timing model ---------------------------------------------------------------------------------
inline constexpr const char* NOT_DEFAULT_SLOW = "FITCC P2C: WARNING: %s is not a default slow corner FDI ddb, so it only contains delay data for scaling factor computation and should not be used.";
inline constexpr const char* LOADING_DEFAULT_SLOW = "FITCC P2C: WARNING: The default slow timing corner of the device %s is %s. The fitter will load this FDI ddb instead ";
// Both flags are printed through %s, so the caller has to pass them as text and not as bool.
inline constexpr const char* LOADED_SLOW = "FITCC P2C: Loaded slow corner FDI ddb: IS_REAL_MODEL=%s; IS_FULLY_SAMPLED=%s";
// Rise comes before fall, as in GLOBAL_SCALING. Both are %g, so swapped arguments would still
// print without complaint.
inline constexpr const char* LOCAL_SCALING = "p2c hold local scaling factor: %g(min_rise), %g(min_fall)";
inline constexpr const char* GLOBAL_SCALING = "p2c hold global scaling factor: %g(min_rise), %g(min_fall)";

// ---- Profile bins -------------------------------------------------------------------------------
inline constexpr const char* BIN_CATEGORY = "VPR - Other";
inline constexpr const char* BIN_USABLE_WIRES = "Periphery Core Transfer Optimization - build usable wire weight cache";
inline constexpr const char* BIN_SLACK_ESTIMATION = "Periphery Core Transfer Optimization - Slack Estimation";
inline constexpr const char* BIN_ANNOTATE = "Periphery Core Transfer Optimization - Slack Estimation - annotate_core_clock_delay_on_tdb_netlist";
inline constexpr const char* BIN_SLACK_WINDOW = "Periphery Core Transfer Optimization - Slack Estimation - compute_slack_window";
// The bin is opened after the early return for a cache that is already built, so repeated calls
// add nothing to it. It spans the whole build, including the final sort and the serial insertion
// into the cache.
inline constexpr const char* BIN_SWITCH_DELAYS = "Periphery Core Transfer Optimization - build switch delay cache";
// Covers only the serial loop that collects the indices of existing route elements. Moving the
// finished records into the cache is not counted here but in the enclosing bin.
inline constexpr const char* BIN_SWITCH_DELAYS_MOVE = "Periphery Core Transfer Optimization - build switch delay cache - move to vector";
// Covers the parallel loop together with the parallel claim around it. Both end with the same
// scope, before the runs are sorted.
inline constexpr const char* BIN_SWITCH_DELAYS_PARALLEL = "Periphery Core Transfer Optimization - build switch delay cache - parallel part";

// ---- Slack estimation -----------------------------------------------------------------------------
inline constexpr const char* ELAPSED = "slack estimation takes %s";
// The two numbers carry no label in the output, unlike those of PERIPHERY_SETUP_ANNOTATION, so
// their meaning rests on the order in which the caller passes them.
inline constexpr const char* AVERAGE_CORE = "%s average delay for core is %d %d";
inline constexpr const char* AVERAGE_PERIPHERY = "%s average delay for periphery is %d %d";
inline constexpr const char* GLOBAL_TYPE = "global type is %d";
inline constexpr const char* PERIPHERY_SETUP_ANNOTATION = "1: %d(min) %d(max)";
inline constexpr const char* ANNOTATING = "annotating %d(min) %d(max) back to the core clock iterm edge";
inline constexpr const char* MAX_ANALYSIS = "max timing analysis";
inline constexpr const char* MIN_ANALYSIS = "min timing analysis";
inline constexpr const char* SRC_DST = "src_gid is %d and dst_gid is %d for %d";
// The limit is spelled out in the text and not passed in, so a changed threshold in the check has
// to be changed here as well.
inline constexpr const char* SLACK_ABOVE = "slack is above 1000";
// The unit follows the number directly, so the slack must be passed as whole picoseconds: 35
// prints as "35ps".
inline constexpr const char* P2C_SLACK = "the p2c %s slack is %dps on core ff %s";
inline constexpr const char* C2P_SLACK = "the c2p %s slack is %dps on core ff %s";
inline constexpr const char* P2C_GENERAL_WINDOW = "P2C: GENERAL WINDOW (%d -> %d)";
inline constexpr const char* C2P_GENERAL_WINDOW = "C2P: GENERAL WINDOW (%d -> %d)";

// ---- Slack windows ------------------------------------------------------------------------------
inline constexpr const char* P2C_BEFORE_GROUPING = "p2c slack window before grouping:";
inline constexpr const char* C2P_BEFORE_GROUPING = "c2p slack window before grouping:";
inline constexpr const char* P2C_AFTER_GROUPING = "p2c slack window after grouping:";
inline constexpr const char* C2P_AFTER_GROUPING = "c2p slack window after grouping:";
inline constexpr const char* WINDOW_TRANSFER = "    %d  %d  %d";
// Four integers in a fixed order: lower end, upper end, number of members, granularity. For
// example 0, 50, 4 and 10 print "max slack range: 0->50, group size is 4 with granularity 10".
inline constexpr const char* WINDOW_RANGE = "max slack range: %d->%d, group size is %d with granularity %d";
inline constexpr const char* WINDOW_GRID = "slack window grid:";
// Indentation carries the nesting of the grid: a band is indented by 4 blanks, its members by 8
// and the windows around the guardband by 12. Changing one depth breaks the reading of the others.
inline constexpr const char* WINDOW_BAND = "    %d";
inline constexpr const char* WINDOW_MEMBER = "        %d %d";
// Minimum comes first here, while IMPOSSIBLE and LARGE_WINDOW print the maximum first. All are %d,
// so a mix-up shows only as wrong numbers in the log.
inline constexpr const char* WINDOW_BEFORE_GUARDBAND = "            final min before guardband :%d max:%d";
inline constexpr const char* WINDOW_AFTER_GUARDBAND = "            final min after guardband :%d max:%d";
inline constexpr const char* WINDOW_ENTRY = "   (%d, %d) ->  %d  %d";

// ---- Port resolution ------------------------------------------------------------------------------
inline constexpr const char* NOT_ONE_MAPPING = "Ignoring P2C/C2P for TERM %s of atom %i (%s) of type = %s: it has %d port mappings, but we only deal with TERM with exact 1 port mapping";
inline constexpr const char* TERM_ICD = "TERM %s of atom %i (%s) of type = %s has a ICD name of %s with gid=%u";
inline constexpr const char* ENTERING_TOP_LEVEL = "entering get_most_top_level_port_gid for %u";
inline constexpr const char* NO_STITCHED_MAPPING = "couldn't find mapping for %u";
inline constexpr const char* MULTIPLE_CHILDREN = "found multiple children for %u";
// The gid is printed unsigned and the tree id signed, so the two arguments are not interchangeable
// even though both are integers.
inline constexpr const char* RETURNING_GID = "returning gid: %u; tree id: %d";
inline constexpr const char* ADDING_MAPPING = "adding mapping from %u to %d";

// ---- Discovery --------------------------------------------------------------------------------------
inline constexpr const char* DEVICE_SIZE = "device size is %d %d";
inline constexpr const char* BOTH_CONSTRAINTS = "User sets both p2c and c2p constraints on the same core signal %s, skipping";
// The signal name is followed by two corners, each as a coordinate pair: 3, 4, 7 and 9 print "(3,
// 4) to (7, 9)".
inline constexpr const char* REGION = "new_matrix.region_constraint for %s is (%d, %d) to (%d, %d)";
inline constexpr const char* ATOM = "atom %s";
inline constexpr const char* HAS_ITERM = "    has iterm: %d";
inline constexpr const char* NO_DATA_DRIVER = "Core ff %s data in has no driver, skipping";
inline constexpr const char* NO_U2B2_PORT = "couldn't find u2b2 top level port id, skipping";
inline constexpr const char* NO_STITCHED_PORT = "couldn't find most top level port id via existing blc+fcd stitched network, skipping";
inline constexpr const char* NO_PORT_MAPPING = "couldn't find most top level port id via port mapping, skipping";
// A top-level port can serve one connection only, so a port that was already visited is reported
// instead of being recorded a second time.
inline constexpr const char* P2C_VISITED = "this top level port id has been visted before, we can't handel 1-to-many p2c connections";
inline constexpr const char* C2P_VISITED = "this top level port id has been visted before, we can't handel 1-to-many c2p connections";
inline constexpr const char* P2C_BOTH_SIDES = "core ff %s also drives a periphery input, skipping p2c";
inline constexpr const char* C2P_BOTH_SIDES = "core ff %s is also driven by a periphery output, skipping c2p";
inline constexpr const char* NO_ACF = "no acf on either core or periphery, skipping";
// Ends in a colon because the path itself goes on the FROM and TO lines; without them the message
// does not say which path is meant.
inline constexpr const char* IMPOSSIBLE = "Impossible to meet timing requirement (max: %d; min: %d) for this p2c path:";
inline constexpr const char* FROM = "From: %s";
inline constexpr const char* TO = "To: %s";
inline constexpr const char* LARGE_WINDOW = "Slack window (max:%d, min:%d) is large enough to meet the timing, so skip optimization for this p2c path:";
// Nine arguments, with maximum before minimum for wires and for delays. The wire limits are
// integers, whereas the delays must already be formatted as strings.
inline constexpr const char* RECORDED = "Periphery -> name: %s   x: %d   y: %d       Core -> name: %d:%s        matrix: max_wire %d, min_wire %d, max_delay %s, min_delay %s ";
inline constexpr const char* TOP_LEVEL_PORT = "top level port: %d, source: %s";

// ---- Groups -----------------------------------------------------------------------------------------
inline constexpr const char* BLACKLIST_EXACT = "adding location to p2c flow solver blacklist - (%d, %d) - (%d-%s, %d)";
// A region of one by one leaves a single coordinate pair, for example (5, 7) to (5, 7), so it pins
// the node as firmly as an exact location does.
inline constexpr const char* BLACKLIST_BOX = "node %d-%s has the following 1*1 region constraint (%d, %d), adding to p2c flow solver blacklist";
inline constexpr const char* P2C_PATHS = "p2c: got %d targeted paths";
inline constexpr const char* C2P_PATHS = "c2p: got %d targeted paths";

// ---- Metadata -----------------------------------------------------------------------------------------
inline constexpr const char* META_RETIMER_NO_TOUCH = "RETIMER_NO_TOUCH";
// Like option names, metadata names are keys. The mixed case is part of the key and must not be
// evened out.
inline constexpr const char* META_SPAR_NO_TOUCH = "SPaR_NO_TOUCH";
inline constexpr const char* META_LOCKED = "LOCKED";

// ---- Driver ---------------------------------------------------------------------------------------
inline constexpr const char* OPTION_SHOW_REPORT = "tavro_show_p2c_report";
inline constexpr const char* OPTION_MARK_HARD = "tavro_p2c_mark_routing_hard";
inline constexpr const char* OPTION_A2C_MIXED = "vpr_illegal_alm_when_a2c_bles_mixed_with_non_a2c_bles";
inline constexpr const char* MODIFIER_NAME = "p2c_c2p_register_placement";
inline constexpr const char* BIN_DRIVER = "Periphery Core Transfer Optimization";
// The trailing blank belongs to the fragment: a sentence built without this word then has no
// double blank, and one built with it needs no extra separator.
inline constexpr const char* ROUTING_WORD = "and routing ";
inline constexpr const char* ROUTED_WORD = "and routed ";
// Starts with a blank because it is appended to a count: "3" followed by this text with 8 gives "3
// of 8".
inline constexpr const char* OF_COUNT = " of %d";
inline constexpr const char* RANGE_BETWEEN_WIRES = "between %d and %d routing wire(s) from the periphery";
inline constexpr const char* RANGE_WITHIN_WIRES = "within %d routing wire(s) from the periphery";
// Delays are passed as formatted text, unlike the wire ranges above, which take integers.
inline constexpr const char* RANGE_WITHIN_DELAY = "within the delay range of %s from the periphery";
inline constexpr const char* RANGE_BETWEEN_DELAYS = "within the delay between %s and %s from the periphery";
inline constexpr const char* P2C_GROUP_COUNT = "# of p2c groups: %zu";
inline constexpr const char* C2P_GROUP_COUNT = "# of c2p groups: %zu";
// The group number is an int and the size a size_t. They can differ in width, so neither the order
// nor the placeholders can be changed on one side alone.
inline constexpr const char* C2P_GROUP = "working on c2p group %d with size %zu";
inline constexpr const char* P2C_MATRIX = "p2c matrix: %g(max), %g(min)";
inline constexpr const char* C2P_MATRIX = "c2p matrix: %g(max), %g(min)";
inline constexpr const char* ONLY_PLACE = "only place:finish group %d";
inline constexpr const char* P2C_PLACE_AND_ROUTE = "place and route:finish group %d";
inline constexpr const char* C2P_PLACE_AND_ROUTE = "place & route:finish group %d";
inline constexpr const char* RESULT_SIZE = "result size is %zu";
inline constexpr const char* P2C_GROUP_VECTOR_SIZES = "p2c_dests.size() == p2c_matrix_vec.size()";
inline constexpr const char* C2P_GROUP_VECTOR_SIZES = "c2p_dests.size() == c2p_matrix_vec.size()";
inline constexpr const char* NO_EXAMPLE_ATOM = "example_atom";
inline constexpr const char* A2C_WORKAROUND_AUTHOR = "tavro_p2c";
// The one entry here that is not a string. Printing it in printf notation takes %llu.
inline constexpr unsigned long long A2C_WORKAROUND_CASE = 301152;
inline constexpr const char* A2C_WORKAROUND = "should remove this when lblk is on in 15.1, or should fix run-time overhead of this";

// ---- Group solve ----------------------------------------------------------------------------------
inline constexpr const char* LEVEL = "LEVEL %d, we got %zu leftovers, starting another try";
// Printed in verbose mode when the tough solve of a pass leaves destinations unserved. The count
// is what remains after that solve: if 3 leftovers went in and 1 came back, it prints 1. Those
// destinations are then added to the working set, which is solved next in the same pass.
inline constexpr const char* TOUGH_LEFTOVERS = "failed to find solution for tough set, adding %zu leftovers to working set to run again";
// Heading without placeholders, sent through the plain-text debug call. It appears for C2P groups
// at the second debug level, even when there are no leftovers, because the solver tests for an
// empty list only afterwards.
inline constexpr const char* LEFTOVERS_ARE = " leftovers are: ";
// Receives the register's path, or an empty string when the register map holds null for the
// leftover; the line then consists of the indentation alone.
inline constexpr const char* LEFTOVER = "    %s";

// ---- Register placement ---------------------------------------------------------------------------
inline constexpr const char* NOT_A_CHAIN = "network.get_num_children(leaf_id) == 1";
inline constexpr const char* NO_ATOM_TO_PLACE = "atom_to_place";
inline constexpr const char* UNSUPPORTED_FAMILY = "Unsupported family";
// The window is half open: with an offset of 20 and NUM_SUBLOCS of 10, indices 20 to 29 pass and
// 30 fails.
inline constexpr const char* INDEX_OUTSIDE_WINDOW = "index >= offset && index < (offset + NUM_SUBLOCS)";
inline constexpr const char* NO_FF_LOCATION = "ff_location_gid != DEV_ILLEGAL_GLOBAL_ID";
inline constexpr const char* NO_SUBLOCATION = "subloc != -1";
// The quotes are escaped so that the text shows the condition as it would stand in code. It
// accepts "LABOUT" anywhere in the name, which is looser than NOT_A_LAB_OUTPUT.
inline constexpr const char* NOT_LABOUT = "labout.find(\"LABOUT\") != std::string::npos";
// Sets only an upper bound: 19 passes and 20 fails.
inline constexpr const char* LABOUT_NUMBER = "num < 20";
// The supported names are listed by hand, so the list has to be kept in step with the code that
// accepts them.
inline constexpr const char* UNSUPPORTED_LEIM = "The given leim is not supported in P2C, only leim{a, b, e, f, e0, e1, f0, f1} are supported";
inline constexpr const char* UNSUPPORTED_FAMILIES = "P2C/C2P Unsupported families";
inline constexpr const char* BCM_MAPPING = " bcm port mapping is %s";
inline constexpr const char* CORE_REGISTER = "Core Register -> name: %s lab_re id: %d     x:%d    y:%d    z:%d";
// Four strings in a row: atom, atom type, location type and location. Swapped arguments would go
// unnoticed by any type check.
inline constexpr const char* PLACING = "Placing atom %s with type %s to location with type %s:%s";
inline constexpr const char* META_LOCATION_LOCK = "LOCATION_LOCK";
inline constexpr const char* META_USE_WIRELUT = "USE_WIRELUT";
inline constexpr const char* WIRELUT_ENABLE = "WIRELUT_ENABLE";
inline constexpr const char* WIRELUT_DISABLE = "WIRELUT_DISABLE";

// ---- Publication ----------------------------------------------------------------------------------
inline constexpr const char* NO_FF_ATOM = "ff_atom";
inline constexpr const char* PUBLISH_HARD = "publish as hard!";
inline constexpr const char* PUBLISH_SOFT = "publish as soft!";

// ---- Action report --------------------------------------------------------------------------------
inline constexpr const char* NOT_OPTIMIZED = "Not Optimized";
inline constexpr const char* PLACED_NOT_ROUTED = "Placed but Not Routed";
inline constexpr const char* PLACED_AND_ROUTED = "Placed and Routed";
inline constexpr const char* NO_ACTION = "action != FITCC_RDB_NO_ACTION";

// ---- LCELL periphery router -------------------------------------------------------------------
inline constexpr const char* LCELL_MODIFIER_NAME = "place_and_route_c2p_lcell";
inline constexpr const char* LCELL_CANDIDATE = "working on lcell periphery router candidate: %d - %s";
inline constexpr const char* LCELL_FAILED = "Error: Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER acf on %d - %s";
inline constexpr const char* LCELL_UNROUTABLE = "Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER acf";
// Reports a rejected candidate and not a failure, since the search goes on with another location.
inline constexpr const char* LCELL_LOCATION_TAKEN = "(%d, %d) is taken by some other ff or lut, try another one";
inline constexpr const char* LCELL_ROUTING_TO = "wirelut %d is routing to lab re %d %d %d";
inline constexpr const char* LCELL_PLACED = "LCELL_PERIPHERY_ROUTER: Placed and routed wire LUT %s at GID %u";
// Builds a port name, not a message: 3 and 1 give "b3leout[1]". The name has to match the device's
// spelling exactly to be of use.
inline constexpr const char* LAB_PORT = "b%dleout[%d]";
inline constexpr const char* NO_FANOUT = "fanout";
inline constexpr const char* NO_DST_NODE = "dst_node";
inline constexpr const char* DST_NOT_PLACED = "dst_node->get_location_element() != DEV_ELEMENT_INVALID";
inline constexpr const char* NOT_A_WIRE_LUT = "CUT_LCELL_UTIL::atom_is_wire_lut(wirelut_atom)";
inline constexpr const char* NOT_A_LAB_RE = "re_type == DEV_ELEMENT_LAB_RE";
// Requires a T or B straight after "LABOUT". A name such as "LABOUT5" would satisfy NOT_LABOUT but
// not this condition.
inline constexpr const char* NOT_A_LAB_OUTPUT = "port.find(\"LABOUTT\") != std::string::npos || port.find(\"LABOUTB\") != std::string::npos";
inline constexpr const char* NO_LAB_CELL = "labcell_gid != DEV_ILLEGAL_GLOBAL_ID";
inline constexpr const char* NO_ROUTE = "found_route";

// ---- UIB/ESRAM core-to-periphery optimisation -------------------------------------------------
inline constexpr const char* UIB_MODIFIER_NAME = "uib_esram_c2p";
inline constexpr const char* BIN_UIB_ESRAM = "UIB/ESRAM C2P Optimization";
inline constexpr const char* OPTION_UIB_RETIMER = "rtm_post_plan_uib_esram_c2p_retimer";
inline constexpr const char* UIB_FANOUT_COUNT = "%s has %d fanouts to following UIB ports";
// Indented as a detail line below UIB_FANOUT_COUNT, one for each fanout; the trailing blank is
// part of the output.
inline constexpr const char* UIB_FANOUT = "   %s %s %d ";
inline constexpr const char* UIB_NO_STITCHED_PORT = "couldn't find most top level port id via existing blc+fcd stitched network";
inline constexpr const char* UIB_VISITED = "this top level port id has been visted before, we can't handle 1-to-many c2p connections";
inline constexpr const char* UIB_NOT_SIMPLE = "Skipping UIB ESRAM C2P ff %u since it is not a simple ff";
inline constexpr const char* UIB_NO_CLOCK = "Skipping UIB ESRAM C2P ff %u since does not have a connected clock";
inline constexpr const char* UIB_RECORDED = "UIB ESRAM Periphery -> name: %s   x: %d   y: %d       Core -> name: %d:%s ";
// Printed in verbose mode after the first solve with at most one counted wire. The number is the
// size of the tough set, which is later solved on its own with up to three wires, after the
// remaining destinations have been solved again.
inline constexpr const char* UIB_LEFTOVERS = "We got %zu leftovers, starting another try";
// The solver sets the top bit of the id before printing, so the value needs %u: leftover 5 appears
// as 2147483653, which a signed 32-bit int could not hold.
inline constexpr const char* UIB_LEFTOVER = "leftover: %u";
// Shared by two checks: the repeated solve without the tough set and the solve of the tough set
// itself must both leave nothing over. Only the line number passed along tells them apart.
inline constexpr const char* UIB_TOUGH_LEFTOVERS = "tough_set_leftovers.empty()";
// The number of connections comes first as a size_t, then the clock domain as an int.
inline constexpr const char* UIB_DOMAIN_DONE = "UIB ESRAM C2P placed and route %zu connections for this clock domain %d";
inline constexpr const char* UIB_UNCONSTRAINED = "Found an atom %s that has neither location constraint nor region constraint, but failed during uib esram placer";
// The leading negation matters: the condition demands at least one region constraint, so it fails
// on an empty map.
inline constexpr const char* UIB_NO_REGIONS = "!exsiting_region_constraint_map.empty()";

}  // namespace P2C_TEXT
