// The optimiser predicts a setting's slack shift from its delay tables instead of analysing again:
// on base families 29 and 50 a change of chains 430, 431, 446 and 448 (one step, and from setting 0
// to settings across the range) must move a fresh analysis's setup and hold slack of the chain's
// edge by exactly the tables' setup and hold delay differences, in every corner and on both pad
// sides.
#include "db/db_cut_delay_chain.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dev_timing_model.h"
#include "ddb/ddb_dmgr.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc_utility.h"

#include <string>
#include <vector>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;
constexpr int32_t PERIOD_PS = 4000;

// The analysis model of each corner of the optimiser's tables.
DEV_TIMING_MODEL_ENUM analysis_model(CUT_TIMING_MODEL corner) {
    switch (corner) {
        case CUT_TIMING_MODEL_SLOW_HOT: return DEV_TIMING_MODEL_SLOW_900MV_100C;
        case CUT_TIMING_MODEL_SLOW_COLD: return DEV_TIMING_MODEL_SLOW_900MV_0C;
        case CUT_TIMING_MODEL_FAST: break;
    }
    return DEV_TIMING_MODEL_FAST_900MV_0C;
}

struct SLACKS {
    int32_t setup = 0;
    int32_t hold = 0;
};

class TavroAutoDelayChainConformance : public TAVRO_AUTO_DELAY_CHAIN_FIXTURE {
protected:
    // A clocked input register behind pin din, and pin dout driven by one register through its
    // data input and by another through its output enable; the pins timed against the clock.
    void build_pins() {
        PROJECT_NETLIST_BUILDER& b = builder();
        CDB_ATOM_NODE* clock = b.clock_buffer("clk_buf", out(b.input_pin("clk", 0)));
        ASSERT_TRUE(sta_set_clock_constraints({{"clk_buf", clock->get_id(), PERIOD_PS}}));
        ibuf = b.input_pin("din", 1);
        CDB_ATOM_NODE* r_in = b.reg("r_in", out(ibuf), out(clock));
        CDB_ATOM_NODE* r_out = b.reg("r_out", out(r_in), out(clock));
        CDB_ATOM_NODE* r_oe = b.reg("r_oe", out(r_in), out(clock));
        CDB_ATOM_NODE* pad = b.output_pin("dout", 2, out(r_out));
        obuf = pad->get_input_term_by_type(DB_PORT_PAD_IN)->get_source()->get_my_node();
        CDB_ATOM_NETLIST* netlist = env()->get_atom_netlist();
        netlist->connect(obuf->add_iterm(DB_PORT_OE), out(r_oe));
        into_input_register = r_in->get_input_term_by_type(DB_PORT_D);
        sta_set_io_delay({netlist->get_input_port(1)->get_id(), true, "clk_buf", 300, 100});
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_port_out()) sta_set_io_delay({atom->get_id(), false, "clk_buf", 200, 0});
    }
    // Places both buffers on the lane sites of a pad on a left or right side; unplaced buffers
    // count as top or bottom pads (the small die has pins on its left and right sides only).
    void place_on_side(bool horizontal) {
        ibuf->set_location_index(-1);
        obuf->set_location_index(-1);
        if (!horizontal) return;
        for (const DEV_PAD& pad : DMGR_UTILITY::get_current_device()->get_pad_info()->get_pads()) {
            const bool left_or_right = pad.get_bool_data(DEV_PAD_BOOL_LEFT) || pad.get_bool_data(DEV_PAD_BOOL_RIGHT);
            if (!left_or_right || pad.get_lane_sites().size() < 2) continue;
            ibuf->set_location_index(int32_t(pad.get_lane_sites()[0]));
            obuf->set_location_index(int32_t(pad.get_lane_sites()[1]));
            return;
        }
        FAIL() << "no pad on a left or right side";
    }
    // The I/O terminal whose timing edge the chain delays.
    CDB_ATOM_ITERM* delayed_iterm(int type) const {
        switch (type) {
            case 430: return obuf->get_input_term_by_type(DB_PORT_DATAA);
            case 431: return obuf->get_input_term_by_type(DB_PORT_OE);
            default: return into_input_register;
        }
    }
    // The setup and hold slack of the edge into the terminal after a timing netlist built anew
    // and analysed in that model alone.
    SLACKS fresh_analysis(DEV_TIMING_MODEL_ENUM model, const CDB_ATOM_ITERM* iterm) {
        env()->delete_tdc_utility_completely();
        FITCC_TDC_UTILITY* utility = env()->get_tdc_utility_or_create_if_necessary(
            FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, {TDB_TIMING_MODEL(*dev_timing_model_info(model))}, false, false,
            true, false, nullptr, false, false);
        EXPECT_NE(utility, nullptr);
        if (!utility) return {};
        const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
        SLACKS slacks;
        EXPECT_TRUE(utility->perform_quick_timing_analysis());
        slacks.setup = netlist->get_ic_edge_to_iterm(iterm)->get_slack();
        EXPECT_TRUE(utility->perform_quick_min_timing_analysis());
        slacks.hold = netlist->get_ic_edge_to_iterm(iterm)->get_slack();
        return slacks;
    }

    CDB_ATOM_NODE* ibuf = nullptr;
    CDB_ATOM_NODE* obuf = nullptr;
    CDB_ATOM_ITERM* into_input_register = nullptr;
};

