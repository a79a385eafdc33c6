#pragma once
// The slack allocator of one re-route pass. It groups the pass's chosen arcs (the nodes of its
// reroute forest) into connected components of the timing graph, decides per component which arcs
// are re-routed, splits the hold slack that failing paths must gain and the setup slack they may
// give up over the arcs, and writes the allocation back into the arc records:
// `hold_slack` := -delta_hold, `setup_slack` := -delta_setup (and `norm_setup_slack` relative to
// the arc's clock domain when utilities are given); a filtered arc only gets the goal IGNORE.
// Slacks of INT_MAX or -INT_MAX in a record mean none and are kept.
//
// Built on the stack, `run` once, destroyed; everything runs on the calling thread. Debug texts
// appear only under tavro_spar_debug_slalloc.
#include "hold_repair/tavro_ir_utils.h"
#include "hold_repair/tavro_spar_slack_alloc_scratch.h"
#include "kgl_adjacency_list_detail_sys.h"
#include "kgl_forest.h"
#include "ktl_dense_hash.h"
#include "ktl_dense_hash_set.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class DYGR_PLACE_INFO;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;

enum SLACK_KIND : int { SETUP = 0, HOLD = 1 };
inline constexpr std::array<SLACK_KIND, 2> SLACK_KINDS_HOLD_FIRST{HOLD, SETUP};

// What the slack propagation measures a node's gains over (tavro_spar_slack_propagation.h).
enum class GAIN_REFERENCE { EACH_SIDE, ONE_PER_NODE };

// The value of one component edge. Per-kind fields are arrays indexed by SLACK_KIND.
// The flags lie together after the numbers, so that an edge takes 40 bytes.
struct COMPONENT_EDGE {
    CDB_ATOM_ITERM* iterm = nullptr;  // the arc the edge stands for; null for a plain or keeper edge
    std::array<int, 2> slack{INT_MAX, INT_MAX};      // base slacks as built; INT_MAX none
    std::array<int, 2> cur_slack{INT_MAX, INT_MAX};  // after the deltas are propagated
    std::array<int, 2> delta{};       // allocated change: + hold to gain, - setup to give up
    bool filtered = false;            // the arc was made NO_REROUTE while the component was processed
    std::array<bool, 2> locked{};     // a fixed delay budget presets the kind's delta
    std::array<bool, 2> covered{};

    // A plain edge with its (hold, setup) slacks.
    static COMPONENT_EDGE plain(std::pair<int, int> hold_setup);
    // Sets the base and current slacks from (hold, setup).
    void set_slacks(std::pair<int, int> hold_setup);
};

using COMPONENT_GRAPH = KGL::ADJACENCY_LIST<TDB_NODE*, COMPONENT_EDGE>;

struct SLACK_COMPONENT {
    COMPONENT_GRAPH graph;
    std::vector<int> topo_order;                      // every edge's source before its target
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> arc_edges;  // arc to the highest edge id carrying it
    uint32_t id = 0;

    int find_arc_edge(CDB_ATOM_ITERM* iterm) const;  // -1 when absent
};

// A seed path (edges from upstream to downstream) or a pool (a run of consecutive seed-path
// edges), with its slack.
struct SLACK_PATH {
    std::vector<int> edges;
    int slack = INT_MAX;
};

// Writes the component as a GraphML document, names and values escaped, keys before the graph.
void write_component_graphml(std::ostream& out, const SLACK_COMPONENT& component, const TDB_NETLIST* netlist);

// The component id: a hash of the seed's logical port (unsigned 32-bit arithmetic).
uint32_t slack_component_id(const CDB_ATOM_LOGICAL_PORT& port);

class TAVRO_SPAR_SLACK_ALLOC {
public:
    using ARC_TABLE = KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO>;
    using REROUTE_FOREST = KGL::FOREST<int, CDB_ATOM_ITERM*>;
    using EDGE_SLACK_FN = std::function<std::pair<int, int>(TDB_EDGE*)>;  // (hold, setup)
    using PAST_ARC_INFO_FN = std::function<const ARC_INFO*(CDB_ATOM_ITERM*, int)>;
    using ARC_SET = KTL::DENSE_HASH_SET<CDB_ATOM_ITERM*>;

