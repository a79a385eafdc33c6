#pragma once
// The engine's retiming: a bounded, critical-path-driven loop of register moves
// (rtm_register_moves.h) on a retiming graph of the netlist.
//
// The graph's vertices are the logic cells of the netlist (not of its blackboxes), each with the
// delay that the timing netlist gives it at the start (the slowest of its input connections plus
// its arc from that input, current corner, maximum delays); a register adds the wire from its data
// source to its site to the paths it launches. A moved register sits next to its new data
// source, so the wires keep their delays and only change sides: forward, the wire to the old site
// joins the cell's input; backward, it joins the cell's output.
//
// Each clock domain (the registers of one clock source and edge) is retimed in turn, in netlist
// order: its period is the longest path into the data input of one of its registers from a
// register or a pin (a loop of cells is left out). Each step takes the moves of the domain's
// registers on a path of that length: a register ending it moves backward across the cell driving
// it, registers starting it move forward across the cell they feed. A move is taken only when
// every path it makes, to a pin or to any register, is shorter than the period, so retiming moves
// no logic onto the paths of the pins; of those, the one whose longest new path is shortest (the
// first in netlist order on a tie). A domain is done when no move shortens its period's paths; the
// run stops after `max_moves` moves.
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
    // The registers now on moved connections that are still in the netlist, in netlist order.
    std::vector<CDB_ATOM_NODE*> moved_registers;
};

// The moves of one run; `placed_design` as in rtm_is_movable_register. `before_move` (may be
// empty) is told each move before it is made.
RTM_RETIME_RESULT rtm_retime(CDB_ATOM_NETLIST& netlist, const TDB_NETLIST& timing, AMM_ATOM_MOD_UTILITY& editor,
                             bool placed_design, size_t max_moves,
                             const std::function<void(const RTM_MOVE&)>& before_move = {});
