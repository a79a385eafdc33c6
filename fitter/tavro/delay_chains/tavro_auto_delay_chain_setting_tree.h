#pragma once
// Best-first branch-and-bound over the settings of one optimisation group. Level k of the tree
// decides the group's element k, one child per setting from its minimum up; a leaf is a full
// combination. A leaf's value is the exhaustive search's first score of that combination: the
// worst predicted slack over the edges of the free elements (those with more than one setting)
// less the group's penalty. A node's bound is the same with every undecided element taking, per
// edge, kind and corner, its most favourable setting and its smallest penalty, so it is never
// below the best leaf under it. Open entries are kept in descending bound, equal bounds in
// insertion order; children are made when their parent is expanded, so memory follows the open
// list. The first leaf whose value beats every earlier one is the best; ties keep the earlier.
#include "delay_chains/tavro_auto_delay_chain_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One decided element on a path from the root; the root decides nothing.
struct OPTIMIZATION_ELEMENT_SETTING_NODE {
    std::shared_ptr<const OPTIMIZATION_ELEMENT_SETTING_NODE> parent;  // null for the root
    const OPTIMIZATION_ELEMENT* element = nullptr;                    // null for the root
    int setting = 0;
    size_t level = 0;  // elements decided on the path
};

using TAVRO_DC_SETTING_NODE_PTR = std::shared_ptr<const OPTIMIZATION_ELEMENT_SETTING_NODE>;
// Change of a slack per [kind: setup, hold][corner], in picoseconds.
using TAVRO_DC_SLACK_CHANGE = std::array<std::array<int64_t, 3>, 2>;
// Open entries by descending bound; an entry goes after those of equal bound.
using TAVRO_DC_OPEN_LIST = std::multimap<int64_t, TAVRO_DC_SETTING_NODE_PTR, std::greater<>>;

// What one element's settings do to a positive edge of it, relative to its tmp_setting (a
// negative edge changes the other way), and the penalty weight of its type.
struct TAVRO_DC_ELEMENT_CHANGES {
    std::vector<TAVRO_DC_SLACK_CHANGE> at_setting;  // index: setting - min_setting
    int penalty_weight = 0;
};

void insert_at_sorted_position(TAVRO_DC_OPEN_LIST& open, TAVRO_DC_SETTING_NODE_PTR node, int64_t bound);
// Drops every entry whose bound is below the given one.
void prune_bad_paths(TAVRO_DC_OPEN_LIST& open, int64_t bound);

class TAVRO_DC_SETTING_TREE_SEARCH {
public:
    // `changes` holds one entry per element of the group, in its order; the records hold the
    // slacks at every element's tmp_setting. An edge that an element changes both ways is an
    // internal error.
    TAVRO_DC_SETTING_TREE_SEARCH(const OPTIMIZATION_GROUP& group, std::vector<TAVRO_DC_ELEMENT_CHANGES> changes,
                                 int num_corners);

    // Runs the search; the best leaf's elements get their current_best_setting. False, and
    // nothing set, when no leaf has a known slack.
    bool determine_best_settings();
    // The bound of a node (the value of a leaf); empty when no edge has a known slack.
    std::optional<int64_t> compute_best_case_bound(const OPTIMIZATION_ELEMENT_SETTING_NODE& node);
    std::optional<int64_t> best_value() const { return m_best; }
    size_t bounds_evaluated() const { return m_bounds_evaluated; }
    size_t peak_open_entries() const { return m_peak_open; }

private:
    struct EDGE_ELEMENT {
        size_t element;  // index in the group
        int sign;        // 1 on a positive edge, -1 on a negative one
    };
    struct EDGE {
        const TDB_EDGE_SLACK_INFO* record;
        std::vector<EDGE_ELEMENT> elements;
    };
    void get_edge_vec_for_opt_group();
    void get_empty_opt_elems_settings_hash();
    std::optional<int64_t> get_worst_slack_for_edge(const EDGE& edge) const;

    const OPTIMIZATION_GROUP& m_group;
    std::vector<TAVRO_DC_ELEMENT_CHANGES> m_changes;
    std::vector<TAVRO_DC_SLACK_CHANGE> m_best_on_positive;  // per element, the largest change
    std::vector<TAVRO_DC_SLACK_CHANGE> m_best_on_negative;
    int m_num_corners;
    std::vector<EDGE> m_edges;
    std::vector<int> m_settings;  // per element; -1 undecided
    std::optional<int64_t> m_best;
    size_t m_bounds_evaluated = 0;
    size_t m_peak_open = 0;
};
