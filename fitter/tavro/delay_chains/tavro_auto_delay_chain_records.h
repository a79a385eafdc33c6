#pragma once
// The records of the automatic delay-chain optimiser: per-setting delay tables, one slack record
// per processed timing edge, one optimisation element per chain of an atom, one group per atom and
// direction. Delays and slacks are picoseconds; TAVRO_NO_REQUIREMENT means no slack is known.
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_records.h"

#include <unordered_set>
#include <utility>
#include <vector>

// The delays a chain adds at one setting: [pad side and transition][corner]. Index 0 and 1 are the
// rise and fall delays of a pad on the top or bottom side, 2 and 3 those of a pad on the left or
// right side.
struct TAVRO_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_VALUE {
    unsigned setting = 0;
    int32_t delays[4][3] = {};
};

// A chain type's values in ascending setting order (owned by the operation's table list).
struct TAVRO_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_INFO {
    CGA_UINT_DATA_ENUM type = -1;
    std::vector<AUTO_DELAY_CHAIN_VALUE*> values;
};

// One processed timing edge: the elements whose chains change its slack (with the PLL
// relationship, -1 for I/O edges) and its worst setup (row 0) and hold (row 1) slack per corner.
struct TDB_EDGE_SLACK_INFO {
    int32_t edge_id = -1;
    TAVRO_TDB_EDGE_TYPE edge_type = TAVRO_TDB_EDGE_TYPE_DATA;
    TAVRO_OPT_ELEMENT_GROUP_TYPE group_type = TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
    std::vector<std::pair<OPTIMIZATION_ELEMENT*, int>> elements;
    int32_t slack[2][3] = {{TAVRO_NO_REQUIREMENT, TAVRO_NO_REQUIREMENT, TAVRO_NO_REQUIREMENT},
                           {TAVRO_NO_REQUIREMENT, TAVRO_NO_REQUIREMENT, TAVRO_NO_REQUIREMENT}};
};

// One delay chain of one atom with the edges it delays: on a positive edge more delay lowers the
// setup slack and raises the hold slack, on a negative edge the reverse.
struct OPTIMIZATION_ELEMENT {
    CGA_UINT_DATA_ENUM type = -1;
    TAVRO_TDB_EDGE_TYPE edge_type = TAVRO_TDB_EDGE_TYPE_DATA;
    TAVRO_OPT_ELEMENT_GROUP_TYPE group_type = TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
    CDB_ATOM_NODE* atom = nullptr;
    std::vector<TDB_EDGE_SLACK_INFO*> pos_edges;  // in order of first appearance
    std::vector<TDB_EDGE_SLACK_INFO*> neg_edges;
    std::unordered_set<const TDB_EDGE_SLACK_INFO*> pos_edge_set;  // membership of the two lists
    std::unordered_set<const TDB_EDGE_SLACK_INFO*> neg_edge_set;
    int32_t wc_slack[2] = {TAVRO_NO_REQUIREMENT, TAVRO_NO_REQUIREMENT};  // setup, hold
    int initial_setting = -1;
    int current_best_setting = -1;
    int tmp_setting = -1;
    int min_setting = 0;
    int max_setting = 0;
};

// The elements of one atom and direction, searched together.
struct OPTIMIZATION_GROUP {
    std::vector<OPTIMIZATION_ELEMENT*> elements;
    int32_t current_best_score1_wc_slack = TAVRO_NO_REQUIREMENT;
    int64_t current_best_score2_sum_of_wc_slack = 0;
    int32_t tmp_score1_wc_slack = TAVRO_NO_REQUIREMENT;
    int64_t tmp_score2_sum_of_wc_slack = 0;
    bool is_high_fanout_input_pin = false;
};

// On families 7, 40 and 67 the fine chains follow their coarse ones: 300 after 144, 305 after
// 152, 301 after 153, appended in that order.
void tavro_append_fine_delay_chains(int family, std::vector<CGA_UINT_DATA_ENUM>& types);
// Whether an element of an edge that needs an output-enable offset is attached to the edge: not
// the D6 chain of an output-enable edge (families 63 and 9 only, an internal error elsewhere), nor
// its D5 chain off those families, nor the D5_OE and D6_OE chains of a data edge; each of those
// needs a core-to-pin group (internal error otherwise).
bool tavro_oe_offset_element_attached(int family, TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool is_oe_edge, CGA_UINT_DATA_ENUM type);

// Type names of the debug texts and dumps.
const char* get_opt_element_edge_type_string(TAVRO_TDB_EDGE_TYPE type);
const char* get_opt_element_group_type_string(TAVRO_OPT_ELEMENT_GROUP_TYPE type);
