#pragma once
// The constraints of the fitter-API state: exact-location and region constraints with the indexes
// between constraints, nodes and regions, and the raw region records they came from.
#include "fit_ids.h"
#include "ktl_dense_hash.h"
#include "ktl_dense_hash_set.h"
#include "ktl_hash_lite.h"
#include "ktl_small_vector.h"

#include <string>
#include <variant>
#include <vector>

namespace FIT {

using BOX_LIST = KTL_SMALL_VECTOR<BOX>;
using CONSTRAINT_ID_LIST = KTL_SMALL_VECTOR<CONSTRAINT_ID>;
using NODE_SET = KTL::DENSE_HASH_SET<NODE_ID>;

// The node is locked to this location.
struct EXACT_CONSTRAINT_DATA {
    LOC_BASE<short> point;
    KTL_TIE(point)
};
// The node stays inside these boxes of a region.
struct REGION_CONSTRAINT_DATA {
    BOX_LIST bboxes;
    ZORVEL_ID zorvel;
    KTL_TIE(bboxes, zorvel)
};

struct CONSTRAINT_DATA {
    std::variant<EXACT_CONSTRAINT_DATA, REGION_CONSTRAINT_DATA> constraint;
    CONSTRAINT_ID_LIST sources;
    KTL_TIE(constraint, sources)
};

struct CONSTRAINTS {
    std::vector<CONSTRAINT_DATA> constraints;  // by constraint id
    std::vector<std::string> constraint_names;  // by constraint id
    KTL_HASH_LITE<BOX_LIST, CONSTRAINT_ID_LIST> region_to_constraints;
    KTL::DENSE_HASH<LOC_BASE<short>, CONSTRAINT_ID_LIST> exact_to_constraint;
    std::vector<CONSTRAINT_ID> node_to_constraint;  // by node; invalid: none
    std::vector<NODE_SET> constraint_to_nodes;      // by constraint id
    KTL::DENSE_HASH<NODE_ID, ZORVEL_ID> node_to_zorvel;
    KTL_HASH_LITE<ZORVEL_ID, NODE_SET> zorvel_to_nodes;
    KTL::DENSE_HASH<NODE_ID, FZORVEL_ID> node_to_fzorvel;
    KTL_HASH_LITE<FZORVEL_ID, NODE_SET> fzorvel_to_nodes;
    BOX_LIST chip_bboxes;
    KTL_TIE(constraints, constraint_names, region_to_constraints, exact_to_constraint, node_to_constraint,
            constraint_to_nodes, node_to_zorvel, zorvel_to_nodes, node_to_fzorvel, fzorvel_to_nodes, chip_bboxes)
};

// A region as the design's region records give it.
struct ZORVEL_DATA {
    ZORVEL_ID zorvel;
    std::string name;
    BOX_LIST place_bboxes;
    BOX_LIST route_bboxes;
    KTL_TIE(zorvel, name, place_bboxes, route_bboxes)
};
// The fitter's own region record.
struct FZORVEL_DATA {
    FZORVEL_ID fzorvel;
    std::string name;
    KTL_TIE(fzorvel, name)
};

struct RAW_CONSTRAINTS {
    KTL_HASH_LITE<ZORVEL_ID, ZORVEL_DATA> zorvels;
    KTL_HASH_LITE<FZORVEL_ID, FZORVEL_DATA> fzorvels;
    KTL_TIE(zorvels, fzorvels)
};

}  // namespace FIT
