// Sector-level clock-gate fanout rewiring (TAVRO_CLKGATE_FANOUT_REWIRER::work) on generated designs:
// a die of 16 sector clock regions (4 x 4 sectors of 8 x 8 tiles), gates in groups of 16 (one per
// sector), and register fanouts each clocked by a random gate of a random group at a random tile,
// so about fifteen in sixteen move. Each iteration first connects every register back to its
// original gate. The "fanouts" rate was meant to stay within 2x from 10^4 to 10^6 fanouts and 100
// to 1000 gates; measured (release build, CPU time, load 3 on 8 cores) it stays within 1.3x across
// the gates at one size but falls 9.6 times from 10^4 to 10^6 fanouts with 100 gates (3.47 to
// 0.36 M/s) and 8.9 times with 1000 (2.75 to 0.31 M/s): each fanout's look-ups in the rewirer's
// ordered position table (below) grow with the table and miss the caches at 10^6.
//
// The position table: the rewirer's ordered map beside absl::flat_hash_map, looked up in the
// rewirer's order (each gate's fanouts in turn). The ordered map is a balanced tree whose look-up
// walks about log2(n) nodes spread over the heap, where the flat table reads one or two slots:
// measured 29-35 times the flat table at 10^4 fanouts and 52-55 times at 10^6 (release build, CPU
// time, load 3; 24 and 193 times on a loaded machine before), so the distance grows with the table: it is the price of the ordered map the
// rewirer's interface holds (LOCATION_MAP), not of the look-up order.
#include "ccl/ccl_ksym.h"
#include "comp/comp_facade.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_clkgate_fanout_rewirer.h"
#include "stand_in/stand_in_journal.h"

#include <benchmark/benchmark.h>
#if TAVRO_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int SECTOR_SIDE = 8;
constexpr int SECTORS_PER_SIDE = 4;
constexpr int DIE_SIDE = SECTOR_SIDE * SECTORS_PER_SIDE;
constexpr int SECTORS = SECTORS_PER_SIDE * SECTORS_PER_SIDE;

struct BENCH_FACADE : CMP_FACADE {
    explicit BENCH_FACADE(CDB_ATOM_NETLIST* netlist) {
        set_device_family(DEV_FAMILY_HALVIK);
        set_atom_netlist(netlist);
    }
};

// Makes the die current: per sector `sites` clock-gate sites (one tile each, z 0) and the sector's
// clock region.
void make_die_current(int sites_per_sector) {
    DYGR_PLACE_INFO_BUILDER place(DIE_SIDE, DIE_SIDE);
    for (int sector = 0; sector < SECTORS; ++sector) {
        const int x0 = (sector % SECTORS_PER_SIDE) * SECTOR_SIDE, y0 = (sector / SECTORS_PER_SIDE) * SECTOR_SIDE;
        for (int i = 0; i < sites_per_sector; ++i)
            place.add_block(DEV_ELEMENT_SCLK_GATE, x0 + i % SECTOR_SIDE, y0 + (i / SECTOR_SIDE) % SECTOR_SIDE,
                            i / (SECTOR_SIDE * SECTOR_SIDE), sector);
        place.add_clock_region(DYGR_CLOCK_REGION_INFO::SECTOR, {x0, y0}, {x0 + SECTOR_SIDE - 1, y0 + SECTOR_SIDE - 1});
    }
    std::unique_ptr<DYGR_PLACE_INFO> place_info = place.build();
    DYGR_ROUTE_GRAPH_BUILDER graph;
    graph.add_element(DEV_ELEMENT_SPINE, 0, 0, 0);
    auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
    auto route_info = std::make_unique<DYGR_ROUTE_INFO>(graph.build(), place_info.get(), DEV_FAMILY_HALVIK,
                                                        std::vector<DYGR_TILE_KIND>(DIE_SIDE * DIE_SIDE, DYGR_TILE_KIND::LAB));
    auto die = std::make_unique<DYGR_DIE_INFO>(std::move(place_info), std::move(route_info), descs, std::vector<DEV_GID>{});
    DMGR_UTILITY::set_current_device(ddb_make_device(dev_find_part_by_name("KO804-6"), std::move(die), descs));
}

