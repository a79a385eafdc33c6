#pragma once
// A generated design's timing netlist lent to the timing manager and analysed, with
// incremental-routing utilities over the three fixture corners (delays at the first) on the
// routing and route information given (none by default), ready for slack queries; the netlist goes back to the design with the object.
#include "bench_timed_designs.h"
#include "hold_repair/tavro_ir_utils.h"

class BENCH_ANALYSED_DESIGN {
public:
    BENCH_ANALYSED_DESIGN(uint64_t atoms, const CDB_RE_ROUTING* routing, const DYGR_ROUTE_INFO* route_info = nullptr)
        : m_design(bench_timed_design(atoms)), m_netlist(lend(m_design)),
          m_utils(DEV_DEVICE_ENUM(0), 0, routing, route_info, m_netlist, TDB_TIMING_MODEL::get_list_of_timing_models(0),
                  m_netlist->get_corner_manager()->get_internal_corner(TDB_TIMING_MODEL::get_list_of_timing_models(0).front()),
                  15) {
        m_utils.create_slack_calculator();
        m_utils.calc_setup_ws_per_domain();
    }
    ~BENCH_ANALYSED_DESIGN() {
        sta_get_db_mgr()->set_results(nullptr);
        m_design.netlist = TDB_MANAGER::get()->release_tdb_netlist();
    }
    BENCH_ANALYSED_DESIGN(const BENCH_ANALYSED_DESIGN&) = delete;
    BENCH_ANALYSED_DESIGN& operator=(const BENCH_ANALYSED_DESIGN&) = delete;

    TDB_NETLIST& netlist() const { return *m_netlist; }
    const TAVRO_IR_UTILS& utils() const { return m_utils; }

private:
    static TDB_NETLIST* lend(BENCH_TIMED_DESIGN& design) {
        sta_set_clock_constraints(design.clocks);
        TDB_MANAGER::get()->set_tdb_netlist(std::move(design.netlist));
        sta_full_update_timing();
        return TDB_MANAGER::get()->get_tdb_netlist();
    }

    BENCH_TIMED_DESIGN& m_design;
    TDB_NETLIST* m_netlist;
    TAVRO_IR_UTILS m_utils;
};
