/*
 * Moves registers from the inputs of a logic cell to its output in two passes. The first walks the
 * netlist, checks each cell's structure and then its slacks, and stores the moves that qualify.
 * The second records and applies them. Timing is read only in the first pass, so every decision
 * rests on the figures from before the edits.
 */
#include "rtm_forward_moves.h"

#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

struct FORWARD_MOVE {
    CDB_ATOM_NODE* cell = nullptr;
    CDB_ATOM_OTERM* cell_output = nullptr;
    std::vector<CDB_ATOM_ITERM*> cell_inputs;   // connected, in slot order
    std::vector<CDB_ATOM_NODE*> registers;      // the driver of each cell input
};

CDB_ATOM_OTERM* clock_source(const CDB_ATOM_NODE* reg) {
    const CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK);
    return clock ? clock->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
}

const CDB_ATOM_ITERM* data_input(const CDB_ATOM_NODE* reg) { return reg->get_input_term_by_type(DB_PORT_D); }

// A zipi register whose only fanout is the given input, with its data input connected.
bool movable_register(const CDB_ATOM_NODE* reg, const CDB_ATOM_ITERM* sink) {
    if (!CUT_ATOM_UTIL::is_zipi_marked_reg(reg) || !reg->is_modifiable()) return false;
    const CDB_ATOM_OTERM* output = reg->get_single_oterm();
    const CDB_ATOM_ITERM* data = data_input(reg);
    // A single fanout equal to sink means the register feeds this one input, so it cannot appear
    // twice in a move or in two moves. Requiring a clock source keeps the later clock comparison
    // from matching two nulls.
    return output && output->get_raw_fanout_count() == 1 && output->begin_raw_iterm_fanout() == sink && data &&
           data->is_connected() && clock_source(reg) != nullptr;
}

// The single output that drives something; null when none or more than one do.
CDB_ATOM_OTERM* single_driving_output(const CDB_ATOM_NODE* cell) {
    CDB_ATOM_OTERM* driving = nullptr;
    for (CDB_ATOM_OTERM* output : cell->oterm_slots()) {
        if (!output || !output->has_fanout()) continue;
        // A second driving output rules the cell out, since a register placed on one output would
        // leave the other without its delay.
        if (driving) return nullptr;
        driving = output;
    }
    return driving;
}

bool find_move(CDB_ATOM_NODE* cell, FORWARD_MOVE& move) {
    if (!cell->is_lcell() || !cell->is_modifiable()) return false;
    // The caller reuses the same object for every cell, so this also clears the lists of the cell
    // before. After a false return the contents may be partial.
    move = FORWARD_MOVE{cell, single_driving_output(cell), {}, {}};
    if (!move.cell_output) return false;
    for (CDB_ATOM_ITERM* input : cell->iterm_slots()) {
        if (!input || !input->is_connected()) continue;
        const CDB_ATOM_OTERM* driver = input->get_source(CDB_TRAVERSE_THIS_NETLIST);
        CDB_ATOM_NODE* reg = driver ? driver->get_my_node() : nullptr;
        if (!reg || !movable_register(reg, input)) return false;
        // A register that the cell feeds back into would close a loop through the cell.
        if (data_input(reg)->get_source(CDB_TRAVERSE_THIS_NETLIST)->get_my_node() == cell) return false;
        // Only the first register survives the move, so its clock has to be right for all of them.
        if (!move.registers.empty() && clock_source(reg) != clock_source(move.registers.front())) return false;
        move.cell_inputs.push_back(input);
        move.registers.push_back(reg);
    }
    // A cell with no connected input has no register to move.
    return !move.registers.empty();
}

int32_t edge_slack(const TDB_NETLIST& timing, const CDB_ATOM_ITERM* sink) {
    const TDB_EDGE* edge = timing.get_ic_edge_to_iterm(sink);
    // INT_MAX stands for no edge and leaves the minimum taken by the caller unchanged.
    return edge ? edge->get_slack() : INT_MAX;
}

int32_t max_delay(const TDB_NETLIST& timing, int32_t edge_id) { return timing.get_4_delays(edge_id, nullptr)[TDB_MAX]; }

