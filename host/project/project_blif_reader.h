#pragma once
// Designs from BLIF netlists. The first model is the top; its inputs and outputs are pins (port,
// pad and "<name>~ibuf" / "<name>~obuf" buffer). .subckt instantiates another model of the same
// file as a blackbox with its own copy of the model's netlist, whose inputs and outputs stay
// ports. .names becomes a LUT on the ports no chain rule reads (CDB_CHAINLESS_LUT_INPUT_PORTS, in
// the order listed), .latch a register whose clock input is driven, through a clock buffer
// "<signal>~clkbuf" per clock signal of its model, by the named control signal (inverted for
// "fe"; none for a latch without control); the signal's other loads take it directly. Every
// clock signal becomes a clock of the design with the default period, named after where it
// starts (a pin's port, or the atom that drives it).
//
// Refused before anything is built, with the file and line: models nested more than 256 deep,
// a model with more than 65,536 inputs or outputs, and a design whose expansion would hold more
// than 10^7 atoms or need more memory to compile than the budget.
#include "project/project_design.h"

#include <string>

inline constexpr int32_t PROJECT_BLIF_DEFAULT_CLOCK_PERIOD_PS = 10000;

// The memory a compile needs per atom of the design: a whole compile of generated designs of
// 2,000 and 8,000 atoms peaked at about 90 KB per atom (release build).
inline constexpr uint64_t PROJECT_COMPILE_BYTES_PER_ATOM = 96 * 1024;

// The memory the machine has available now (its physical memory when that cannot be read).
uint64_t project_available_memory();

PROJECT_LOAD_RESULT project_read_blif_file(const std::string& path, int base_family);
// The same for a text; errors name `file_name`. A design needing more than `memory_budget`
// bytes to compile is refused.
PROJECT_LOAD_RESULT project_read_blif_text(const std::string& text, const std::string& file_name, int base_family,
                                           uint64_t memory_budget = project_available_memory());
