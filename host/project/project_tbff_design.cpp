#include "project/project_tbff_design.h"

#include "atm/atm_cga.h"
#include "db/db_cdb_atom_factory.h"
#include "project/project_netlist_builder.h"

#include <array>

namespace {

constexpr int TBFF_LANES = 2;
constexpr int TBFF_CHAIN_CELLS = 6;
constexpr int32_t TBFF_CLOCK_PERIOD_PS = 5560;
// Pulse-width level of configuration parameter 73: the narrowest, which leaves the full
// optimisation room to open the pulse where hold allows.
constexpr int64_t TBFF_START_PULSE = 0;
constexpr uint64_t TBFF_MASK_NOT1 = 0x1;
// The level of the frozen partition's zipi register, which the optimisation may not change.
constexpr int64_t TBFF_FROZEN_PULSE = 1;

// A time-borrowing zipi register at the pulse level.
CDB_ATOM_NODE* zipi_register(PROJECT_NETLIST_BUILDER& b, PROJECT_DESIGN& design, const std::string& name,
                             CDB_ATOM_OTERM* data, CDB_ATOM_OTERM* clock, int64_t pulse) {
    CDB_ATOM_NODE* reg = b.reg(name, data, clock);
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    design.config_values.push_back({reg->get_id(), CGA_TIME_BORROW, 1});
    design.config_values.push_back({reg->get_id(), CGA_UINT_DELAY_CHAIN_SETTING, pulse});
    return reg;
}

// The frozen partition: one zipi register between its data and output ports, in a child netlist
// marked not modifiable.
CDB_ATOM_NETLIST* build_frozen_partition(CDB_ATOM_NETLIST* top, PROJECT_DESIGN& design) {
    CDB_ATOM_NETLIST* child = top->create_owned_netlist("frozen");
    PROJECT_NETLIST_BUILDER b(child);
    CDB_ATOM_NODE* data = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "d");
    CDB_ATOM_NODE* clock = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 1, "clk");
    CDB_ATOM_NODE* reg = zipi_register(b, design, "frozen_zipi", out(data), out(clock), TBFF_FROZEN_PULSE);
    CDB_ATOM_NODE* result = cdb_create_port(child, CDB_ATOM_TYPE_PORT_OUT, 0, "q");
    child->connect(result->get_single_iterm(), out(reg));
    return child;
}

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
        CDB_ATOM_NODE* borrower = zipi_register(b, *design, "tb_zipi" + suffix, out(cell), out(clock), TBFF_START_PULSE);
        b.output_pin("tap" + suffix, pin++, out(borrower));
        CDB_ATOM_NODE* result = b.reg("dout_reg" + suffix, out(inverter("post" + suffix, borrower)), out(clock));
        b.output_pin("dout" + suffix, pin++, out(result));
    }
    design->partitions = {{"root", design->netlist.get()}};

    CDB_ATOM_NETLIST* top = design->netlist.get();
    CDB_ATOM_NETLIST* frozen = build_frozen_partition(top, *design);
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(top, frozen, "frozen");
    top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0), out(b.input_pin("frozen_din", pin++)));
    top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 1), out(clock));
    b.output_pin("frozen_dout", pin++, out(box));
    frozen->set_modifiable(false);
    design->partitions.push_back({"frozen", frozen});
    return design;
}
