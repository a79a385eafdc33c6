#pragma once
// The small timed designs of the timing tests (one clock, hand-written routing on a few tiles)
// with incremental-routing utilities on their routing and timing netlist.
#include "../../suite/tsm_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "hold_repair/tavro_ir_utils.h"

class TAVRO_IR_UTILS_FIXTURE : public TSM_FIXTURE {
protected:
    // Utilities over every fixture corner (mask 15, delays at the first corner); without a timing
    // netlist the delay corner is null.
    TAVRO_IR_UTILS make_utils() {
        TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
        return TAVRO_IR_UTILS(DEV_DEVICE_ENUM(0), 0, chip.get_routing(), route_info, netlist, models(),
                              netlist ? corner(models().front()) : nullptr, 15);
    }
    // The same, refreshed after the last analysis.
    TAVRO_IR_UTILS refreshed_utils() {
        TAVRO_IR_UTILS utils = make_utils();
        utils.create_slack_calculator();
        utils.calc_setup_ws_per_domain();
        return utils;
    }
};

// The same with a register "source" to drive the case's sinks, and debug output on from an empty
// debug text; the case's options are cleared after it.
class TAVRO_IR_SOURCE_FIXTURE : public TAVRO_IR_UTILS_FIXTURE {
protected:
    void SetUp() override {
        TAVRO_IR_UTILS_FIXTURE::SetUp();
        source = reg("source", nullptr);
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
    }
    void TearDown() override {
        cfg_clear_values();
        TAVRO_IR_UTILS_FIXTURE::TearDown();
    }

    CDB_ATOM_NODE* source = nullptr;
};
