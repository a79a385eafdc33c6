/*
 * Builds a router for one request, adds its connections, routes them together and commits the
 * result.
 */
#include "fitter/vcm/fitter_vcm_route_seam.h"

VCM_ROUTE_OUTCOME vcm_route_and_commit(CDB_RE_ROUTING& routing, const DYGR_ROUTE_GRAPH& graph, const VCM_ROUTE_REQUEST& request) {
    HYDRA::INCREMENTAL_ROUTER router(&routing, &graph, request.client, request.options, request.filter);
    for (const VCM_CONNECTION& connection : request.connections) {
        router.add_connection(connection.driver, connection.arcs, connection.budgets, connection.criticality, ~0u);
    }
    VCM_ROUTE_OUTCOME outcome{router.route_all_new_connections(request.params)};
    // The && skips the commit when routing failed. A false flag can also mean that the commit
    // itself was refused; the result is returned in each case.
    outcome.committed = outcome.result.routing_succeeded() && router.commit(outcome.result, &routing);
    return outcome;
}
