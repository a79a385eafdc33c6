#pragma once
// The budget of one leaf of a re-route pass: whether a faster route is worth the re-route, and
// the maximum delay budget of the arc that is to be improved, from its setup slack relative to
// the worst slack of its clock domain. The leaf's segment vector (its current delays, driver side
// first) is edited in place into its budgets.
#include "fitter/hydra/fitter_hydra_records.h"

#include <cstdint>
#include <optional>
#include <vector>

struct IRTT_BUDGET_SETTINGS {
    int32_t mindr_delay_offset = 10;
    bool use_cell_delays = true;
    bool use_min_delay_in_max_db = true;
    bool relax_max_db = true;
    float slope = -1.0f;
    int32_t relaxation_offset = 100;  // R
    int32_t max_db_offset = 100;      // O
    int32_t post_zipi_strict_max_db = 100;

    static IRTT_BUDGET_SETTINGS from_ini();
};

// An arc's setup slack and its clock domain's worst setup slack; INT_MAX in either: unset.
struct IRTT_ARC_SLACK {
    int32_t setup_slack = INT_MAX;
    int32_t wns = 0;
};

// What the leaf's connection could achieve: the minimum-delay router's interconnect and cell
// maxima.
struct IRTT_LEAF_ESTIMATE {
    int32_t interconnect = 0;
    int32_t cell = 0;
};

struct IRTT_LEAF_BUDGET {
    bool faster_route = false;  // offset + d_min < the compared delay
    int32_t d0 = 0;             // current delay of the budgeted segment (with the cell on one segment)
    int32_t d_min = 0;          // estimated best delay (likewise)
    int32_t required = 0;       // d0 plus the relaxation (relaxed maxDB only)
    int32_t max_db = 0;
    int32_t first_arc_max_db = INT_MAX;  // three segments only
};

// The segment of the budgeted arc: the middle one of three, else the first.
inline size_t irtt_budgeted_segment(size_t segments) { return segments == 3 ? 1 : 0; }

// Budgets the leaf. `segments` holds 1 to 3 entries (none is not allowed; more is the internal error
// "db_vec.size() <= 3"); `cell_delay` is the current cell delay in front of the leaf;
// `first_arc` is the arc ending at the first register of a three-segment connection. Afterwards
// the budgeted segment holds (0, maxDB) (less the cell delay on one segment with cell delays),
// the segment behind the last register (0, the strict budget), and the first of three segments
// (0, its own maxDB). Sums saturate; an unset slack gives the maxDB INT_MAX (no bound).
IRTT_LEAF_BUDGET irtt_budget_leaf(std::vector<HYDRA::DELAY_BUDGET>& segments, IRTT_LEAF_ESTIMATE estimate, int32_t cell_delay,
                                  IRTT_ARC_SLACK budgeted, std::optional<IRTT_ARC_SLACK> first_arc,
                                  const IRTT_BUDGET_SETTINGS& settings);

// min(slack - wns, 2R) - R on top of `delay`: the maxDB of the first of three segments.
int32_t irtt_first_arc_max_db(int32_t delay, IRTT_ARC_SLACK arc, int32_t relaxation_offset);
