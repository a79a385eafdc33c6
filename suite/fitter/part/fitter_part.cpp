/*
 * Builds a tree of buckets kept in one array and addressed by index, and lists its leaves depth
 * first.
 */
#include "fitter/part/fitter_part.h"

#include "ccl/ccl_internal_error.h"

namespace PARTITIONER::SOLVE {

void HIERARCHY::check_index(int32_t index) const {
    CCL_ASSERT("PART", index >= 0 && index < get_num_buckets());
}

int32_t HIERARCHY::add_bucket(int32_t parent) {
    // Only the first bucket may have parent -1, and it must, so the tree has a single root at
    // index 0.
    CCL_ASSERT("PART", (parent == -1) == m_buckets.empty());
    BUCKET bucket;
    bucket.m_id = get_num_buckets();
    if (parent != -1) {
        check_index(parent);
        bucket.m_depth = m_buckets[parent].m_depth + 1;
        m_buckets[parent].m_children.push_back(bucket.m_id);
    }
    m_buckets.push_back(std::move(bucket));
    return m_buckets.back().m_id;
}

void HIERARCHY::add_node(int32_t bucket, int32_t node) { get_bucket(bucket).m_nodes.push_back(node); }

const HIERARCHY::BUCKET& HIERARCHY::get_bucket(int32_t index) const {
    check_index(index);
    return m_buckets[index];
}

HIERARCHY::BUCKET& HIERARCHY::get_bucket(int32_t index) {
    check_index(index);
    return m_buckets[index];
}

// Appends to `leaves` without clearing it; an empty hierarchy adds nothing.
void HIERARCHY::gather_leaf_buckets(std::vector<int32_t>& leaves) const {
    if (m_buckets.empty()) return;
    std::vector<int32_t> pending{0};
    while (!pending.empty()) {
        const BUCKET& bucket = m_buckets[pending.back()];
        pending.pop_back();
        if (bucket.m_children.empty()) leaves.push_back(bucket.m_id);
        // Reversed so that the first child is popped first: with 0 over 1 and 2, and 1 over 3 and
        // 4, the leaves are 3, 4, 2.
        pending.insert(pending.end(), bucket.m_children.rbegin(), bucket.m_children.rend());
    }
}

}  // namespace PARTITIONER::SOLVE
