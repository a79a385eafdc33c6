/*
 * Builds a design in which data flows from four input pins through core registers into the
 * initiator, out through four interface registers, and through three XOR LUTs and a second rank of
 * core registers to three output pins. One buffered clock drives the registers and both clock
 * terminals of the initiator. The netlist is built from source to sink, because each step takes
 * the output terminal of the atom before it. A single counter numbers the pins: the clock is 0,
 * the data inputs 1 to 4 and the outputs 5 to 7.
 */
#include "project/project_noc_design.h"

#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dev_element.h"
#include "project/project_netlist_builder.h"

#include <array>
#include <string>

namespace {

constexpr int32_t NOC_CLOCK_PERIOD_PS = 4000;
// Binary 0110: high for input combinations 1 and 2, where exactly one of the two inputs is high.
constexpr uint64_t NOC_MASK_XOR2 = 0x6;
constexpr int INITIATOR_INPUTS = 4;
// Sizes both the initiator's outputs and the register array. The LUT table below names registers 0
// to 3 literally, so a smaller count would index past that array.
constexpr int INTERFACE_REGISTERS = 4;

// The initiator: a RAM-typed atom whose default element is the NoC site, with its data inputs,
// clock, request clock and data outputs.
CDB_ATOM_NODE* initiator(CDB_ATOM_NETLIST* netlist) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_RAM, false);
    atom->set_instance_name("noc_module|iniu");
    atom->set_default_dev_element(DEV_ELEMENT_NOC_INIU);
    // The index tells terminals of the same type apart; the builder function looks them up again
    // by the same type and index.
    for (int i = 0; i < INITIATOR_INPUTS; ++i) atom->add_iterm(DB_PORT_RAM_DATA_IN, static_cast<uint16_t>(i));
    atom->add_iterm(DB_PORT_CLK);
    atom->add_iterm(DB_PORT_NOC_INIU_256B_REQUEST_CLK);
    for (int k = 0; k < INTERFACE_REGISTERS; ++k) atom->add_oterm(DB_OPORT_RAM_DATA_OUT, static_cast<uint16_t>(k));
    netlist->add_node(atom);
    return atom;
}

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_noc_design(int base_family) {
    auto design = project_new_design(PROJECT_NOC_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;
    CDB_ATOM_NODE* clock = b.clock_buffer("clk", out(b.input_pin("clk_in", pin++)));
    // The clock entry refers to the buffer by its id, so the buffer has to be created first.
    design->clocks = {{"clk", clock->get_id(), NOC_CLOCK_PERIOD_PS}};

    CDB_ATOM_NODE* iniu = initiator(top);
    for (int i = 0; i < INITIATOR_INPUTS; ++i) {
        const std::string name = project_indexed_name("din", i);
        CDB_ATOM_NODE* core = b.reg(project_indexed_name("core_in", i), out(b.input_pin(name, pin++)), out(clock));
        top->connect(iniu->get_input_term_by_type(DB_PORT_RAM_DATA_IN, static_cast<uint16_t>(i)), out(core));
    }
    top->connect(iniu->get_input_term_by_type(DB_PORT_CLK), out(clock));
    top->connect(iniu->get_input_term_by_type(DB_PORT_NOC_INIU_256B_REQUEST_CLK), out(clock));

    std::array<CDB_ATOM_NODE*, INTERFACE_REGISTERS> zipis{};
    for (int k = 0; k < INTERFACE_REGISTERS; ++k)
        zipis[size_t(k)] = b.reg("noc_module|zipi_" + std::to_string(k),
                                 iniu->get_output_term_by_type(DB_OPORT_RAM_DATA_OUT, static_cast<uint16_t>(k)), out(clock));
    // Interface registers 1 and 2 feed two LUTs each, 0 and 3 one.
    const std::array<std::array<int, 2>, 3> lut_inputs = {{{0, 1}, {1, 2}, {2, 3}}};
    // For example, j = 1 mixes interface registers 1 and 2 and ends at dout[1] on pin 6.
    for (size_t j = 0; j < lut_inputs.size(); ++j) {
        const std::array<CDB_ATOM_OTERM*, 2> inputs = {out(zipis[size_t(lut_inputs[j][0])]), out(zipis[size_t(lut_inputs[j][1])])};
        CDB_ATOM_NODE* lut = b.lut(project_indexed_name("noc_out_lut", int(j)), inputs, NOC_MASK_XOR2);
        CDB_ATOM_NODE* core = b.reg(project_indexed_name("core_out", int(j)), out(lut), out(clock));
        b.output_pin(project_indexed_name("dout", int(j)), pin++, out(core));
    }
    design->partitions = {{"root", top}};
    return design;
}
