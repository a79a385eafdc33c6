#pragma once
// Designs from BLIF netlists. The first model is the top; its inputs and outputs are pins (port,
// pad and "<name>~ibuf" / "<name>~obuf" buffer). .subckt instantiates another model of the same
// file as a blackbox with its own copy of the model's netlist, whose inputs and outputs stay
// ports. .names becomes a LUT on the ports no chain rule reads (CDB_CHAINLESS_LUT_INPUT_PORTS, in
// the order listed), .latch a register whose clock input is driven, through a clock buffer
// "<signal>~clkbuf" per clock signal of its model, by the named control signal (inverted for
// "fe"; none for a latch without control); the signal's other loads take it directly. Every
// clock signal becomes a clock of the design with the default period, named by the hierarchical
// path of where it starts (a pin's port, or the atom that drives it: "sub_0|clk" for a
// submodel's own net), so that nets of the same name in different models stay apart.
//
// Refused before anything is built, with the file and line: models nested more than 256 deep,
// a model with more than 65,536 inputs or outputs, and a design whose expansion would hold more
// than PROJECT_MAX_ATOMS atoms (nested .subckt copies multiply) or need more memory to compile
// than the budget.
#include "project/project_design.h"
#include "project/project_memory.h"

#include <string>

inline constexpr int32_t PROJECT_BLIF_DEFAULT_CLOCK_PERIOD_PS = 10000;

// The memory that reading a netlist takes per byte of its text (the text, its words and its
// models at once): measured 43 for a netlist of one-letter words, 27 for one of small LUTs.
inline constexpr uint64_t PROJECT_READ_BYTES_PER_TEXT_BYTE = 48;

// The netlist of a file: a file that is no regular file (a pipe is never opened) is refused, and
// so is a text needing more than `memory_budget` bytes to read, before it is read.
PROJECT_LOAD_RESULT project_read_blif_file(const std::string& path, int base_family,
                                           uint64_t memory_budget = project_available_memory());
// The same for a text; errors name `file_name`. A design needing more than `memory_budget`
// bytes to compile is refused.
PROJECT_LOAD_RESULT project_read_blif_text(const std::string& text, const std::string& file_name, int base_family,
                                           uint64_t memory_budget = project_available_memory());
