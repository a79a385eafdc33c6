// The branch-and-bound search against the exhaustive one and a direct computation of every
// combination's score, its open list, and the phase groups.
#include "delay_chains/tavro_auto_delay_chain_setting_tree.h"
#include "tavro_auto_delay_chain_search_fixture.h"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;

// The search under test and the direct computation both start from this one description, so they
// can be compared. An edge names its chains by their index in elements, each with a flag for the
// sign with which its delay counts.
struct RANDOM_GROUP {
    std::vector<SEARCH_ELEMENT> elements;
    std::vector<SEARCH_EDGE> edges;
};

// One to three chains of distinct types (PLL chains with penalties among them), 2 to 8 settings,
// random rise and fall delays, one to four edges on random chains either way, some slacks missing.
RANDOM_GROUP random_group(std::mt19937& random) {
    // Both ends of the range are included. The generator is passed in by reference, so a fixed
    // seed in the test repeats the same groups with the same standard library.
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Shuffling the list and taking its first entries gives distinct types without drawing again.
    std::vector<int> types = {430, 446, 448, 414, 416};
    std::shuffle(types.begin(), types.end(), random);
    RANDOM_GROUP group;
    const int count = pick(1, 3);
    for (int i = 0; i < count; ++i) {
        SEARCH_ELEMENT element{types[size_t(i)], {}};
        const int settings = pick(2, 8);
        for (int s = 0; s < settings; ++s) {
            element.delays.push_back(pick(0, 120));
            element.fall.push_back(pick(0, 120));
        }
        element.initial = pick(0, settings - 1);
        group.elements.push_back(element);
    }
    const int edges = pick(1, 4);
    for (int e = 0; e < edges; ++e) {
        SEARCH_EDGE edge{{}, pick(-200, 200), pick(-200, 200)};
        // About one edge in six loses one of its slacks, but never both, so each edge still limits
        // the settings.
        if (pick(0, 5) == 0) (pick(0, 1) ? edge.setup : edge.hold) = NO_SLACK;
        // The last chain joins when no earlier one did, so no edge is left without a chain.
        for (int i = 0; i < count; ++i)
            if (pick(0, 1) || (i == count - 1 && edge.elements.empty())) edge.elements.emplace_back(size_t(i), pick(0, 1) == 1);
        group.edges.push_back(edge);
    }
    // Every chain gets a slack of its own, so none is fixed for the lack of one.
    for (int i = 0; i < count; ++i) group.edges.push_back({{{size_t(i), pick(0, 1) == 1}}, pick(-200, 200), pick(-200, 200)});
    return group;
}

// The weight is charged for each step of the setting: at setting 3 a chain of type 414 costs 120
// and one of type 416 costs 6. The weights have to agree with the optimiser's own, or the scores
// compared below would differ.
int penalty_weight(int type) { return type == 414 || type == 415 ? 40 : type == 416 || type == 417 ? 2 : 0; }

// The exhaustive search's first score of a combination, computed directly from the group.
int64_t score_of(const RANDOM_GROUP& group, const std::vector<int>& settings) {
    // Setup counts the slower of rise and fall and hold the faster: a setting with rise 30 and
    // fall 50 counts as 50 for setup and 30 for hold.
    const auto setup = [&](size_t i, int s) { return std::max(group.elements[i].delays[size_t(s)], group.elements[i].fall[size_t(s)]); };
    const auto hold = [&](size_t i, int s) { return std::min(group.elements[i].delays[size_t(s)], group.elements[i].fall[size_t(s)]); };
    int64_t worst = INT64_MAX;
    for (const SEARCH_EDGE& edge : group.edges) {
        int64_t setup_slack = edge.setup;
        int64_t hold_slack = edge.hold;
        for (const auto& [i, positive] : edge.elements) {
            // The slacks of an edge hold at the initial settings, so only the change of delay from
            // there is applied. On a positive edge with setup 100 and hold -5, going from delay 0
            // to 20 gives 80 and 15; a negative edge moves both the other way.
            const int from = group.elements[i].initial;
            const int sign = positive ? 1 : -1;
            setup_slack -= sign * (setup(i, settings[i]) - setup(i, from));
            hold_slack += sign * (hold(i, settings[i]) - hold(i, from));
        }
        // The test looks at the edge's own value, because the running slack may already have been
        // moved away from the marker for a missing one.
        if (edge.setup != NO_SLACK) worst = std::min(worst, setup_slack);
        if (edge.hold != NO_SLACK) worst = std::min(worst, hold_slack);
    }
    int64_t penalty = 0;
    // The penalty depends on the setting's number, not on its delay, and is taken off once, after
    // the worst slack over the edges is known.
    for (size_t i = 0; i < settings.size(); ++i) penalty += penalty_weight(group.elements[i].type) * settings[i];
    return worst - penalty;
}

