/*
 * Holds the slack allocator's fixed strings as compile-time constants, apart from the code that
 * supplies their arguments. Debug texts and the warning are printf formats, so a caller must pass
 * arguments in the order and of the types the conversions name. The condition texts are plain
 * strings that nothing evaluates. SLACK_ALLOC_FAIL passes one of them to tavro_internal_error with
 * SOURCE_FILE and the line where the macro is used; it tests nothing itself, so the caller must
 * first have found that the condition does not hold.
 */
#pragma once
// The exact texts of the slack allocator: debug texts (printf formats), internal-error conditions
// and dump file names.
#include "tavro_internal_error.h"

namespace SLACK_ALLOC_TEXT {

// The source named by the allocator's internal errors.
inline constexpr const char* SOURCE_FILE = "fitter/tavro/tavro_spar_slack_alloc";

inline constexpr const char* PROFILE_BIN = "Slack allocation";

// Debug texts.
inline constexpr const char* BUILDING_WITH_SEED = "Building component with seed %s";
// Component numbers are unsigned (%u) throughout the table, while node, edge and iteration numbers
// are signed (%d).
inline constexpr const char* BUILDING_COMPONENT = "Building component %u";
inline constexpr const char* VISIT = "VISIT n%d %s";
inline constexpr const char* ARC_EDGE = "  %d: %s";
inline constexpr const char* FIXED_BUDGET = "  %s has fixed delay budget, reroute.";
inline constexpr const char* PROCESSING = "Processing component %u";
inline constexpr const char* DOING = "  Doing %s";
// The argument order is iteration, component, node, with the unsigned one in the middle.
inline constexpr const char* DISCONTINUITY = "Slack discontinuity: iteration %d component %u node %d";
inline constexpr const char* RING_INVALID_ID = "While finding connected arcs for %s found invalid id";
inline constexpr const char* NO_ARC_INFO = "No arcinfo for %s ";
inline constexpr const char* SEED_CANDIDATE = "    Edge %d: orig %d cur %d db_adj %d %s";
inline constexpr const char* SEED_EDGE = "  Seed edge %d with slack %d";
inline constexpr const char* ESSENTIAL = "  Edge %d %s is essential, reroute.";
// Both arguments are strings, so swapping them still matches the format; the first is the word
// printed before "slack:".
inline constexpr const char* EQUAL_SPLIT = "  Equal %s slack: %s ";
// The four ints read as two pairs: 1, 3, 20, 60 prints "Pool 1/3 gets 20/60 slacks".
inline constexpr const char* POOL = "  Pool %d/%d gets %d/%d slacks";
inline constexpr const char* FILTERED_EDGE = "  Filtered edge %d";
inline constexpr const char* FILTERED_UNTOUCHED = "  Filtered %s: untouched last iteration";
inline constexpr const char* FILTERING_DUAL_CRITICAL = "Filtering for dual critical arcs";
// Setup slack comes before hold slack; both are %d, so a swapped pair would print without
// complaint.
inline constexpr const char* FILTERED_DUAL_CRITICAL = " Filtered %s: dual critical, setup slack %d, hold slack %d";
inline constexpr const char* FILTERING_BRIDGE = "Filtering for bridge zipis";
inline constexpr const char* FILTERED_BRIDGE = " Filtered %s: bridge zipi";
inline constexpr const char* FILTERING_CHASM = "Filtering for delay chasm";
// The "dy=0" is literal text and not an argument, so this message is true only of an arc whose dy
// is zero. The zipis value is passed as a string.
inline constexpr const char* FILTERED_CHASM = "  Filtered %s: dy=0, dx=%d, zipis=%s, setup slack %d";
inline constexpr const char* NO_DATA_IN = "No DB_DATA_IN iterm for atom %s";
inline constexpr const char* NO_DATA_IN_SOURCE = "No source oterm for DB_DATA_IN of atom %s";

// Warning.
inline constexpr const char* CYCLE_CUT = "IRSPAR connected component %u has a cycle: cut at the timing edge from %s to %s";

// Internal-error conditions.
inline constexpr const char* IE_WRITE_BACK_ARC = "arc";
inline constexpr const char* IE_QUERY_ARC = "query_arc";
// The expression is only text to the compiler: renaming a member or constant in the code does not
// change it here.
inline constexpr const char* IE_QUERY_RING = "query_arc->next_same_tlp_node != KGL::INVALID_ID";
// Suits a branch that must not be reached, where there is no expression to quote.
inline constexpr const char* IE_FALSE = "false";
inline constexpr const char* IE_TDB_NODE = "result.tdb_node";
inline constexpr const char* IE_NEIGHBOUR = "next_build_it != node_build_info.end()";
inline constexpr const char* IE_ARC_EDGE_INFO = "arc_info";
inline constexpr const char* IE_DEVICE = "dev_device";
inline constexpr const char* IE_DISCONTINUITY = "Detected slack discontinuity";
inline constexpr const char* IE_THIS_ARC = "this_arc";
// The state texts name what must hold, so the reported failure is the opposite: here, the arc was
// NO_REROUTE.
inline constexpr const char* IE_THIS_ARC_STATE = "this_arc->filter_state != ARC_INFO::NO_REROUTE";
inline constexpr const char* IE_NEXT_ARC = "next_arc";
inline constexpr const char* IE_NEXT_ARC_STATE = "next_arc->filter_state != ARC_INFO::NO_REROUTE";
inline constexpr const char* IE_RING_ID = "next_arc_id != KGL::INVALID_ID";
inline constexpr const char* IE_PARENT_ARC = "parent_arc";
inline constexpr const char* IE_PARENT_ARC_STATE = "parent_arc->filter_state != ARC_INFO::NO_REROUTE";
inline constexpr const char* IE_PARENT_UNDECIDED = "parent_arc->filter_state == ARC_INFO::UNDECIDED";
inline constexpr const char* IE_CHILD_ARC = "child_arc";
// The child text excludes REROUTE where the parent text excludes NO_REROUTE, so the two cannot
// stand in for each other.
inline constexpr const char* IE_CHILD_ARC_STATE = "child_arc->filter_state != ARC_INFO::REROUTE";
inline constexpr const char* IE_FILTER_ARC = "filter_arc";
inline constexpr const char* IE_FILTER_ARC_STATE = "filter_arc->filter_state == ARC_INFO::UNDECIDED";
inline constexpr const char* IE_PARENT_EDGE = "parent_edge_id != KGL::INVALID_ID";
inline constexpr const char* IE_SRC_BLOCK = "m_place_info->has_place_block(src_gid)";
inline constexpr const char* IE_DEST_BLOCK = "m_place_info->has_place_block(dest_gid)";
inline constexpr const char* IE_SRC_BLOCK_NULL = "src_place_blk";
inline constexpr const char* IE_DEST_BLOCK_NULL = "dest_place_blk";
inline constexpr const char* IE_SPLIT_UNSETTLED = "slack split did not settle";

// Dump files.
inline constexpr const char* COMPONENT_FILE = "it%d_comp%u.graphml";
// Has no conversions, unlike COMPONENT_FILE, so each dump under this text gets the same name.
inline constexpr const char* DISCONTINUOUS_FILE = "irspar_discontinuous_component.graphml";

}  // namespace SLACK_ALLOC_TEXT

// The allocator's internal error with a condition text of the table.
#define SLACK_ALLOC_FAIL(condition) tavro_internal_error((condition), SLACK_ALLOC_TEXT::SOURCE_FILE, __LINE__)
