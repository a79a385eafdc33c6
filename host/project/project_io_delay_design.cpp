/*
 * Builds a netlist of three registered inputs whose neighbouring registers are combined by two
 * lookup tables and registered again before two outputs. One clock buffer drives all five
 * registers and is the reference for every input and output delay. The netlist comes first,
 * because the delay-chain entries take hierarchical paths from the finished input atoms.
 */
#include "project/project_io_delay_design.h"

#include "db/db_acf.h"
#include "project/project_netlist_builder.h"

#include <array>

namespace {

// Truth table of a two-input XOR: bits 1 and 2 are set, so the output is 1 when exactly one input
// is 1.
constexpr uint64_t MIX_MASK = 0x6;
constexpr int32_t INPUT_MAX_DELAY_PS = 1000;
constexpr int32_t INPUT_MIN_DELAY_PS = 500;
// Negative means the data may change up to 300 ps before the clock edge.
constexpr int32_t HOLD_FAILING_MIN_DELAY_PS = -300;
constexpr int32_t OUTPUT_MAX_DELAY_PS = 1000;
constexpr int32_t OUTPUT_MIN_DELAY_PS = 0;

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_io_delay_design(int base_family) {
    auto design = project_new_design(PROJECT_IO_DELAY_DESIGN_NAME, base_family);
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    CDB_ATOM_NODE* clock = b.clock_buffer("clk_buf", out(b.input_pin("clk", pin++)));
    // The io_delays entries below name this clock by the string "clk_buf", so the names must stay
    // equal.
    design->clocks = {{"clk_buf", clock->get_id(), 4000}};

    std::array<CDB_ATOM_NODE*, 3> regs{};
    std::array<CDB_ATOM_NODE*, 3> buffers{};
    for (int i = 0; i < 3; ++i) {
        buffers[i] = b.input_pin(project_indexed_name("din", i), pin++);
        regs[i] = b.reg(project_indexed_name("din_reg", i), out(buffers[i]), out(clock));
    }
    const std::array<CDB_ATOM_OTERM*, 2> first = {out(regs[0]), out(regs[1])};
    const std::array<CDB_ATOM_OTERM*, 2> second = {out(regs[1]), out(regs[2])};
    CDB_ATOM_NODE* q0 = b.reg("q_reg[0]", out(b.lut("mix[0]", first, MIX_MASK)), out(clock));
    CDB_ATOM_NODE* q1 = b.reg("q_reg[1]", out(b.lut("mix[1]", second, MIX_MASK)), out(clock));
    b.output_pin("dout[0]", pin++, out(q0));
    b.output_pin("dout[1]", pin++, out(q1));

    // Input and output delays against the clock: din[0]'s early arrival makes its capture
    // register fail hold, the outputs keep a setup margin.
    for (int i = 0; i < 3; ++i)
        design->io_delays.push_back({true, project_indexed_name("din", i), "clk_buf", INPUT_MAX_DELAY_PS,
                                     i == 0 ? HOLD_FAILING_MIN_DELAY_PS : INPUT_MIN_DELAY_PS});
    for (int i = 0; i < 2; ++i)
        design->io_delays.push_back({false, project_indexed_name("dout", i), "clk_buf", OUTPUT_MAX_DELAY_PS, OUTPUT_MIN_DELAY_PS});

    design->assignments = {PROJECT_OPTIMIZE_HOLD_TIMING_ALL_PATHS};
    // Inputs are addressed through their atoms, but outputs by literal "~obuf" names, which must
    // follow any renaming of the dout pins.
    design->delay_chains = {
        {buffers[0]->get_string_hpath(), ACF_PAD_TO_CORE_DELAY_CHAIN_0, "3"},
        {buffers[1]->get_string_hpath(), ACF_PAD_TO_CORE_DELAY_CHAIN_1, "-1"},
        {buffers[2]->get_string_hpath(), ACF_PAD_TO_INPUT_REGISTER_DELAY, "ON"},
        {"dout[0]~obuf", ACF_PAD_TO_CORE_DELAY_CHAIN_0, "2"},
        {"dout[1]~obuf", ACF_TCO_DELAY_CHAIN, "1"},
    };
    return design;
}
