#include "project/project_tbff_design.h"

#include "atm/atm_cga.h"
#include "project/project_netlist_builder.h"

#include <array>

namespace {

constexpr int TBFF_LANES = 3;
constexpr int TBFF_CHAIN_CELLS = 6;
constexpr int32_t TBFF_CLOCK_PERIOD_PS = 5300;
// Pulse-width level of configuration parameter 73: the narrowest, which leaves the full
// optimisation room to open the pulse where hold allows.
constexpr int64_t TBFF_START_PULSE = 0;
constexpr uint64_t TBFF_MASK_NOT1 = 0x1;
// The lanes' zipi registers sit on tiles (3, 2 + lane) of one routing top-level block (column 3 of
// the first clock sector's rows), each on the zipi site of element index 0, so their pmuxes are
// three of the block's eight.
constexpr int TBFF_ZIPI_COLUMN = 3;
constexpr int TBFF_ZIPI_FIRST_ROW = 2;

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_tbff_design(int base_family) {
    auto design = project_new_design(PROJECT_TBFF_DESIGN_NAME, base_family);
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    CDB_ATOM_NODE* clock = b.clock_buffer("clk_buf", b.input_pin("clk", pin++)->get_single_oterm());
    design->clocks = {{"clk_buf", clock->get_id(), TBFF_CLOCK_PERIOD_PS}};

    const auto inverter = [&b](const std::string& name, CDB_ATOM_NODE* driver) {
        const std::array<CDB_ATOM_OTERM*, 1> input = {out(driver)};
        return b.lut(name, input, TBFF_MASK_NOT1);
    };
    for (int lane = 0; lane < TBFF_LANES; ++lane) {
        const std::string suffix = "[" + std::to_string(lane) + "]";
        CDB_ATOM_NODE* cell = b.reg("din_reg" + suffix, out(b.input_pin("din" + suffix, pin++)), out(clock));
        for (int i = 0; i < TBFF_CHAIN_CELLS; ++i) cell = inverter("chain" + suffix + "[" + std::to_string(i) + "]", cell);
        CDB_ATOM_NODE* borrower = b.reg("tb_zipi" + suffix, out(cell), out(clock));
        borrower->add_setting(CDB_SETTING_REGISTER_ZIPI);
        design->config_values.push_back({borrower->get_id(), CGA_TIME_BORROW, 1});
        design->config_values.push_back({borrower->get_id(), CGA_UINT_DELAY_CHAIN_SETTING, TBFF_START_PULSE});
        design->assignments.push_back("LOCATION=X" + std::to_string(TBFF_ZIPI_COLUMN) + "_Y" +
                                      std::to_string(TBFF_ZIPI_FIRST_ROW + lane) + "_N0@tb_zipi" + suffix);
        b.output_pin("tap" + suffix, pin++, out(borrower));
        CDB_ATOM_NODE* result = b.reg("dout_reg" + suffix, out(inverter("post" + suffix, borrower)), out(clock));
        b.output_pin("dout" + suffix, pin++, out(result));
    }
    design->partitions = {{"root", design->netlist.get()}};
    return design;
}