class GATED_DESIGN {
public:
    GATED_DESIGN(int64_t gates, int64_t fanouts) : m_facade(&m_netlist) {
        const int sites = static_cast<int>((gates + SECTORS - 1) / SECTORS);
        make_die_current(sites);
        m_env = std::make_unique<FITCC_ENV>(&m_facade, 0, nullptr);
        m_rewirer = std::make_unique<TAVRO_CLKGATE_FANOUT_REWIRER>(m_env.get());
        A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
        const KSYM key = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "SECTOR_LEVEL_CLK_GATE_GROUP");
        for (int64_t g = 0; g < gates; ++g) {
            CDB_ATOM_NODE* gate = add(CDB_ATOM_TYPE_CLKGATE);
            const int sector = static_cast<int>(g % SECTORS), site = static_cast<int>(g / SECTORS);
            gate->set_location_index(sector * sites + site);
            a2c->set_atom_metadata(gate, key, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, std::to_string(g / SECTORS)));
            m_gates.push_back(gate);
        }
        std::mt19937 random(7);
        std::uniform_int_distribution<int64_t> pick_gate(0, gates - 1);
        std::uniform_int_distribution<int> pick_tile(0, DIE_SIDE - 1);
        for (int64_t i = 0; i < fanouts; ++i) {
            CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
            m_fanouts.push_back({reg->get_input_term_by_type(DB_PORT_CLK), m_gates[size_t(pick_gate(random))]});
            m_rewirer->set_atom_location(static_cast<int>(reg->get_id()), pick_tile(random), pick_tile(random));
        }
        reconnect();
    }
    ~GATED_DESIGN() {
        m_rewirer.reset();
        m_env.reset();
        A2C_INTERFACE::destroy_instance();
        DMGR_UTILITY::set_current_device(nullptr);
    }
    GATED_DESIGN(const GATED_DESIGN&) = delete;
    GATED_DESIGN& operator=(const GATED_DESIGN&) = delete;

    // Every register back on its original gate.
    void reconnect() {
        for (const auto& [clock, gate] : m_fanouts)
            m_netlist.connect(clock, gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT));
        journal_clear();
    }
    TAVRO_CLKGATE_FANOUT_REWIRER& rewirer() { return *m_rewirer; }
    // Fanout atom ids in the rewirer's look-up order: gate by gate, each gate's fanouts in turn.
    std::vector<int> lookup_order() const {
        std::vector<int> ids;
        for (const CDB_ATOM_NODE* gate : m_gates)
            for (const CDB_ATOM_ITERM* sink : gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT)->cfanout(CDB_TRAVERSE_HIERARCHY))
                ids.push_back(static_cast<int>(sink->get_my_node()->get_id()));
        return ids;
    }

private:
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name("a" + std::to_string(m_netlist.size()));
        m_netlist.add_node(atom);
        return atom;
    }

    CDB_ATOM_NETLIST m_netlist{"top"};
    BENCH_FACADE m_facade;
    std::unique_ptr<FITCC_ENV> m_env;
    std::unique_ptr<TAVRO_CLKGATE_FANOUT_REWIRER> m_rewirer;
    std::vector<CDB_ATOM_NODE*> m_gates;
    std::vector<std::pair<CDB_ATOM_ITERM*, CDB_ATOM_NODE*>> m_fanouts;  // clock input, original gate
};

void BM_rewire(benchmark::State& state) {
    GATED_DESIGN design(state.range(0), state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        design.reconnect();
        state.ResumeTiming();
        benchmark::DoNotOptimize(design.rewirer().work());
    }
    state.counters["fanouts"] = benchmark::Counter(double(state.range(1)), benchmark::Counter::kIsIterationInvariantRate);
}

template <class TABLE>
void look_up_positions(benchmark::State& state) {
    GATED_DESIGN design(state.range(0), state.range(1));
    TABLE table;
    for (const auto& [id, location] : design.rewirer().get_atom_locations()) table[id] = location;
    const std::vector<int> order = design.lookup_order();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int id : order) sum += table.find(id)->second.x;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["fanouts"] = benchmark::Counter(double(order.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void configure(benchmark::internal::Benchmark* bench) {
    for (int64_t gates : {100, 1000})
        for (int64_t fanouts : {10000, 100000, 1000000}) bench->Args({gates, fanouts});
    bench->Unit(benchmark::kMillisecond);
}

void BM_positions_std_map(benchmark::State& state) {
    look_up_positions<std::map<int, TAVRO_CLKGATE_LOCATION>>(state);
}
#if TAVRO_HAVE_ABSL
void BM_positions_absl_flat_hash_map(benchmark::State& state) {
    look_up_positions<absl::flat_hash_map<int, TAVRO_CLKGATE_LOCATION>>(state);
}
BENCHMARK(BM_positions_absl_flat_hash_map)->Apply(configure);
#endif

BENCHMARK(BM_rewire)->Apply(configure);
BENCHMARK(BM_positions_std_map)->Apply(configure);

}  // namespace

BENCHMARK_MAIN();
