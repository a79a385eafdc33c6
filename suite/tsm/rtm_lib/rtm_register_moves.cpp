/*
 * Finds and carries out single register moves across a LUT, working out initial states that keep
 * the netlist's behaviour. rtm_forward_move and rtm_backward_move only inspect the netlist and
 * return an RTM_MOVE, or nothing when a condition fails. rtm_apply_move then makes the edits, so a
 * caller can act on the plan in between, while the old connections still stand. The plan's vectors
 * run in step: entry i of the sources, and in a forward move of the registers, belongs to LUT
 * input i. Initial states are pushed through the LUT mask going forward and solved for by search
 * going backward.
 */
#include "rtm_register_moves.h"

#include "ccl/ccl_ksym.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cut.h"
#include "fitter/fitcc/fitter_pflow_location_constraints.h"
#include "fitter/fmain/fitter_placement_constraints.h"
#include "rtm_register_ops.h"

#include <algorithm>
#include <span>

namespace {

// The key is looked up on the first call and kept; reading and writing initial states share it, so
// both address the same parameter.
KSYM power_up_level() {
    static const KSYM key = KSYM::use(KSYM_NAMESPACE_CGA_PARAM, "POWER_UP_LEVEL");
    return key;
}
// The parameter value of a register whose initial state is unknown.
constexpr uint64_t UNKNOWN_STATE = 3;

// Sets 0 or 1, or unknown for any other state.
void set_initial_state(CDB_ATOM_NODE* reg, int state) {
    // Callers pass -1 for unknown, which is stored as 3, a value rtm_initial_state reads back as
    // no state.
    CDB_ATOM_DYNAMIC::set_uint_parameter_value(reg, power_up_level(), state == 0 || state == 1 ? uint64_t(state) : UNKNOWN_STATE);
}

// A missing terminal and a terminal without a driver both give null, so callers need one check for
// the two cases.
CDB_ATOM_OTERM* source_of(const CDB_ATOM_ITERM* iterm) {
    return iterm ? iterm->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
}

// The constant a source ties its sinks to, if it is the netlist's VCC or GND.
std::optional<bool> constant_of(const CDB_ATOM_OTERM* source) {
    if (!source) return false;  // an open LUT input reads 0
    const CDB_ATOM_TYPE type = source->get_my_node()->get_atom_type();
    if (type == CDB_ATOM_TYPE_VCC) return true;
    if (type == CDB_ATOM_TYPE_GND) return false;
    // An empty result means a real signal. Callers must tell it apart from a contained false,
    // which means tied to 0.
    return std::nullopt;
}

bool has_mask(const CDB_ATOM_NODE* lut) { return CDB_ATOM_DYNAMIC::get_lutmask(lut).get_num_inputs() != 0; }

// The LUT's input ports: those of its mask, every LUT input port when it has none.
std::span<const DB_INPUT_PORT_TYPE> mask_ports(const CDB_ATOM_NODE* lut) {
    // The order of the ports matters: port n supplies bit n of the index into the mask, so a mask
    // of k inputs uses the first k ports.
    const std::span<const DB_INPUT_PORT_TYPE> ports = cdb_lut_input_ports(lut);
    return has_mask(lut) ? ports.first(CDB_ATOM_DYNAMIC::get_lutmask(lut).get_num_inputs()) : ports;
}

CDB_ATOM_OTERM* lut_output(const CDB_ATOM_NODE* lut) { return lut->get_output_term_by_type(DB_OPORT_COMBOUT); }

// The LUT's inputs that would carry registers: the connected ones not tied to a constant.
std::vector<CDB_ATOM_ITERM*> variable_inputs(const CDB_ATOM_NODE* lut) {
    // An input without a source counts as constant 0 and is left out, so each input returned has a
    // non-null source that the move builders can dereference.
    std::vector<CDB_ATOM_ITERM*> inputs;
    for (const DB_INPUT_PORT_TYPE port : mask_ports(lut))
        if (CDB_ATOM_ITERM* input = lut->get_input_term_by_type(port); input && !constant_of(source_of(input)))
            inputs.push_back(input);
    return inputs;
}

// The LUT's output for the given values of its moved inputs, the other inputs at their constants.
bool evaluate(const RTM_MOVE& move, const std::vector<bool>& values) {
    // Builds the mask index with the first port as the lowest bit. For a two-input AND, mask 8,
    // the values 1 and 1 give index 3, and bit 3 of 8 is 1; the values 1 and 0 give index 1 and
    // the result 0.
    const std::span<const DB_INPUT_PORT_TYPE> ports = mask_ports(move.lut);
    uint64_t index = 0;
    for (size_t bit = 0; bit < ports.size(); ++bit) {
        const CDB_ATOM_ITERM* input = move.lut->get_input_term_by_type(ports[bit]);
        // Inputs are matched by terminal, not by driver, so two inputs fed by one register each
        // take their own entry of `values`.
        const auto moved = std::find(move.lut_inputs.begin(), move.lut_inputs.end(), input);
        const bool value = moved != move.lut_inputs.end() ? values[size_t(moved - move.lut_inputs.begin())]
                                                           : constant_of(source_of(input)).value_or(false);
        index |= uint64_t(value) << bit;
    }
    return (CDB_ATOM_DYNAMIC::get_lutmask(move.lut).get_value() >> index) & 1U;
}

// The values of the moved inputs, first in binary counting order, for which the LUT gives `wanted`.
std::optional<std::vector<bool>> preimage(const RTM_MOVE& move, bool wanted) {
    const size_t inputs = move.lut_inputs.size();
    // The first moved input is the lowest bit of the pattern. For a two-input XOR and a wanted 1,
    // pattern 0 gives 0 and pattern 1 gives 1, so the answer is 1 for the first input and 0 for
    // the second.
    for (uint64_t pattern = 0; pattern < (uint64_t(1) << inputs); ++pattern) {
        std::vector<bool> values(inputs);
        for (size_t i = 0; i < inputs; ++i) values[i] = (pattern >> i) & 1U;
        if (evaluate(move, values) == wanted) return values;
    }
    // Reached when the LUT gives the other value for every pattern, as an AND with one input tied
    // to GND does when 1 is wanted.
    return std::nullopt;
}

std::optional<RTM_MOVE_RESULT> apply_forward(const RTM_MOVE& move, AMM_ATOM_MOD_UTILITY& editor) {
    RTM_MOVE_RESULT result;
    std::vector<CDB_ATOM_NODE*> registers;
    // One register may drive several LUT inputs; it is listed once here so that it is named, and
    // deleted, only once.
    for (CDB_ATOM_NODE* reg : move.registers)
        if (std::find(registers.begin(), registers.end(), reg) == registers.end()) registers.push_back(reg);
    std::vector<bool> states;
    bool known = true;
    // This walks the plan's list with its repeats, because evaluate needs one state per LUT input.
    // One unknown state makes the whole result unknown.
    for (const CDB_ATOM_NODE* reg : move.registers) {
        const std::optional<bool> state = rtm_initial_state(reg);
        known = known && state.has_value();
        states.push_back(state.value_or(false));
    }
    // Known states need the LUT's function to give the new one.
    if (known && !has_mask(move.lut)) return std::nullopt;
    const int state = known ? int(evaluate(move, states)) : -1;
    // The LUT inputs leave their registers first; only then does a register's remaining fanout
    // show whether something else still needs it.
    for (size_t i = 0; i < move.lut_inputs.size(); ++i)
        if (!editor.reconnect(move.lut_inputs[i], move.sources[i], false)) return std::nullopt;
    // The first register with nothing left to drive goes to the output; else a copy of the first.
    CDB_ATOM_NODE* output_register = nullptr;
    for (CDB_ATOM_NODE* reg : registers)
        if (!output_register && !reg->get_single_oterm()->has_fanout()) output_register = reg;
    if (!output_register && !editor.duplicate_atom(registers.front(), &output_register, false)) return std::nullopt;
    CDB_ATOM_OTERM* output = output_register->get_single_oterm();
    // The LUT's sinks move to the register before the register's data input is connected to the
    // LUT. In the other order that data input would itself be among the sinks being moved, and the
    // register would feed itself.
    editor.move_output_fanout(lut_output(move.lut), output_register, output->get_port_type(), output->get_index(), true);
    editor.reconnect(output_register->get_input_term_by_type(DB_PORT_D), lut_output(move.lut), false);
    set_initial_state(output_register, state);
    result.atom_ids.push_back(move.lut->get_id());
    result.atom_ids.push_back(output_register->get_id());
    result.placed_registers.push_back(output_register);
    for (CDB_ATOM_NODE* reg : registers) {
        result.moved_names.push_back(reg->get_instance_name());
        if (reg == output_register) continue;
        // The name and id are taken before the deletion, after which the atom can no longer be
        // asked. Registers that stay for other sinks are reported as well, since they lost their
        // LUT connections.
        result.atom_ids.push_back(reg->get_id());
        if (!reg->get_single_oterm()->has_fanout()) editor.delete_atom(reg);
    }
    return result;
}

std::optional<RTM_MOVE_RESULT> apply_backward(const RTM_MOVE& move, AMM_ATOM_MOD_UTILITY& editor) {
    CDB_ATOM_NODE* reg = move.registers.front();
    std::vector<bool> states(move.lut_inputs.size(), false);
    const std::optional<bool> state = rtm_initial_state(reg);
    // The states are settled before the first edit, so a refusal here leaves the netlist
    // untouched. With an unknown state no mask is needed, and the new registers all start unknown.
    if (state) {
        if (!has_mask(move.lut)) return std::nullopt;
        const std::optional<std::vector<bool>> values = preimage(move, *state);
        if (!values) return std::nullopt;
        states = *values;
    }
    CDB_ATOM_OTERM* reg_output = reg->get_single_oterm();
    CDB_ATOM_OTERM* out = lut_output(move.lut);
    // A LUT input the register itself drove now takes the LUT's output, which carries its signal.
    std::vector<CDB_ATOM_OTERM*> sources = move.sources;
    std::replace(sources.begin(), sources.end(), reg_output, out);
    // The LUT takes over the register's sinks while the register's data input still hangs on the
    // LUT; the first pass of the loop below moves that input to its new source.
    if (!editor.move_output_fanout(reg_output, move.lut, out->get_port_type(), out->get_index(), true)) return std::nullopt;
    RTM_MOVE_RESULT result;
    result.moved_names.push_back(reg->get_instance_name());
    result.atom_ids.push_back(move.lut->get_id());
    for (size_t i = 0; i < move.lut_inputs.size(); ++i) {
        // The original register serves the first input and copies serve the rest, so a LUT with
        // three moved inputs ends with three registers. Two inputs with the same source still get
        // a register each.
        CDB_ATOM_NODE* input_register = reg;
        if (i > 0) editor.duplicate_atom(reg, &input_register, false);
        editor.reconnect(input_register->get_input_term_by_type(DB_PORT_D), sources[i], false);
        editor.reconnect(move.lut_inputs[i], input_register->get_single_oterm(), false);
        set_initial_state(input_register, state ? int(states[i]) : -1);
        result.placed_registers.push_back(input_register);
        result.atom_ids.push_back(input_register->get_id());
    }
    return result;
}

}  // namespace

