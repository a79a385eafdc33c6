#pragma once
// The built-in design "part_clusters": four clusters of eight 3-input logic cells and eight
// registers on one clock. Inside a cluster each cell reads the previous register, the cluster's
// input pin (on its second input, the carry-chain input, whose driving register a zipi family
// would force to zipi) and a register halfway round the cluster; the middle cell of each cluster
// reads the last register of the cluster before it instead of the halfway one, so a few nets join
// the clusters. Each cluster's last register drives an output pin. One cluster fits one LAB tile;
// two do not.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_PART_CLUSTERS_DESIGN_NAME = "part_clusters";

std::unique_ptr<PROJECT_DESIGN> project_build_part_clusters_design(int base_family);
