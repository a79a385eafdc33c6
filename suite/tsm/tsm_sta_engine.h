#pragma once
// The static timing analysis behind tsm_sta: one immutable result per full update.
//
// For every selected corner and path type it computes, in integer picoseconds and per launch
// clock, the maximum and minimum arrival at every node and the setup and hold requirement that
// reaches it from the registers downstream (with the latch clock that sets it):
// - clock arrival: from each clock's driver along the clock network (clock-net interconnect,
//   clock buffers, combinational logic on the way to a register's clock pin with its delays, the
//   clock edges into registers), so registers see different clock times;
// - launch at a register (its node): clock arrival + clock to output (+ its borrow in setup);
// - capture at a register's data input of clock C for launch clock L: setup requirement = earliest clock
//   arrival + setup relation(L, C) - setup + borrow; hold requirement = latest clock arrival +
//   hold relation(L, C) + hold (a time-borrowing register's hold includes its pulse);
// - the relations come from the clock edges over the periods' common multiple (sta_clock_relations).
// - an input port with an input delay launches at its clock's edge (time 0 at the clock's source)
//   plus the maximum (setup) or minimum (hold) input delay; an output port with an output delay
//   requires, per launch clock L and port clock C, setup relation(L, C) - maximum output delay
//   (setup) and hold relation(L, C) + minimum output delay (hold). Ports without one have no
//   slack. Edges driven by a constant and the edges that cut combinational loops are not timed.
// The result is read by many threads.
#include "tsm/tsm_sta_array.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

inline constexpr int32_t STA_NONE = INT32_MIN;  // no arrival, no requirement

struct STA_CLOCK {
    int id = -1;
    std::string name;
    int32_t period_ps = 0;
    int32_t source_node = -1;  // the timing node of the driver's output; -1 when none
    bool operator==(const STA_CLOCK&) const = default;
};

// The setup and hold relations of a launch clock and a latch clock (positive periods, both rising
// at time 0), from the edge pairs over the periods' common multiple. A pair is a launch edge and
// the latch edge that captures its data: the first latch edge after it, where no later launch
// edge comes first. Setup: the least time from launch to latch of any pair. Hold: the largest, over
// the pairs, of the latch edge before the pair's latch less its launch (the data must not reach the
// earlier capture) and of the pair's latch less the next launch edge (the next data must not
// reach this capture). At most STA_MAX_RELATION_PAIRS pairs are looked at.
struct STA_RELATIONS {
    int32_t setup = 0;
    int32_t hold = 0;
    bool operator==(const STA_RELATIONS&) const = default;
};
inline constexpr int64_t STA_MAX_RELATION_PAIRS = 1000;
STA_RELATIONS sta_clock_relations(int32_t launch_period, int32_t latch_period);

// An I/O delay on the timing netlist: the port's node, the clock's id and the delays given
// (STA_NONE: not given).
struct STA_PORT_DELAY {
    int32_t node = -1;
    int clock = -1;
    bool input = true;
    int32_t max_ps = STA_NONE;
    int32_t min_ps = STA_NONE;
    bool operator==(const STA_PORT_DELAY&) const = default;
};

// One corner to analyse and the path types wanted there.
struct STA_CORNER_REQUEST {
    const TDB_CORNER* corner = nullptr;
    bool long_path = true;
    bool short_path = true;
};

// One slack with its clocks; slack INT_MAX and clocks -1 when there is none.
struct STA_SLACK {
    int32_t slack = INT_MAX;
    int src_clock = -1;
    int dst_clock = -1;
    int32_t relation = 0;  // the setup or hold relation of the clock pair
    bool valid() const { return slack != INT_MAX; }
};

// A node's requirement for one launch clock and the latch clock that sets it (-1 with none):
// side by side, as the backward walk reads both.
struct STA_REQUIREMENT {
    int32_t time = STA_NONE;
    int32_t latch = -1;
};

// A data edge's delay and its worst slack over the launch clocks (INT_MAX: none): side by side,
// as the walk that works out the slack has just read the delay.
struct STA_EDGE_TIMING {
    int32_t delay = 0;
    int32_t slack = INT_MAX;
};

// The arrays of one path type of a corner: long paths (setup: latest arrival, maximum delays) or
// short paths (hold: earliest arrival, minimum delays). Node cells are [dense index * clocks +
// launch clock], so that the cells of every launch clock of a node share a cache line.
struct STA_PATH_RESULT {
    STA_ARRAY<int32_t> arrival;
    STA_ARRAY<STA_REQUIREMENT> required;
    STA_ARRAY<STA_EDGE_TIMING> edges;  // in fan-in order (fan-out: through out_in)
};

struct STA_CORNER_RESULT {
    const TDB_CORNER* corner = nullptr;
    TDB_TIMING_MODEL model;
    bool long_path = false;
    bool short_path = false;
    STA_PATH_RESULT setup, hold;
    STA_ARRAY<int32_t> clock_max, clock_min;  // clock arrival by node id
    STA_ARRAY<int32_t> borrow;                 // by register index
};

