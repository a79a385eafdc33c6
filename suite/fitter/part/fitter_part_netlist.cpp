/*
 * Turns an editable graph of nodes and edges into a compact netlist and serves checked reads of
 * it. NBUILDER is sized by alloc, filled through its node and edge objects, and then flattened by
 * create_netlist, or by recreate_edges into a netlist that already exists. In the result the pins
 * of the edges lie in one array and nodes refer to their occupancy vectors by index. A
 * process-wide epoch advances when a node's part word changes or edges are filled, so a caller can
 * notice such a change in any netlist by comparing two readings.
 */
#include "fitter/part/fitter_part_netlist.h"

#include "ccl/ccl_internal_error.h"
#include "fitter/part/fitter_part_problem.h"

#include <algorithm>
#include <atomic>
#include <map>

namespace PARTITIONER {

namespace {

// Either the vector is empty or it has one entry per dimension.
template <typename T>
bool empty_or_sized(const std::vector<T>& values, int32_t dimensions) {
    return values.empty() || static_cast<int32_t>(values.size()) == dimensions;
}

std::atomic<uint64_t> g_change_epoch{0};

}  // namespace

// Relaxed order is enough to count changes, but a reading does not synchronize other netlist data
// between threads.
uint64_t NETLIST::get_change_epoch() { return g_change_epoch.load(std::memory_order_relaxed); }

void NETLIST::NODE::set_part(int32_t part) {
    // The range is that of a 30-bit signed number, as the part shares its word with other bits.
    CCL_ASSERT("PART", part >= -(1 << 29) && part < (1 << 29));
    // Bits outside PART_MASK are kept. The mask also cuts off the upper sign bits of a negative
    // part, which would otherwise overwrite them.
    const uint32_t word = (m_word & ~PART_MASK) | (static_cast<uint32_t>(part) & PART_MASK);
    // Setting the part a node already has leaves the epoch alone.
    if (word != m_word) g_change_epoch.fetch_add(1, std::memory_order_relaxed);
    m_word = word;
}

NETLIST::NODE& NETLIST::get_node(int32_t index) {
    CCL_ASSERT("PART", index >= 0 && index < get_num_nodes());
    return m_nodes[index];
}

const NETLIST::NODE& NETLIST::get_node(int32_t index) const {
    CCL_ASSERT("PART", index >= 0 && index < get_num_nodes());
    return m_nodes[index];
}

// The index is that of an occupancy vector, as from get_occ_idx, not of a node; several nodes may
// share one vector.
const std::vector<int64_t>& NETLIST::get_node_occ(int32_t index) const {
    CCL_ASSERT("PART", index >= 0 && index < get_num_node_occs());
    return m_occs[index];
}

const NETLIST::EDGE& NETLIST::get_edge(int32_t index) const {
    CCL_ASSERT("PART", index >= 0 && index < get_num_edges());
    return m_edges[index];
}

// Takes a position in the flat pin array, as bounded by an edge's first and end, and returns the
// node index there.
int32_t NETLIST::get_edge_pin(int32_t pin) const {
    CCL_ASSERT("PART", pin >= 0 && pin < get_num_pins());
    return m_pins[pin];
}

void NETLIST::set_util(int32_t node, std::vector<double> util) {
    CCL_ASSERT("PART", node >= 0 && node < get_num_nodes());
    m_util[node] = std::move(util);
}

const std::vector<double>& NETLIST::get_util(int32_t node) const {
    CCL_ASSERT("PART", node >= 0 && node < get_num_nodes());
    return m_util[node];
}

void NETLIST::set_bloat(int32_t node, std::vector<int64_t> bloat) {
    CCL_ASSERT("PART", node >= 0 && node < get_num_nodes());
    m_bloat[node] = std::move(bloat);
}

const std::vector<int64_t>& NETLIST::get_bloat(int32_t node) const {
    CCL_ASSERT("PART", node >= 0 && node < get_num_nodes());
    return m_bloat[node];
}

// Occupancy is divided by the utilization and the bloat is added afterwards, unscaled: occupancy
// 10, utilization 0.5 and bloat 3 give 10 / 0.5 + 3 = 23. A missing or non-positive utilization
// divides by 1, and a missing bloat adds 0.
double NETLIST::get_load(int32_t node, int32_t dimension) const {
    CCL_ASSERT("PART", node >= 0 && node < get_num_nodes() && dimension >= 0 && dimension < m_dim);
    const std::vector<int64_t>& occ = m_occs[m_nodes[node].get_occ_idx()];
    const std::vector<double>& util = m_util[node];
    const std::vector<int64_t>& bloat = m_bloat[node];
    const double divisor = dimension < static_cast<int32_t>(util.size()) && util[dimension] > 0.0 ? util[dimension] : 1.0;
    const double extra = dimension < static_cast<int32_t>(bloat.size()) ? static_cast<double>(bloat[dimension]) : 0.0;
    return static_cast<double>(occ[dimension]) / divisor + extra;
}

bool NETLIST::sanity(const PROBLEM& problem, bool stop_on_fault) const {
    // With stop_on_fault the first failed check is an internal error; without it sanity just
    // returns false.
    const auto holds = [stop_on_fault](bool condition) {
        CCL_ASSERT("PART", condition || !stop_on_fault);
        return condition;
    };
    const bool pins_name_nodes = std::all_of(m_pins.begin(), m_pins.end(),
                                             [this](int32_t node) { return node >= 0 && node < get_num_nodes(); });
    if (!holds(pins_name_nodes)) return false;
    for (int32_t part = 0; part < problem.get_num_parts(); ++part) {
        if (!holds(static_cast<int32_t>(problem.get_part_const(part).get_cap().size()) == m_dim)) return false;
    }
    for (int32_t node = 0; node < get_num_nodes(); ++node) {
        if (!holds(empty_or_sized(m_util[node], m_dim) && empty_or_sized(m_bloat[node], m_dim))) return false;
        const int32_t part = m_nodes[node].get_part();
        // Only a fixed node must already have an existing part; a free one may hold any value.
        if (!holds(!m_nodes[node].is_fixed() || (part >= 0 && part < problem.get_num_parts()))) return false;
    }
    return true;
}

std::string NETLIST::print(bool with_dimensions) const {
    std::string text = std::to_string(get_num_nodes()) + " nodes, " + std::to_string(get_num_edges()) + " edges, " +
                       std::to_string(get_num_pins()) + " pins";
    if (with_dimensions) text += ", " + std::to_string(m_dim) + " dimensions";
    return text;
}

void NBUILDER::VEDGE::set_flag(int32_t bit, bool on) {
    CCL_ASSERT("PART", bit >= 0 && bit < 3);
    // The flags sit directly above the weight bits of the same word, so changing one leaves the
    // weight as it was.
    const uint64_t mask = uint64_t{1} << (WEIGHT_BITS + bit);
    m_word = on ? m_word | mask : m_word & ~mask;
}

bool NBUILDER::VEDGE::get_flag(int32_t bit) const {
    CCL_ASSERT("PART", bit >= 0 && bit < 3);
    return (m_word >> (WEIGHT_BITS + bit)) & 1;
}

void NBUILDER::VEDGE::add_conn(VNODE* node) {
    CCL_ASSERT("PART", node != nullptr);
    // A node is connected to an edge at most once. The search is linear in the edge's pins.
    if (std::find(m_nodes.begin(), m_nodes.end(), node->m_id) != m_nodes.end()) return;
    m_nodes.push_back(node->m_id);
    // Both lists are updated together, so that the node's edges mirror the edge's nodes.
    node->m_edges.push_back(m_id);
}

// Replaces all earlier content, so pointers from get_node and get_edge must be fetched again
// afterwards. Ids equal positions, which add_conn relies on when it links by id.
void NBUILDER::alloc(int32_t edges, int32_t nodes) {
    CCL_ASSERT("PART", edges >= 0 && nodes >= 0);
    m_nodes.assign(nodes, VNODE{});
    m_edges.assign(edges, VEDGE{});
    for (int32_t i = 0; i < nodes; ++i) m_nodes[i].m_id = i;
    for (int32_t i = 0; i < edges; ++i) m_edges[i].m_id = i;
}

NBUILDER::VNODE* NBUILDER::get_node(int32_t index) {
    CCL_ASSERT("PART", index >= 0 && index < get_num_nodes());
    return &m_nodes[index];
}

NBUILDER::VEDGE* NBUILDER::get_edge(int32_t index) {
    CCL_ASSERT("PART", index >= 0 && index < get_num_edges());
    return &m_edges[index];
}

std::unique_ptr<NETLIST> NBUILDER::create_netlist(bool share_occs) const {
    // The first node sets the dimension count. A node without occupancy or with another size
    // yields a null result, while a builder without nodes yields a netlist of dimension 0.
    const size_t dim = m_nodes.empty() ? 0 : m_nodes.front().m_occ.size();
    for (const VNODE& node : m_nodes) {
        if (!node.m_has_occ || node.m_occ.size() != dim) return nullptr;
    }
    auto netlist = std::make_unique<NETLIST>();
    netlist->m_dim = static_cast<int32_t>(dim);
    netlist->m_nodes.resize(m_nodes.size());
    std::map<std::vector<int64_t>, int32_t> shared;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        int32_t index = static_cast<int32_t>(netlist->m_occs.size());
        // A vector seen before returns its earlier index; a new one gets the next free index,
        // which makes the test below append it. Occupancies A, B, A give indices 0, 1, 0 and two
        // stored vectors. Without sharing the test holds for each node.
        if (share_occs) index = shared.try_emplace(m_nodes[i].m_occ, index).first->second;
        if (index == static_cast<int32_t>(netlist->m_occs.size())) netlist->m_occs.push_back(m_nodes[i].m_occ);
        netlist->m_nodes[i].m_occ = index;
    }
    netlist->clear_util();
    netlist->clear_bloat();
    fill_edges(*netlist);
    return netlist;
}

