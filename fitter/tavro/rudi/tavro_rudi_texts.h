/*
 * Gives the keep-set code its wording, so that a call site holds only the arguments. The strings
 * are used in different ways: printf-style formats, whose conversions fix the number, order and
 * types of the arguments; brace patterns for file names; plain words and conditions passed on as
 * they stand; and INI names that are looked up letter by letter. A format must therefore change
 * together with its call sites. Each constant is inline, so the sources that include the header
 * share one object.
 */
#pragma once
// The exact texts of partition blackboxing's keep-set computation and its debug output: debug
// lines, internal-error conditions, dump-file patterns, profile bins and INI option names.
namespace RUDI_TEXT {

// The source that the keep-set computation's internal errors name.
inline constexpr const char* EXPANSION_SOURCE = "fitter/tavro/tavro_rudi_expansion";

// ---- Keep-set computation --------------------------------------------------------------------
inline constexpr const char* UPDATE_KEEP_SET = "Update keep set for partition %s for bbox %s";
// Takes an int and then a C string. The order is part of the contract, here and in FOUND_PORT:
// with the two swapped, the formatter would read an integer as an address.
inline constexpr const char* SIBLING_BBOX = "Found sibling BBOX during timing traversal %d %s";
inline constexpr const char* FOUND_PORT = "Found port during timing traversal %d %s";
// The partition's name comes first, then two size_t values. A set that grows from 120 to 150 atoms
// ends the line with "120 -> 150".
inline constexpr const char* EXPANDED_PARTITION = "RUDI: expand_nodes_to_keep on partition %s %zu -> %zu";
inline constexpr const char* REMOVES_PARTITION = "RUDI completely removes partition %d (%s)";
inline constexpr const char* REMOVED_PARTITIONS = "RUDI completely removed %zu partitions (%zu expansions performed)";
// Takes eight arguments: four ints, then four C strings. The pairs are grouped by type and not by
// endpoint, so both ends' numbers must be passed before the first name.
inline constexpr const char* BAD_CROSS_PATH = "BAD cross partition path %d -> %d (%d -> %d) (%s -> %s) %s -> %s";
inline constexpr const char* CHECK_ERRORS = "RUDI %zu errors determining keep_set!!";

// ---- Required atoms --------------------------------------------------------------------------
inline constexpr const char* REQUIRED_NODES = "add_required_nodes_to_keep_set[ %s ] : %zu -> %zu";
// The count is an unsigned int here, while the "Added" lines below take size_t. A container's
// size() has to be converted before it is passed to this one.
inline constexpr const char* KEEP_PARTITION = "KEEP partition %s - cannot be completely removed due to %u required nodes";
inline constexpr const char* GLOBAL_DRIVERS = "Added %zu global drivers";
inline constexpr const char* PERIPHERAL_ATOMS = "Added %zu peripheral atoms";
inline constexpr const char* EMIF_ATOMS = "Added %zu EMIF atoms";
inline constexpr const char* GLOBAL_ITERM_ATOMS = "RUDI: Added %zu atoms with global iterms for partition %s";
inline constexpr const char* DSP_ATOMS = "Added %zu dsp atoms";
inline constexpr const char* PRESERVED_FFS = "Added %zu ff atoms with syn_preserve or syn_noprune";
inline constexpr const char* PORTS_ADDED = "RUDI: Added %zu ports for partition %s";
inline constexpr const char* EMIF_SYMBOL = "EMIF";
inline constexpr const char* RR_CLOUD_SYMBOL = "RR_CLOUD";

// ---- Boundary traces -------------------------------------------------------------------------
inline constexpr const char* KEEP_UP_TO_REGISTERS = ".. RUDI to only keep nodes up to first registers";
// The number is the count that rudi_trace returns: the starting atom plus the atoms walked
// through, without the registers, RAM or DSP blocks where the walk stopped. A port that feeds one
// LUT and then a register reports 2, although three atoms are in the keep set.
inline constexpr const char* PORT_STATISTIC = ".... %s port(%s) led to %d keep nodes";
// This and the next two are stage tags that get_all_nodes_to_boundary_registers hands to
// print_rudi_stats; they contain no conversions.
inline constexpr const char* BEFORE_BLACKBOXIFY = "Before Blackboxify";
inline constexpr const char* AFTER_EXPAND_TO_FF = "After expand to FF";
inline constexpr const char* AFTER_BLACKBOXIFY = "After Blackboxify";

// ---- Expansion passes ------------------------------------------------------------------------
inline constexpr const char* EXPANSION_SWEEP = "expand_nodes_to_keep[%s:%zu]: %zu -> %u";
inline constexpr const char* FFS_SECONDARY_DRIVERS = "expand_ffs added %zu + %zu (zipi) secondary signal drivers";
inline constexpr const char* FFS_FANOUTS = "expand_ffs added %zu fanouts for %zu nodes with clock skew settings and %zu zipis";
inline constexpr const char* FFS_ZIPI_DRIVERS = "expand_ffs added %zu drivers for zipi ffs";
// The two settings are printed as long long. A 64-bit type that is plain long on some platform
// needs a cast to match.
inline constexpr const char* CLOCK_SKEW_SETTINGS = "has_clock_skew_settings: atom %u time borrow %lld pulse width level %lld";
inline constexpr const char* GLOBAL_FANOUT = "rudi_expand_global_fanout added %zu nodes";
inline constexpr const char* HIERARCHICAL_BOX = "expand_hierarchical: box %s for partition %s";
inline constexpr const char* HIERARCHICAL_ADDED = "RUDI: expand_hierarchical added %zu nodes for partition %s";
inline constexpr const char* LUTRAM_SLICES = "expand_lutram_slices added %zu nodes";
inline constexpr const char* RAM_SLICES = "expand_ram_slices added %zu nodes";
inline constexpr const char* BYPASSED_FFS = "expand_bypassed_ffs found %zu bypassed_ffs, added %zu nodes";
inline constexpr const char* QFB_SYMBOL = "QFB";

// ---- Dumps, statistics, banners --------------------------------------------------------------
// File names ("{:03}": the dump number, at least three digits; "{}": the caller's tag).
inline constexpr const char* DIRECTIVES_FILE = "rudi-directives-{:03}-{}.dump";
inline constexpr const char* NETLIST_FILE = "rudi-netlist-{:03}-{}.dump";
inline constexpr const char* ROUTING_FILE = "rudi-routing-{:03}-{}.rt";
inline constexpr const char* DUMPING_DIRECTIVES = "Dumping directives to %s";
inline constexpr const char* DUMPING_NETLIST = "Dumping netlist to %s";
// Takes two strings, two ints and a double; the doubled percent sign prints one. With 2000 atoms
// of which 500 are kept, the line ends in "atoms(2000) ==> KEEPING (500 = 25.00%)".
inline constexpr const char* STATS = "RUDI stats @ %s: Netlist (%s) atoms(%d) ==> KEEPING (%d = %.2f%%)";

// An array of line pointers with no null entry at its end, like the other banner arrays. A loop
// has to take its bound from the array itself, so lines can be added or removed here without
// touching a count.
inline constexpr const char* START_BANNER[] = {
    " _______________________________________________",
    "|                                               |",
    "|   Blackboxing preserved partitions            |",
    "|                                               |",
    "|      ____________          ____________       |",
    "|     |            |        |            |      |",
    "|     |  partition |  --->  |  ports,    |      |",
    "|     |  logic     |        |  boundary  |      |",
    "|     |            |        |  registers |      |",
    "|     |____________|        |____________|      |",
    "|                                               |",
    "|   Each preserved partition is cut down to     |",
    "|   the logic between its boundary and the      |",
    "|   first registers, plus the atoms that later  |",
    "|   stages need. The rest is fitted as it was   |",
    "|   and restored at the final snapshot.         |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|_______________________________________________|",
};
// The last entry runs on past the frame, so code that measures or pads these lines cannot take
// them to be equally long.
inline constexpr const char* END_BANNER[] = {
    " _______________________________________________",
    "|                                               |",
    "|   Blackboxing done: the partitions hold       |",
    "|   their full contents again.                  |",
    "|                                               |",
    "|              ________________                 |",
    "|             /               /|                |",
    "|            /_______________/ |                |",
    "|            |               | |                |",
    "|            |    closed     | /                |",
    "|            |_______________|/                 |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|_______________________________________________| RUdI",
};
// The progress picture is complete only when its pieces are printed in order: head, percent line,
// tail, before, after. That makes 14 + 1 + 3 + 2 = 20 lines, the height of START_BANNER.
inline constexpr const char* PROGRESS_BANNER_HEAD[] = {
    " _______________________________________________",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|                                               |",
    "|              ________________                 |",
    "|             /               /|                |",
    "|            /_______________/ |                |",
};
// The frame is drawn for a two-digit value: 7 prints as "07%" and keeps the right edge in line,
// while 100 pushes that edge out by one column.
inline constexpr const char* PROGRESS_BANNER_PERCENT = "|             (_  B B i C %02d%% (_                |";
inline constexpr const char* PROGRESS_BANNER_TAIL[] = {
    "|            |               | /                |",
    "|            |_______________|/                 |",
    "|                                               |",
};
// Continues the frame's side and adds a count to its right; the next string draws the bottom edge,
// so it has to be the last one printed.
inline constexpr const char* PROGRESS_BANNER_BEFORE = "|                                               | Before: %d";
inline constexpr const char* PROGRESS_BANNER_AFTER = "|_______________________________________________| After : %d";
inline constexpr const char* START_BANNER_POINTER = "What the blackboxing does and how to read its dumps: fitter/tavro/rudi/README.md";

// ---- INI options ---------------------------------------------------------------------------
inline constexpr const char* KEEP_ALL_PARTITIONS_INI = "khd_rudi_keep_all_partitions";
inline constexpr const char* MAX_EXPANSIONS_INI = "tavro_rudi_max_expansions";
inline constexpr const char* EXPAND_KEEP_SET_INI = "khd_rudi_expand_keep_set";
inline constexpr const char* CHECK_KEEP_SET_INI = "khd_rudi_check_keep_set";
inline constexpr const char* TOP_GRAB_PORTS_INI = "tavro_rudi_top_grab_ports";
inline constexpr const char* TOP_GRAB_PERIPH_INI = "tavro_rudi_top_grab_periph";
inline constexpr const char* TOP_GRAB_EMIF_INI = "tavro_rudi_top_grab_emif";
inline constexpr const char* INCLUDE_TOP_GLOBALS_INI = "tavro_rudi_include_top_globals";
inline constexpr const char* INCLUDE_GLOBALS_INI = "tavro_rudi_include_globals";
inline constexpr const char* KEEP_DSP_INI = "khd_rudi_keep_dsp";
inline constexpr const char* KEEP_PRESERVED_FFS_INI = "khd_rudi_keep_ffs_preserve_noprune";
inline constexpr const char* KEEP_GND_OTERM_INI = "khd_rudi_keep_gnd_oterm";
// When on, a port is left out as a trace start if the logic on its outer side cannot be modified;
// see input_port_starts_trace and hides_logic_to_preserved_partition.
inline constexpr const char* HIDE_LOGIC_INI = "rudi_hide_logic_to_preserved_partition";
// When on, the port statistics also list traces with a count of 1, those that walked through
// nothing beyond their start.
inline constexpr const char* SHOW_ALL_STAT_INI = "rudi_show_all_keep_node_stat";
inline constexpr const char* KEEP_REG_INI = "khd_rudi_keep_reg";
inline constexpr const char* DEBUG_INI = "khd_rudi_debug";
inline constexpr const char* EXPAND_CHAINS_INI = "khd_rudi_expand_chains";
inline constexpr const char* EXPAND_CHAIN_SUMOUT_INI = "khd_rudi_expand_chain_sumout";
inline constexpr const char* EXPAND_CHAIN_FF_DRIVER_INI = "khd_rudi_expand_chain_bypass_ff_driver";
inline constexpr const char* EXPAND_WIDE_LUTS_INI = "khd_rudi_expand_wide_luts";
inline constexpr const char* EXPAND_LUTRAM_FANOUT_INI = "khd_rudi_expand_lutram_fanout";
inline constexpr const char* EXPAND_QFBK_INI = "khd_rudi_expand_qfbk";
inline constexpr const char* EXPAND_FFS_INI = "khd_rudi_expand_ffs";
inline constexpr const char* EXPAND_CLOCK_SKEW_FFS_INI = "tavro_rudi_expand_clk_skew_ffs";
inline constexpr const char* TBFF_THRESHOLD_INI = "tavro_rudi_tbff_threshold";
inline constexpr const char* PULSE_WIDTH_THRESHOLD_INI = "tavro_rudi_pw_threshold";
inline constexpr const char* TBFF_DEBUG_INI = "tavro_rudi_tbff_debug";
inline constexpr const char* EXPAND_GLOBAL_FANOUT_INI = "khd_rudi_expand_global_fanout";
inline constexpr const char* EXPAND_PERIPHERAL_INI = "khd_rudi_expand_peripheral";
inline constexpr const char* EXPAND_LUTRAM_SLICES_INI = "khd_rudi_expand_lutram_slices";
inline constexpr const char* EXPAND_RAM_SLICES_INI = "khd_rudi_expand_ram_slices";
inline constexpr const char* EXPAND_BYPASSED_FFS_INI = "khd_rudi_expand_bypassed_ffs";

// ---- Internal errors -------------------------------------------------------------------------
inline constexpr const char* NO_BOX = "box";
inline constexpr const char* NO_SOURCE_OTERM = "src_oterm";
// Equal sizes satisfy it, so a pass that adds nothing is fine; going from 120 to 119 is not.
inline constexpr const char* SET_SHRANK = "pre <= post";
inline constexpr const char* NETLIST_WITHOUT_PARTITION = "find_it != netlist_to_partition.end()";
inline constexpr const char* CHECK_FAILED = "errors == 0";
// This text and the next are messages and not conditions; they describe a failed look-up directly.
inline constexpr const char* INVALID_MAP_KEY = "invalid map<K, T> key";
inline constexpr const char* INVALID_SUBSCRIPT = "invalid vector subscript";
inline constexpr const char* PARENT_WITHOUT_KEEP_SET = "keep_sets[tmp_partition->get_parent()->get_id()] != nullptr";
inline constexpr const char* NO_PARTITION = "partition";
inline constexpr const char* NO_INSTANCE_NAME = "iname";
inline constexpr const char* NO_NETLIST = "netlist";
inline constexpr const char* NO_EQUIVALENT_ITERM = "iterm";
inline constexpr const char* NO_EQUIVALENT_OTERM = "oterm";
// The increment comes before the comparison, so a count that starts at 0 passes 999 times and
// fails on the 1000th step. It bounds a loop that would otherwise not end.
inline constexpr const char* LOGIC_MODULE_LOOP = "++count < 1000";
inline constexpr const char* NO_A2C = "top_a2c";
// Fails only when both halves are false, that is for a port of the top partition. Ports of other
// partitions and non-port atoms of the top pass.
inline constexpr const char* TOP_PORT_NOT_KEPT = "!node->is_port() || !partition->is_top()";
inline constexpr const char* NO_DEVICE = "dev_device";
inline constexpr const char* NO_DIE_INFO = "dev_die_info";
inline constexpr const char* NO_LOCATION_CONVERTER = "di";
inline constexpr const char* ALE_SIZE_NOT_SIX = "ale_size == 6";
inline constexpr const char* NO_ALM_LOCATION = "std::get<ALM_LOC_FOUND>(alm_loc)";
// Holds while the location has not been entered yet, so it has to be tested before the insertion
// and fails on the second logic module at one location.
inline constexpr const char* TWO_LOGIC_MODULES_IN_ALM = "atoms_in_logic_module_alms.count( alm_loc ) == 0";

// ---- Profile bins ----------------------------------------------------------------------------
inline constexpr const char* COMPUTE_KEEP_SETS_BIN = "RUDI compute_keep_sets";
inline constexpr const char* REQUIRED_NODES_BIN = "rudi_add_required_nodes_to_keep_set";
// Repeats the name of the function it times, as plain text: renaming the function leaves the bin's
// name as it was.
inline constexpr const char* BOUNDARY_REGISTERS_BIN = "get_all_nodes_to_boundary_registers";
inline constexpr const char* BIN_GROUP = "RUDI";

}  // namespace RUDI_TEXT
