/*
 * Checks how tavro_zipi_chains_of_roots follows first-child links from each root and lists the
 * nodes it meets. One bad root or link makes the whole result empty, even when other roots are
 * valid. Both tests build their forests from plain link lists, in which -1 ends a chain.
 */
#include "postroute/tavro_zipi_repop_chains.h"

#include <gtest/gtest.h>

namespace {

// A forest of `links.size()` nodes whose first-child links are the given ones (value = index).
TAVRO_ZIPI_FOREST forest_with_links(const std::vector<int>& links) {
    TAVRO_ZIPI_FOREST forest;
    for (size_t i = 0; i < links.size(); ++i) {
        forest.nodes.push_back({});
        forest.nodes.back().value = static_cast<unsigned>(i);
        forest.nodes.back().first_child = links[i];
    }
    if (!links.empty()) forest.first_root = 0;
    return forest;
}

struct ChainCase {
    const char* what;
    std::vector<int> links;
    std::vector<int> roots;
    bool valid;
};

TEST(TavroZipiRepopChains, HostInputOutsideTheForestIsRejectedAsAWhole) {
    // In the cycle after a prefix the walk goes 0, 1, 2, 1 and never returns to its root, so
    // comparing nodes with the root alone would not end it.
    const ChainCase cases[] = {
        {"valid chains", {1, 2, -1, -1}, {0, 3}, true},
        {"root past the end", {-1, -1}, {0, 2}, false},
        {"negative root", {-1}, {-1}, false},
        {"root far below -1", {-1}, {-7}, false},
        {"link past the end", {1, 5}, {0}, false},
        {"link below -1", {-3}, {0}, false},
        {"cycle through the root", {1, 0}, {0}, false},
        {"self loop", {0}, {0}, false},
        {"cycle after a prefix", {1, 2, 1}, {0}, false},
        {"valid first sink, bad second", {-1}, {0, 1}, false},
    };
    for (const ChainCase& c : cases) {
        const TAVRO_ZIPI_FOREST forest = forest_with_links(c.links);
        EXPECT_EQ(tavro_zipi_chains_of_roots(forest, c.roots).has_value(), c.valid) << c.what;
    }
}

TEST(TavroZipiRepopChains, AValidChainIsReadRootFirstUnchanged) {
    // Node 0 links to 2, 2 to 1, and 1 ends the chain, giving 0, 2, 1.
    const TAVRO_ZIPI_FOREST forest = forest_with_links({2, -1, 1, -1});
    const auto chains = tavro_zipi_chains_of_roots(forest, {0, 3});
    ASSERT_TRUE(chains);
    EXPECT_EQ((*chains)[0], (std::vector<int>{0, 2, 1}));
    EXPECT_EQ((*chains)[1], (std::vector<int>{3}));
}

}  // namespace
