#pragma once
// The result hierarchy of a solve (PARTITIONER::SOLVE::HIERARCHY): buckets by index, bucket 0 the
// root; each holds its children, its node ids (a bucket holds every node of its sub-tree), its
// depth, a box (x low, x end, y low, y end) with exclusive ends, and how it was split.
#include <cstdint>
#include <tuple>
#include <vector>

namespace PARTITIONER {

class HIERARCHY {
public:
    using BBOX = std::tuple<int32_t, int32_t, int32_t, int32_t>;

    class BUCKET {
    public:
        int32_t get_id() const { return m_id; }
        int32_t get_depth() const { return m_depth; }
        const std::vector<int32_t>& get_children() const { return m_children; }
        const std::vector<int32_t>& get_nodes() const { return m_nodes; }
        const BBOX& get_bbox() const { return m_bbox; }
        void set_bbox(const BBOX& bbox) { m_bbox = bbox; }
        // The axis of the cut that split the bucket (1: Y, 2: X; 0 for a leaf) and 1 when that
        // cut was a line of the problem's cut table.
        uint8_t get_cut_axis() const { return m_cut_axis; }
        uint8_t get_cut_from_table() const { return m_cut_from_table; }
        void set_cut(uint8_t axis, uint8_t from_table) {
            m_cut_axis = axis;
            m_cut_from_table = from_table;
        }

    private:
        friend class HIERARCHY;
        int32_t m_id = 0;
        int32_t m_depth = 0;
        std::vector<int32_t> m_children;
        std::vector<int32_t> m_nodes;
        BBOX m_bbox{0, 0, 0, 0};
        uint8_t m_cut_axis = 0;
        uint8_t m_cut_from_table = 0;
    };

    // The debug level selects nothing in this stand-in.
    explicit HIERARCHY(int /*debug_level*/ = 0) {}
    // The buckets of a solved hierarchy (indices, children, depths, boxes, cut attributes) without
    // their nodes, for nodes below the bound.
    HIERARCHY(int32_t node_bound, const HIERARCHY& solved, int debug_level = 0);

    // Drops every bucket; node ids must then lie below the bound. Room is made for the buckets.
    void init(int32_t node_bound, int32_t reserve_buckets);
    // A new bucket under the parent (-1: the root, which must be the first); returns its index.
    // A parent that does not exist is an internal error.
    int32_t add_bucket(int32_t parent);
    // A negative node, or one at or beyond the bound of init, is an internal error.
    void add_node(int32_t bucket, int32_t node);
    int32_t get_num_buckets() const { return static_cast<int32_t>(m_buckets.size()); }
    const BUCKET& get_bucket(int32_t index) const;
    BUCKET& get_bucket(int32_t index);
    // Appends the indices of the buckets without children, depth first from the root in child
    // order; nothing for an empty hierarchy.
    void gather_leaf_buckets(std::vector<int32_t>& leaves) const;
    // True when every root node lies in exactly one leaf, and every child's nodes and box lie
    // inside its parent's.
    bool sanity(const std::vector<int32_t>& root_nodes) const;

private:
    void check_index(int32_t index) const;

    int32_t m_node_bound = -1;  // no bound before init
    std::vector<BUCKET> m_buckets;
};

}  // namespace PARTITIONER
