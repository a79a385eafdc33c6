#pragma once
// The project the host compiles: the design read from its input and the device of its family.
#include "project/project_design.h"

#include <memory>
#include <string>

struct HOST_PROJECT {
    std::unique_ptr<PROJECT_DESIGN> design;
};

// Reads the design, makes a device of the family current, applies the atoms' delay-chain settings
// and configuration values and creates the placement database over the device and the design's
// netlist. An error text (and no project) when the design cannot be read or the family has no
// device.
std::string host_open_project(const std::string& design, int base_family, HOST_PROJECT& project);
// "Design: <name>, family <code>: <atoms> atoms, <nets> nets".
std::string host_project_summary(const HOST_PROJECT& project);
