#pragma once
// Designs from BLIF netlists. The first model is the top; .subckt instantiates another model of
// the same file as a blackbox with its own copy of the model's netlist. .names becomes a LUT
// (inputs DATAA, DATAB, ... in the order listed), .latch a register whose clock input is driven
// by the named control signal (inverted for "fe"; none for a latch without control). Every
// clock signal becomes a clock of the design with the default period.
#include "project/project_design.h"

#include <string>

inline constexpr int32_t PROJECT_BLIF_DEFAULT_CLOCK_PERIOD_PS = 10000;

PROJECT_LOAD_RESULT project_read_blif_file(const std::string& path, int base_family);
// The same for a text; errors name `file_name`.
PROJECT_LOAD_RESULT project_read_blif_text(const std::string& text, const std::string& file_name, int base_family);
