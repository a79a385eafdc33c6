#pragma once
// The engine's retiming: a bounded, critical-path-driven loop of register moves
// (rtm_register_moves.h) on a retiming graph of the netlist.
//
// The graph's vertices are the logic cells of the netlist (not of its blackboxes), each with the
// delay that the timing netlist gives it at the start (the slowest of its input connections plus
// its arc from that input, current corner, maximum delays); registers split paths at no cost, so
// a moved register keeps every connection's delay and only changes which side of the register it
// counts on. The period is the longest path into a register's data input from a register or a
// pin (a loop of cells is left out); no move makes a path, to a pin or to a register, as long as
// the period, so retiming does not move logic onto the paths of the pins. Each step takes the
// moves on a path of that length: a register ending it moves backward across the cell driving it,
// registers starting it move forward across the cell they feed. A move is taken only when every
// path it makes is shorter than the period; of those, the one whose longest new path is shortest
// (the first in netlist order on a tie). The loop stops when no move shortens the period's paths
// or after `max_moves` moves.
#include "rtm_register_moves.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class TDB_NETLIST;

struct RTM_RETIME_RESULT {
    std::vector<RTM_MOVE_RESULT> moves;
    int64_t period_before = 0;  // ps; 0 without a path between registers
    int64_t period_after = 0;
    // The registers now on moved connections that are still in the netlist, in netlist order.
    std::vector<CDB_ATOM_NODE*> moved_registers;
};

// The moves of one run; `placed_design` as in rtm_is_movable_register. `before_move` (may be
// empty) is told each move before it is made.
RTM_RETIME_RESULT rtm_retime(CDB_ATOM_NETLIST& netlist, const TDB_NETLIST& timing, AMM_ATOM_MOD_UTILITY& editor,
                             bool placed_design, size_t max_moves,
                             const std::function<void(const RTM_MOVE&)>& before_move = {});