    // Both callbacks must hold a target; they are moved in. `ir_utils` may be null.
    TAVRO_SPAR_SLACK_ALLOC(TDB_NETLIST* tdb_netlist, DYGR_PLACE_INFO* place_info, ARC_TABLE* arc_infos,
                           REROUTE_FOREST* reroute_forest, EDGE_SLACK_FN edge_slack_fn,
                           PAST_ARC_INFO_FN past_arc_info_fn, float delay_ratio, TAVRO_IR_UTILS* ir_utils);

    // Allocates for every chosen arc of the forest and writes the results into the arc table.
    void run(int iteration);

    ARC_INFO* find_arc_info(CDB_ATOM_ITERM* iterm) const;
    // The arcs taken into a component with this one: its forest tree, or its same-TLP ring for a
    // lone node.
    std::vector<CDB_ATOM_ITERM*> query_connected_arcs(CDB_ATOM_ITERM* iterm) const;
    SLACK_COMPONENT build_component(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs);
    // The same into `component`, whatever it held, keeping its storage: a caller that builds
    // many components into one reuses its storage.
    void build_component(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs, SLACK_COMPONENT& component);
    COMPONENT_EDGE make_arc_edge(CDB_ATOM_ITERM* iterm);
    void process_component(SLACK_COMPONENT& component);
    // Reports (and dumps) nodes whose in- and out-edges disagree on the base slack; only under
    // tavro_spar_debug_slalloc.
    void check_slack_continuity(const SLACK_COMPONENT& component) const;
    void dump_component(const SLACK_COMPONENT& component, const std::string& file_name) const;

    // Makes the arc, its same-TLP ring (for a leaf) and its forest ancestors REROUTE.
    void mark_reroute(CDB_ATOM_ITERM* iterm);

    // Filters: each tries `filter_arc` on the arc edges its rule picks. `filter_arc` makes the
    // arc and its filter group NO_REROUTE unless one of them must stay; true when filtered.
    bool filter_arc(SLACK_COMPONENT& component, int edge_id);
    void filter_untouched_last_iteration(SLACK_COMPONENT& component);
    void filter_dual_critical(SLACK_COMPONENT& component);
    void filter_bridge_zipis(SLACK_COMPONENT& component, SLACK_KIND kind);
    void filter_delay_chasm(SLACK_COMPONENT& component);

    // The split: current slacks from the deltas, covered flags of failing edges, the worst
    // unbalanced path, its essential arcs, and the shares of its slack.
    static void propagate_slacks(SLACK_COMPONENT& component, SLACK_KIND kind);
    static void update_coverage(SLACK_COMPONENT& component, SLACK_KIND kind);
    static SLACK_PATH find_seed_path(const SLACK_COMPONENT& component, SLACK_KIND kind, int min_slack);
    // The seed path through that seed edge (empty for -1): the edges of its current slack upstream
    // and downstream, the re-routable ones kept.
    static SLACK_PATH seed_path(const SLACK_COMPONENT& component, SLACK_KIND kind, int seed);
    // Appends the edges of the path whose arcs must be re-routed: failing the kind, not covered.
    static void add_essential_edges(const SLACK_COMPONENT& component, SLACK_KIND kind, const SLACK_PATH& path,
                                    std::vector<int>& essential);
    // Marks the arcs of those edges REROUTE, in order.
    void mark_essential_edges(const SLACK_COMPONENT& component, const std::vector<int>& essential);
    static void split_equally(SLACK_COMPONENT& component, SLACK_KIND kind, const SLACK_PATH& path);
    static std::vector<SLACK_PATH> build_pools(const SLACK_COMPONENT& component, const SLACK_PATH& path);
    void split_by_pools(SLACK_COMPONENT& component, const SLACK_PATH& path);
    // Splits seed paths of the kind until no re-routable arc has a current slack other than 0, then
    // marks the essential arcs of those paths. Where base slacks are discontinuous, the two ends of
    // a path can each undo the other's split without end: a split that does not settle within 4
    // splits per re-routable arc (plus 4) starts over from the deltas it was given, with the gains
    // measured over one reference per node. A split that cannot settle that way either (or has no
    // discontinuity of the kind) is an internal error.
    void split_loop(SLACK_COMPONENT& component, SLACK_KIND kind);

