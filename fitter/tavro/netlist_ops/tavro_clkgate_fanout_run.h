#pragma once
// The working data of one clock-gate fanout rewiring (TAVRO_CLKGATE_FANOUT_REWIRER::work).
#include "db/db_cdb_atom.h"
#include "db/db_cut_dev_zipi_constraint.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_box.h"
#include "kcl/kcl_zipi.h"
#include "ktl_dense_hash.h"
#include "ktl_hash_lite.h"
#include "netlist_ops/tavro_clkgate_fanout_rewirer.h"

#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

class FITCC_DESIGN;

// A blackbox entered by a gate's output: (gate atom id, blackbox atom id).
struct TAVRO_CLKGATE_BOUNDARY_KEY {
    uint32_t gate_id = 0;
    uint32_t blackbox_id = 0;
    auto ktl_members() const { return std::tie(gate_id, blackbox_id); }
};

struct TAVRO_CLKGATE_FANOUT_REWIRER::RUN {
    CDB_ATOM_NETLIST* netlist = nullptr;
    FITCC_DESIGN* design = nullptr;
    const DYGR_PLACE_INFO* place_info = nullptr;
    const DYGR_ROUTE_INFO* route_info = nullptr;
    ZIPI::UTIL zipi;
    std::optional<CUT_DEV_ZIPI_CONSTRAINT_UTIL> location_constraints;  // made on first need

    std::map<int, std::vector<CDB_ATOM_NODE*>> groups;  // group number -> gates in netlist order
    // The grouped gates by id, child netlists' included (the top netlist's id look-up sees only its own).
    std::unordered_map<uint32_t, CDB_ATOM_NODE*> gates_by_id;
    std::vector<TAVRO_BOX> sclk_region_bboxes;
    KTL::DENSE_HASH<uint32_t, TAVRO_BOX> gate_boxes;
    std::map<uint32_t, std::vector<CDB_ATOM_ITERM*>> moves;  // new gate id -> fanouts, in order found
    KTL_HASH_LITE<TAVRO_CLKGATE_BOUNDARY_KEY, CDB_ATOM_NODE*> boundary_ports;

    explicit RUN(const DEV_DEVICE* device) : zipi(device) {}
};