// Calls back with every combination in the exhaustive search's order.
void for_each_combination(const RANDOM_GROUP& group, const std::function<void(const std::vector<int>&)>& visit) {
    // The settings count up like an odometer whose first element turns fastest: with 2 and 3
    // settings the order is 00, 10, 01, 11, 02, 12.
    std::vector<int> settings(group.elements.size(), 0);
    for (;;) {
        visit(settings);
        size_t i = 0;
        for (; i < settings.size(); ++i) {
            if (settings[i] + 1 < int(group.elements[i].delays.size())) {
                ++settings[i];
                break;
            }
            settings[i] = 0;
        }
        // When every position has wrapped to 0, all combinations have been visited.
        if (i == settings.size()) return;
    }
}

class TavroAutoDelayChainBranchAndBound : public TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE {
protected:
    // Each call builds the group anew in a search of its own, so the exhaustive and the branching
    // run start from the same state. The settings and the score are copied out before the search
    // is closed.
    std::vector<int> search(const RANDOM_GROUP& spec, bool branch_and_bound, int32_t* best_score = nullptr) {
        PROBE& p = open_search();
        p.set_verbose(false, false);
        p.set_use_b_and_b(branch_and_bound);
        OPTIMIZATION_GROUP* group = make_group(spec.elements, spec.edges);
        EXPECT_TRUE(p.process_group(group));
        if (best_score) *best_score = group->current_best_score1_wc_slack;
        std::vector<int> settings = chosen(group);
        close_search();
        return settings;
    }
};

TEST_F(TavroAutoDelayChainBranchAndBound, RandomGroupsReachTheExhaustiveOptimum) {
    std::mt19937 random(20261214);
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        const RANDOM_GROUP spec = random_group(random);
        int64_t best = INT64_MIN;
        // This counts how many combinations share the best score. A better score resets it to 0
        // and is then counted itself, so scores 5, 7, 7 end with a count of 2.
        size_t best_count = 0;
        std::vector<int> best_settings;
        for_each_combination(spec, [&](const std::vector<int>& settings) {
            const int64_t score = score_of(spec, settings);
            if (score > best) {
                best = score;
                best_count = 0;
                best_settings = settings;
            }
            best_count += score == best;
        });
        int32_t exhaustive_score = 0;
        const std::vector<int> exhaustive = search(spec, false, &exhaustive_score);
        const std::vector<int> branched = search(spec, true);
        EXPECT_EQ(exhaustive_score, best);
        EXPECT_EQ(score_of(spec, exhaustive), best);
        // The branching run is judged by scoring its settings directly; the score it reports
        // itself is not compared.
        EXPECT_EQ(score_of(spec, branched), best);
        // With several optima the two searches may rightly pick different ones, so the settings
        // are compared only when the optimum is unique.
        if (best_count == 1) {
            EXPECT_EQ(exhaustive, best_settings);
            EXPECT_EQ(branched, best_settings);
        }
    }
}

