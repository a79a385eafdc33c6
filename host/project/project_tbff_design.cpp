#include "project/project_tbff_design.h"

#include "atm/atm_cga.h"
#include "db/db_cdb_atom_factory.h"
#include "project/project_netlist_builder.h"

#include <fmt/format.h>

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
// A frozen partition's zipi register, at a level the optimisation may not change, shares a pmux of
// tile (5, 3) with a modifiable zipi register of the top: zipi sites 1 and 3 of a tile hang on the
// same pmux.
constexpr int64_t TBFF_FROZEN_PULSE = 1;
constexpr const char* TBFF_FROZEN_SITE = "X5_Y3_N1";
constexpr const char* TBFF_MATE_SITE = "X5_Y3_N3";
// A zipi register on a LEIM of the MLAB tile (2, 2), clocked through the tile's LAB clock lines. A
// LEIM drives only the cell pins of its own LAB: LEIM 40 feeds the first input of the logic cell
// at sub-location 0, where the register's one fanout sits.
constexpr const char* TBFF_LAB_CLOCKED_SITE = "X2_Y2_N40";
constexpr const char* TBFF_LAB_FANOUT_SITE = "X2_Y2_N0";

CDB_ATOM_NODE* inverter(PROJECT_NETLIST_BUILDER& b, const std::string& name, CDB_ATOM_OTERM* driver) {
    const std::array<CDB_ATOM_OTERM*, 1> input = {driver};
    return b.lut(name, input, TBFF_MASK_NOT1);
}

// A time-borrowing zipi register at the pulse level.
CDB_ATOM_NODE* zipi_register(PROJECT_NETLIST_BUILDER& b, PROJECT_DESIGN& design, const std::string& name,
                             CDB_ATOM_OTERM* data, CDB_ATOM_OTERM* clock, int64_t pulse) {
    CDB_ATOM_NODE* reg = b.reg(name, data, clock);
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    design.config_values.push_back({reg->get_id(), CGA_TIME_BORROW, 1});
    design.config_values.push_back({reg->get_id(), CGA_UINT_DELAY_CHAIN_SETTING, pulse});
    return reg;
}

// Pins an atom to the site, by its hierarchical name (so once its hierarchy is in place).
void pin_to(PROJECT_DESIGN& design, const CDB_ATOM_NODE* atom, const std::string& site) {
    design.assignments.push_back("LOCATION=" + site + "@" + atom->get_string_hpath());
}

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_tbff_design(int base_family) {
    auto design = project_new_design(PROJECT_TBFF_DESIGN_NAME, base_family);
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    CDB_ATOM_NODE* clock = b.clock_buffer("clk_buf", b.input_pin("clk", pin++)->get_single_oterm());
    design->clocks = {{"clk_buf", clock->get_id(), TBFF_CLOCK_PERIOD_PS}};

    for (int lane = 0; lane < TBFF_LANES; ++lane) {
        const std::string suffix = fmt::format("[{}]", lane);
        CDB_ATOM_NODE* cell = b.reg("din_reg" + suffix, out(b.input_pin("din" + suffix, pin++)), out(clock));
        for (int i = 0; i < TBFF_CHAIN_CELLS; ++i) cell = inverter(b, fmt::format("chain{}[{}]", suffix, i), out(cell));
        const std::string site = fmt::format("X{}_Y{}_N0", TBFF_ZIPI_COLUMN, TBFF_ZIPI_FIRST_ROW + lane);
        CDB_ATOM_NODE* borrower = zipi_register(b, *design, "tb_zipi" + suffix, out(cell), out(clock), TBFF_START_PULSE);
        pin_to(*design, borrower, site);
        b.output_pin("tap" + suffix, pin++, out(borrower));
        CDB_ATOM_NODE* result = b.reg("dout_reg" + suffix, out(inverter(b, "post" + suffix, out(borrower))), out(clock));
        b.output_pin("dout" + suffix, pin++, out(result));
    }
    design->partitions = {{"root", design->netlist.get()}};

    CDB_ATOM_NETLIST* top = design->netlist.get();
    CDB_ATOM_NETLIST* frozen = top->create_owned_netlist("frozen");
    CDB_ATOM_NODE* data = cdb_create_port(frozen, CDB_ATOM_TYPE_PORT_IN, 0, "d");
    CDB_ATOM_NODE* frozen_clock = cdb_create_port(frozen, CDB_ATOM_TYPE_PORT_IN, 1, "clk");
    PROJECT_NETLIST_BUILDER fb(frozen);
    CDB_ATOM_NODE* frozen_reg = zipi_register(fb, *design, "frozen_zipi", out(inverter(fb, "frozen_cell", out(data))),
                                              out(frozen_clock), TBFF_FROZEN_PULSE);
    CDB_ATOM_NODE* result = cdb_create_port(frozen, CDB_ATOM_TYPE_PORT_OUT, 0, "q");
    frozen->connect(result->get_single_iterm(), out(inverter(fb, "frozen_post", out(frozen_reg))));
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(top, frozen, "frozen");
    top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0), out(b.input_pin("frozen_din", pin++)));
    top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 1), out(clock));
    b.output_pin("frozen_dout", pin++, out(box));
    frozen->set_modifiable(false);
    design->partitions.push_back({"frozen", frozen, true});
    pin_to(*design, frozen_reg, TBFF_FROZEN_SITE);

    CDB_ATOM_NODE* mate = zipi_register(b, *design, "tb_mate", out(inverter(b, "mate_cell", out(b.input_pin("mate_din", pin++)))),
                                        out(clock), TBFF_START_PULSE);
    pin_to(*design, mate, TBFF_MATE_SITE);
    b.output_pin("mate_dout", pin++, out(inverter(b, "mate_post", out(mate))));

    CDB_ATOM_NODE* lab_clocked = zipi_register(b, *design, "tb_lab_clocked",
                                               out(inverter(b, "lab_cell", out(b.input_pin("lab_din", pin++)))), out(clock),
                                               TBFF_START_PULSE);
    pin_to(*design, lab_clocked, TBFF_LAB_CLOCKED_SITE);
    CDB_ATOM_NODE* lab_post = inverter(b, "lab_post", out(lab_clocked));
    pin_to(*design, lab_post, TBFF_LAB_FANOUT_SITE);
    b.output_pin("lab_dout", pin++, out(lab_post));
    return design;
}