std::optional<bool> rtm_initial_state(const CDB_ATOM_NODE* reg) {
    // Starting from unknown means that a lookup which leaves the value alone reports no state
    // instead of 0.
    uint64_t value = UNKNOWN_STATE;
    CDB_ATOM_DYNAMIC::get_uint_parameter_value(reg, power_up_level(), &value);
    return value <= 1 ? std::optional<bool>(value == 1) : std::nullopt;
}

RTM_CLOCK_DOMAIN rtm_clock_domain(const CDB_ATOM_NODE* reg) {
    const CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK);
    // Both the source and the inversion must match for two registers to share a domain, so
    // opposite edges of one clock differ.
    return clock ? RTM_CLOCK_DOMAIN{source_of(clock), clock->is_inverted()} : RTM_CLOCK_DOMAIN{};
}

bool rtm_is_movable_register(const CDB_ATOM_NODE* atom, bool placed_design) {
    if (!atom || !atom->is_ff() || !atom->is_modifiable() || !rtm_refusal_reason(atom).empty()) return false;
    // A register the user or the periphery flow fixed to a site stays on it.
    if (atom_location_locked(atom) || PFLOW_LOCATION_CONSTRAINTS().has_location_constraint(atom)) return false;
    // Which test applies depends on the phase: a placed design asks for the zipi mark, an unplaced
    // one for the absence of a location.
    if (placed_design ? !CUT_ATOM_UTIL::is_zipi_marked_reg(atom) : atom->get_location_index() != -1) return false;
    for (const CDB_ATOM_ITERM* input : atom->iterms()) {
        if (!input->is_connected()) continue;
        const DB_INPUT_PORT_TYPE port = input->get_port_type();
        // A connected input other than data or clock, such as a clear or an enable, rules the
        // register out, because the moves rewire only data. Inverted data is refused since a move
        // passes on the bare source and would lose the inversion. An inverted clock is accepted
        // and told apart by the clock domain.
        if ((port != DB_PORT_D && port != DB_PORT_CLK) || (port == DB_PORT_D && input->is_inverted())) return false;
    }
    const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D);
    const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_PORT_CLK);
    return data && data->is_connected() && clock && clock->is_connected() && atom->get_single_oterm();
}

