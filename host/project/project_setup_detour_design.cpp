#include "project/project_setup_detour_design.h"

#include "project/project_netlist_builder.h"

namespace {

constexpr int SETUP_DETOUR_FANOUT = 80;      // sinks of the wide net besides the critical one
constexpr int SETUP_DETOUR_CHAIN_LUTS = 3;   // logic between the critical sink and its capture
constexpr uint64_t SETUP_DETOUR_LUT_XOR2 = 0x6;  // out = DATAA xor DATAB
constexpr int32_t SETUP_DETOUR_CLOCK_PERIOD_PS = 5350;

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_setup_detour_design(int base_family) {
    auto design = project_new_design(PROJECT_SETUP_DETOUR_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;

    CDB_ATOM_NODE* clock_input = b.input_pin("clk_in", pin++);
    CDB_ATOM_NODE* clock_buffer = b.clock_buffer("clk", out(clock_input));
    CDB_ATOM_OTERM* clock = out(clock_buffer);
    design->clocks = {{"clk", clock_buffer->get_id(), SETUP_DETOUR_CLOCK_PERIOD_PS}};

    CDB_ATOM_OTERM* source = out(b.reg("source", out(b.input_pin("din", pin++)), clock));
    CDB_ATOM_OTERM* side = out(b.reg("side", out(b.input_pin("side_in", pin++)), clock));
    // The wide net: every sink a LUT with its own register and output.
    for (int i = 0; i < SETUP_DETOUR_FANOUT; ++i) {
        CDB_ATOM_OTERM* inputs[] = {source, side};
        CDB_ATOM_NODE* lut = b.lut(project_indexed_name("fan", i), inputs, SETUP_DETOUR_LUT_XOR2);
        CDB_ATOM_NODE* capture = b.reg(project_indexed_name("fan_reg", i), out(lut), clock);
        b.output_pin(project_indexed_name("fan_out", i), pin++, out(capture));
    }
    // The critical path starts at one more sink of the wide net.
    CDB_ATOM_OTERM* stage = source;
    for (int i = 0; i < SETUP_DETOUR_CHAIN_LUTS; ++i) {
        CDB_ATOM_OTERM* inputs[] = {stage, side};
        stage = out(b.lut(project_indexed_name("chain", i), inputs, SETUP_DETOUR_LUT_XOR2));
    }
    CDB_ATOM_NODE* capture = b.reg("capture", stage, clock);
    b.output_pin("dout", pin++, out(capture));
    design->partitions = {{"root", top}};
    return design;
}
