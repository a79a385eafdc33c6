#pragma once
// The retiming move of the engine: zipi registers that feed a logic cell are moved across it to
// its output, when that shortens the worst setup path through the cell.
//
// A cell qualifies when every connected input is driven by a zipi register of the same clock
// whose output feeds that input alone, each register's data input is connected, and the cell
// drives from one output only. Moving keeps the logic: the cell takes the registers' data
// sources, the first register takes the cell's output and drives the cell's former fanout, the
// other registers are deleted. The cell's delay and that of the connection from a register into it
// change sides; the move pays off when the worst setup slack of the paths leaving the registers
// (through the cell) is below the worst slack of the paths into them less that delay, so that the
// worse of the two improves.
#include <cstdint>
#include <string>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class TDB_NETLIST;

// One move made: the registers that moved (by name) and the ids of every atom it changed (the
// cell and the registers, the deleted ones included).
struct RTM_MOVED_ATOMS {
    CDB_ATOM_NODE* kept_register = nullptr;  // the register now on the cell's output
    std::vector<std::string> register_names;
    std::vector<uint32_t> atom_ids;
};

// Makes at most max_moves paying moves among the cells of this netlist (not of its blackboxes), in
// netlist order, on the setup slacks and delays the timing netlist holds (the current corner).
std::vector<RTM_MOVED_ATOMS> rtm_move_registers_forward(CDB_ATOM_NETLIST& netlist, const TDB_NETLIST& timing,
                                                    AMM_ATOM_MOD_UTILITY& editor, size_t max_moves);
