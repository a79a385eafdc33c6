#include "project/project_hold_fix_design.h"

#include "project/project_netlist_builder.h"

namespace {

// Measured on the routed design: with more LUTs before the capture clock's buffer, the worst
// failures fall beyond what dangling wires can mend.
constexpr int HOLD_FIX_CAPTURE_DELAY_LUTS = 1;
constexpr uint64_t HOLD_FIX_LUT_BUFFER = 0x2;     // out = DATAA
constexpr int32_t HOLD_FIX_CLOCK_PERIOD_PS = 5000;

// Whether each path's data passes through a LUT, per base family. Measured on the routed design:
// the clock pin's own lane reaches the launch clock's buffer directly while the capture clock
// detours through its LUT, and on family 52's die that detour outgrows a bare path by more than
// dangling wires can mend; a LUT on the data brings the failures back within their reach.
bool hold_fix_delays_data(int base_family) { return base_family == 52; }

// Paths per base family. Measured on the routed design: with more paths, the worst failures on
// family 29's die fall beyond what dangling wires can mend (eight fail by up to 221 ps, six by up
// to 125 ps); on family 52's die, six leave none failing.
int hold_fix_paths(int base_family) { return base_family == 29 ? 6 : 8; }

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_hold_fix_design(int base_family) {
    auto design = project_new_design(PROJECT_HOLD_FIX_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;

    CDB_ATOM_NODE* clock_input = b.input_pin("clk", pin++);
    CDB_ATOM_OTERM* clock_pin = out(clock_input);
    CDB_ATOM_NODE* launch_clock = b.clock_buffer("clk_buf", clock_pin);
    // The capture clock passes through LUTs before a clock buffer of its own: its registers see
    // the clock late.
    CDB_ATOM_OTERM* late = clock_pin;
    for (int i = 0; i < HOLD_FIX_CAPTURE_DELAY_LUTS; ++i)
        late = out(b.lut(project_indexed_name("clk_delay", i), std::span(&late, 1), HOLD_FIX_LUT_BUFFER));
    CDB_ATOM_NODE* capture_clock = b.clock_buffer("clk_late_buf", late);
    // One clock at the pin: both networks carry it.
    design->clocks = {{"clk", clock_input->get_id(), HOLD_FIX_CLOCK_PERIOD_PS}};

    for (int p = 0; p < hold_fix_paths(base_family); ++p) {
        CDB_ATOM_NODE* launch = b.reg(project_indexed_name("launch", p), out(b.input_pin(project_indexed_name("din", p), pin++)),
                                      out(launch_clock));
        CDB_ATOM_OTERM* data = out(launch);
        if (hold_fix_delays_data(base_family))
            data = out(b.lut(project_indexed_name("data_delay", p), std::span(&data, 1), HOLD_FIX_LUT_BUFFER));
        CDB_ATOM_NODE* capture = b.reg(project_indexed_name("capture", p), data, out(capture_clock));
        b.output_pin(project_indexed_name("dout", p), pin++, out(capture));
    }
    design->partitions = {{"root", top}};
    return design;
}
