#pragma once
// The partitioner netlist and the builder that makes it. Nodes carry a part number, a fixed flag
// and an occupancy vector shared by nodes with equal demand; edges are weighted hyperedges whose
// pins index one pin array. Utilisation and bloat per node scale and add to the occupancy when the
// solve weighs loads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PARTITIONER {

class PROBLEM;

class NETLIST {
public:
    class NODE {
    public:
        // The part number: the low 30 bits of the node word, sign-extended; negative = unassigned.
        int32_t get_part() const { return static_cast<int32_t>(m_word << 2) >> 2; }
        // A part outside the 30-bit range is an internal error.
        void set_part(int32_t part);
        bool is_fixed() const { return (m_word & FIXED_BIT) != 0; }
        void set_fixed(bool fixed) { m_word = fixed ? m_word | FIXED_BIT : m_word & ~FIXED_BIT; }
        int32_t get_occ_idx() const { return m_occ; }

    private:
        friend class NBUILDER;
        static constexpr uint32_t PART_MASK = (1u << 30) - 1;
        static constexpr uint32_t FIXED_BIT = 1u << 30;
        uint32_t m_word = PART_MASK;  // unassigned
        int32_t m_occ = -1;
    };

    // Edge flags; the builder's flag bits 0, 1 and 2 become these.
    static constexpr uint32_t EDGE_FLAG_0 = 0x10;
    static constexpr uint32_t EDGE_FLAG_1 = 0x20;
    static constexpr uint32_t EDGE_FLAG_2 = 0x40;

    class EDGE {
    public:
        uint32_t get_flags() const { return m_flags; }
        int64_t get_weight() const { return m_weight; }
        // Pins first .. end - 1 of the netlist's pin array; the driver, when there is one, first.
        int32_t get_first() const { return m_first; }
        int32_t get_end() const { return m_end; }
        int32_t get_num_pins() const { return m_end - m_first; }

    private:
        friend class NBUILDER;
        uint32_t m_flags = 0;
        int32_t m_first = 0;
        int32_t m_end = 0;
        int64_t m_weight = 0;
    };

    // A number that changes whenever a node of any netlist takes another part, or a netlist gets
    // its edges (made or made again): what was computed from parts and edges under one value still
    // holds while the value stays.
    static uint64_t get_change_epoch();

    // Seeds the solve's choices (its seed nodes); the same seed gives the same result.
    void rand_seed(int32_t seed) { m_seed = seed; }
    int32_t get_seed() const { return m_seed; }

    int32_t get_num_nodes() const { return static_cast<int32_t>(m_nodes.size()); }
    NODE& get_node(int32_t index);
    const NODE& get_node(int32_t index) const;
    int32_t get_num_node_occs() const { return static_cast<int32_t>(m_occs.size()); }
    int32_t get_node_occ_dim() const { return m_dim; }
    const std::vector<int64_t>& get_node_occ(int32_t index) const;

    int32_t get_num_edges() const { return static_cast<int32_t>(m_edges.size()); }
    const EDGE& get_edge(int32_t index) const;
    int32_t get_num_pins() const { return static_cast<int32_t>(m_pins.size()); }
    // The node index of a pin.
    int32_t get_edge_pin(int32_t pin) const;

    // Per-node utilisation (occupancy is divided by it; a value <= 0 counts as 1) and bloat (added
    // to the occupancy). A node without a vector has utilisation 1 and no bloat.
    void clear_util() { m_util.assign(m_nodes.size(), {}); }
    void set_util(int32_t node, std::vector<double> util);
    const std::vector<double>& get_util(int32_t node) const;
    void clear_bloat() { m_bloat.assign(m_nodes.size(), {}); }
    void set_bloat(int32_t node, std::vector<int64_t> bloat);
    const std::vector<int64_t>& get_bloat(int32_t node) const;
    // The load of a node in one dimension: occupancy / utilisation + bloat.
    double get_load(int32_t node, int32_t dimension) const;