bool NBUILDER::recreate_edges(NETLIST& netlist) const {
    // Only the node counts are compared. On a mismatch the netlist stays untouched; otherwise just
    // its edges and pins are replaced, and parts, occupancies, utilization and bloat remain.
    if (netlist.get_num_nodes() != get_num_nodes()) return false;
    fill_edges(netlist);
    return true;
}

void NBUILDER::fill_edges(NETLIST& netlist) const {
    g_change_epoch.fetch_add(1, std::memory_order_relaxed);
    netlist.m_edges.assign(m_edges.size(), NETLIST::EDGE{});
    netlist.m_pins.clear();
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const VEDGE& source = m_edges[i];
        NETLIST::EDGE& edge = netlist.m_edges[i];
        edge.m_weight = static_cast<int64_t>(source.get_weight());
        for (int32_t bit = 0; bit < 3; ++bit) {
            if (source.get_flag(bit)) edge.m_flags |= NETLIST::EDGE_FLAG_0 << bit;
        }
        // Each edge owns the half-open range from first to end: edges of 2 and 3 pins get 0 to 2
        // and 2 to 5, and an edge without pins gets an empty range.
        edge.m_first = static_cast<int32_t>(netlist.m_pins.size());
        netlist.m_pins.insert(netlist.m_pins.end(), source.m_nodes.begin(), source.m_nodes.end());
        edge.m_end = static_cast<int32_t>(netlist.m_pins.size());
    }
}

}  // namespace PARTITIONER
