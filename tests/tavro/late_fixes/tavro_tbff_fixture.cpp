/*
 * Builds a small one-clock design, starts the fitter on it and clears it all away again, for a
 * whole test or for one row of a table. A test calls open_run first and then build_timing_netlist
 * if it needs a timing netlist that reflects the atoms. Both end by emptying the journal, so later
 * checks see the test's own calls. The device, the constraints, the INI values and the loaded
 * module are global, so TearDown has to come between two runs. The remaining helpers read the
 * borrow databases and the analyser's corner selection from that global state.
 */
#include "tavro_tbff_fixture.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "frame/tavro_module_load.h"
#include "postroute/tavro_finalize_support.h"
#include "project/project_netlist_builder.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "test_support.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdc.h"

#include <array>

// The clock constraint needs the clock's id, so the design is built before it, and the fitter
// starts once the port maps are loaded. A failed ASSERT leaves this function but not the calling
// test.
void TAVRO_TBFF_FIXTURE::open_run(DEV_FAMILY_ENUM family) {
    make_small_device_current(family);
    facade = std::make_unique<TEST_CMP_FACADE>(family);
    PROJECT_NETLIST_BUILDER b(&facade->netlist);
    clock = b.clock_buffer("clk", out(b.input_pin("clk_pin", 0)));
    const auto cell = [&b](const std::string& name, CDB_ATOM_NODE* driver) {
        const std::array<CDB_ATOM_OTERM*, 1> input = {out(driver)};
        return b.lut(name, input, 0x1);
    };
    CDB_ATOM_NODE* r1 = b.reg("r1", out(b.input_pin("din", 1)), out(clock));
    borrower = b.reg("borrower", out(cell("l2", cell("l1", r1))), out(clock));
    cga_current_interface()->set_time_data(borrower, CGA_TIME_BORROW, 1);
    cga_current_interface()->set_enum_data(borrower, 73, 2);
    b.reg("r3", out(cell("l3", borrower)), out(clock));
    ASSERT_TRUE(sta_set_clock_constraints({{"clk", clock->get_id(), PERIOD_PS}}));
    load_chip_bundle(&facade->netlist, &port_maps);
    ASSERT_TRUE(tavro_initialize_fitter(facade.get()));
    // Marks everything as changed, so that no timing netlist counts as up to date until one is
    // built on request.
    tdc_get_atom_netlist_taint_manager()->taint_whole_netlist();
    cfg_set_on("debug_msg");
    journal_clear();
    msg_clear_debug_lines();
    GEN_PROFILE_BINS::reset();
}

// Tests also call this by hand between table rows, so it must cope with running again at the end
// of the test. The module is reloaded last, after the reset, so its load-time options are read
// afresh.
void TAVRO_TBFF_FIXTURE::TearDown() {
    tavro_close_run_and_reset_state();
    sta_set_clock_constraints({});
    sta_reset_corners_for_analysis();
    TSM_DESIGN::clear();
    cga_current_interface()->clear();
    tavro_unload_module();
    tavro_load_module();
}

void TAVRO_TBFF_FIXTURE::reload_module_with(std::initializer_list<std::pair<const char*, const char*>> values) {
    // The values go in between unloading and loading, because the load is the moment the module
    // reads them.
    tavro_unload_module();
    for (const auto& [name, value] : values) cfg_set_value(name, value);
    tavro_load_module();
}

void TAVRO_TBFF_FIXTURE::build_timing_netlist() const {
    tavro_request_tdc(env(), FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, sta_get_default_timing_models(true, facade.get()),
                      TAVRO_TDC_FULL);
    journal_clear();
}

bool TAVRO_TBFF_FIXTURE::nothing_borrows() {
    // Needs an existing timing netlist, since the pointer is used unchecked.
    const TDB_CORNER_MANAGER* corners = TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager();
    for (const auto& corner : corners->corners())
        if (!corners->get_current_borrow_db(corner.get())->empty()) return false;
    return true;
}

std::vector<std::pair<std::string, int>> TAVRO_TBFF_FIXTURE::analysed_corners() {
    const KTL_SMALL_VECTOR<TDB_CORNER*> corners = sta_get_corners();
    const KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> types = sta_get_long_or_short_path_types();
    std::vector<std::pair<std::string, int>> selection;
    // Pairs the two analyser lists by index, so they must run in parallel. Order is kept, which
    // lets a comparison notice reordered corners too.
    for (size_t i = 0; i < corners.size(); ++i)
        selection.emplace_back(corners[i]->get_model().get_debug_string(), int(types[i]));
    return selection;
}
