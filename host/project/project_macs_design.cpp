/*
 * Builds six multiplier blocks fed from four shared input registers, each with one registered
 * result brought to a pin. Everything runs on one clock buffer. Each pass of the main loop creates
 * a block, wires its operands, configures it through the MAC utility and then registers its
 * output.
 */
#include "project/project_macs_design.h"

#include "db/db_cut_mac.h"
#include "project/project_netlist_builder.h"

#include <array>
#include <string>

namespace {

constexpr int NUM_MACS = 6;
constexpr int NUM_INPUTS = 4;
constexpr int OPERAND_BITS = 18;
constexpr int SIGNED_NATURAL_WIDTH = 27;
constexpr int32_t CLOCK_PERIOD_PS = 4000;

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_macs_design(int base_family) {
    auto design = project_new_design(PROJECT_MACS_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;

    CDB_ATOM_NODE* clock_pin = b.input_pin("clk", pin++);
    CDB_ATOM_NODE* clk = b.clock_buffer("clk_buf", out(clock_pin));
    // The clock is called "clk" but is attached to the buffer's id, not the pin's.
    design->clocks = {{"clk", clk->get_id(), CLOCK_PERIOD_PS}};

    std::array<CDB_ATOM_NODE*, NUM_INPUTS> in_regs{};
    for (int i = 0; i < NUM_INPUTS; ++i) in_regs[size_t(i)] = b.reg(project_indexed_name("din_reg", i), out(b.input_pin(project_indexed_name("din", i), pin++)), out(clk));

    CUT_MAC_UNIFIED_UTIL mac_util(nullptr);
    for (int m = 0; m < NUM_MACS; ++m) {
        CDB_ATOM_NODE* mac = b.atom(CDB_ATOM_TYPE_MAC, project_indexed_name("mac", m));
        for (int bit = 0; bit < OPERAND_BITS; ++bit) {
            for (DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_AX, DB_PORT_MAC_AY}) {
                CDB_ATOM_ITERM* iterm = mac->get_input_term_by_type(port, uint16_t(bit));
                // Spreads four registers over 36 operand bits. For m = 1 and bit 3, AX takes
                // register (3 + 1) % 4 = 0 and AY register 1, so the operands never share a
                // register at the same bit.
                const int source = (bit + m + (port == DB_PORT_MAC_AY ? 1 : 0)) % NUM_INPUTS;
                // A terminal is added only where the block has none for this bit yet.
                top->connect(iterm ? iterm : mac->add_iterm(port, uint16_t(bit)), out(in_regs[size_t(source)]));
            }
        }
        b.connect(mac, DB_PORT_CLK, out(clk));
        mac_util.set_basic_mode(mac, CDB_MAC_MODE_M18X18_FULL);
        for (DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_AX, DB_PORT_MAC_AY}) {
            mac_util.set_input_port_width(mac, port, OPERAND_BITS);
            // Both operands and the result get the same clock value in every block; a differing
            // one would break the identical control inputs.
            mac_util.set_input_port_clock(mac, port, 1);
        }
        mac_util.set_output_port_clock(mac, DB_OPORT_MAC_RESULTA, 1);
        // Only the first block differs: its port width stays 18 while its natural width is 27.
        if (m == 0) {
            mac_util.set_signed_input_port(mac, DB_PORT_MAC_AX, true);
            mac_util.set_input_port_natural_width(mac, DB_PORT_MAC_AX, SIGNED_NATURAL_WIDTH);
        }
        CDB_ATOM_NODE* result = b.reg(project_indexed_name("mac_q", m), mac->get_output_term_by_type(DB_OPORT_MAC_RESULTA), out(clk));
        b.output_pin(project_indexed_name("dout", m), pin++, out(result));
    }
    design->partitions = {{"root", top}};
    return design;
}
