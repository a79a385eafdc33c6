#pragma once
// The project the host compiles: the design read from its input and the device of its family.
#include "project/project_design.h"

#include <memory>
#include <string>

class HDB_NAMESPACE;

struct HOST_PROJECT {
    std::unique_ptr<PROJECT_DESIGN> design;
};

// Reads the design, makes a device of the family current, applies the atoms' delay-chain settings
// and configuration values and creates the placement database over the device and the design's
// netlist. An error text (and no project) when the design cannot be read or the family has no
// device.
std::string host_open_project(const std::string& design, int base_family, HOST_PROJECT& project);
// Places each periphery block whose instance has a LOCATION assignment in the design's namespace
// on that site, before any stage runs. An error text when the location names no free site of the
// block's kind.
std::string host_place_periphery_blocks(const HOST_PROJECT& project, const HDB_NAMESPACE& names);
// "Design: <name>, family <code>: <atoms> atoms, <nets> nets".
std::string host_project_summary(const HOST_PROJECT& project);
