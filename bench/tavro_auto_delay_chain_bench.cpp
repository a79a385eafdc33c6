// The automatic delay-chain optimiser's record building and slack collection for one input pin
// whose buffer fans out to N input registers: the edge records, elements and groups with the
// high-fanout check, then the setup and hold collection in every corner over the N edge records.
// The time per fanout edge ("ns_per_edge") should stay the same at 10^3, 10^4 and 5 * 10^4 edges;
// the optimiser is rebuilt untimed for every iteration.
//
// Release build, CPU time on a loaded 8-core machine (load 21): 1.78k / 1.55k / 1.87k ns per edge
// at 10^3 / 10^4 / 5 * 10^4 edges, 1.2 times from the fastest to the slowest size; on two cores
// at load 7: 797 / 817 / 993 ns, 1.25 times.
#include "bench_dieless_device.h"
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cut_register_kind.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "project/project_netlist_builder.h"
#include "tavro_auto_delay_chain_probe.h"
#include "tavro_test_run.h"
#include "tsm/tsm_tdb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr auto PIN_TO_CORE = TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
constexpr int32_t EDGE_SLACK = 500;

// One input pin whose buffer drives `fanout` input registers, each through a timing edge with slack.
class HIGH_FANOUT_PIN {
public:
    explicit HIGH_FANOUT_PIN(size_t fanout) : m_facade(DEV_FAMILY_OBDANA) {
        bench_make_dieless_device_current(DEV_FAMILY_OBDANA);
        KHD_ROOT::get()->create_design("");
        m_env = std::make_unique<FITCC_ENV>(&m_facade, 0, fsac_device_factory_fn);
        PROJECT_NETLIST_BUILDER b(&m_facade.netlist);
        CDB_ATOM_NODE* ibuf = b.input_pin("din", 0);
        auto tdb = std::make_unique<TDB_NETLIST>(&m_facade.netlist);
        const int32_t source = tdb->add_node(0, TDB_STA_OUTPUT, nullptr, ibuf->get_primary_oterm());
        std::vector<int32_t> edge_ids;
        for (size_t i = 0; i < fanout; ++i) {
            CDB_ATOM_NODE* reg = b.reg("r" + std::to_string(i), out(ibuf), nullptr);
            CUT_REGISTER_UTIL::set_register_kind(reg, CUT_REGISTER_KIND_IO_INPUT);
            const int32_t sink = tdb->add_node(TDB_NODE_REGISTER, TDB_STA_OUTPUT, reg->get_input_term_by_type(DB_PORT_D),
                                               reg->get_output_term_by_type(DB_OPORT_REGOUT));
            edge_ids.push_back(tdb->add_edge(TDB_EDGE_KIND_DATA, source, sink, nullptr));
        }
        tdb->finish_structure();
        for (int32_t id : edge_ids) {
            TDB_EDGE* edge = tdb->get_edge(id);
            edge->set_slack(EDGE_SLACK + id % 97);
            m_edges.push_back(edge);
        }
        TDB_MANAGER::get()->set_tdb_netlist(std::move(tdb));
    }
    ~HIGH_FANOUT_PIN() {
        m_probe.reset();
        m_optimiser.reset();
        m_op.reset();
        m_env.reset();
        TDB_MANAGER::get()->delete_tdb_netlist();
        DMGR_UTILITY::set_current_device(nullptr);
        KHD_ROOT::get()->reset();
    }
    HIGH_FANOUT_PIN(const HIGH_FANOUT_PIN&) = delete;
    HIGH_FANOUT_PIN& operator=(const HIGH_FANOUT_PIN&) = delete;

    // A delay-chain operation holding the pin's edges and an optimiser on it, both new.
    TAVRO_AUTO_DELAY_CHAIN_OP_PROBE& fresh_optimiser() {
        m_probe.reset();
        m_optimiser.reset();
        m_op = std::make_unique<TAVRO_DELAY_CHAIN_OP>(m_env.get());
        m_op->get_pin_to_core_edges()->assign(m_edges.begin(), m_edges.end());
        m_optimiser = std::make_unique<TAVRO_AUTO_DELAY_CHAIN_OP>(m_env.get(), m_op.get());
        m_probe = std::make_unique<TAVRO_AUTO_DELAY_CHAIN_OP_PROBE>(*m_optimiser);
        m_probe->set_hold_time(true);
        return *m_probe;
    }

private:
    TEST_CMP_FACADE m_facade;
    std::unique_ptr<FITCC_ENV> m_env;
    std::vector<TDB_EDGE*> m_edges;
    std::unique_ptr<TAVRO_DELAY_CHAIN_OP> m_op;
    std::unique_ptr<TAVRO_AUTO_DELAY_CHAIN_OP> m_optimiser;
    std::unique_ptr<TAVRO_AUTO_DELAY_CHAIN_OP_PROBE> m_probe;
};

void BM_ElementsGroupsAndCollection(benchmark::State& state) {
    const auto fanout = static_cast<size_t>(state.range(0));
    HIGH_FANOUT_PIN pin(fanout);
    size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TAVRO_AUTO_DELAY_CHAIN_OP_PROBE& p = pin.fresh_optimiser();
        state.ResumeTiming();
        p.build_elements();
        p.build_groups();
        p.mark_high_fanout_groups();
        for (int corner = 0; corner < p.num_corners(); ++corner)
            for (int kind = 0; kind < 2; ++kind) p.collect(PIN_TO_CORE, kind, corner);
        records = p.records().size();
        benchmark::DoNotOptimize(p.groups().data());
    }
    if (records != fanout) state.SkipWithError("not every edge got a record");
    state.counters["ns_per_edge"] =
        benchmark::Counter(double(fanout) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ElementsGroupsAndCollection)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