    // False when a pin names no node, the problem's parts have capacity vectors of another length
    // than the occupancy dimension count, a utilisation or bloat vector has another length, or a
    // fixed node has no part of the problem. With stop_on_fault the first fault is an internal
    // error instead.
    bool sanity(const PROBLEM& problem, bool stop_on_fault) const;
    // "N nodes, E edges, P pins", with the dimension count appended when asked.
    std::string print(bool with_dimensions) const;

private:
    friend class NBUILDER;

    int32_t m_seed = 0;
    int32_t m_dim = 0;
    std::vector<NODE> m_nodes;
    std::vector<std::vector<int64_t>> m_occs;
    std::vector<EDGE> m_edges;
    std::vector<int32_t> m_pins;
    std::vector<std::vector<double>> m_util;
    std::vector<std::vector<int64_t>> m_bloat;
};

// Collects nodes with their demand and edges with their weight, flags and pins, and makes a
// netlist of them, or new edges for a netlist of the same nodes.
class NBUILDER {
public:
    class VEDGE;

    class VNODE {
    public:
        int32_t get_id() const { return m_id; }
        void set_occ(std::vector<int64_t> occupancy) {
            m_occ = std::move(occupancy);
            m_has_occ = true;
        }
        bool has_occ() const { return m_has_occ; }
        const std::vector<int64_t>& get_occ() const { return m_occ; }
        // The edges the node is a pin of.
        void reserve_conns(int32_t count) { m_edges.reserve(count); }
        int32_t get_num_conns() const { return static_cast<int32_t>(m_edges.size()); }

    private:
        friend class NBUILDER;
        friend class VEDGE;
        int32_t m_id = 0;
        bool m_has_occ = false;
        std::vector<int64_t> m_occ;
        std::vector<int32_t> m_edges;
    };

    class VEDGE {
    public:
        static constexpr int32_t WEIGHT_BITS = 59;
        static constexpr uint64_t WEIGHT_MASK = (uint64_t{1} << WEIGHT_BITS) - 1;

        // The weight goes into the low 59 bits of the edge word; the bits above are kept.
        void set_weight(uint64_t weight) { m_word = (m_word & ~WEIGHT_MASK) | (weight & WEIGHT_MASK); }
        uint64_t get_weight() const { return m_word & WEIGHT_MASK; }
        // Flag bits 0 to 2 sit above the weight; another bit is an internal error.
        void set_flag(int32_t bit, bool on);
        bool get_flag(int32_t bit) const;
        uint64_t get_word() const { return m_word; }

        void reserve_conns(int32_t count) { m_nodes.reserve(count); }
        // Adds a pin on the node; the first pin is the driver. A node already on the edge is not
        // added again.
        void add_conn(VNODE* node);
        int32_t get_num_conns() const { return static_cast<int32_t>(m_nodes.size()); }

    private:
        friend class NBUILDER;
        int32_t m_id = 0;
        uint64_t m_word = 0;
        std::vector<int32_t> m_nodes;
    };

    // Makes room for the edges and nodes, ids 0 to count - 1, dropping what was there.
    void alloc(int32_t edges, int32_t nodes);
    int32_t get_num_nodes() const { return static_cast<int32_t>(m_nodes.size()); }
    int32_t get_num_edges() const { return static_cast<int32_t>(m_edges.size()); }
    // Outside the allocated range is an internal error.
    VNODE* get_node(int32_t index);
    VEDGE* get_edge(int32_t index);

    // The netlist of the nodes and edges; null when a node has no occupancy vector or the vectors
    // differ in length. With share_occs, nodes with equal vectors share one occupancy entry.
    std::unique_ptr<NETLIST> create_netlist(bool share_occs) const;
    // Replaces the netlist's edges with the builder's; false (and nothing changed) when the node
    // counts differ.
    bool recreate_edges(NETLIST& netlist) const;

private:
    void fill_edges(NETLIST& netlist) const;

    std::vector<VNODE> m_nodes;
    std::vector<VEDGE> m_edges;
};

}  // namespace PARTITIONER
