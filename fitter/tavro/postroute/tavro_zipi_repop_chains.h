#pragma once
// The wanted register locations along routed sinks, read from a forest the host hands in.
//
// Each sink names the root node of a chain; the chain follows each node's first child (-1 ends
// it) and lists, from the sink backwards, the location wanted for each register in front of the
// sink. The root indices and links come from outside: every index must lie inside the forest and
// every chain must end within the forest's node count (a longer chain has a cycle).
#include "kgl_forest.h"

#include <optional>
#include <vector>

using TAVRO_ZIPI_FOREST = KGL::FOREST<int, unsigned int>;

// The node indices of the chain from `root`, root first; nullopt (with a debug line naming the
// fault) when the root or a link is out of range or the chain is cyclic.
std::optional<std::vector<int>> tavro_zipi_chain_nodes(const TAVRO_ZIPI_FOREST& forest, int root);

// The chains of all roots in order; nullopt when any one is invalid, so that nothing is placed.
std::optional<std::vector<std::vector<int>>> tavro_zipi_chains_of_roots(const TAVRO_ZIPI_FOREST& forest,
                                                                         const std::vector<int>& roots);
