/*
 * Finds the best settings of a group by a best-first branch and bound instead of trying every
 * combination. The constructor works out the largest gain each element can bring and gathers the
 * slack records that the free elements touch. The search then fixes one element per tree level,
 * gives each partial choice an optimistic score, and expands the most promising one first until no
 * open choice can beat the best complete one. The slack records are only read: the changes per
 * setting are added to them on the fly. The outcome goes into the elements' best settings.
 */
#include "delay_chains/tavro_auto_delay_chain_setting_tree.h"

#include "tavro_internal_error.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

constexpr int64_t ROOT_BOUND = std::numeric_limits<int64_t>::max();

}  // namespace

void insert_at_sorted_position(TAVRO_DC_OPEN_LIST& open, TAVRO_DC_SETTING_NODE_PTR node, int64_t bound) {
    open.emplace(bound, std::move(node));  // after the entries of equal bound
}

// The list runs from the highest bound to the lowest, so this drops the entries strictly below the
// given bound. With 90, 70, 70 and 40 open and a bound of 70, only 40 goes.
void prune_bad_paths(TAVRO_DC_OPEN_LIST& open, int64_t bound) { open.erase(open.upper_bound(bound), open.end()); }

TAVRO_DC_SETTING_TREE_SEARCH::TAVRO_DC_SETTING_TREE_SEARCH(const OPTIMIZATION_GROUP& group,
                                                           std::vector<TAVRO_DC_ELEMENT_CHANGES> changes, int num_corners)
    : m_group(group), m_changes(std::move(changes)), m_num_corners(num_corners) {
    // The change tables are matched to the elements by position, so both lists need the same
    // length and order.
    TAVRO_ASSERT(m_changes.size() == group.elements.size());
    for (const TAVRO_DC_ELEMENT_CHANGES& element : m_changes) {
        TAVRO_DC_SLACK_CHANGE up{};
        TAVRO_DC_SLACK_CHANGE down{};
        for (int kind = 0; kind < 2; ++kind) {
            for (int corner = 0; corner < m_num_corners; ++corner) {
                int64_t most = std::numeric_limits<int64_t>::min();
                int64_t least = std::numeric_limits<int64_t>::max();
                for (const TAVRO_DC_SLACK_CHANGE& change : element.at_setting) {
                    most = std::max(most, change[kind][corner]);
                    least = std::min(least, change[kind][corner]);
                }
                // A positive edge gains most from the largest change, a negative edge from the
                // smallest one with its sign turned. Changes of 0, -30 and -80 give 0 and 80. An
                // element without changes gets 0, as the starting limits would otherwise end up in
                // the bounds.
                up[kind][corner] = element.at_setting.empty() ? 0 : most;
                down[kind][corner] = element.at_setting.empty() ? 0 : -least;
            }
        }
        m_best_on_positive.push_back(up);
        m_best_on_negative.push_back(down);
    }
    get_edge_vec_for_opt_group();
}

// The distinct records of the free elements, each with the group's elements that change it.
void TAVRO_DC_SETTING_TREE_SEARCH::get_edge_vec_for_opt_group() {
    std::unordered_map<const OPTIMIZATION_ELEMENT*, size_t> index;
    for (size_t i = 0; i < m_group.elements.size(); ++i) index.emplace(m_group.elements[i], i);
    std::unordered_map<const TDB_EDGE_SLACK_INFO*, size_t> seen;
    for (const OPTIMIZATION_ELEMENT* element : m_group.elements) {
        // A fixed element does not bring in records of its own, but it is still listed on a record
        // that a free element shares with it.
        if (element->min_setting == element->max_setting) continue;
        for (const auto* edges : {&element->pos_edges, &element->neg_edges}) {
            for (const TDB_EDGE_SLACK_INFO* record : *edges) {
                // A record reached through several elements is entered once, at the first of them.
                if (!seen.emplace(record, m_edges.size()).second) continue;
                EDGE edge{record, {}};
                for (const auto& [other, relationship] : record->elements) {
                    const auto found = index.find(other);
                    if (found == index.end()) continue;  // another group's chain keeps its setting
                    const bool pos = other->pos_edge_set.count(record) != 0;
                    const bool neg = other->neg_edge_set.count(record) != 0;
                    // Each element on an edge carries a single sign, so membership of both lists
                    // cannot be expressed and is an internal error.
                    if (pos && neg) TAVRO_INTERNAL_ERROR("No edge should be affected in both directions by the same delay chain");
                    // A record may name the same element more than once, paired with different
                    // relationships. Listing it twice would count its change twice.
                    const bool listed = std::any_of(edge.elements.begin(), edge.elements.end(),
                                                    [&](const EDGE_ELEMENT& e) { return e.element == found->second; });
                    if ((pos || neg) && !listed) edge.elements.push_back({found->second, pos ? 1 : -1});
                }
                m_edges.push_back(std::move(edge));
            }
        }
    }
}

// The value -1 marks an element whose setting is still open, which relies on real settings not
// being negative.
void TAVRO_DC_SETTING_TREE_SEARCH::get_empty_opt_elems_settings_hash() { m_settings.assign(m_group.elements.size(), -1); }