// Spare per-corner arrays of one graph: a result gives its arrays back when it is destroyed and
// the next analysis of the same graph takes them, so a series of updates neither allocates nor
// faults pages in. Safe from many threads.
class STA_ARRAY_POOL {
public:
    // Arrays of an earlier result (their contents are stale), or empty ones.
    STA_CORNER_RESULT take();
    void give(std::vector<STA_CORNER_RESULT>&& corners);

private:
    std::mutex m_mutex;
    std::vector<STA_CORNER_RESULT> m_spare;
};

inline constexpr uint32_t STA_NO_POSITION = UINT32_MAX;

// Passes of the clock arrival's relaxation; a clock network with more levels is relaxed.
inline constexpr int STA_MAX_CLOCK_PASSES = 64;

// The data-timing view of the netlist shared by the corners of one analysis.
// The walks use a dense node index: the combinational nodes level by level (in id order within a
// level) first, then every other node in id order, so that a level reads and writes neighbouring
// cells. The adjacency and the per-node results are by dense index; the public queries take node
// ids.
struct STA_GRAPH {
    // A register launches at its own node and captures at its data input (CAPTURE).
    enum ROLE : uint8_t { DEAD, COMBINATIONAL, REGISTER, PORT, CAPTURE };
    std::vector<uint8_t> role;                                 // by node id
    std::vector<int32_t> dense;                                // node id -> dense index
    std::vector<uint32_t> in_offsets, out_offsets;             // data edges, by dense index
    std::vector<int32_t> in_src, out_dst;                      // dense indices
    std::vector<int32_t> in_edge, out_edge;                    // edge ids, in the same order
    std::vector<uint32_t> out_in;                              // by fan-out position: the edge's fan-in position
    // By edge id: its fan-in position; STA_NO_POSITION for untimed and deleted edges. The passes
    // over the netlist's per-edge tables go in edge id order through it, so they read and write
    // those tables front to back.
    std::vector<uint32_t> in_position;
    std::vector<int32_t> untimed_edges;                        // excluded and clock edge ids
    std::vector<uint32_t> level_offsets;                       // dense ranges of the levels
    std::vector<int32_t> registers;                            // register node ids
    std::vector<int32_t> reg_clock_pin, reg_clock_edge;        // by register index; -1 when none
    std::vector<int32_t> reg_data_pin;                         // by register index; -1 when none
    std::vector<uint8_t> reg_borrows;                          // by register index: time-borrowing
    std::vector<int32_t> reg_index;                            // by node id; -1 for others
    std::vector<uint8_t> edge_in_clock_network;                // by edge id
    std::vector<int16_t> node_clock;                           // clock network node -> clock id
    struct CLOCK_EDGE {
        int32_t src, dst, edge;
    };
    std::vector<CLOCK_EDGE> clock_edges;                       // in discovery order from the sources
    // The clock network's node ids by levels from the sources; empty when it has no levels.
    std::vector<int32_t> clock_order;
    std::vector<uint32_t> clock_level_offsets;
    std::vector<uint32_t> clock_in_offsets;                    // incoming clock edges, by node id
    std::vector<int32_t> clock_in_src, clock_in_edge;
    // What the graph was built from.
    const TDB_NETLIST* netlist = nullptr;
    uint64_t structure_generation = 0;
    std::vector<STA_CLOCK> clocks;
    mutable STA_ARRAY_POOL arrays;

    static std::shared_ptr<const STA_GRAPH> build(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK>& clocks);
    bool is_for(const TDB_NETLIST& n, const std::vector<STA_CLOCK>& c) const {
        return netlist == &n && structure_generation == n.get_structure_generation() && clocks == c;
    }
};

// The longest paths at the pins that no I/O delay constrains, in picoseconds under the corner's
// maximum delays (STA_NONE: no such path). None runs through the clock network.
// - input to register: from an input port to a register's data input, plus its setup time, less
//   the earliest clock at the register: how long before the clock's edge at its source the input
//   must be there;
// - register to output: from the clock's edge at its source through the latest clock at a
//   register, its clock to output and the data path to an output port;
// - input to output: from an input port to an output port.
struct STA_PIN_PATHS {
    int32_t input_to_register = STA_NONE;
    int32_t register_to_output = STA_NONE;
    int32_t input_to_output = STA_NONE;
    bool operator==(const STA_PIN_PATHS&) const = default;
};

class STA_RESULTS {
public:
    STA_RESULTS() = default;
    STA_RESULTS(const STA_RESULTS&) = delete;
    STA_RESULTS& operator=(const STA_RESULTS&) = delete;
    ~STA_RESULTS();
    // Analyses the netlist in the requested corners on the workers of the caller's arena and writes
    // into every live edge its worst slack over the corners, path types and launch clocks (INT_MAX
    // when it has none). A graph built earlier for the same netlist structure and clocks is used
    // again. Ports time against their I/O delays.
    static std::shared_ptr<const STA_RESULTS> analyse(TDB_NETLIST& netlist, std::vector<STA_CLOCK> clocks,
                                                      const std::vector<STA_CORNER_REQUEST>& requests,
                                                      std::shared_ptr<const STA_GRAPH> earlier = nullptr,
                                                      std::vector<STA_PORT_DELAY> ports = {});