// The delay that changes sides with the move (current corner): the connection from a register into
// the cell and the cell's arc from that input, the slowest over the cell's inputs.
int32_t moved_delay(const TDB_NETLIST& timing, const FORWARD_MOVE& move) {
    // Each input contributes its connection delay plus its slowest cell arc. With 100 + 250 on one
    // input and 180 + 120 on another the result is 350. Inputs without timing data are skipped,
    // and if all are, the result is 0 and pays_off refuses the move.
    int32_t slowest = 0;
    for (const CDB_ATOM_ITERM* input : move.cell_inputs) {
        const TDB_EDGE* connection = timing.get_ic_edge_to_iterm(input);
        const TDB_NODE* node = timing.get_tdb_node_from_iterm(input);
        if (!connection || !node) continue;
        int32_t arc = 0;
        const TDB_NETLIST::EDGE_LIST arcs = timing.fanout(node->get_id());
        for (const int32_t* id = arcs.first; id != arcs.last; ++id) {
            const TDB_EDGE* edge = timing.get_edge(*id);
            if (edge && (edge->get_flags() & TDB_EDGE_CELL)) arc = std::max(arc, max_delay(timing, *id));
        }
        slowest = std::max(slowest, max_delay(timing, connection->get_id()) + arc);
    }
    return slowest;
}

// Estimates the worst slack on either side of the registers before and after the move. With 900
// into the registers, -200 through the cell and a moved delay of 300, -200 is below 600 and the
// move pays: the sides become about 600 and 100. With 700 through the cell it does not, as the
// input side would drop to 600. The sums are 64-bit so that they cannot overflow near the int
// limits.
bool pays_off(const TDB_NETLIST& timing, const FORWARD_MOVE& move) {
    int64_t into_registers = INT_MAX;
    int64_t through_cell = INT_MAX;
    for (size_t i = 0; i < move.registers.size(); ++i) {
        into_registers = std::min<int64_t>(into_registers, edge_slack(timing, data_input(move.registers[i])));
        through_cell = std::min<int64_t>(through_cell, edge_slack(timing, move.cell_inputs[i]));
    }
    const int64_t delay = moved_delay(timing, move);
    return through_cell != INT_MAX && delay > 0 && through_cell < into_registers - delay;
}

void apply(const FORWARD_MOVE& move, AMM_ATOM_MOD_UTILITY& editor) {
    // Sources are looked up now rather than when the move was found, so a change made by an
    // earlier move is picked up.
    for (size_t i = 0; i < move.registers.size(); ++i)
        editor.reconnect(move.cell_inputs[i], data_input(move.registers[i])->get_source(CDB_TRAVERSE_THIS_NETLIST), true);
    CDB_ATOM_NODE* kept = move.registers.front();
    CDB_ATOM_OTERM* kept_output = kept->get_single_oterm();
    // The fanout must move before the kept register's data input joins the cell's output. In the
    // other order that input would move along and the register would feed itself.
    editor.move_output_fanout(move.cell_output, kept, kept_output->get_port_type(), kept_output->get_index(), true);
    editor.reconnect(kept->get_input_term_by_type(DB_PORT_D), move.cell_output, false);
    // The other registers go last, after their data sources have been read and their outputs no
    // longer feed the cell.
    for (size_t i = 1; i < move.registers.size(); ++i) editor.delete_atom(move.registers[i]);
}

}  // namespace

std::vector<RTM_MOVED_ATOMS> rtm_move_registers_forward(CDB_ATOM_NETLIST& netlist, const TDB_NETLIST& timing,
                                                       AMM_ATOM_MOD_UTILITY& editor, size_t max_moves) {
    // Moves are collected first, so no atom is deleted while the netlist is being walked.
    std::vector<FORWARD_MOVE> moves;
    FORWARD_MOVE move;
    for (CDB_ATOM_NODE* cell : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        // Testing the limit before the search makes a limit of 0 produce no moves.
        if (moves.size() == max_moves) break;
        if (find_move(cell, move) && pays_off(timing, move)) moves.push_back(move);
    }
    std::vector<RTM_MOVED_ATOMS> moved;
    for (const FORWARD_MOVE& m : moves) {
        RTM_MOVED_ATOMS& record = moved.emplace_back();
        record.kept_register = m.registers.front();
        record.atom_ids.push_back(m.cell->get_id());
        // Names and ids are taken before apply, which deletes all registers but the first.
        for (const CDB_ATOM_NODE* reg : m.registers) {
            record.register_names.push_back(reg->get_instance_name());
            record.atom_ids.push_back(reg->get_id());
        }
        apply(m, editor);
    }
    return moved;
}