bool rtm_is_movable_lut(const CDB_ATOM_NODE* atom) {
    if (!atom || !atom->is_lcell() || !atom->is_modifiable() || CUT_LCELL_UTIL::is_atom_part_of_chain(atom)) return false;
    if (!lut_output(atom)) return false;
    const std::span<const DB_INPUT_PORT_TYPE> ports = mask_ports(atom);
    // The mask is evaluated on the plain values of the sources, so an inverted input, or a
    // connected one outside the mask's ports, would make the computed states wrong.
    for (const CDB_ATOM_ITERM* input : atom->iterms())
        if (input->is_connected() &&
            (input->is_inverted() || std::find(ports.begin(), ports.end(), input->get_port_type()) == ports.end()))
            return false;
    // Sinks on another output would not get the register that a move adds or removes on the
    // combinational output, and would see their signal in a different clock cycle.
    for (const CDB_ATOM_OTERM* output : atom->oterms())
        if (output->get_port_type() != DB_OPORT_COMBOUT && output->has_fanout()) return false;
    return true;
}

std::optional<RTM_MOVE> rtm_forward_move(CDB_ATOM_NODE* lut, bool placed_design) {
    if (!rtm_is_movable_lut(lut) || !lut_output(lut)->has_fanout()) return std::nullopt;
    RTM_MOVE move{true, lut, variable_inputs(lut), {}, {}};
    if (move.lut_inputs.empty()) return std::nullopt;
    for (const CDB_ATOM_ITERM* input : move.lut_inputs) {
        CDB_ATOM_NODE* reg = source_of(input)->get_my_node();
        // A single unsuitable driver ends the whole move: the one output register can replace the
        // input registers only if all of them are movable and load on the same clock edge.
        if (!rtm_is_movable_register(reg, placed_design) || (!move.registers.empty() && rtm_clock_domain(reg) != rtm_clock_domain(move.registers.front())))
            return std::nullopt;
        CDB_ATOM_OTERM* data_source = source_of(reg->get_input_term_by_type(DB_PORT_D));
        // A register the LUT feeds back into would close a loop through the LUT alone.
        if (data_source == lut_output(lut)) return std::nullopt;
        move.registers.push_back(reg);
        move.sources.push_back(data_source);
    }
    return move;
}

