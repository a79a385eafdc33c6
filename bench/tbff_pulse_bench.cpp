// Pulse-width steps of the time-borrowing flip-flop optimisation on generated designs: N zipi
// registers in one chain on one clock, register i clocked through pmux i mod P of a die with
// P = 2048 pmuxes, the timing netlist annotated in every corner the timing-driven compile loads.
// Per size: the grouping of the registers by pmux and routing top-level block ("grouping", time
// per register in "ns_per_register"), one whole pulse-width run (groups, widening, optimal borrow, tightening and the hold
// check: "hv_run"), and the peer, one full timing update of the same design over the run's
// corners on one thread, so that CPU times compare ("timing_update"). The grouping is not
// reliably cheaper than the peer: across runs it cost 0.55 to 1.91 full updates (1.36 to 1.91 in
// the latest, figures below for earlier ones).
//
// The design is built once per size, untimed; each whole run starts from the narrowest pulse. The
// run analyses the two default corners (slow and the hold-only fast one).
//
// Release build, CPU time on a loaded 8-core machine (load 17 to 22): grouping 222 / 248 / 263 ns
// per register at 10^4 / 5 * 10^4 / 2 * 10^5 registers (before the per-pmux slots and the cached
// device census: 618 / 507 / 599 at load 26); against the peer's full update 0.66 / 0.55 / 0.63 in
// that run and 1.47 / 1.18 / 0.96 in another (the peer's time varies most with the load). What is
// left per register is the suite's: the terminal's routing look-up and the configuration read
// under its lock. The whole run 0.39 / 2.3 / 11 s.
// The grouping's work per register does not grow with the design (callgrind: 1,790 instructions
// per register at 10^4, 1,240 at 5 * 10^4), but its time does, with the reads of a larger design,
// by how much depends on the load: on two cores at load 9, 199 / 300 / 467 ns per register in one
// run (2.35 times from 10^4 to 2 * 10^5), 355 / 397 / 465 ns in another (medians of 3, 1.31 times).
#include "atm/atm_cga.h"
#include "bench_ratio.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_mgr.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/route/fitter_route_writer.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "postroute/tavro_finalize_support.h"
#include "project/project_netlist_builder.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdc.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int DIE_WIDTH = 34, DIE_HEIGHT = 33;  // 32 x 32 fabric tiles of 2 pmuxes
constexpr int32_t PERIOD_PS = 4000;
constexpr int DEFAULT_MODELS = 5;  // the timing-driven compile's default corners

class TBFF_BENCH_PROBE : public TBFF_OPTIMIZATION_HV {
public:
    using TBFF_OPTIMIZATION_HV::TBFF_OPTIMIZATION_HV;
    using TBFF_OPTIMIZATION_HV::find_pmux_groups;
    using TBFF_OPTIMIZATION_HV::run;

    void forget_groups() {
        m_pmux_groups = {};
        m_pmux_to_pw = {};
        m_fix_up_registers.clear();
    }
    size_t group_count() const { return m_pmux_groups.size(); }
    const std::vector<TDB_TIMING_MODEL>& models() const { return m_timing_models; }
};

// One generated design with its fitter run open; the run is closed with the next design.
class PULSE_DESIGN {
public:
    explicit PULSE_DESIGN(int registers) : m_facade(DEV_FAMILY_HALVIK) {
        make_small_device_current(DEV_FAMILY_HALVIK, DIE_WIDTH, DIE_HEIGHT);
        PROJECT_NETLIST_BUILDER b(&m_facade.netlist);
        CDB_ATOM_NODE* clock = b.clock_buffer("clk", out(b.input_pin("clk_pin", 0)));
        CDB_ATOM_NODE* previous = b.reg("launch", out(b.input_pin("din", 1)), out(clock));
        for (int i = 0; i < registers; ++i) {
            CDB_ATOM_NODE* reg = b.reg("z" + std::to_string(i), out(previous), out(clock));
            reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
            cga_current_interface()->set_time_data(reg, CGA_TIME_BORROW, 1);
            m_zipi.push_back(reg);
            previous = reg;
        }
        sta_set_clock_constraints({{"clk", clock->get_id(), PERIOD_PS}});
        load_chip_bundle(&m_facade.netlist, &m_port_maps);
        tavro_initialize_fitter(&m_facade);
        route_clocks(clock);
        set_narrowest_pulse();
    }
    ~PULSE_DESIGN() {
        tavro_close_run_and_reset_state();
        sta_set_clock_constraints({});
        sta_reset_corners_for_analysis();
        cga_current_interface()->clear();
    }
    PULSE_DESIGN(const PULSE_DESIGN&) = delete;
    PULSE_DESIGN& operator=(const PULSE_DESIGN&) = delete;

