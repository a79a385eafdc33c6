#pragma once
// One routing run of the incremental router. It reads the existing routing into segments, keeps
// every segment that no connection of the run touches (its elements are reserved), frees the
// paths of the sinks it re-routes, picks zipi sites for the unplaced registers the connections
// cross (along a planned path, so that each segment's budget is met where the device allows),
// routes one core net per segment source and, with autonomous rip-up, tears up the existing
// segments that block a failed connection and routes them again with the callback's budgets.
// With autonomous rip-up the existing segments it may tear up are nets of the negotiation too,
// their routing free to move (a segment a round tears up is then replaced whole), and every
// connection the filter accepts whose path a round tears up, theirs or the run's own, gets its
// budgets from the callback before it is routed again. Moves are kept only when that negotiation
// settles (every sink routed, no element shared); otherwise the run routes its connections around
// the existing routing held as it is, so that letting routing move never leaves less routed.
#include "fitter/hydra/fitter_hydra_ir_data.h"
#include "fitter/route/fitter_route_core.h"
#include "fitter/route/fitter_route_segments.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace HYDRA {

class IR_RUN {
public:
    IR_RUN(const INCREMENTAL_ROUTER* router, const CDB_RE_ROUTING& routing, std::shared_ptr<const ROUTE_DEVICE> device,
           std::vector<IR_REQUEST> requests, const TERMINAL_FILTER& filter, const IR_PARAMS& params);
    std::shared_ptr<IR_RESULT_DATA> run();

private:
    // Where a segment of a request is routed in the core.
    struct SEGMENT_SLOT {
        int net = -1;
        int sink = -1;
    };
    struct ATTEMPT {
        std::unique_ptr<ROUTE_CORE> core;
        std::vector<const CDB_ATOM_OTERM*> net_sources;
        std::vector<std::vector<const CDB_ATOM_ITERM*>> net_sinks;
        std::vector<std::vector<SEGMENT_SLOT>> slots;  // per request; empty when it could not be planned
        std::vector<std::vector<int32_t>> sites;       // per request: the site node of each crossed register
        std::vector<const CDB_ATOM_NODE*> placed_registers;
        std::vector<size_t> movable;  // the segments of the core's nets after the requests' ones
        std::set<size_t> moved;       // those of them the negotiation tore up
        bool routed = false;          // every sink routed and no element shared
    };

    const CDB_ATOM_OTERM* segment_source(const IR_REQUEST& request, size_t segment) const;
    std::optional<ROUTE_SOURCE> source_of(const CDB_ATOM_OTERM* oterm, const std::map<const CDB_ATOM_NODE*, uint32_t>& sites) const;
    std::optional<uint32_t> target_of(const CDB_ATOM_ITERM* iterm, const std::map<const CDB_ATOM_NODE*, uint32_t>& sites) const;

    // `let_move`: with autonomous rip-up, the existing segments the filter accepts are nets of the
    // negotiation, free to move.
    ATTEMPT attempt(bool let_move) const;
    // The attempt that lets routing move; when its negotiation leaves a sink unrouted or an element
    // shared, the attempt that holds the existing routing as it is.
    ATTEMPT settled_attempt() const;
    std::map<const CDB_ATOM_NODE*, uint32_t> plan_register_sites(std::vector<const CDB_ATOM_NODE*>& placed) const;
    void reserve_fixed_routing(ROUTE_CORE& core, const std::set<const CDB_ATOM_OTERM*>& run_sources,
                               const std::vector<size_t>& movable = {}) const;
    // Adds the segments that the negotiation may move as nets of the attempt's core.
    void add_movable_segments(ATTEMPT& attempt, const std::map<const CDB_ATOM_NODE*, uint32_t>& sites) const;
    // The negotiation tore up the paths of these sinks: the connections of movable segments, and
    // those of the run that the filter lets move, get the callback's budgets.
    void budget_ripped(ATTEMPT& attempt, ROUTE_CORE& core, const std::vector<ROUTE_RIPUP>& ripped) const;
    // Commit removes the segment's whole tree, and the result names it as torn up.
    void note_torn_up(IR_RESULT_DATA& data, size_t segment) const;
    bool is_rippable(size_t segment) const;
    // Segments standing in the way of the attempt's failed connections.
    std::set<size_t> blocking_segments(ATTEMPT& attempt) const;
    void add_victims(const std::set<size_t>& victims);
    std::shared_ptr<IR_RESULT_DATA> outcome(const ATTEMPT& attempt) const;

    const INCREMENTAL_ROUTER* m_router;
    const CDB_RE_ROUTING& m_routing;
    std::shared_ptr<const ROUTE_DEVICE> m_device;
    std::vector<IR_REQUEST> m_requests;
    const TERMINAL_FILTER& m_filter;
    const IR_PARAMS& m_params;
    std::vector<ROUTE_SEGMENT> m_segments;
    std::map<const CDB_ATOM_OTERM*, size_t> m_segment_of_source;
    std::set<const CDB_ATOM_ITERM*> m_rerouted_sinks;
    std::set<size_t> m_ripped;
    std::map<uint32_t, const CDB_ATOM_NODE*> m_register_sites;  // sites of registers placed on routing
};

}  // namespace HYDRA
