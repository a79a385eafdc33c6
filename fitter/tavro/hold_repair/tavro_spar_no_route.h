#pragma once
// The debug report of a re-route that the router could not complete: the first connection left
// without a route (with a dump of its sink's connection), and the nets whose congestion the
// router did not resolve or that it tore up on its own.
#include "ktl_dense_hash_set.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class TAVRO_IR_UTILS;

struct SPAR_NO_ROUTE_LISTS {
    const std::vector<std::pair<uint64_t, int>>& no_routed_connections;  // (net id, sink index)
    const std::vector<const CDB_ATOM_ITERM*>& no_routed_iterms;
    const std::set<uint64_t>& congested_nets;
    const KTL::DENSE_HASH_SET<uint64_t>& ripped_up_nets;
};

// Posts the report's debug lines; congested nets in increasing order, torn-up nets in table order.
void spar_report_no_route(const SPAR_NO_ROUTE_LISTS& lists, int iteration, const TAVRO_IR_UTILS& utils);