// Every node's bound is at least the best leaf under it; a leaf's bound is its score.
TEST_F(TavroAutoDelayChainBranchAndBound, BoundsNeverFallBelowTheBestLeafBelow) {
    // Each node scans every combination, so the cost grows fast: three chains of 8 settings make
    // 585 nodes with 512 combinations each.
    std::mt19937 random(7);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const RANDOM_GROUP spec = random_group(random);
        PROBE& p = open_search();
        OPTIMIZATION_GROUP* group = make_group(spec.elements, spec.edges);
        p.initialize(group);
        std::vector<TAVRO_DC_ELEMENT_CHANGES> changes;
        for (const SEARCH_ELEMENT& element : spec.elements) {
            // The changes are listed in the order of the group's elements, with one entry per
            // setting.
            TAVRO_DC_ELEMENT_CHANGES change;
            change.penalty_weight = penalty_weight(element.type);
            const auto setup = [&](size_t s) { return std::max(element.delays[s], element.fall[s]); };
            const auto hold = [&](size_t s) { return std::min(element.delays[s], element.fall[s]); };
            const size_t from = size_t(element.initial);
            for (size_t s = 0; s < element.delays.size(); ++s) {
                TAVRO_DC_SLACK_CHANGE at{};
                // Index 0 holds the setup change and index 1 the hold change, both for a positive
                // edge: 20 more delay gives -20 and 20. At the initial setting both are 0.
                at[0][0] = setup(from) - setup(s);
                at[1][0] = hold(s) - hold(from);
                change.at_setting.push_back(at);
            }
            changes.push_back(change);
        }
        TAVRO_DC_SETTING_TREE_SEARCH tree(*group, changes, 1);
        // Every node: a prefix of decided settings; its leaves complete it.
        std::function<void(std::shared_ptr<const OPTIMIZATION_ELEMENT_SETTING_NODE>, std::vector<int>)> visit =
            [&](std::shared_ptr<const OPTIMIZATION_ELEMENT_SETTING_NODE> node, std::vector<int> prefix) {
                // The root has an empty prefix, which every combination matches, so its best leaf
                // is the optimum of the whole group.
                int64_t best_below = INT64_MIN;
                for_each_combination(spec, [&](const std::vector<int>& settings) {
                    if (std::equal(prefix.begin(), prefix.end(), settings.begin()))
                        best_below = std::max(best_below, score_of(spec, settings));
                });
                const std::optional<int64_t> bound = tree.compute_best_case_bound(*node);
                // A failed assertion here leaves only this call of the lambda, so the sibling
                // nodes are still visited; the bound is read below only when it exists.
                ASSERT_TRUE(bound.has_value());
                if (prefix.size() == spec.elements.size()) {
                    // With all settings decided just one combination matches, so the bound has no
                    // room left and must equal its score.
                    EXPECT_EQ(*bound, best_below);
                    return;
                }
                // A bound below the best leaf could make the search prune the branch that holds
                // the optimum.
                EXPECT_GE(*bound, best_below) << prefix.size();
                // The chains are decided in group order, so the length of the prefix is the index
                // of the next one.
                OPTIMIZATION_ELEMENT* element = group->elements[prefix.size()];
                for (int s = element->min_setting; s <= element->max_setting; ++s) {
                    std::vector<int> longer = prefix;
                    longer.push_back(s);
                    // Each node holds a shared pointer to its parent, which keeps the whole path
                    // of decisions up to the root alive.
                    visit(std::make_shared<const OPTIMIZATION_ELEMENT_SETTING_NODE>(
                              OPTIMIZATION_ELEMENT_SETTING_NODE{node, element, s, prefix.size() + 1}),
                          longer);
                }
            };
        // A default-made node stands for the root, where nothing has been decided.
        visit(std::make_shared<const OPTIMIZATION_ELEMENT_SETTING_NODE>(), {});
        close_search();
    }
}

