/*
 * Places the nodes on the grid by cutting it in two again and again, one level of regions at a
 * time, until each box is a single part. For every pending region the run builds a graph of its
 * nodes and edges, chooses a cut line, bisects the graph and puts the free nodes at the centre
 * part of their half. The callback then judges the halves, and a region with a rejected half may
 * be cut once more along the other axis. The final halves become hierarchy buckets and, where
 * still divisible, the next level's regions. The figures of the last finished solve are kept
 * behind a mutex.
 */
#include "fitter/part/fitter_part_solve.h"

#include "ccl/ccl_cfg_ini.h"
#include "fitter/part/fitter_part_bisect.h"
#include "fitter/part/fitter_part_pack.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <tuple>

namespace PARTITIONER {

namespace {

const char* const kDropCutPriorityOption = "part_solve_drop_cut_prio_below";

// Guards g_last_figures, which all SOLVE objects share.
std::mutex g_figures_mutex;
SOLVE::FIGURES g_last_figures;

using BBOX = HIERARCHY::BBOX;

int32_t span(const BBOX& box, int32_t axis) {
    const auto [xl, xe, yl, ye] = box;
    return axis == PROBLEM::CUT_AXIS_X ? xe - xl : ye - yl;
}

// Whether the box holds more than one part, and so is cut again.
bool divisible(const BBOX& box) { return span(box, PROBLEM::CUT_AXIS_X) > 1 || span(box, PROBLEM::CUT_AXIS_Y) > 1; }

// The two halves of a box cut along the axis at the position; the low side first.
std::pair<BBOX, BBOX> halves(const BBOX& box, int32_t axis, int32_t position) {
    // The position belongs to the high half: columns 0 to 8 cut at 3 give 0 to 3 and 3 to 8, end
    // excluded, so no part is lost or held twice.
    const auto [xl, xe, yl, ye] = box;
    if (axis == PROBLEM::CUT_AXIS_X) return {BBOX{xl, position, yl, ye}, BBOX{position, xe, yl, ye}};
    return {BBOX{xl, xe, yl, position}, BBOX{xl, xe, position, ye}};
}

bool holds(const BBOX& box, int32_t x, int32_t y) {
    const auto [xl, xe, yl, ye] = box;
    return x >= xl && x < xe && y >= yl && y < ye;
}

// A SplitMix64 step: unsigned wrap-around is intended, and nearby inputs come out as widely
// different seeds.
uint64_t mix(uint64_t value) {
    value += 0x9e3779b97f4a7c15ull;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

struct CUT_CHOICE {
    int32_t axis = 0;
    int32_t position = 0;
    bool from_table = false;
};

// A region waiting to be cut: its bucket, box and nodes.
struct REGION {
    int32_t bucket = 0;
    BBOX box;
    std::vector<int32_t> nodes;
};

// Index 0 is the low side. The node lists hold netlist indices, while figures.side is indexed by
// the node's place in the region.
struct SPLIT {
    CUT_CHOICE cut;
    BBOX boxes[2];
    std::vector<int32_t> nodes[2];
    BISECT_RESULT figures;
};

// One go: the solve's state from the root down to single parts.
class SOLVE_RUN {
public:
    SOLVE_RUN(NETLIST& netlist, const PROBLEM& problem, SOLVE::SOLVE_CALLBACK& callback, HIERARCHY& hierarchy)
        : m_netlist(netlist), m_problem(problem), m_callback(callback), m_hierarchy(hierarchy),
          m_dims(netlist.get_node_occ_dim()), m_drop_below(cfg_get_int_value(kDropCutPriorityOption, 0)) {}

    bool run(SOLVE::FIGURES& figures);

private:
    bool input_is_whole() const;
    std::vector<double> capacity(const BBOX& box) const;
    bool fits(const std::vector<int32_t>& nodes, const BBOX& box) const;
    int32_t centre_part(const BBOX& box) const;
    std::optional<CUT_CHOICE> choose_cut(const BBOX& box, int32_t only_axis, int32_t mean_pins);
    void index_edges();
    BISECT_GRAPH region_graph(const REGION& region, int32_t& mean_pins);
    std::optional<SPLIT> split(const REGION& region, BISECT_GRAPH graph, const CUT_CHOICE& cut);
    void keep_large_nodes_packable(const REGION& region, BISECT_GRAPH& graph, uint64_t seed, SPLIT& split) const;
    void take_parts(const SPLIT& split);
    int32_t rejected_halves(const SPLIT& split);

    NETLIST& m_netlist;
    const PROBLEM& m_problem;
    SOLVE::SOLVE_CALLBACK& m_callback;
    HIERARCHY& m_hierarchy;
    const int32_t m_dims;
    const int32_t m_drop_below;
    std::vector<int32_t> m_node_first;  // the edges of each node, read afresh at each level
    // The edges of node n are the entries from m_node_first[n] up to, but not including,
    // m_node_first[n + 1].
    std::vector<int32_t> m_node_edges;
    std::vector<int32_t> m_local;       // region-local node index, -1 outside the region
    std::vector<int32_t> m_edge_stamp;  // the last region that looked at the edge
    std::vector<double> m_largest_part;  // per dimension
    std::vector<uint8_t> m_large;        // per node: large for the sums of capacities
    // Goes up by one per region graph and is not reset between levels, so a stamp matches only
    // within the current region.
    int32_t m_stamp = 0;
};

// Has to pass before capacities are indexed by dimension or the part of a fixed node is looked up.
bool SOLVE_RUN::input_is_whole() const {
    for (int32_t part = 0; part < m_problem.get_num_parts(); ++part) {
        if (static_cast<int32_t>(m_problem.get_part_const(part).get_cap().size()) != m_dims) return false;
    }
    for (int32_t node = 0; node < m_netlist.get_num_nodes(); ++node) {
        const NETLIST::NODE& record = m_netlist.get_node(node);
        if (record.is_fixed() && (record.get_part() < 0 || record.get_part() >= m_problem.get_num_parts())) return false;
    }
    return true;
}

std::vector<double> SOLVE_RUN::capacity(const BBOX& box) const {
    std::vector<double> total(m_dims, 0.0);
    const auto [xl, xe, yl, ye] = box;
    for (int32_t y = yl; y < ye; ++y) {
        for (int32_t x = xl; x < xe; ++x) {
            const std::vector<int64_t>& cap = m_problem.get_part_const(x, y).get_cap();
            for (int32_t k = 0; k < m_dims; ++k) {
                const double value = static_cast<double>(cap[k]);
                // Three parts of 10 give a region 30 when the dimension adds up, but 10 when the
                // largest counts.
                total[k] = m_problem.get_ah(k) == PROBLEM::AH_MAX ? std::max(total[k], value) : total[k] + value;
            }
        }
    }
    return total;
}

bool SOLVE_RUN::fits(const std::vector<int32_t>& nodes, const BBOX& box) const {
    const std::vector<double> cap = capacity(box);
    for (int32_t k = 0; k < m_dims; ++k) {
        double load = 0.0;
        for (int32_t node : nodes) load += m_netlist.get_load(node, k);
        // The slack grows with the capacity, so rounding in a long sum of loads does not fail a
        // region that is exactly full.
        if (load > cap[k] + 1e-9 * std::max(1.0, std::abs(cap[k]))) return false;
    }
    return true;
}

int32_t SOLVE_RUN::centre_part(const BBOX& box) const {
    const auto [xl, xe, yl, ye] = box;
    // An even width takes the higher middle: columns 0 to 4 give column 2. For a box of one part
    // this is the part itself, which makes the last take_parts the final placement.
    return m_problem.get_part_const(xl + (xe - xl) / 2, yl + (ye - yl) / 2).get_id();
}

// A cut line of the table strictly inside the box and not dropped by its priority: the highest
// priority, then the nearest the middle, then X before Y. Else the middle of the axis whose wire
// cost is larger (X on a tie); an axis one part wide is not cut. only_axis 0 allows both.
std::optional<CUT_CHOICE> SOLVE_RUN::choose_cut(const BBOX& box, int32_t only_axis, int32_t mean_pins) {
    const auto [xl, xe, yl, ye] = box;
    const auto allowed = [&](int32_t axis) { return (only_axis == 0 || only_axis == axis) && span(box, axis) > 1; };
    std::optional<CUT_CHOICE> best;
    std::tuple<int32_t, int32_t, int32_t, int32_t> best_rank;  // smaller is better
    for (const auto& [cut, details] : m_problem.get_cuts()) {
        // A negative threshold switches the priority filter off; the default of 0 drops only
        // negative priorities.
        if (!details.enabled || (m_drop_below >= 0 && details.priority < m_drop_below) || !allowed(cut.axis)) continue;
        const int32_t low = cut.axis == PROBLEM::CUT_AXIS_X ? xl : yl;
        const int32_t end = cut.axis == PROBLEM::CUT_AXIS_X ? xe : ye;
        // A line on the border of the box would leave one half empty, and the region would never
        // shrink.
        if (cut.position <= low || cut.position >= end) continue;
        // Doubling the position keeps the distance from the middle in whole numbers: in a box from
        // 0 to 5, positions 2 and 3 both score 1, and the lower position then wins.
        const std::tuple rank{-details.priority, std::abs(2 * cut.position - low - end),
                              cut.axis == PROBLEM::CUT_AXIS_X ? 0 : 1, cut.position};
        if (!best || rank < best_rank) {
            best = CUT_CHOICE{cut.axis, cut.position, true};
            best_rank = rank;
        }
    }
    if (best) return best;
    const bool x = allowed(PROBLEM::CUT_AXIS_X), y = allowed(PROBLEM::CUT_AXIS_Y);
    if (!x && !y) return std::nullopt;
    int32_t axis = x ? PROBLEM::CUT_AXIS_X : PROBLEM::CUT_AXIS_Y;
    // The callback is asked for wire costs only when both axes can be cut and no table line was
    // usable.
    if (x && y &&
        m_callback.estimate_wire_cost_y(xl, xe, yl, ye, mean_pins, false) > m_callback.estimate_wire_cost_x(xl, xe, yl, ye, mean_pins, false)) {
        axis = PROBLEM::CUT_AXIS_Y;
    }
    const int32_t low = axis == PROBLEM::CUT_AXIS_X ? xl : yl;
    // An odd width gives the extra part to the high side: 5 columns from 10 are cut at 12, into 2
    // and 3.
    return CUT_CHOICE{axis, low + span(box, axis) / 2, false};
}

// Runs again at the start of each level, so edges replaced between levels, as by
// NBUILDER::recreate_edges, are picked up.
void SOLVE_RUN::index_edges() {
    const int32_t nodes = m_netlist.get_num_nodes();
    m_node_first.assign(nodes + 1, 0);
    // Counts go one slot up so that the running sums become start offsets: nodes with 2, 0 and 3
    // pins give 0, 2, 2, 5.
    for (int32_t pin = 0; pin < m_netlist.get_num_pins(); ++pin) ++m_node_first[m_netlist.get_edge_pin(pin) + 1];
    for (int32_t node = 0; node < nodes; ++node) m_node_first[node + 1] += m_node_first[node];
    m_node_edges.resize(m_netlist.get_num_pins());
    // A separate write cursor per node, so that m_node_first keeps the starts while the edges are
    // filled in.
    std::vector<int32_t> next(m_node_first.begin(), m_node_first.end() - 1);
    for (int32_t e = 0; e < m_netlist.get_num_edges(); ++e) {
        const NETLIST::EDGE& edge = m_netlist.get_edge(e);
        for (int32_t pin = edge.get_first(); pin < edge.get_end(); ++pin) m_node_edges[next[m_netlist.get_edge_pin(pin)]++] = e;
    }
    m_edge_stamp.assign(m_netlist.get_num_edges(), -1);
    m_local.assign(nodes, -1);
}

// The region's nodes with their loads and the edges with two or more pins among them; mean_pins
// is the mean pin count of those edges.
BISECT_GRAPH SOLVE_RUN::region_graph(const REGION& region, int32_t& mean_pins) {
    BISECT_GRAPH graph;
    graph.num_nodes = static_cast<int32_t>(region.nodes.size());
    graph.dims = m_dims;
    graph.loads.reserve(static_cast<size_t>(graph.num_nodes) * m_dims);
    for (int32_t i = 0; i < graph.num_nodes; ++i) {
        // Maps netlist indices to region indices for the pin loop below; nodes of other regions
        // stay at -1.
        m_local[region.nodes[i]] = i;
        for (int32_t k = 0; k < m_dims; ++k) graph.loads.push_back(m_netlist.get_load(region.nodes[i], k));
    }
    ++m_stamp;
    int64_t pins = 0;
    graph.edge_first.push_back(0);
    for (int32_t node : region.nodes) {
        for (int32_t i = m_node_first[node]; i < m_node_first[node + 1]; ++i) {
            const int32_t e = m_node_edges[i];
            // An edge is reached once for each of its pins in the region; the stamp lets it into
            // the graph just once.
            if (m_edge_stamp[e] == m_stamp) continue;
            m_edge_stamp[e] = m_stamp;
            const NETLIST::EDGE& edge = m_netlist.get_edge(e);
            const size_t first = graph.pins.size();
            for (int32_t pin = edge.get_first(); pin < edge.get_end(); ++pin) {
                const int32_t local = m_local[m_netlist.get_edge_pin(pin)];
                if (local >= 0) graph.pins.push_back(local);
            }
            // An edge with fewer than two pins in the region cannot be cut here, so its pins are
            // taken back out. An edge on nodes 4, 9 and 12 stays for a region with 9 and 12, with
            // two pins.
            if (graph.pins.size() - first < 2) {
                graph.pins.resize(first);
                continue;
            }
            graph.edge_first.push_back(static_cast<int32_t>(graph.pins.size()));
            graph.weights.push_back(edge.get_weight());
            // Counts the pins outside the region too, so that edge adds 3 to the mean and not 2.
            pins += edge.get_num_pins();
        }
    }
    // Undone node by node, because the next region expects -1 for every node that is not its own.
    for (int32_t node : region.nodes) m_local[node] = -1;
    mean_pins = graph.weights.empty() ? 0 : static_cast<int32_t>(std::llround(static_cast<double>(pins) / graph.weights.size()));
    for (int32_t k = 0; k < m_dims; ++k) graph.shared_dims.push_back(m_problem.get_ah(k) == PROBLEM::AH_SUM);
    return graph;
}

// The graph is taken by value: capacities and fixed sides are filled in on a copy, and the caller
// can split the same graph again along the other axis.
std::optional<SPLIT> SOLVE_RUN::split(const REGION& region, BISECT_GRAPH graph, const CUT_CHOICE& cut) {
    SPLIT result;
    result.cut = cut;
    std::tie(result.boxes[0], result.boxes[1]) = halves(region.box, cut.axis, cut.position);
    graph.caps[0] = capacity(result.boxes[0]);
    graph.caps[1] = capacity(result.boxes[1]);
    // The halves have the same extent on the other axis, so the share of the cut axis is the share
    // of the area: 2 of 5 columns give 0.4.
    graph.area_share = static_cast<double>(span(result.boxes[0], cut.axis)) / span(region.box, cut.axis);
    for (int side = 0; side < 2; ++side) {
        graph.divided[side] = divisible(result.boxes[side]);
        graph.parts[side] = span(result.boxes[side], PROBLEM::CUT_AXIS_X) * span(result.boxes[side], PROBLEM::CUT_AXIS_Y);
    }
    graph.fixed_side.assign(graph.num_nodes, -1);
    for (int32_t i = 0; i < graph.num_nodes; ++i) {
        const NETLIST::NODE& node = m_netlist.get_node(region.nodes[i]);
        if (!node.is_fixed()) continue;
        const PROBLEM::PART& part = m_problem.get_part_const(node.get_part());
        // A fixed node outside the low box is taken to be in the high one, which relies on the
        // region holding only fixed nodes whose parts lie in its box.
        graph.fixed_side[i] = holds(result.boxes[0], part.get_x(), part.get_y()) ? 0 : 1;
    }
    const auto [xl, xe, yl, ye] = region.box;
    uint64_t seed = mix(static_cast<uint32_t>(m_netlist.get_seed()));
    // The seed depends only on the netlist's seed, the box and the cut, so a region's seed does
    // not change with the order in which regions are handled.
    for (int32_t value : {xl, xe, yl, ye, cut.axis, cut.position}) seed = mix(seed ^ static_cast<uint32_t>(value));
    result.figures = bisect(graph, seed);
    if (!result.figures.fits) return std::nullopt;
    // Comes before the nodes are handed out, because it may replace the sides they are handed out
    // by.
    keep_large_nodes_packable(region, graph, seed, result);
    for (int32_t i = 0; i < graph.num_nodes; ++i) result.nodes[result.figures.side[i]].push_back(region.nodes[i]);
    return result;
}

// A side's capacities add up over its parts, but a large node needs room in one part: when the
// split leaves a large node on a side whose parts cannot take it beside the others, the split is
// made again with each large node fixed to the side that a packing part by part found room on. A
// region whose large nodes cannot be packed at all is left to the sums.
void SOLVE_RUN::keep_large_nodes_packable(const REGION& region, BISECT_GRAPH& graph, uint64_t seed, SPLIT& split) const {
    std::vector<int32_t> large, local;
    std::vector<uint8_t> sides;
    for (int32_t i = 0; i < graph.num_nodes; ++i) {
        if (!m_large[region.nodes[i]]) continue;
        large.push_back(region.nodes[i]);
        // The lists large, local and sides run in parallel: netlist index, region index and
        // current side of the same node.
        local.push_back(i);
        sides.push_back(split.figures.side[i]);
    }
    if (large.empty()) return;
    // Three nodes of load 60 on a side with two parts of 100 pass its sum, 180 against 200, yet
    // the third finds no room in either part and is packed on the other side if a part there can
    // take it.
    const std::vector<int8_t> packed = pack_into_parts(m_netlist, m_problem, m_largest_part, large, sides, split.boxes);
    if (std::find(packed.begin(), packed.end(), int8_t{-1}) != packed.end()) return;
    // When the packing agrees with the sides already chosen, a second bisection is not needed.
    if (std::equal(packed.begin(), packed.end(), sides.begin(), [](int8_t a, uint8_t b) { return a == b; })) return;
    // A node fixed in the netlist was packed at its own part, so its side does not change here.
    for (size_t j = 0; j < large.size(); ++j) graph.fixed_side[local[j]] = packed[j];
    BISECT_RESULT again = bisect(graph, seed);
    // If the other nodes no longer fit around the pinned ones, the first split stays.
    if (again.fits) split.figures = std::move(again);
}

void SOLVE_RUN::take_parts(const SPLIT& split) {
    for (int side = 0; side < 2; ++side) {
        const int32_t part = centre_part(split.boxes[side]);
        for (int32_t node : split.nodes[side]) {
            // The part is provisional while the half can still be cut; the next level overwrites
            // it. Fixed nodes are not moved.
            if (!m_netlist.get_node(node).is_fixed()) m_netlist.get_node(node).set_part(part);
        }
    }
}

// Returns 0 to 2. The callback is handed the netlist itself, so take_parts must have run for the
// split being judged.
int32_t SOLVE_RUN::rejected_halves(const SPLIT& split) {
    int32_t rejected = 0;
    for (const BBOX& box : split.boxes) {
        const auto [xl, xe, yl, ye] = box;
        if (!m_callback.is_legal_region(&m_netlist, &m_problem, split.cut.axis, xl, xe, yl, ye)) ++rejected;
    }
    return rejected;
}

bool SOLVE_RUN::run(SOLVE::FIGURES& figures) {
    const int32_t nodes = m_netlist.get_num_nodes();
    m_hierarchy.init(nodes, 0);
    REGION root{m_hierarchy.add_bucket(-1), BBOX{0, m_problem.get_max_x(), 0, m_problem.get_max_y()}, {}};
    m_hierarchy.get_bucket(root.bucket).set_bbox(root.box);
    for (int32_t node = 0; node < nodes; ++node) {
        root.nodes.push_back(node);
        m_hierarchy.add_node(root.bucket, node);
    }
    // The order matters: fits indexes each capacity vector by dimension, which input_is_whole has
    // to vouch for first. On failure the hierarchy still holds the root bucket with all nodes.
    if (m_problem.get_num_parts() == 0 || !input_is_whole() || !fits(root.nodes, root.box)) return false;
    m_largest_part = largest_part_capacity(m_problem, m_dims);
    m_large = large_nodes(m_netlist, m_problem, m_largest_part);
    const int32_t root_part = centre_part(root.box);
    for (int32_t node = 0; node < nodes; ++node) {
        // Gives every free node a valid part before the first cut. In a grid of one part the loop
        // below is skipped and this is the final placement.
        if (!m_netlist.get_node(node).is_fixed()) m_netlist.get_node(node).set_part(root_part);
    }

    std::vector<REGION> pending;
    if (divisible(root.box)) pending.push_back(std::move(root));
    while (!pending.empty()) {
        index_edges();
        std::vector<SPLIT> splits;
        std::vector<BISECT_GRAPH> graphs;
        std::vector<int32_t> mean_pins(pending.size());
        for (size_t r = 0; r < pending.size(); ++r) {
            graphs.push_back(region_graph(pending[r], mean_pins[r]));
            // The cut can be dereferenced unchecked: pending holds only divisible boxes, so at
            // least one axis can be cut.
            std::optional<SPLIT> made = split(pending[r], graphs[r], *choose_cut(pending[r].box, 0, mean_pins[r]));
            // Parts taken at earlier levels stay in the netlist when the solve gives up here.
            if (!made) return false;
            splits.push_back(std::move(*made));
        }
        // The halves of every split are judged on the level's parts, then the rejected splits are
        // made on the other axis and their halves judged together: the parts change twice per
        // level, not once per rejected region, so answers drawn from all parts can be kept between.
        for (const SPLIT& made : splits) take_parts(made);
        std::vector<std::pair<size_t, int32_t>> redo;  // region, axis
        for (size_t r = 0; r < pending.size(); ++r) {
            const int32_t rejected = rejected_halves(splits[r]);
            figures.rejected_regions += rejected;
            // The two axis constants add up to 3, so taking one away leaves the other.
            const int32_t other_axis = PROBLEM::CUT_AXIS_X + PROBLEM::CUT_AXIS_Y - splits[r].cut.axis;
            if (rejected > 0 && span(pending[r].box, other_axis) > 1) redo.emplace_back(r, other_axis);
        }
        std::vector<size_t> redone;
        for (const auto& [r, axis] : redo) {
            std::optional<SPLIT> again = split(pending[r], graphs[r], *choose_cut(pending[r].box, axis, mean_pins[r]));
            // A retry that does not fit leaves the rejected split in force; a rejection alone does
            // not fail the solve.
            if (!again) continue;
            splits[r] = std::move(*again);
            take_parts(splits[r]);
            redone.push_back(r);
        }
        // The second verdict is only counted and leads to no further cut, so one region can add up
        // to 4 to the figure in a level, two halves judged twice.
        for (size_t r : redone) figures.rejected_regions += rejected_halves(splits[r]);

        std::vector<REGION> next;
        std::vector<HIERARCHY::BUCKET> made_buckets;
        for (size_t r = 0; r < pending.size(); ++r) {
            SPLIT& made = splits[r];
            m_hierarchy.get_bucket(pending[r].bucket).set_cut(static_cast<uint8_t>(made.cut.axis), made.cut.from_table ? 1 : 0);
            figures.initial_cut_edges += made.figures.initial_cut_edges;
            figures.initial_cut_weight += made.figures.initial_cut_weight;
            figures.cut_edges += made.figures.cut_edges;
            figures.cut_weight += made.figures.cut_weight;
            for (int side = 0; side < 2; ++side) {
                // Both halves get the region's own bucket as parent, low side first. The node list
                // is moved out of the split, which is not read for nodes again.
                REGION child{m_hierarchy.add_bucket(pending[r].bucket), made.boxes[side], std::move(made.nodes[side])};
                HIERARCHY::BUCKET& bucket = m_hierarchy.get_bucket(child.bucket);
                bucket.set_bbox(child.box);
                for (int32_t node : child.nodes) m_hierarchy.add_node(child.bucket, node);
                made_buckets.push_back(bucket);
                // Halves of one part end here, with their nodes at that part. The child is moved
                // last because its box and nodes are used above.
                if (divisible(child.box)) next.push_back(std::move(child));
            }
        }
        // Called once per level, after the final splits have set their parts; a false answer ends
        // the solve as failed.
        if (!m_callback.update_timing()) return false;
        if (m_callback.trace_enabled()) m_callback.write_trace_partition(made_buckets);
        // The loop ends because each cut lies strictly inside its box, so the halves are smaller
        // than the region they came from.
        pending = std::move(next);
    }

    std::vector<std::vector<double>> loads(m_problem.get_num_parts(), std::vector<double>(m_dims, 0.0));
    for (int32_t node = 0; node < nodes; ++node) {
        // The part can be used as an index: free nodes got one from centre_part, and those of
        // fixed nodes were checked by input_is_whole.
        for (int32_t k = 0; k < m_dims; ++k) loads[m_netlist.get_node(node).get_part()][k] += m_netlist.get_load(node, k);
    }
    for (int32_t part = 0; part < m_problem.get_num_parts(); ++part) {
        for (int32_t k = 0; k < m_dims; ++k) {
            const double cap = static_cast<double>(m_problem.get_part_const(part).get_cap(k));
            // The fullest part in any summed dimension sets the figure: a load of 90 on a capacity
            // of 100 gives 0.9. Parts with no capacity there are left out to avoid dividing by
            // zero.
            if (m_problem.get_ah(k) == PROBLEM::AH_SUM && cap > 0.0) figures.max_load_ratio = std::max(figures.max_load_ratio, loads[part][k] / cap);
        }
    }
    return true;
}

}  // namespace

// The default accepts every region, so no split is made again unless a derived callback objects.
bool SOLVE::SOLVE_CALLBACK::is_legal_region(const NETLIST*, const PROBLEM*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return true;
}

double SOLVE::SOLVE_CALLBACK::estimate_wire_cost_x(int32_t, int32_t, int32_t, int32_t, int32_t, bool) { return 1.0; }

double SOLVE::SOLVE_CALLBACK::estimate_wire_cost_y(int32_t, int32_t, int32_t, int32_t, int32_t, bool) {
    // Against the constant 1.0 for X, choose_cut prefers Y by default only when this weight is
    // above 1.
    return get_cost_weight();
}

void SOLVE::SOLVE_CALLBACK::write_trace_partition(const std::vector<HIERARCHY::BUCKET>&) {}

SOLVE::SOLVE(NETLIST& netlist, const PROBLEM& problem, SOLVE_CALLBACK& callback)
    : m_netlist(netlist), m_problem(problem), m_callback(callback) {}

SOLVE::~SOLVE() = default;

bool SOLVE::go() {
    const auto start = std::chrono::steady_clock::now();
    // Each call starts from a new hierarchy; the one from an earlier call is destroyed.
    m_hierarchy = std::make_unique<HIERARCHY>();
    FIGURES figures;
    const bool solved = SOLVE_RUN(m_netlist, m_problem, m_callback, *m_hierarchy).run(figures);
    figures.solved = solved;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The figures are gathered in a local and published at the end, so the lock is not held while
    // solving. A failed solve is published as well, with solved false.
    const std::lock_guard lock(g_figures_mutex);
    g_last_figures = figures;
    return solved;
}

// Returns a copy made under the lock. With several solves running, it is that of whichever
// published last.
SOLVE::FIGURES SOLVE::last_figures() {
    const std::lock_guard lock(g_figures_mutex);
    return g_last_figures;
}

}  // namespace PARTITIONER
