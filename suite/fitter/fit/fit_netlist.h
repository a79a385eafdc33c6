#pragma once
// The netlist of the fitter-API state: nodes and their types, connectivity, per-terminal data,
// parameter values and the instance hierarchy. Vectors "by node" are indexed by node id.
#include "fit_ids.h"
#include "kgl_forest.h"
#include "ktl_dense_hash.h"
#include "ktl_strong_id_value_map.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace FIT {

struct NODE_DATA {
    std::vector<OPORT> oports;
    std::vector<ITERM> fanout;  // grouped by driving output terminal, see oterm_fanout
    std::vector<std::pair<IPORT, OTERM>> fanin;
    KTL_TIE(oports, fanout, fanin)
};

struct NETLIST_GRAPH {
    std::vector<NODE_DATA> node_data;  // by node
    // The half-open range [first, second) of the node's fanout list that the terminal drives.
    KTL::DENSE_HASH<OTERM, std::pair<uint32_t, uint32_t>> oterm_fanout;
    KTL::DENSE_HASH<ITERM, OTERM> oterm_fanin;  // the driver of each connected input terminal
    KTL_TIE(node_data, oterm_fanout, oterm_fanin)
};

struct ITERM_DATA {
    bool inverting = false;
    bool tied_off = false;
    KTL_TIE(inverting, tied_off)
};

enum class GLOBAL_EDGE_STATE : uint8_t { On, Off, Deferred };

using PARAM_VALUE = std::variant<int, bool, PARAM_NAME_ID>;
using PARAM_ASSIGNMENT = std::pair<PARAM_NAME_ID, PARAM_VALUE>;

struct PARAM_ENTRIES {
    std::vector<PARAM_ASSIGNMENT> entries;
    std::vector<uint32_t> entry_index;
    KTL_TIE(entries, entry_index)
};

struct NETLIST_PARAMETERS {
    KTL::STRONG_ID_VALUE_MAP<PARAM_NAME_ID, std::string> names;
    PARAM_ENTRIES table;
    KTL_TIE(names, table)
};

// What a hierarchy entry stands for: a plain level, a design partition or a netlist node.
struct PLAIN_INSTANCE {
    KTL_TIE_NONE()
};
struct PARTITION {
    bool modifiable = false;
    bool user = false;
    bool pr = false;
    KTL_TIE(modifiable, user, pr)
};
struct INAME_DATA {
    std::string name;
    std::variant<PLAIN_INSTANCE, PARTITION, NODE_ID> data;
    KTL_TIE(name, data)
};

using HIERARCHY_FOREST = KGL::FOREST<int, INAME_DATA>;

struct NETLIST_HIERARCHY {
    HIERARCHY_FOREST forest;
    KTL_TIE(forest)
};

struct NETLIST {
    std::vector<NODE_ID> nodes;
    std::vector<TYPE_ID> types;  // by node
    NETLIST_GRAPH graph;
    KTL::DENSE_HASH<ITERM, ITERM_DATA> iterm_data;
    KTL::DENSE_HASH<ITERM, GLOBAL_EDGE_STATE> global_edges;
    NETLIST_PARAMETERS parameters;
    NETLIST_HIERARCHY hierarchy;
    NODE_ID next_id{0};
    KTL_TIE(nodes, types, graph, iterm_data, global_edges, parameters, hierarchy, next_id)
};

}  // namespace FIT
