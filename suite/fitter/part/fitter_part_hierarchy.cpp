/*
 * Builds and checks a tree of buckets kept in one flat vector, where a bucket's id is its index
 * and a parent lists its children by index. After init sets the node bound, add_bucket grows the
 * tree from the root down and add_node fills one bucket at a time, without passing the node on to
 * its ancestors. The sanity check then tests nesting between each parent and child and uses the
 * leaf walk to test coverage.
 */
#include "fitter/part/fitter_part_hierarchy.h"

#include "ccl/ccl_internal_error.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace PARTITIONER {

namespace {

// Ends are exclusive in both boxes, so shared borders count as inside: (0, 4, 0, 4) lies in (0, 4,
// 0, 8).
bool box_inside(const HIERARCHY::BBOX& inner, const HIERARCHY::BBOX& outer) {
    const auto [ixl, ixe, iyl, iye] = inner;
    const auto [oxl, oxe, oyl, oye] = outer;
    return ixl >= oxl && ixe <= oxe && iyl >= oyl && iye <= oye;
}

}  // namespace

HIERARCHY::HIERARCHY(int32_t node_bound, const HIERARCHY& solved, int /*debug_level*/)
    : m_node_bound(node_bound), m_buckets(solved.m_buckets) {
    for (BUCKET& bucket : m_buckets) bucket.m_nodes.clear();
}

void HIERARCHY::init(int32_t node_bound, int32_t reserve_buckets) {
    CCL_ASSERT("PART", node_bound >= 0 && reserve_buckets >= 0);
    m_node_bound = node_bound;
    m_buckets.clear();
    m_buckets.reserve(reserve_buckets);
}

void HIERARCHY::check_index(int32_t index) const {
    CCL_ASSERT("PART", index >= 0 && index < get_num_buckets());
}

int32_t HIERARCHY::add_bucket(int32_t parent) {
    // A second root fails here, and so does a child added before the root.
    CCL_ASSERT("PART", (parent == -1) == m_buckets.empty());
    BUCKET bucket;
    bucket.m_id = get_num_buckets();
    if (parent != -1) {
        check_index(parent);
        bucket.m_depth = m_buckets[parent].m_depth + 1;
        // The parent is reached by index because the push_back below may reallocate m_buckets,
        // which also invalidates references handed out by get_bucket.
        m_buckets[parent].m_children.push_back(bucket.m_id);
    }
    m_buckets.push_back(std::move(bucket));
    return m_buckets.back().m_id;
}

void HIERARCHY::add_node(int32_t bucket, int32_t node) {
    CCL_ASSERT("PART", node >= 0 && (m_node_bound < 0 || node < m_node_bound));
    get_bucket(bucket).m_nodes.push_back(node);
}

const HIERARCHY::BUCKET& HIERARCHY::get_bucket(int32_t index) const {
    check_index(index);
    return m_buckets[index];
}

HIERARCHY::BUCKET& HIERARCHY::get_bucket(int32_t index) {
    check_index(index);
    return m_buckets[index];
}

void HIERARCHY::gather_leaf_buckets(std::vector<int32_t>& leaves) const {
    if (m_buckets.empty()) return;
    std::vector<int32_t> pending{0};
    while (!pending.empty()) {
        const BUCKET& bucket = m_buckets[pending.back()];
        pending.pop_back();
        if (bucket.m_children.empty()) leaves.push_back(bucket.m_id);
        // Pushed in reverse so that the first child is popped next: with children 1 and 2, 2 goes
        // on first and 1 is visited first.
        pending.insert(pending.end(), bucket.m_children.rbegin(), bucket.m_children.rend());
    }
}

bool HIERARCHY::sanity(const std::vector<int32_t>& root_nodes) const {
    if (m_buckets.empty()) return root_nodes.empty();
    for (const BUCKET& parent : m_buckets) {
        const std::unordered_set<int32_t> held(parent.m_nodes.begin(), parent.m_nodes.end());
        for (int32_t child_index : parent.m_children) {
            const BUCKET& child = m_buckets[child_index];
            if (!box_inside(child.m_bbox, parent.m_bbox)) return false;
            if (!std::all_of(child.m_nodes.begin(), child.m_nodes.end(), [&](int32_t node) { return held.count(node); })) return false;
        }
    }
    std::vector<int32_t> leaves;
    gather_leaf_buckets(leaves);
    std::unordered_map<int32_t, int32_t> leaf_count;
    for (int32_t leaf : leaves) {
        // Occurrences are counted, so a node listed twice in one leaf fails just like a node in
        // two leaves.
        for (int32_t node : m_buckets[leaf].m_nodes) ++leaf_count[node];
    }
    return std::all_of(root_nodes.begin(), root_nodes.end(), [&](int32_t node) {
        const auto found = leaf_count.find(node);
        return found != leaf_count.end() && found->second == 1;
    });
}

}  // namespace PARTITIONER
