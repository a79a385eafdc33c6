#pragma once
// The built-in design "periphery": UIB and ESRAM blocks placed in the periphery row by their own
// location assignments, their outputs feeding core registers and logic cells, their inputs fed by
// core registers, one output with a second fanout in the periphery and, on base family 52, a
// low-power clock buffer clocking some registers.
#include "project/project_design.h"
#include "project/project_netlist_builder.h"

#include <array>
#include <memory>

inline constexpr const char* PROJECT_PERIPHERY_DESIGN_NAME = "periphery";

// The periphery blocks of a design: UIB, ESRAM, UIB on the first three block sites of the
// periphery row, each with a LOCATION line in the design's assignments.
struct PROJECT_PERIPHERY_BLOCKS {
    std::array<CDB_ATOM_NODE*, 3> blocks{};
};
PROJECT_PERIPHERY_BLOCKS project_add_periphery_blocks(PROJECT_NETLIST_BUILDER& builder, PROJECT_DESIGN& design);
// The block of that index (0-2) alone, placed as above.
CDB_ATOM_NODE* project_add_periphery_block(PROJECT_NETLIST_BUILDER& builder, PROJECT_DESIGN& design, size_t index);
// The block's data output or input of the index (0-3).
CDB_ATOM_OTERM* project_periphery_out(const CDB_ATOM_NODE* block, int index);
CDB_ATOM_ITERM* project_periphery_in(const CDB_ATOM_NODE* block, int index);

std::unique_ptr<PROJECT_DESIGN> project_build_periphery_design(int base_family);