    // Test seam: replaces the split of one seed path in the split loop. It may change the deltas
    // of the loop's kind on the path's edges only, as the loop refreshes the slacks from those.
    using SPLIT_FN = std::function<void(SLACK_COMPONENT&, SLACK_KIND, const SLACK_PATH&)>;
    void replace_split_for_test(SPLIT_FN split) { m_split_for_test = std::move(split); }

private:
    class COMPONENT_BUILDER;

    // The arcs of query_connected_arcs for the arc with that record, into `arcs` (cleared first).
    void collect_connected_arcs(CDB_ATOM_ITERM* iterm, const ARC_INFO& query_arc,
                                std::vector<CDB_ATOM_ITERM*>& arcs) const;
    // Makes a default edge the arc edge of make_arc_edge, from the fields of the arc's record.
    void fill_arc_edge(COMPONENT_EDGE& edge, CDB_ATOM_ITERM* iterm, const ARC_EDGE_FIELDS& arc_info);
    void write_back(const SLACK_COMPONENT& component);
    // One run of the split loop over current slacks propagated with that reference: true when it
    // settles within `bound` splits, with the essential edges of its paths appended.
    bool split_until_settled(SLACK_COMPONENT& component, SLACK_KIND kind, GAIN_REFERENCE reference, int64_t bound,
                             std::vector<int>& essential);
    // Cuts every edge that closes a cycle of the component (a back edge of its depth-first
    // search) with a warning naming it: the edge loses its slacks and its arc is filtered where
    // it may be. Sorts the component without them.
    void cut_cycles(SLACK_COMPONENT& component);
    // Keeper edges from each keeper node (graph node ids, increasing) to the source of the arc
    // its output feeds.
    void add_keeper_edges(SLACK_COMPONENT& component, const std::vector<int>& keeper_nodes) const;
    TDB_NODE* tdb_node_of(CDB_ATOM_ITERM* iterm) const;
    // The next arc of a same-TLP ring; -1 on the ring is an internal error.
    ARC_INFO* next_on_ring(int next_index, const char* missing_record) const;

    ARC_TABLE* m_arc_infos;
    REROUTE_FOREST* m_reroute_forest;
    int m_iteration = 0;
    TDB_NETLIST* m_tdb_netlist;
    float m_delay_ratio;
    DYGR_PLACE_INFO* m_place_info;
    EDGE_SLACK_FN m_edge_slack_fn;
    PAST_ARC_INFO_FN m_past_arc_info_fn;
    TAVRO_IR_UTILS* m_ir_utils;
    SPLIT_FN m_split_for_test;
    COMPONENT_BUILD_SCRATCH m_build_scratch;
};

// The edge takes shares of the kind: it has an arc, is not filtered and not locked for the kind.
inline bool is_reroutable(const COMPONENT_EDGE& edge, SLACK_KIND kind) {
    return edge.iterm && !edge.filtered && !edge.locked[kind];
}
inline bool fails(const COMPONENT_EDGE& edge, SLACK_KIND kind) { return edge.cur_slack[kind] < 0; }
// The edge may seed a split of the kind: re-routable, with a current slack other than 0 and none,
// at least min_slack.
inline bool is_seed_candidate(const COMPONENT_EDGE& edge, SLACK_KIND kind, int min_slack) {
    const int c = edge.cur_slack[kind];
    return is_reroutable(edge, kind) && c != 0 && c != INT_MAX && c >= min_slack;
}
// What make_arc_edge reads of an arc's record.
inline ARC_EDGE_FIELDS arc_edge_fields(const ARC_INFO& arc) {
    return {arc.hold_slack, arc.setup_slack, arc.min_delay, arc.max_delay, arc.min_delay_budget, arc.max_delay_budget};
}
// Saturates into the slack range without the two "no slack" sentinels.
inline int saturated_slack(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, -INT_MAX + 1, INT_MAX - 1));
}
