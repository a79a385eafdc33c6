/*
 * Holds the fixed strings of the register duplication in one place, so that code reading an
 * option, naming a dump or printing a debug line shares one spelling. The constants carry no state
 * and need no order of use; being inline constexpr, each is one object across the sources that
 * include the header. The format strings bind their callers: number, order and type of the
 * arguments must match the conversions, because a mismatch in a printf call is undefined
 * behaviour.
 */
#pragma once
// The exact texts of the register duplication: option names, the profile bin, dump names and the
// debug lines (printf formats).
namespace DUP_REG_TEXT {

// The three total limits are separate options, one per pass, while the per-register limit further
// down is a single option. The passes take their limits as uint32_t, so a setting of -1 becomes
// 4294967295 and reads as no limit.
inline constexpr const char* MAX_TOTAL_DUPS_FOR_PARTITION = "dup_regs_for_retiming_max_total_dups_for_partition";
inline constexpr const char* MAX_TOTAL_DUPS_FOR_ACLEARS = "dup_regs_for_retiming_max_total_dups_for_aclears";
inline constexpr const char* MAX_TOTAL_DUPS_FOR_DIFF_CLOCKS = "dup_regs_for_retiming_max_total_dups_for_diff_clocks";
inline constexpr const char* MAX_DUPS_PER_REG = "dup_regs_for_retiming_max_dups_per_reg";
inline constexpr const char* VERBOSE = "dup_regs_for_retiming_verbose";
inline constexpr const char* EXTRA_VERBOSE = "dup_regs_for_retiming_extra_verbose";
inline constexpr const char* DUMP_NETLIST = "dup_regs_for_retiming_dump_netlist";
inline constexpr const char* BPORT_CLOCK = "dup_regs_for_retiming_bport_clock";
inline constexpr const char* FOR_PARTITIONS = "dup_regs_for_retiming_for_partitions";
inline constexpr const char* PER_BOUNDARY_PORT = "dup_regs_for_retiming_per_boundary_port";
inline constexpr const char* TRANSITIVE_PARTITION = "dup_regs_for_retiming_transitive_partition";
inline constexpr const char* FOR_ACLEARS = "dup_regs_for_retiming_for_aclears";
inline constexpr const char* FOR_DIFF_CLOCKS = "dup_regs_for_retiming_for_diff_clocks";

inline constexpr const char* BIN = "TAVRO_dup_regs_for_retiming";
// Both dump names start with a dot, so they work as suffixes to a base name and not as whole file
// names.
inline constexpr const char* PRE_NETLIST = ".dup_regs_for_retiming_pre_netlist";
inline constexpr const char* POST_NETLIST = ".dup_regs_for_retiming_post_netlist";
inline constexpr const char* RETIMER_NO_TOUCH = "RETIMER_NO_TOUCH";
inline constexpr const char* LOCKED = "LOCKED";
inline constexpr const char* REASON_TEXT = "DRR";

// Driver.
inline constexpr const char* SKIPPING_A2C = "skipping %s due to a2c";
inline constexpr const char* SKIPPING_AMM = "skipping %s due to amm";
// No space stands before %s because BIT brings its own leading one: pieces made with BIT for 3 and
// 17 give "   bits set after mask: 3 17".
inline constexpr const char* BITS_AFTER_MASK = "   bits set after mask:%s";
inline constexpr const char* BIT = " %u";
// A message printed through this format is an argument, so a percent sign inside it comes out as
// it is and is not read as a conversion.
inline constexpr const char* CHECKER_MESSAGE = "    %s";
// Counts of container elements use %zu and need a size_t; limits and duplicate counters use %u and
// need a uint32_t. Swapping them breaks where the two types differ in width.
inline constexpr const char* FOUND = "Found %zu atoms to process";
inline constexpr const char* CONSIDERING = "Considering %s for duplication";
inline constexpr const char* HIT_PER_REG = "Hit per-reg dup limit of %u";
inline constexpr const char* NO_LOCAL_TRANSFER_ATOMS = "    %s: no local transfer atoms";
inline constexpr const char* NO_NON_ACLEAR_REGISTERS = "%s: no registers feeding non-aclears";
// The padding before %u lines the three numbers up in one column, so a changed label needs its
// spaces adjusted.
inline constexpr const char* NUM_FOR_PARTITIONS = "Num dup registers for partitions:  %u";
inline constexpr const char* NUM_FOR_ACLEARS = "Num dup registers for aclears:     %u";
inline constexpr const char* NUM_FOR_DIFF_CLOCKS = "Num dup registers for diff clocks: %u";
// Takes two unsigned values, the total first and then the largest count for one register.
inline constexpr const char* TOTAL = "Total dup registers for retiming: total dups: %u; max per reg: %u.";

// Duplication.
inline constexpr const char* DUPLICATED = "duplicated %s to %s";
// Takes three strings: the two joined by the colon name the terminal, the last names the atom it
// moved to.
inline constexpr const char* MOVED_ITERM = "    Moved iterm %s:%s to %s";

// Fanout information.
inline constexpr const char* CHECKING_ATOM = "Checking atom %s";
inline constexpr const char* RECURSING = "    recursing";
inline constexpr const char* HIT_TERMINAL = "    hit terminal";
inline constexpr const char* RETURNING = "    %s returning %s";
inline constexpr const char* COMPLETED_RETURNING = "    completed: returning %s";
inline constexpr const char* INCOMPLETE_RETURNING = "    incomplete: returning %s";
// Takes one string and then eight single characters, two of them for aclr and two for part;
// passing a string for one of the flags would be undefined behaviour.
inline constexpr const char* RECORD = "clock_oterm=%s invert=%c vis=%c compl=%c multi=%c aclr=%c/%c part=%c/%c";
inline constexpr const char* NO_CLOCK = "<null>";

// Passes, shared.
inline constexpr const char* CHECKING_ITERM = "    checking iterm %s:%s";
inline constexpr const char* INFO = "    info: %s";

// Partitions.
inline constexpr const char* PARTITIONS_LIMIT = "Hit total dup for partitions limit of %u";
inline constexpr const char* CHECKING_PARTITIONS = "Checking %s for cross-partition transfers";
// Names the atom before the limit, unlike HIT_PER_REG, which takes the number alone; the two
// cannot be exchanged at a call.
inline constexpr const char* HIT_PER_ATOM = "%s: Hit per-atom limit of %u";
inline constexpr const char* PARTITIONS_LIMIT_AT = "%s: Hit total dup for partitions limit of %u";
inline constexpr const char* NO_LOCAL_TRANSFERS = "%s: No local transfers found";
inline constexpr const char* NO_BOUNDARIES = "%s: no partition boundaries detected";
inline constexpr const char* DUPLICATING_FOR_PARTITIONS = "Duplicating %s %zu times for partitions";
// Matches the rule of the partition pass: with a single group and no local fanout left, a
// duplicate would only take over the whole load of the register, so none is made.
inline constexpr const char* ONLY_ONE_FOR_PARTITIONS = "%s: Only 1 duplicate for partitions and no local transfers found";

// Asynchronous clears.
inline constexpr const char* ACLEARS_LIMIT = "Hit total dup for aclears limit of %u";
inline constexpr const char* CHECKING_ACLEARS = "Checking %s for aclears";
inline constexpr const char* LCELL_INFO = "    got lcell/lm info %s";
inline constexpr const char* FEEDS_NON_ACLEAR = "    %s: %s:%s iterm feeds non-aclear";
inline constexpr const char* FEEDS_ACLEAR = "    %s: %s:%s iterm feeds aclear";
inline constexpr const char* NO_ACLEAR_ITERMS = "    %s has no iterms feeding aclear";
inline constexpr const char* ACLEAR_ITERMS = "    %s has %zu iterms feeding aclear";
inline constexpr const char* NO_NON_ACLEAR_ITERMS = "    %s has no iterms feeding non-aclear";

// Different clocks.
inline constexpr const char* DIFF_CLOCKS_LIMIT = "Hit total dup for diff clocks limit of %u";
inline constexpr const char* CHECKING_CLOCKS = "Checking %s for different clocks";
inline constexpr const char* NO_CLOCK_ITERM = "%s: No clock iterm";
inline constexpr const char* FEEDS_DIFFERENT_CLOCK = "    %s: iterm %s:%s feeds different clock";
inline constexpr const char* FEEDS_SAME_CLOCK = "    %s: iterm %s:%s feeds same clock";
inline constexpr const char* NO_DIFF_CLOCK_ITERMS = "    %s has no iterms feeding different clocks";
inline constexpr const char* DIFF_CLOCK_ITERMS = "    %s has %zu iterms feeding different clock";
inline constexpr const char* NO_SAME_CLOCK_ITERMS = "    %s has no iterms feeding same-clock registers";

}  // namespace DUP_REG_TEXT
