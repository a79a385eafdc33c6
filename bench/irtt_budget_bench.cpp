// The timing tamer's delay budgets of one re-route pass on a generated design, placed and routed
// by the platform's engines once for the process, with the first 10^2, 10^3 and 10^4 of its routed
// connections in the forest:
// - first_pass: a new timing tamer per iteration, so every connection is estimated by the
//   minimum-delay router (the timer is paused while the tamer is built);
// - second_pass: the same forest again on one tamer, the estimates taken from its cache.
// "us_per_connection" is the pass's time over its connections, and the closing ratio table gives
// second_pass / first_pass. Measured (release build, load average 29, CPU time): first pass 1858 /
// 273 / 146 us per connection at 10^2 / 10^3 / 10^4 connections, second pass 1302 / 146 / 9.8;
// second over first 0.70 / 0.54 / 0.07; the whole program 27 s wall. A pass has a cost that does
// not grow with the forest (130 to 190 ms here whatever its size; the minimum-delay router's
// set-up over the device, ROUTE_CORE's reserve and clear, shows in its profile), so the rate is
// flat only where the connections outweigh it: at 10^4 the first pass is within 2x of 10^3 and
// the second takes less than a fifth of the first; the smaller forests measure mostly that cost.
#include "bench_ratio.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "db/db_place_db.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "db/db_u2b2_cdb.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "project/project_design_generator.h"
#include "setup_repair/tavro_irtt.h"
#include "tavro_exports.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct BENCH_FACADE : CMP_FACADE {};

// A generated design of the family placed and routed in a fitter run, its clocks constrained and
// its timing utility made; the run stays open for the process.
class BENCH_ROUTED_RUN {
public:
    explicit BENCH_ROUTED_RUN(uint64_t atoms) {
        const DEV_FAMILY_ENUM family = DEV_FAMILY_PELKOR;
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = atoms;
        options.base_family = family;
        m_design = project_generate_design(options);
        // The die the host would give the design: the part's die grows to hold it.
        const DEV_PART_ENUM part = dev_default_part_of_family(family);
        const DEV_DEVICE_INFO* part_device = dev_device_info(dev_part_info(part)->device);
        const DIE_SIZE die_size = die_size_for_design(*m_design->netlist, {part_device->width, part_device->height});
        DMGR_UTILITY::set_current_device(ddb_create_device(part, die_size.width, die_size.height));
        m_facade.set_device_family(family);
        m_facade.set_atom_netlist(m_design->netlist.get());
        const DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        DBCM_BUNDLE_SINGLETON::load_bundle(die, m_design->netlist.get(), &m_port_maps);
        PLACE_DB::init(die->get_place_info(), die->get_route_info(), m_design->netlist.get());
        if (!tavro_initialize_fitter(&m_facade)) {
            fail("the fitter could not be started");
            return;
        }
        if (!FMAIN_ENV::get_vpr_facade()->run_vpr(true)) {
            fail("the design could not be placed");
            return;
        }
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& clock : m_design->clocks) clocks.push_back({clock.name, clock.driver_id, clock.period_ps});
        if (!sta_set_clock_constraints(clocks)) {
            fail("the clocks could not be constrained");
            return;
        }
        FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, false, false,
                                                                     false, false, nullptr, false, false);
        if (!tavro_route()) {
            fail("the design could not be routed");
            return;
        }
        m_ready = true;
    }
    bool ready() const { return m_ready; }
    const std::string& problem() const { return m_problem; }

private:
    std::unique_ptr<PROJECT_DESIGN> m_design;
    BENCH_FACADE m_facade;
    U2B2_PORT_MAP_DB m_port_maps;
    bool m_ready = false;
    std::string m_problem;

    void fail(std::string problem) { m_problem = std::move(problem); }
};

bool driven_by_zipi_register(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    return driver != nullptr && CUT_ATOM_UTIL::is_zipi_marked_reg(driver->get_my_node());
}

// The routed connections of the run whose arcs the selection cached, up to `count`, as chosen
// arcs: the pass budgets only connections it selected. Connections driven by zipi registers are
// left out: the bench runs no periphery placement, so those registers sit on no site and the pass
// would budget the arc in front of them, which has no routing of its own to select.
std::vector<IRTT_ARC_ENTRY> routed_connections(const TAVRO_IRTT& irtt, size_t count) {
    std::vector<IRTT_ARC_ENTRY> entries;
    const CDB_RE_ROUTING& routing = *FITCC_ENV::get_env()->get_chip_db_entry()->get_routing();
    for (CDB_ATOM_NODE* atom : FITCC_ENV::get_env()->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            if (entries.size() == count) return entries;
            if (routing.iterm_node(iterm) == CDB_RE_NONE || driven_by_zipi_register(iterm)) continue;
            const auto found = irtt.arc_info().find(iterm);
            if (found != irtt.arc_info().end()) entries.push_back({found->value, iterm});
        }
    }
    return entries;
}

constexpr int64_t MOST_CONNECTIONS = 10000;

// The one run of the process (the fitter's state is global), large enough for the biggest forest.
BENCH_ROUTED_RUN& routed_run() {
    static BENCH_ROUTED_RUN run(MOST_CONNECTIONS / 2);
    return run;
}

void BM_budgets(benchmark::State& state, bool second_pass) {
    const auto wanted = static_cast<size_t>(state.range(0));
    if (!routed_run().ready()) {
        state.SkipWithError(routed_run().problem().c_str());
        return;
    }
    std::unique_ptr<TAVRO_IRTT> irtt = std::make_unique<TAVRO_IRTT>();
    irtt->find_reroute_arcs_and_cache_criticality();  // the arc records of every candidate
    const VCM_ITERM_FOREST forest = irtt->build_iterms_forest(routed_connections(*irtt, wanted));
    if (second_pass) irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    size_t leaves = 0;
    for (auto _ : state) {
        if (!second_pass) {
            state.PauseTiming();
            irtt = std::make_unique<TAVRO_IRTT>();
            state.ResumeTiming();
        }
        const IRTT_REROUTE_PLAN plan = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
        leaves = plan.implement_args.delay_budgets.size();
    }
    if (leaves < wanted / 2) state.SkipWithError("the design has too few routed connections");
    state.counters["connections"] = double(leaves);
    state.counters["us_per_connection"] =
        benchmark::Counter(double(leaves) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    for (const int64_t connections : {int64_t(100), int64_t(1000), MOST_CONNECTIONS})
        for (const bool second : {false, true})
            benchmark::RegisterBenchmark(("budgets_" + std::to_string(connections) + (second ? "/second_pass" : "/first_pass")).c_str(),
                                         BM_budgets, second)
                ->Arg(connections)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    return run_with_ratios(argc, argv, {"first_pass"});
}
