#pragma once
// Internal records of the incremental router: the connections it was given and the outcome of a
// routing run, which IR_RESULT shares and commit writes.
#include "db/db_cdb_re_incremental_db.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CDB_ATOM_NODE;

namespace HYDRA {

// A connection as added: the driver, one arc per segment and its budget, the criticality.
struct IR_REQUEST {
    CDB_ATOM_OTERM* oterm = nullptr;
    std::vector<CONNECTION_ARC> arcs;
    std::vector<DELAY_BUDGET> budgets;  // one per arc
    float criticality = 0;
    CDB_ATOM_ITERM* sink() const { return arcs.back().dest_iterm; }
};

// One routed segment: from a driver or a register's output to an input terminal; the path holds
// the elements below the source terminal down to the sink's element.
struct IR_SEGMENT_ROUTE {
    const CDB_ATOM_OTERM* source = nullptr;
    const CDB_ATOM_ITERM* sink = nullptr;
    std::vector<uint32_t> path;
};

struct IR_RESULT_DATA {
    const INCREMENTAL_ROUTER* router = nullptr;
    const CDB_RE_ROUTING* routing = nullptr;
    bool succeeded = false;
    std::map<std::pair<const void*, const void*>, CONNECTION_RESULT> connections;  // (driver, sink)
    std::vector<IR_SEGMENT_ROUTE> routes;
    std::vector<const CDB_ATOM_ITERM*> replaced_sinks;  // whose old paths commit removes
    std::vector<const CDB_ATOM_OTERM*> torn_up_sources;  // whose whole old trees commit removes
    std::vector<const CDB_ATOM_NODE*> crossed_registers;
    std::vector<const CDB_ATOM_NODE*> placed_registers;  // given a site by this run
    std::vector<std::pair<uint64_t, int>> no_routed;
    std::vector<const CDB_ATOM_ITERM*> no_routed_iterms;
    std::set<uint64_t> congested;
    KTL::DENSE_HASH_SET<uint64_t> ripped;
    std::shared_ptr<CDB_RE_ROUTING_INCREMENTAL_DB> ripped_routing;
    std::vector<const CDB_ATOM_ITERM*> budget_missed;
};

}  // namespace HYDRA
