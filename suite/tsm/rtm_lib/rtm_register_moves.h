#pragma once
// The two register moves of the retiming engine, each keeping the netlist's function:
// - forward across a LUT: every connected, non-constant input of the LUT is driven by a movable
//   register of one clock; the LUT takes those registers' data sources and one register on its
//   output drives its former fanout. A register that fed the LUT only is used up (the first one
//   becomes the output register, the others are deleted); one that feeds others too stays for
//   them. The new register's initial state is the LUT of the registers' initial states (unknown
//   when one of them is unknown).
// - backward across a LUT: a movable register whose data input is driven by a LUT that drives
//   nothing else; one register per connected, non-constant LUT input (the register itself and
//   copies named "<register>~DUP<n>") takes that input's source, and the LUT drives the
//   register's former fanout. The copies' initial states are the first input values (in binary
//   counting order) for which the LUT gives the register's initial state; a register whose state
//   the LUT cannot give refuses the move. A LUT without a mask (its function unknown) moves only
//   registers whose initial states are unknown.
// A movable register: a register of this netlist whose netlist is modifiable, that is not
// "RETIMER_NO_TOUCH"="LOCKED", has no locked location (a location constraint or lock holds it at
// its site), has its data and clock inputs connected and not inverted and no other input
// connected, and one output; in a placed design a zipi register (registers move only between
// zipi sites), before placement one without a location. A LUT that moves: a logic cell
// of this netlist in no chain, whose connected inputs are its LUT inputs (those of its mask when
// it has one), none inverted, driving from its combinational output only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

struct RTM_MOVE {
    bool forward = false;
    CDB_ATOM_NODE* lut = nullptr;
    std::vector<CDB_ATOM_ITERM*> lut_inputs;     // the moved inputs, in mask order
    std::vector<CDB_ATOM_OTERM*> sources;        // forward: the registers' data sources; backward: each input's source
    std::vector<CDB_ATOM_NODE*> registers;       // forward: the driver of each moved input; backward: the one register
};

// What a move changed: the registers it moved (by name), the registers now on the moved
// connections and the ids of every atom it changed (deleted ones included).
struct RTM_MOVE_RESULT {
    std::vector<std::string> moved_names;
    std::vector<CDB_ATOM_NODE*> placed_registers;
    std::vector<uint32_t> atom_ids;
};

// Registers of one clock: the clock's source and whether the register takes its inverted edge.
using RTM_CLOCK_DOMAIN = std::pair<const CDB_ATOM_OTERM*, bool>;
RTM_CLOCK_DOMAIN rtm_clock_domain(const CDB_ATOM_NODE* reg);

bool rtm_is_movable_register(const CDB_ATOM_NODE* atom, bool placed_design);
bool rtm_is_movable_lut(const CDB_ATOM_NODE* atom);

// The forward move across the LUT, when its shape allows one.
std::optional<RTM_MOVE> rtm_forward_move(CDB_ATOM_NODE* lut, bool placed_design);
// The backward move of the register across the LUT driving it, when its shape allows one.
std::optional<RTM_MOVE> rtm_backward_move(CDB_ATOM_NODE* reg, bool placed_design);

// The register's initial state: 0 or 1, or none when it is unknown or free.
std::optional<bool> rtm_initial_state(const CDB_ATOM_NODE* reg);

// Makes the move; nothing when it is refused (a backward move whose initial state the LUT
// cannot give, or an edit the netlist refuses before any change).
std::optional<RTM_MOVE_RESULT> rtm_apply_move(const RTM_MOVE& move, AMM_ATOM_MOD_UTILITY& editor);
