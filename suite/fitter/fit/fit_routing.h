#pragma once
// The routing of the fitter-API state: a forest of routing trees whose nodes are terminals, device
// routing elements or requests still to be routed, with a node map and an id set.
#include "fit_ids.h"
#include "kgl_forest.h"
#include "ktl_dense_hash.h"
#include "ktl_dense_hash_set.h"

#include <variant>

namespace FIT {

// A connection still to be routed.
struct ROUTE_REQ {
    KTL_TIE_NONE()
};

using ROUTING_NODE = std::variant<OTERM, ITERM, DEVICE_RE_ID, ROUTE_REQ>;
using ROUTING_FOREST = KGL::FOREST<int, ROUTING_NODE>;

struct ROUTING {
    ROUTING_FOREST forest;
    KTL::DENSE_HASH<int, NODE_ID> node_map;
    KTL::DENSE_HASH_SET<int> id_set;
    KTL_TIE(forest, node_map, id_set)
};

}  // namespace FIT