    const TDB_NETLIST& netlist() const { return *m_netlist; }
    // Whether this is a result of that very netlist (not of one deleted since) as it stands (not
    // before a rebuild in place).
    bool analysed(const TDB_NETLIST* netlist) const {
        return netlist != nullptr && netlist->get_serial() == m_netlist_serial &&
               netlist->get_structure_generation() == m_graph->structure_generation;
    }
    const std::vector<STA_CLOCK>& clocks() const { return m_clocks; }
    const std::vector<STA_CORNER_RESULT>& corners() const { return m_corners; }
    const STA_GRAPH& graph() const { return *m_graph; }
    const std::shared_ptr<const STA_GRAPH>& shared_graph() const { return m_graph; }
    // The corner's result; null when the corner was not analysed.
    const STA_CORNER_RESULT* find(const TDB_CORNER* corner) const;

    // Slacks for one launch clock (setup: long path, hold: short path); a register node answers
    // as the endpoint it is: the capture at its data input.
    STA_SLACK edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge, int launch) const;
    STA_SLACK node_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_NODE& node, int launch) const;
    // The worst slack of a node or edge over the launch clocks (none when there is no path).
    STA_SLACK worst_node_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_NODE& node) const;
    STA_SLACK worst_edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge) const;
    // worst_edge_slack of every edge the analysis timed, into slacks[edge id] (an entry per edge id
    // of the analysed netlist; the entries of other edges stay as they are), with the delays the
    // analysis read (the same while the netlist's delays stand). Read along the graph, not through
    // the netlist's edge and node records, on the workers of the caller's arena.
    void worst_edge_slacks(const STA_CORNER_RESULT& corner, bool setup, std::span<STA_SLACK> slacks) const;
    int32_t setup_relation(int launch, int latch) const { return m_setup_relation[pair(launch, latch)]; }
    int32_t hold_relation(int launch, int latch) const { return m_hold_relation[pair(launch, latch)]; }
    // The register's borrow (setup) in the corner.
    int32_t borrow_of(const STA_CORNER_RESULT& corner, int32_t node_id) const;
    // The unconstrained pin paths of the corner; on the workers of the caller's arena.
    STA_PIN_PATHS pin_paths(const STA_CORNER_RESULT& corner) const;

private:
    size_t pair(int launch, int latch) const { return static_cast<size_t>(launch) * m_clocks.size() + static_cast<size_t>(latch); }
    // The result cell of a dense index and a launch clock: the cells of a node are side by side.
    size_t cell(int32_t dense, int clock) const {
        return static_cast<size_t>(dense) * m_clocks.size() + static_cast<size_t>(clock);
    }
    size_t node_cell(int32_t node, int clock) const { return cell(m_graph->dense[static_cast<size_t>(node)], clock); }
    // A live data edge of the analysed graph.
    bool is_timed(const TDB_EDGE& edge) const;
    // edge_slack of an edge that is_timed.
    STA_SLACK timed_edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge, int launch) const;
    // The slack for one launch clock of an arc of that delay between the nodes of dense indices
    // `from` and `to`.
    STA_SLACK arc_slack(const STA_PATH_RESULT& path, bool setup, int32_t from, int32_t to, int32_t delay, int launch) const;
    void relations();
    void analyse_corners(TDB_NETLIST& netlist);
    void size_arrays(STA_CORNER_RESULT& result) const;
    void reset_clock_cells(STA_CORNER_RESULT& result, size_t begin, size_t end) const;
    void reset_walk_cells(STA_CORNER_RESULT& result, size_t begin, size_t end) const;
    void gather_delays(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays, size_t begin, size_t end) const;
    void propagate_clocks(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays) const;
    void relax_clocks(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays) const;
    void store_edge_slacks(TDB_NETLIST& netlist, size_t begin, size_t end) const;
    void seed_registers(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays, size_t begin, size_t end) const;
    void prefetch_register_clock(const STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays, size_t r) const;
    void seed_ports(STA_CORNER_RESULT& result) const;
    const std::vector<TDB_4_DELAYS>& delays_of(const STA_CORNER_RESULT& corner) const;

    const TDB_NETLIST* m_netlist = nullptr;
    uint64_t m_netlist_serial = 0;
    std::vector<STA_CLOCK> m_clocks;
    std::vector<STA_PORT_DELAY> m_ports;
    std::shared_ptr<const STA_GRAPH> m_graph;
    std::vector<int32_t> m_setup_relation, m_hold_relation;  // [launch * clocks + latch]
    std::vector<STA_CORNER_RESULT> m_corners;
    std::vector<TDB_4_DELAYS> m_no_delays;
};

// Keeps a slack inside the stored range: INT_MAX is "none" and -INT_MAX is never produced.
inline int32_t sta_clamp_slack(int64_t slack) {
    return static_cast<int32_t>(std::clamp<int64_t>(slack, -int64_t(INT_MAX) + 1, int64_t(INT_MAX) - 1));
}