TEST_F(TavroAutoDelayChainBranchAndBound, OneElementTakesTheLowestOfTheBestSettings) {
    // Positive edge, setup 100, hold -5: settings 1 and 3 both give 15.
    const std::vector<int> chosen_setting = search({{{446, {0, 20, 10, 20}}}, {{{{0, true}}, 100, -5}}}, true);
    // Setting 0 gives -5 and setting 2 gives 5, so the tie lies between 1 and 3 and goes to the
    // lower number.
    EXPECT_EQ(chosen_setting, std::vector<int>{1});
}

TEST_F(TavroAutoDelayChainBranchAndBound, OpenListKeepsDescendingBoundsAndInsertionOrder) {
    TAVRO_DC_OPEN_LIST open;
    std::vector<TAVRO_DC_SETTING_NODE_PTR> nodes;
    // The nodes are all blank and differ only by address, so the comparison below checks which
    // object stands where.
    for (int i = 0; i < 5; ++i) nodes.push_back(std::make_shared<const OPTIMIZATION_ELEMENT_SETTING_NODE>());
    const int64_t bounds[5] = {5, 7, 5, 7, 6};
    for (int i = 0; i < 5; ++i) insert_at_sorted_position(open, nodes[size_t(i)], bounds[i]);
    std::vector<TAVRO_DC_SETTING_NODE_PTR> order;
    for (const auto& [bound, node] : open) order.push_back(node);
    // Both nodes with bound 7 come first, then the 6, then the two with 5; equal bounds keep the
    // order in which they were inserted.
    EXPECT_EQ(order, (std::vector<TAVRO_DC_SETTING_NODE_PTR>{nodes[1], nodes[3], nodes[4], nodes[0], nodes[2]}));
    // Pruning at 6 drops the two nodes with bound 5 and keeps the one that is exactly 6, which
    // then stands last.
    prune_bad_paths(open, 6);
    EXPECT_EQ(open.size(), 3u);
    EXPECT_EQ(open.rbegin()->second, nodes[4]);
}

// A group whose edges have no slack has no best leaf: nothing is chosen.
TEST_F(TavroAutoDelayChainBranchAndBound, WithoutAnySlackNothingIsChosen) {
    PROBE& p = open_search();
    OPTIMIZATION_GROUP* group = make_group({{446, {0, 10, 20}, 1}}, {{{{0, true}}, NO_SLACK, NO_SLACK}});
    OPTIMIZATION_ELEMENT* element = group->elements[0];
    // Starting from 1 rather than 0 makes it show if the search fell back to the lowest setting.
    element->tmp_setting = element->current_best_setting = 1;
    TAVRO_DC_ELEMENT_CHANGES changes;
    changes.at_setting.resize(3);
    // The tree is used directly here because its own return value is what tells that no best leaf
    // was found.
    TAVRO_DC_SETTING_TREE_SEARCH tree(*group, {changes}, 1);
    EXPECT_FALSE(tree.determine_best_settings());
    EXPECT_EQ(element->current_best_setting, 1);
    (void)p;
}

TEST_F(TavroAutoDelayChainBranchAndBound, PhaseGroupsHoldOneElementAndChangeNothing) {
    PROBE& p = open_search();
    OPTIMIZATION_ELEMENT* first = p.add_element(418, pin_atom, TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT, 3);
    // Both settings start at 2, so a reset or a search on the phase chain would show.
    first->tmp_setting = first->current_best_setting = 2;
    OPTIMIZATION_GROUP* group = p.add_group({first});
    EXPECT_TRUE(p.process_groups(TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT));
    EXPECT_EQ(first->tmp_setting, 2);
    EXPECT_EQ(first->current_best_setting, 2);
    // The second element is pushed into the group that just passed, so the element count is what
    // turns the same call into an internal error.
    group->elements.push_back(p.add_element(418, output_buffer("out"), TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT, 3));
    EXPECT_INTERNAL_ERROR(p.process_groups(TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT),
                          "Phase delay chain optimization groups should only possess only optimization element");
}

}  // namespace
