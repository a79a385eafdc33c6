/*
 * Turns root indices into lists of node indices by following first_child links through the host's
 * forest, without changing it. tavro_zipi_chains_of_roots calls tavro_zipi_chain_nodes once per
 * root and gives up at the first invalid one; otherwise result i belongs to roots[i].
 */
#include "postroute/tavro_zipi_repop_chains.h"

#include "frame/tavro_debug.h"

#include <cstddef>

namespace {

bool is_node_index(const TAVRO_ZIPI_FOREST& forest, int index) {
    return index >= 0 && static_cast<size_t>(index) < forest.nodes.size();
}

}  // namespace

std::optional<std::vector<int>> tavro_zipi_chain_nodes(const TAVRO_ZIPI_FOREST& forest, int root) {
    if (!is_node_index(forest, root)) {
        // A root of -1 is refused as well: -1 ends a chain only as a link, so a valid chain has at
        // least one node.
        tavro_debug("zipi repop: root index %d is outside the forest of %zu nodes", root, forest.nodes.size());
        return std::nullopt;
    }
    std::vector<int> chain;
    for (int node = root; node != -1; node = forest.nodes[node].first_child) {
        if (!is_node_index(forest, node)) {
            tavro_debug("zipi repop: chain link %d is outside the forest of %zu nodes", node, forest.nodes.size());
            return std::nullopt;
        }
        // A chain visits each node at most once, so one longer than the forest has a cycle.
        if (chain.size() == forest.nodes.size()) {
            // With two nodes linked 0 to 1 and 1 to 0, the chain holds both when node 0 comes
            // round again, and its size 2 equals the node count.
            tavro_debug("zipi repop: the chain from root %d is cyclic", root);
            return std::nullopt;
        }
        chain.push_back(node);
    }
    return chain;
}

std::optional<std::vector<std::vector<int>>> tavro_zipi_chains_of_roots(const TAVRO_ZIPI_FOREST& forest,
                                                                         const std::vector<int>& roots) {
    std::vector<std::vector<int>> chains;
    chains.reserve(roots.size());
    for (int root : roots) {
        std::optional<std::vector<int>> chain = tavro_zipi_chain_nodes(forest, root);
        if (!chain) return std::nullopt;
        chains.push_back(std::move(*chain));
    }
    return chains;
}
