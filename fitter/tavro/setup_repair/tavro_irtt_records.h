#pragma once
// The records that the timing tamer's passes share: one convergence number's outcome, one
// re-routed iterm's state per convergence number, a candidate arc, the rows of the external slack
// files, and the per-domain tables.
#include "fitter/hydra/fitter_hydra_records.h"
#include "hold_repair/tavro_ir_utils.h"
#include "ktl_dense_hash.h"
#include "ktl_hash_lite.h"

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

// Iterms by their logical port, so that orders repeat from run to run.
struct ITERM_PORT_ORDER {
    bool operator()(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) const {
        return LOGICAL_PORT_ORDER{}(TAVRO_IR_UTILS::logical_port_of(a), TAVRO_IR_UTILS::logical_port_of(b));
    }
};

// A row of the external per-TLP slack file.
struct PSYRACAD_TLP_SLACK_ROW {
    uint32_t tlp_gid = 0;  // the TLP's global id (bit 31 set), its key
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
// Per clock domain the required time (ps) that makes an edge's slack ratio come out of its slack.
using IRTT_REQUIRED_TIMES = KTL_HASH_LITE<CLOCK_DOMAIN, float>;

// What one thread of the selection by criticality gathers; merged once the loop is done.
struct IRTT_THREAD_DATA {
    IRTT_SLACK_LISTS setup_slacks_per_domain;
    KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<IRTT_ARC_ENTRY>> arcs_per_domain;
    std::vector<float> criticalities;  // in processing order
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> arc_info;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> criticality_per_iterm;

    // Records one candidate with its setup slack (that of `arc`) and criticality.
    void record(const ARC_INFO& arc, CDB_ATOM_ITERM* iterm, float criticality) {
        arc_info[iterm] = arc;
        setup_slacks_per_domain[arc.clock_domain()].push_back(arc.setup_slack);
        arcs_per_domain[arc.clock_domain()].push_back(IRTT_ARC_ENTRY{arc, iterm});
        criticalities.push_back(criticality);
        criticality_per_iterm[iterm] = criticality;
    }
};
