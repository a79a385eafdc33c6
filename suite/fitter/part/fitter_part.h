#pragma once
// The records of the suite's partitioner (fitter_part) that the module fills and reads: a cut line
// of the partitioning problem with its details, and the result hierarchy of buckets. The min-cut
// engine that solves the problem is not part of this stand-in yet.
#include <cstdint>
#include <tuple>
#include <vector>

namespace PARTITIONER {

namespace PROBLEM {

// A cut line between grid rows (axis 1, a Y cut) or columns (axis 2, an X cut) at a position.
struct CUT {
    int32_t position = 0;
    int32_t axis = 0;
    bool operator==(const CUT&) const = default;
};
inline constexpr int32_t CUT_AXIS_Y = 1;
inline constexpr int32_t CUT_AXIS_X = 2;

struct CUT_DETAILS {
    int32_t first = -1;
    int32_t second = 0;
    double weight = 0.0;
    int32_t priority = 1;
    bool enabled = true;
    bool operator==(const CUT_DETAILS&) const = default;
};

}  // namespace PROBLEM

namespace SOLVE {

// Buckets by index, bucket 0 the root; each holds its children, its node ids, its depth and a box
// (x low, x end, y low, y end) with exclusive ends.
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

    private:
        friend class HIERARCHY;
        int32_t m_id = 0;
        int32_t m_depth = 0;
        std::vector<int32_t> m_children;
        std::vector<int32_t> m_nodes;
        BBOX m_bbox{0, 0, 0, 0};
    };

    // The debug level selects nothing in this stand-in.
    explicit HIERARCHY(int /*debug_level*/ = 0) {}

    // A new bucket under the parent (-1: the root, which must be the first); returns its index.
    // A parent that does not exist is an internal error.
    int32_t add_bucket(int32_t parent);
    void add_node(int32_t bucket, int32_t node);
    int32_t get_num_buckets() const { return static_cast<int32_t>(m_buckets.size()); }
    const BUCKET& get_bucket(int32_t index) const;
    BUCKET& get_bucket(int32_t index);
    // Appends the indices of the buckets without children, depth first from the root in child
    // order; nothing for an empty hierarchy.
    void gather_leaf_buckets(std::vector<int32_t>& leaves) const;

private:
    void check_index(int32_t index) const;

    std::vector<BUCKET> m_buckets;
};

}  // namespace SOLVE

}  // namespace PARTITIONER
