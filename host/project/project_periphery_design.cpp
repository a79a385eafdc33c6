#include "project/project_periphery_design.h"

#include "db/db_cut_clkbuf.h"

#include <string>

namespace {

constexpr int32_t PERIPHERY_CLOCK_PERIOD_PS = 4000;
constexpr uint64_t PERIPHERY_MASK_XOR2 = 0x6;

// The periphery row's block sites sit on every third column from column 1, at z 0; UIB and
// ESRAM alternate.
constexpr int BLOCK_COLUMNS[] = {1, 4, 7};

}  // namespace

CDB_ATOM_NODE* project_add_periphery_block(PROJECT_NETLIST_BUILDER& builder, PROJECT_DESIGN& design, size_t index) {
    const bool uib = index % 2 == 0;
    const std::string name = std::string(uib ? "uib" : "esram") + std::to_string(index);
    design.assignments.push_back("LOCATION=X" + std::to_string(BLOCK_COLUMNS[index]) + "_Y0_N0@" + name);
    return builder.atom(uib ? CDB_ATOM_TYPE_UIB : CDB_ATOM_TYPE_ESRAM, name);
}

PROJECT_PERIPHERY_BLOCKS project_add_periphery_blocks(PROJECT_NETLIST_BUILDER& builder, PROJECT_DESIGN& design) {
    PROJECT_PERIPHERY_BLOCKS periphery;
    for (size_t i = 0; i < periphery.blocks.size(); ++i) periphery.blocks[i] = project_add_periphery_block(builder, design, i);
    return periphery;
}

CDB_ATOM_OTERM* project_periphery_out(const CDB_ATOM_NODE* block, int index) {
    return block->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, static_cast<uint16_t>(index));
}

CDB_ATOM_ITERM* project_periphery_in(const CDB_ATOM_NODE* block, int index) {
    return block->get_input_term_by_type(DB_PORT_PERIPH_DIN, static_cast<uint16_t>(index));
}

std::unique_ptr<PROJECT_DESIGN> project_build_periphery_design(int base_family) {
    auto design = project_new_design(PROJECT_PERIPHERY_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;
    CDB_ATOM_NODE* clock = b.clock_buffer("clk", out(b.input_pin("clk_in", pin++)));
    design->clocks = {{"clk", clock->get_id(), PERIPHERY_CLOCK_PERIOD_PS}};
    // On family 52 the registers behind the second block run on a low-power clock.
    CDB_ATOM_NODE* second_clock = clock;
    if (base_family == 52) {
        second_clock = b.clock_buffer("lpclk", out(b.input_pin("lpclk_in", pin++)));
        CUT_CLKBUF_UTIL::set_clock_type(second_clock, CDB_CLKBUF_CLOCK_TYPE_LPCLK);
        design->clocks.push_back({"lpclk", second_clock->get_id(), PERIPHERY_CLOCK_PERIOD_PS});
    }

    const auto [uib0, esram1, uib2] = project_add_periphery_blocks(b, *design).blocks;
    // Outputs into the core: a register, a logic cell before a register, and a register on the
    // second clock.
    CDB_ATOM_NODE* r0 = b.reg("p2c_reg[0]", project_periphery_out(uib0, 0), out(clock));
    const std::array<CDB_ATOM_OTERM*, 2> mix_inputs = {project_periphery_out(uib0, 1), project_periphery_out(esram1, 1)};
    CDB_ATOM_NODE* r1 = b.reg("p2c_reg[1]", out(b.lut("p2c_mix", mix_inputs, PERIPHERY_MASK_XOR2)), out(clock));
    CDB_ATOM_NODE* r2 = b.reg("p2c_reg[2]", project_periphery_out(esram1, 0), out(second_clock));
    // One output with a second fanout in the periphery.
    CDB_ATOM_NODE* r3 = b.reg("p2c_reg[3]", project_periphery_out(uib2, 0), out(second_clock));
    top->connect(project_periphery_in(esram1, 1), project_periphery_out(uib2, 0));
    // Inputs from the core registers.
    top->connect(project_periphery_in(uib2, 0), out(r0));
    top->connect(project_periphery_in(esram1, 0), out(r1));
    top->connect(project_periphery_in(uib0, 0), out(r2));
    b.output_pin("dout", pin++, out(r3));
    design->partitions = {{"root", top}};
    return design;
}