TEST_F(TavroAutoDelayChainConformance, SettingChangesShiftTheAnalysedSlackByTheTablesDelayDifference) {
    const std::vector<CGA_UINT_DATA_ENUM> types = {430, 431, 446, 448};
    // Family 29 at speeds 6 and 12 (the chain 448's speed factors), family 50.
    for (const char* part : {"KO804-6", "KO804-12V", "KH840-6"}) {
        SCOPED_TRACE(part);
        const DEV_PART_ENUM part_enum = dev_find_part_by_name(part);
        open(dev_device_info(dev_part_info(part_enum)->device)->family);
        DMGR_UTILITY::set_current_device(ddb_create_device(part_enum, 6, 5));
        ASSERT_NO_FATAL_FAILURE(build_pins());
        make_optimiser();
        PROBE& p = probe();
        ASSERT_EQ(p.num_corners(), 3);
        p.set_auto_chain_types(types);
        p.set_chain_types(types);
        p.init_fdi_cell_delays();
        p.build_tables();
        for (bool horizontal : {true, false}) {
            SCOPED_TRACE(horizontal ? "left or right pad" : "top or bottom pad");
            ASSERT_NO_FATAL_FAILURE(place_on_side(horizontal));
            ASSERT_EQ(delay_chain_op().is_horizontal_pad(ibuf), horizontal);
            ASSERT_EQ(delay_chain_op().is_horizontal_pad(obuf), horizontal);
            for (CGA_UINT_DATA_ENUM type : types) {
                CDB_ATOM_NODE* atom = type == 430 || type == 431 ? obuf : ibuf;
                for (int corner = 0; corner < p.num_corners(); ++corner) {
                    const DEV_TIMING_MODEL_ENUM model = analysis_model(p.corner(corner));
                    const bool hold_only = dev_timing_model_info(model)->model_kind == DEV_TIMING_MODEL_KIND_HOLD_ONLY;
                    put_setting(atom, type, 0);
                    const SLACKS base = fresh_analysis(model, delayed_iterm(type));
                    // One step up from each end of the range, and the shift from setting 0 at
                    // settings whose truncation or rounding differs between nearby factors.
                    for (unsigned setting : {1u, 17u, 40u, 62u, 63u}) {
                        SCOPED_TRACE(testing::Message() << "type " << type << ", setting " << setting << ", corner " << corner);
                        put_setting(atom, type, setting);
                        const SLACKS shifted = fresh_analysis(model, delayed_iterm(type));
                        const int setup_shift = p.dmf(type, setting, atom, false, corner) - p.dmf(type, 0, atom, false, corner);
                        const int hold_shift = p.dmf(type, setting, atom, true, corner) - p.dmf(type, 0, atom, true, corner);
                        EXPECT_GT(hold_shift, 0);
                        if (hold_only) {
                            EXPECT_EQ(shifted.setup, TDB_NO_SLACK);
                        } else {
                            EXPECT_EQ(shifted.setup - base.setup, -setup_shift);
                        }
                        EXPECT_EQ(shifted.hold - base.hold, hold_shift);
                    }
                    cga_current_interface()->remove_data(atom, type);
                }
            }
        }
        close_optimiser();
    }
}

}  // namespace