std::optional<RTM_MOVE> rtm_backward_move(CDB_ATOM_NODE* reg, bool placed_design) {
    if (!rtm_is_movable_register(reg, placed_design)) return std::nullopt;
    CDB_ATOM_OTERM* driver = source_of(reg->get_input_term_by_type(DB_PORT_D));
    CDB_ATOM_NODE* lut = driver ? driver->get_my_node() : nullptr;
    // The null case is caught by rtm_is_movable_lut before lut_output is called. The register must
    // be the LUT's only sink, because any other would receive the signal one clock later once the
    // registers sit on the inputs.
    if (!rtm_is_movable_lut(lut) || driver != lut_output(lut) || !driver->has_fanout_exactly(1, CDB_TRAVERSE_RAW))
        return std::nullopt;
    RTM_MOVE move{false, lut, variable_inputs(lut), {}, {reg}};
    // With constant inputs only, there is nowhere to put the register, and its delay would be
    // lost.
    if (move.lut_inputs.empty()) return std::nullopt;
    for (const CDB_ATOM_ITERM* input : move.lut_inputs) move.sources.push_back(source_of(input));
    return move;
}

// The plan holds plain pointers to atoms and terminals, so it must be applied while those still
// exist and are connected as they were when it was built.
std::optional<RTM_MOVE_RESULT> rtm_apply_move(const RTM_MOVE& move, AMM_ATOM_MOD_UTILITY& editor) {
    return move.forward ? apply_forward(move, editor) : apply_backward(move, editor);
}
