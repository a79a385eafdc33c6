/*
 * Builds the small netlist that the resynthesis tests start from, and reads the call journal back
 * for their assertions. Opening a run creates the atoms, wires data before clocks, and clears the
 * debug lines and the journal last, so a test counts only what happens after its setup. The atom
 * pointers stay in the fixture for tests to rewire, place or delete.
 */
#include "tavro_resyn_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>

namespace {
constexpr ACF_VARIABLE_TYPE_ENUM RESYN_FIXTURE_SETTING = 1233;
// Input i of a logic cell goes to entry i, so lut takes at most four inputs.
constexpr DB_INPUT_PORT_TYPE RESYN_FIXTURE_LUT_INPUTS[] = {DB_PORT_DATAA, DB_PORT_DATAB, DB_PORT_DATAC, DB_PORT_DATAD};
}  // namespace

void TAVRO_RESYN_FIXTURE::open(DEV_FAMILY_ENUM family) {
    open_run(family);
    clock = add(CDB_ATOM_TYPE_CLKBUF, "clk");
    source_a = add(CDB_ATOM_TYPE_FF, "a");
    source_b = add(CDB_ATOM_TYPE_FF, "b");
    inner = lut("inner", {out(source_a), out(source_b)}, 0x8);
    outer = lut("outer", {out(inner), out(source_b)}, 0x6);
    sink = add(CDB_ATOM_TYPE_FF, "q");
    netlist()->connect(sink->get_input_term_by_type(DB_PORT_D), out(outer));
    // All three registers hang on the one clock buffer, which is why skew tests count three clock
    // terminals.
    for (CDB_ATOM_NODE* reg : {source_a, source_b, sink})
        netlist()->connect(reg->get_input_term_by_type(DB_PORT_CLK), out(clock));
    cfg_set_on("debug_msg");
    msg_clear_debug_lines();
    journal_clear();
}

CDB_ATOM_NODE* TAVRO_RESYN_FIXTURE::add(CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist()->add_node(atom);
    return atom;
}

CDB_ATOM_NODE* TAVRO_RESYN_FIXTURE::lut(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& inputs,
                                        uint64_t mask) {
    // Created with false, the cell gets its terminals by hand: one input per source and one
    // output. They must exist before the connecting loop looks them up by port type.
    CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false);
    cell->set_instance_name(name);
    for (size_t i = 0; i < inputs.size(); ++i) cell->add_iterm(RESYN_FIXTURE_LUT_INPUTS[i]);
    cell->add_oterm(DB_OPORT_COMBOUT);
    netlist()->add_node(cell);
    for (size_t i = 0; i < inputs.size(); ++i) netlist()->connect(cell->get_input_term_by_type(RESYN_FIXTURE_LUT_INPUTS[i]), inputs[i]);
    CDB_LUTMASK lut_mask;
    // The mask is sized by the number of inputs, so inner and outer hold two-input masks.
    lut_mask.set_value(static_cast<uint32_t>(inputs.size()), mask);
    CDB_ATOM_DYNAMIC::set_lutmask(cell, lut_mask);
    return cell;
}

void TAVRO_RESYN_FIXTURE::enable_setting(const char* value) { facade->project_options.set_option(RESYN_FIXTURE_SETTING, value); }

size_t TAVRO_RESYN_FIXTURE::calls_of(const std::string& operation) const {
    const std::vector<std::string> operations = journal_operations();
    return static_cast<size_t>(std::count(operations.begin(), operations.end(), operation));
}

// Keeps journal order and repeated calls, so a test can compare a sequence.
std::vector<std::string> TAVRO_RESYN_FIXTURE::calls_among(const std::vector<std::string>& wanted) const {
    std::vector<std::string> found;
    for (const std::string& operation : journal_operations())
        if (std::find(wanted.begin(), wanted.end(), operation) != wanted.end()) found.push_back(operation);
    return found;
}
