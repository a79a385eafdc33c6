#pragma once
// The design's partitions in the design database. The root partition comes first; each other
// partition goes under the partition whose netlist holds the blackbox of its netlist, named by
// that blackbox's instance in the design's namespace. Each partition's DEFAULT state (active)
// holds the partition's netlist.
//
// The project keeps owning its netlists while the design database holds them: detach them again
// before the design database is dropped.
#include "project/project_design.h"

class KHD_DESIGN;

// The first partition is the root, with the namespace's unnamed top level as its instance; each
// other one is registered under the partition whose blackbox instantiates it. Every partition's
// netlist takes the design's namespace and is linked to its blackbox. False, and an
// error text, when a partition's netlist is instantiated by no blackbox of an earlier partition.
bool project_register_partitions(const PROJECT_DESIGN& design, KHD_DESIGN& database, std::string& error);
// Takes the project's netlists out of every partition state that holds them.
void project_detach_partition_netlists(const PROJECT_DESIGN& design, KHD_DESIGN& database);
