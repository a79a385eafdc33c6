#pragma once
// The records that the timing tamer's passes share: one convergence number's outcome, one
// re-routed iterm's state per convergence number, a candidate arc, the rows of the external slack
// files, and the per-domain tables.
#include "fitter/hydra/fitter_hydra_records.h"
#include "hold_repair/tavro_ir_utils.h"
#include "ktl_dense_hash.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// The routing of convergence number `k` (0: before any re-route).
struct IRTT_ITERATION_INFO {
    int worst_setup_slack = INT_MAX;  // ps, smallest over the clock domains
    int total_setup_slack = 0;        // ps, over the candidate arcs
    double figure_of_merit = 0.0;
    uint64_t checkpoint_id = 0;       // the change manager's checkpoint holding this routing
};

// The state of one re-routed iterm at one convergence number.
struct IRTT_ROUTING_INFO_ENTRY {
    int32_t setup_slack = INT_MAX;
    int32_t min_delay = INT_MAX;
    int32_t max_delay = INT_MAX;
    float criticality = -1.0f;
    std::vector<int32_t> routing;
};

// One slot per convergence number (irtt_number_of_iterations + 1); an empty slot is null.
using IRTT_ROUTING_INFO_SLOTS = std::vector<std::unique_ptr<IRTT_ROUTING_INFO_ENTRY>>;

// A candidate connection: its timing, then its sink.
struct IRTT_ARC_ENTRY {
    ARC_INFO arc;
    CDB_ATOM_ITERM* iterm = nullptr;
};

// A row of the external per-TLP slack file.
struct PSYRACAD_TLP_SLACK_ROW {
    int32_t tlp_gid = 0;
    int32_t launch_clock_id = 0;
    int32_t latch_clock_id = 0;
    int32_t slack = 0;
    int32_t normalized_slack = 0;
    int32_t ic_delay = 0;
    int32_t cell_delay = 0;
    int32_t mindr_delay = 0;
    int32_t num_zipis = 0;
    int32_t zipi_normalized_slack = 0;
    int32_t zipi_ic_delay = 0;
    int32_t zipi_cell_delay = 0;
};

// A row of the external clock-domain file.
struct PSYRACAD_CLOCK_DOMAIN_ROW {
    int32_t launch_clock_id = 0;
    int32_t latch_clock_id = 0;
    std::string launch_clock_name;
    std::string latch_clock_name;
    int32_t wns = 0;
};

// Per clock domain the setup slacks (ps) of its candidate arcs, in the order they were met.
using IRTT_SLACK_LISTS = KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<int>>;
// Per clock domain a worst setup slack (ps).
using IRTT_WNS_TABLE = KTL::DENSE_HASH<CLOCK_DOMAIN, int>;
// Per clock domain (worst setup slack, raw figure of merit). The raw value is a sum of squared ps
// deficits, kept in 64 bits so that no realistic sum wraps.
struct IRTT_RAW_FOM {
    int worst_slack = 0;
    int64_t raw = 0;
    bool operator==(const IRTT_RAW_FOM&) const = default;
};
using IRTT_FOM_TABLE = KTL::DENSE_HASH<CLOCK_DOMAIN, IRTT_RAW_FOM>;
