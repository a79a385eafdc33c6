#include "project/project_builtin_design.h"

#include "atm/atm_cga.h"
#include "db/db_cdb_atom_factory.h"
#include "project/project_netlist_builder.h"

#include <array>
#include <string>

namespace {

// The clock period of the built-in design per base family; the PLL clock runs at half speed.
int32_t clock_period_ps(int base_family) {
    switch (base_family) {
        case 15: return 4000;
        case 29: return 3000;
        case 50: return 2500;
        default: return 2000;
    }
}

// The delay chains the pins set: a pad-to-core chain on the inputs, the output chain on the outputs.
constexpr ACF_VARIABLE_TYPE_ENUM INPUT_DELAY_CHAIN = ACF_PAD_TO_CORE_DELAY_CHAIN_0;
constexpr ACF_VARIABLE_TYPE_ENUM OUTPUT_DELAY_CHAIN = ACF_TCO_DELAY_CHAIN;

constexpr uint64_t MASK_NOT1 = 0x1;
constexpr uint64_t MASK_XOR2 = 0x6;
constexpr uint64_t MASK_AND3 = 0x80;
constexpr uint64_t MASK_XOR4 = 0x6996;

// A path the retiming engine balances: register, one logic cell, a register, three logic cells,
// register. Depopulation makes the middle register a zipi register (it sits between logic cells);
// moving it forward across the first of the three shortens the worst setup path. Returns the last
// register.
CDB_ATOM_NODE* build_retimable_path(PROJECT_NETLIST_BUILDER& b, CDB_ATOM_NODE* source, CDB_ATOM_NODE* clock) {
    const auto inverter = [&b](const std::string& name, CDB_ATOM_NODE* driver) {
        const std::array<CDB_ATOM_OTERM*, 1> input = {out(driver)};
        return b.lut(name, input, MASK_NOT1);
    };
    CDB_ATOM_NODE* cell = b.reg("rt_mid", out(inverter("rt_pre", source)), out(clock));
    for (int i = 0; i < 3; ++i) cell = inverter(project_indexed_name("rt_cell", i), cell);
    return b.reg("rt_q", out(cell), out(clock));
}

// The child partition: a registered XOR of its three data inputs on the clock input.
CDB_ATOM_NETLIST* build_child_partition(CDB_ATOM_NETLIST* top) {
    CDB_ATOM_NETLIST* child = top->create_owned_netlist("sub");
    PROJECT_NETLIST_BUILDER b(child);
    CDB_ATOM_NODE* in0 = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "a");
    CDB_ATOM_NODE* in1 = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 1, "b");
    CDB_ATOM_NODE* clock = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 2, "clk");
    CDB_ATOM_NODE* in3 = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 3, "c");
    const std::array<CDB_ATOM_OTERM*, 2> inputs = {out(in0), out(in1)};
    CDB_ATOM_NODE* mix = b.lut("sub_mix", inputs, MASK_XOR2);
    const std::array<CDB_ATOM_OTERM*, 2> mixed_inputs = {out(in3), out(mix)};
    CDB_ATOM_NODE* hold = b.reg("sub_reg", out(b.lut("sub_mix2", mixed_inputs, MASK_XOR2)), out(clock));
    CDB_ATOM_NODE* result = cdb_create_port(child, CDB_ATOM_TYPE_PORT_OUT, 0, "q");
    child->connect(result->get_single_iterm(), out(hold));
    return child;
}

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_builtin_design(int base_family) {
    auto design = project_new_design(PROJECT_BUILTIN_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;

    // Clocks: a pin through a clock buffer, and a PLL output at half speed.
    CDB_ATOM_NODE* clock_pin = b.input_pin("clk", pin++);
    CDB_ATOM_NODE* clk_a = b.clock_buffer("clk_a", out(clock_pin));
    CDB_ATOM_NODE* pll = b.atom(CDB_ATOM_TYPE_IOPLL, "pll");
    b.connect(pll, DB_PORT_PLL_REFCLK, out(clock_pin));
    CDB_ATOM_NODE* clk_b = b.clock_buffer("clk_b", out(pll));
    const int32_t period = clock_period_ps(base_family);
    design->clocks = {{"clk_a", clk_a->get_id(), period}, {"clk_b", clk_b->get_id(), 2 * period}};

    // Input pins with delay chains, registered.
    std::array<CDB_ATOM_NODE*, 4> in_regs{};
    for (int i = 0; i < 4; ++i) {
        CDB_ATOM_NODE* buffer = b.input_pin(project_indexed_name("din", i), pin++);
        design->delay_chains.push_back({buffer->get_string_hpath(), INPUT_DELAY_CHAIN, std::to_string(i + 1)});
        in_regs[i] = b.reg(project_indexed_name("din_reg", i), out(buffer), out(clk_a));
    }

    // A 4-bit adder: sum LUTs linked by a carry chain, registered.
    std::array<CDB_ATOM_NODE*, 4> sums{};
    std::array<CDB_ATOM_NODE*, 4> sum_regs{};
    CDB_ATOM_NODE* previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        const std::array<CDB_ATOM_OTERM*, 2> inputs = {out(in_regs[i]), out(in_regs[(i + 1) % 4])};
        CDB_ATOM_NODE* sum = b.lut(project_indexed_name("sum", i), inputs, MASK_XOR2);
        sum->add_iterm(DB_PORT_CARRY_IN);
        sum->add_oterm(DB_OPORT_CARRY_OUT);
        if (previous != nullptr) {
            b.connect(sum, DB_PORT_CARRY_IN, previous->get_output_term_by_type(DB_OPORT_CARRY_OUT));
        }
        previous = sum;
        sums[i] = sum;
        sum_regs[i] = b.reg(project_indexed_name("sum_reg", i), sum->get_output_term_by_type(DB_OPORT_COMBOUT), out(clk_a));
    }
    // The register feeding the MAC chain borrows time, with a pulse of level 2.
    design->config_values.push_back({sum_regs[2]->get_id(), CGA_TIME_BORROW, 1});
    design->config_values.push_back({sum_regs[2]->get_id(), CGA_UINT_DELAY_CHAIN_SETTING, 2});

    // A sector-gated clock: group "3" of two gates on clk_a, enabled by an input register, each
    // clocking two registers that capture the adder's sums beside the sum registers. The sum logic
    // cell in front keeps them clear of hold although their clock comes later through the gate.
    std::array<CDB_ATOM_NODE*, 4> gated_regs{};
    for (int g = 0; g < 2; ++g) {
        CDB_ATOM_NODE* gate = b.atom(CDB_ATOM_TYPE_CLKGATE, project_indexed_name("clk_gate", g));
        b.connect(gate, DB_PORT_CLK, out(clk_a));
        b.connect(gate, DB_PORT_ENA, out(in_regs[3]));
        design->metadata.push_back({gate->get_id(), "SECTOR_LEVEL_CLK_GATE_GROUP", "3"});
        for (int i = 2 * g; i < 2 * g + 2; ++i)
            gated_regs[i] = b.reg(project_indexed_name("gated_reg", i), sums[i]->get_output_term_by_type(DB_OPORT_COMBOUT),
                                  gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT));
    }
    const std::array<CDB_ATOM_OTERM*, 4> gated_outputs = {out(gated_regs[0]), out(gated_regs[1]), out(gated_regs[2]),
                                                          out(gated_regs[3])};
    CDB_ATOM_NODE* gated_parity = b.lut("gated_parity", gated_outputs, MASK_XOR4);

    // Zipi registers: a two-stage pipeline placed in the routing fabric.
    CDB_ATOM_NODE* zipi0 = b.reg("pipe_zipi[0]", out(sum_regs[0]), out(clk_a));
    CDB_ATOM_NODE* zipi1 = b.reg("pipe_zipi[1]", out(zipi0), out(clk_a));
    zipi0->add_setting(CDB_SETTING_REGISTER_ZIPI);
    zipi1->add_setting(CDB_SETTING_REGISTER_ZIPI);

    // Memories: a RAM and a LUTRAM written from the input registers, read into registers; the RAM
    // is read when the register of its data is set. The LUTRAM's data comes through a register of
    // its own, which only it reads.
    auto memory = [&](CDB_ATOM_TYPE type, const char* name, CDB_ATOM_OTERM* data) {
        CDB_ATOM_NODE* block = b.atom(type, name);
        b.connect(block, DB_PORT_RAM_DATA_IN, data);
        b.connect(block, DB_PORT_RAM_ADDRESS, out(sum_regs[1]));
        b.connect(block, DB_PORT_WE, out(in_regs[1]));
        if (type == CDB_ATOM_TYPE_RAM) b.connect(block, DB_PORT_RE, out(in_regs[0]));
        b.connect(block, DB_PORT_CLK, out(clk_a));
        return b.reg(std::string(name) + "_q", out(block), out(clk_a));
    };
    CDB_ATOM_NODE* ram_q = memory(CDB_ATOM_TYPE_RAM, "ram", out(in_regs[0]));
    const std::array<CDB_ATOM_OTERM*, 1> lutram_source = {out(in_regs[0])};
    CDB_ATOM_NODE* lutram_din_reg = b.reg("lutram_din_reg", out(b.lut("lutram_din", lutram_source, MASK_NOT1)), out(clk_a));
    CDB_ATOM_NODE* lutram_q = memory(CDB_ATOM_TYPE_LUTRAM, "lutram", out(lutram_din_reg));

    // Two chained MACs on the PLL clock.
    CDB_ATOM_NODE* mac0 = b.atom(CDB_ATOM_TYPE_MAC, "mac[0]");
    b.connect(mac0, DB_PORT_MAC_AX, out(in_regs[2]));
    b.connect(mac0, DB_PORT_MAC_AY, out(in_regs[3]));
    b.connect(mac0, DB_PORT_CLK, out(clk_b));
    CDB_ATOM_NODE* mac1 = b.atom(CDB_ATOM_TYPE_MAC, "mac[1]");
    b.connect(mac1, DB_PORT_MAC_AX, out(mac0));
    b.connect(mac1, DB_PORT_MAC_AY, out(sum_regs[2]));
    b.connect(mac1, DB_PORT_CLK, out(clk_b));
    CDB_ATOM_NODE* mac_q = b.reg("mac_q", out(mac1), out(clk_b));

    // Two core registers whose fanout mixes destinations: one feeds logic and the child
    // partition, the other logic and a MAC on the PLL clock.
    auto mixed_fanout_register = [&](const char* name) {
        const std::array<CDB_ATOM_OTERM*, 1> source = {out(sum_regs[3])};
        CDB_ATOM_NODE* r = b.reg(name, out(b.lut(std::string(name) + "_d", source, MASK_NOT1)), out(clk_a));
        const std::array<CDB_ATOM_OTERM*, 1> use = {out(r)};
        b.reg(std::string(name) + "_q", out(b.lut(std::string(name) + "_use", use, MASK_NOT1)), out(clk_a));
        return r;
    };
    CDB_ATOM_NODE* to_partition = mixed_fanout_register("mixed_part");
    mac0->add_iterm(DB_PORT_MAC_BX);
    b.connect(mac0, DB_PORT_MAC_BX, out(mixed_fanout_register("mixed_clk")));

    // The child partition combines the memory outputs.
    CDB_ATOM_NETLIST* child = build_child_partition(top);
    CDB_ATOM_BLACKBOX* sub = cdb_create_blackbox(top, child, "sub");
    top->connect(sub->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0), out(ram_q));
    top->connect(sub->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 1), out(lutram_q));
    top->connect(sub->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 2), out(clk_a));
    top->connect(sub->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 3), out(to_partition));

    // Outputs: the partition's result with the pipeline and the gated registers, and the MAC result.
    const std::array<CDB_ATOM_OTERM*, 3> final_inputs = {out(sub), out(zipi1), out(gated_parity)};
    CDB_ATOM_NODE* final_and = b.lut("result", final_inputs, MASK_AND3);
    CDB_ATOM_NODE* result_q = b.reg("result_q", out(final_and), out(clk_a));
    b.output_pin("dout[0]", pin++, out(result_q));
    b.output_pin("dout[1]", pin++, out(mac_q));
    b.output_pin("dout[2]", pin++, out(build_retimable_path(b, in_regs[3], clk_a)));
    design->delay_chains.push_back({"dout[0]~obuf", OUTPUT_DELAY_CHAIN, "2"});
    design->delay_chains.push_back({"dout[1]~obuf", OUTPUT_DELAY_CHAIN, "3"});

    design->partitions = {{"root", top}, {"sub", child}};
    return design;
}
