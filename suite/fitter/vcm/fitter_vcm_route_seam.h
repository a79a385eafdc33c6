#pragma once
// The change manager's one call into the incremental router: route a set of connections against
// the routing of the current device and, when every one is routed, commit them.
#include "fitter/hydra/fitter_hydra_incremental_router.h"

#include <string>
#include <vector>

class CDB_RE_ROUTING;
class DYGR_ROUTE_GRAPH;

struct VCM_CONNECTION {
    CDB_ATOM_OTERM* driver = nullptr;
    std::vector<HYDRA::CONNECTION_ARC> arcs;  // one per segment, the sink's last
    std::vector<HYDRA::DELAY_BUDGET> budgets;
    float criticality = 0;
};

struct VCM_ROUTE_REQUEST {
    std::string client;
    HYDRA::ROUTER_OPTIONS options;
    HYDRA::TERMINAL_FILTER filter;  // the sinks whose nets the router may tear up
    HYDRA::IR_PARAMS params;
    std::vector<VCM_CONNECTION> connections;
};

struct VCM_ROUTE_OUTCOME {
    HYDRA::IR_RESULT result;
    bool committed = false;
};

VCM_ROUTE_OUTCOME vcm_route_and_commit(CDB_RE_ROUTING& routing, const DYGR_ROUTE_GRAPH& graph, const VCM_ROUTE_REQUEST& request);
