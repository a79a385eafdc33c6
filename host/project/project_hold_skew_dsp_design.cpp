#include "project/project_hold_skew_dsp_design.h"

#include "atm/atm_cga.h"
#include "project/project_hold_skew_design.h"
#include "project/project_netlist_builder.h"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int32_t HOLD_SKEW_DSP_CLOCK_PERIOD_PS = 5000;
constexpr uint64_t HOLD_SKEW_DSP_MASK_NOT1 = 0x1;

// The capture registers take the clock three buffers behind the launch clock, as deep as the
// die's four clock-buffer sites allow.
constexpr int HOLD_SKEW_DSP_CHAIN_DEPTH = 3;

// One lane: the block its zipi register drives, the block's own delay-chain setting (which sets the
// failure within its band: a step is 9 ps at the fast corner) and the long wire the zipi register
// is locked on (tile and index: direction * 8 + track, tracks 4 and 5 being the long ones).
// Measured on the routed design: without repair the four connections fail hold at the fast corner,
// the worst by 254 ps ("l4"), and the repair sets level 1 on the drivers of "l1a" and "l1b", 2 on
// that of "l2" and 4 on that of "l4"; "l1a" fails by a few picoseconds only, so other wires on its
// route can lift it out of the band. Locks and settings were measured together with the placement
// they lead to, which moves with them: the placer puts each block beside its zipi register's wire,
// so the lock sets the length of the block's connections.
struct HOLD_SKEW_DSP_LANE {
    const char* name;
    CDB_ATOM_TYPE block;
    int64_t block_setting;
    int x, y, wire;
};
constexpr std::array<HOLD_SKEW_DSP_LANE, 4> HOLD_SKEW_DSP_LANES = {{
    {"l1a", CDB_ATOM_TYPE_MAC, 0, 3, 7, 5},
    {"l4", CDB_ATOM_TYPE_RAM, 0, 11, 1, 12},
    {"l2", CDB_ATOM_TYPE_MAC, 0, 5, 9, 29},
    {"l1b", CDB_ATOM_TYPE_RAM, 1, 10, 8, 21},
}};

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_hold_skew_dsp_design(int base_family) {
    auto design = project_new_design(PROJECT_HOLD_SKEW_DSP_DESIGN_NAME, base_family);
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    const std::vector<CDB_ATOM_NODE*> chain =
        project_skewed_clock_chain(b, out(b.input_pin("clk", pin++)), HOLD_SKEW_DSP_CHAIN_DEPTH);
    CDB_ATOM_NODE* launch_clock = chain.front();
    design->clocks = {{"clk_buf", launch_clock->get_id(), HOLD_SKEW_DSP_CLOCK_PERIOD_PS}};
    design->assignments = {PROJECT_OPTIMIZE_HOLD_TIMING_ALL_PATHS};

    for (const HOLD_SKEW_DSP_LANE& lane : HOLD_SKEW_DSP_LANES) {
        const std::string name = lane.name;
        CDB_ATOM_NODE* source = b.reg(name + "_src", out(b.input_pin(name + "_din", pin++)), out(launch_clock));
        CDB_ATOM_NODE* driver = b.reg(name + "_zipi", out(source), out(launch_clock));
        driver->add_setting(CDB_SETTING_REGISTER_ZIPI);
        design->assignments.push_back("LOCATION=X" + std::to_string(lane.x) + "_Y" + std::to_string(lane.y) + "_N" +
                                      std::to_string(lane.wire) + "@" + driver->get_string_hpath());
        CDB_ATOM_NODE* block = b.atom(lane.block, name + (lane.block == CDB_ATOM_TYPE_MAC ? "_mac" : "_ram"));
        b.connect(block, lane.block == CDB_ATOM_TYPE_MAC ? DB_PORT_MAC_AX : DB_PORT_RAM_DATA_IN, out(driver));
        b.connect(block, DB_PORT_CLK, out(launch_clock));
        if (lane.block_setting != 0)
            design->config_values.push_back({block->get_id(), CGA_UINT_DELAY_CHAIN_SETTING, lane.block_setting});
        CDB_ATOM_NODE* capture = b.reg(name + "_capture", out(block), out(chain.back()));
        const std::array<CDB_ATOM_OTERM*, 1> captured = {out(capture)};
        b.output_pin(name + "_dout", pin++, out(b.lut(name + "_out", captured, HOLD_SKEW_DSP_MASK_NOT1)));
    }
    design->partitions = {{"root", design->netlist.get()}};
    return design;
}
