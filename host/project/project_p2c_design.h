#pragma once
// The built-in design "p2c": two placed periphery blocks whose eight outputs each feed an
// unplaced core register held to three routing wires with a locked wire count, and whose eight
// inputs are each fed by a core register with a maximum periphery delay; one clock. Base
// families 29, 50 and 52 only (family 15 has no register placement rules for these transfers).
#include "project/project_design.h"

#include <memory>

//
// The built-in design "p2c_uib": three placed periphery blocks (UIB, ESRAM, UIB). The eight
// outputs of the first two feed the periphery-to-core registers of "p2c"; eight core registers
// on the same clock, marked for UIB/ESRAM transfers, feed the inputs of both UIB blocks; two
// unplaced wire LUTs marked for the LCELL periphery router feed ESRAM inputs. Same families.
inline constexpr const char* PROJECT_P2C_DESIGN_NAME = "p2c";
inline constexpr const char* PROJECT_P2C_UIB_DESIGN_NAME = "p2c_uib";

bool project_p2c_design_available(int base_family);
std::unique_ptr<PROJECT_DESIGN> project_build_p2c_design(int base_family);
std::unique_ptr<PROJECT_DESIGN> project_build_p2c_uib_design(int base_family);