// Elements already decided add their exact change, open ones the best they could bring for that
// kind and corner. A recorded slack of 100 with a decided change of -30 and a possible gain of 20
// gives 90. No completion of the partial choice can do better on this edge. The result is empty if
// the record has no known slack.
std::optional<int64_t> TAVRO_DC_SETTING_TREE_SEARCH::get_worst_slack_for_edge(const EDGE& edge) const {
    std::optional<int64_t> worst;
    for (int kind = 0; kind < 2; ++kind) {
        for (int corner = 0; corner < m_num_corners; ++corner) {
            const int32_t recorded = edge.record->slack[kind][corner];
            if (recorded == TAVRO_NO_REQUIREMENT) continue;
            int64_t slack = recorded;
            for (const EDGE_ELEMENT& on_edge : edge.elements) {
                const int setting = m_settings[on_edge.element];
                if (setting >= 0) {
                    const TAVRO_DC_ELEMENT_CHANGES& changes = m_changes[on_edge.element];
                    const int first = m_group.elements[on_edge.element]->min_setting;
                    // The table starts at the element's minimum setting: with a minimum of 2,
                    // setting 4 is found at index 2.
                    slack += on_edge.sign * changes.at_setting[size_t(setting - first)][kind][corner];
                } else {
                    const auto& best = on_edge.sign > 0 ? m_best_on_positive : m_best_on_negative;
                    slack += best[on_edge.element][kind][corner];
                }
            }
            if (!worst || slack < *worst) worst = slack;
        }
    }
    return worst;
}

// Gives an upper limit for the score of whatever lies below the node. At full depth no element is
// open, so the limit is the exact score.
std::optional<int64_t> TAVRO_DC_SETTING_TREE_SEARCH::compute_best_case_bound(const OPTIMIZATION_ELEMENT_SETTING_NODE& node) {
    ++m_bounds_evaluated;
    get_empty_opt_elems_settings_hash();
    // Walks up to the root, which has level 0 and holds no setting; a node at level n decides the
    // element at index n - 1.
    for (const OPTIMIZATION_ELEMENT_SETTING_NODE* on_path = &node; on_path->level > 0; on_path = on_path->parent.get())
        m_settings[on_path->level - 1] = on_path->setting;
    std::optional<int64_t> worst;
    for (const EDGE& edge : m_edges) {
        const std::optional<int64_t> slack = get_worst_slack_for_edge(edge);
        if (slack && (!worst || *slack < *worst)) worst = slack;
    }
    if (!worst) return std::nullopt;
    int64_t penalty = 0;
    for (size_t i = 0; i < m_group.elements.size(); ++i) {
        // An open element is charged for its minimum setting, the cheapest one as long as the
        // weight is not negative. A worst slack of 90 with a weight of 40 at decided setting 1,
        // and another element open at minimum 0, gives 50.
        const int setting = m_settings[i] >= 0 ? m_settings[i] : m_group.elements[i]->min_setting;
        penalty += int64_t(m_changes[i].penalty_weight) * setting;
    }
    return *worst - penalty;
}

// Answers false and leaves the best settings untouched when no complete choice has a score, as for
// an empty group, whose root is already at full depth. Only the worst slack less the penalty is
// compared; the sum of slacks plays no part.
bool TAVRO_DC_SETTING_TREE_SEARCH::determine_best_settings() {
    const size_t depth = m_group.elements.size();
    TAVRO_DC_OPEN_LIST open;
    insert_at_sorted_position(open, std::make_shared<const OPTIMIZATION_ELEMENT_SETTING_NODE>(), ROOT_BOUND);
    TAVRO_DC_SETTING_NODE_PTR best_node;
    while (!open.empty()) {
        const auto front = open.begin();
        // Nothing under an entry that does not beat the best leaf can replace it.
        if (m_best && front->first <= *m_best) break;
        // The node is copied out before its entry is erased, which would otherwise release it
        // while it is still in use.
        const TAVRO_DC_SETTING_NODE_PTR node = front->second;
        open.erase(front);
        if (node->level == depth) continue;
        const OPTIMIZATION_ELEMENT* element = m_group.elements[node->level];
        for (int setting = element->min_setting; setting <= element->max_setting; ++setting) {
            auto child = std::make_shared<const OPTIMIZATION_ELEMENT_SETTING_NODE>(
                OPTIMIZATION_ELEMENT_SETTING_NODE{node, element, setting, node->level + 1});
            const std::optional<int64_t> bound = compute_best_case_bound(*child);
            if (!bound) continue;  // no slack anywhere below
            // Being strict, the comparison keeps the first of several equally good leaves. The
            // leaf is remembered here, before the pointer is moved into the open list.
            if (child->level == depth && (!m_best || *bound > *m_best)) {
                m_best = bound;
                best_node = child;
            }
            insert_at_sorted_position(open, std::move(child), *bound);
        }
        // The peak is taken before pruning, so it shows the size the list really reached.
        m_peak_open = std::max(m_peak_open, open.size());
        if (m_best) prune_bad_paths(open, *m_best);
    }
    // The parent links keep the chosen path alive even after the open list has dropped its nodes.
    for (const OPTIMIZATION_ELEMENT_SETTING_NODE* on_path = best_node.get(); on_path && on_path->level > 0;
         on_path = on_path->parent.get())
        m_group.elements[on_path->level - 1]->current_best_setting = on_path->setting;
    return best_node != nullptr;
}