    // Every register at level 0 and the timing netlist annotated from scratch.
    void set_narrowest_pulse() {
        for (CDB_ATOM_NODE* reg : m_zipi) cga_current_interface()->set_enum_data(reg, TBFF_PULSE_WIDTH_PARAMETER, 0);
        tdc_get_atom_netlist_taint_manager()->taint_whole_netlist();
        tavro_request_tdc(env(), FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, DEFAULT_MODELS, TAVRO_TDC_FULL);
    }
    FITCC_ENV* env() const { return FITCC_ENV::get_env(); }
    int registers() const { return int(m_zipi.size()); }

private:
    // Register i's clock route ends at pmux i mod P.
    void route_clocks(const CDB_ATOM_NODE* clock) {
        const DYGR_ROUTE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
        std::vector<uint32_t> pmuxes;
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(info, DEV_ELEMENT_PMUX)) pmuxes.push_back(dygr_node_of_gid(gid));
        CDB_RE_ROUTING& routing = *env()->get_chip_db_entry()->get_routing();
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "tbff_bench");
        ROUTE_WRITER writer(modifier, routing);
        for (size_t i = 0; i < m_zipi.size(); ++i)
            writer.write(out(clock), {pmuxes[i % pmuxes.size()]}, m_zipi[i]->get_input_term_by_type(DB_PORT_CLK));
    }

    TEST_CMP_FACADE m_facade;
    U2B2_PORT_MAP_DB m_port_maps;
    std::vector<CDB_ATOM_NODE*> m_zipi;
};

std::unique_ptr<PULSE_DESIGN>& design_slot() {
    static std::unique_ptr<PULSE_DESIGN> design;
    return design;
}

// The design of the size, built when another size (or none) is open.
PULSE_DESIGN& design_of(int registers) {
    std::unique_ptr<PULSE_DESIGN>& design = design_slot();
    if (!design || design->registers() != registers) {
        design.reset();
        design = std::make_unique<PULSE_DESIGN>(registers);
    }
    return *design;
}

void grouping(benchmark::State& state, int registers) {
    PULSE_DESIGN& design = design_of(registers);
    TBFF_BENCH_PROBE probe(design.env());
    for (auto _ : state) {
        state.PauseTiming();
        probe.forget_groups();
        state.ResumeTiming();
        probe.find_pmux_groups();
    }
    state.counters["groups"] = double(probe.group_count());
    state.counters["ns_per_register"] =
        benchmark::Counter(double(registers) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void hv_run(benchmark::State& state, int registers) {
    PULSE_DESIGN& design = design_of(registers);
    for (auto _ : state) {
        state.PauseTiming();
        design.set_narrowest_pulse();
        auto probe = std::make_unique<TBFF_BENCH_PROBE>(design.env());
        state.ResumeTiming();
        probe->run();
        state.PauseTiming();
        probe.reset();
        state.ResumeTiming();
    }
}

void timing_update(benchmark::State& state, int registers) {
    PULSE_DESIGN& design = design_of(registers);
    const TBFF_BENCH_PROBE probe(design.env());
    const std::vector<TDB_TIMING_MODEL>& models = probe.models();
    sta_set_corners_for_analysis(models, std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(models.size(), STA_SHORT_PATH));
    for (auto _ : state) benchmark::DoNotOptimize(sta_full_update_timing_with_threads(1));
    state.counters["corners"] = double(models.size());
    sta_reset_corners_for_analysis();
}

}  // namespace

int main(int argc, char** argv) {
    cfg_set_value("debug_msg", "off");
    for (const int registers : {10000, 50000, 200000}) {
        const std::string name = "n" + std::to_string(registers) + "/";
        benchmark::RegisterBenchmark((name + "grouping").c_str(), grouping, registers)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "hv_run").c_str(), hv_run, registers)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark((name + "timing_update").c_str(), timing_update, registers)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RATIO_REPORTER reporter({"timing_update"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    design_slot().reset();
    benchmark::Shutdown();
    return 0;
}
