// Port translation on a synthetic die: N periphery terminals in N / 2 nets, each a UIB output
// port whose dedicated chain (1 to 12 hops) reaches a CRF wire, and from there a chain (1 to 12
// hops) into the input port of another UIB. Unused CRF wires pad the die to about 2 * 10^6
// routing elements at every size, so the sizes differ only in the terminals translated.
// translate_ports should cost the same time per terminal at 10^3, 10^4 and 10^5 terminals
// ("ns_per_terminal"); the routing starts empty in every iteration (rebuilt untimed).
//
// Release build, CPU time on a loaded 8-core machine (load 21): 2.30k / 2.25k / 4.02k ns per
// terminal at 10^3 / 10^4 / 10^5 terminals, 1.75 times from the smallest to the largest; the
// largest run writes 875k routing nodes and leaves the caches. At load 32: 5.18k / 4.41k / 9.78k
// ns per terminal, 2.2 times (1.9 from 10^4 to 10^5). On two cores at load 9: 5.90k / 4.68k /
// 7.00k ns, 1.5 times from the fastest to the slowest.
#include "db/db_cdb_atom_factory.h"
#include "tavro_translation_run.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t ROUTING_ELEMENTS = 2'000'000;
constexpr uint32_t LONGEST_CHAIN = 12;
constexpr uint32_t NETS_PER_TILE = 64;  // blocks per tile, as a periphery tile holds a few

// Appends a dedicated chain of `hops` elements after `from` and returns its last element.
uint32_t append_chain(TAVRO_TEST_DIE& die, uint32_t from, uint32_t hops, bool ends_in_crf) {
    for (uint32_t hop = 0; hop < hops; ++hop) {
        const auto next = static_cast<uint32_t>(die.elements.size());
        die.elements.push_back(DEV_ELEMENT_PERIPH_CHAIN);
        die.edges.push_back({from, next, hop == 0 && !ends_in_crf ? DYGR_GRAPH_TYPE_CRF : DYGR_GRAPH_TYPE_PERIPHERY});
        from = next;
    }
    return from;
}

TAVRO_TEST_DIE synthetic_die(uint32_t nets) {
    TAVRO_TEST_DIE die;
    die.described = {DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT};
    die.elements.reserve(ROUTING_ELEMENTS);
    for (uint32_t net = 0; net < nets; ++net) {
        const auto output_port = static_cast<uint32_t>(die.elements.size());
        die.elements.push_back(DEV_ELEMENT_PERIPH_PORT);
        const uint32_t output_end = append_chain(die, output_port, 1 + net % LONGEST_CHAIN, true);
        const auto crf_wire = static_cast<uint32_t>(die.elements.size());
        die.elements.push_back(DEV_ELEMENT_WIRE_SHORT);
        die.edges.push_back({output_end, crf_wire, DYGR_GRAPH_TYPE_CRF});
        const uint32_t input_end = append_chain(die, crf_wire, 1 + (net + 5) % LONGEST_CHAIN, false);
        const auto input_port = static_cast<uint32_t>(die.elements.size());
        die.elements.push_back(DEV_ELEMENT_PERIPH_PORT);
        die.edges.push_back({input_end, input_port, DYGR_GRAPH_TYPE_PERIPHERY});
        const int x = static_cast<int>(net / NETS_PER_TILE);
        const int z = static_cast<int>(2 * (net % NETS_PER_TILE));
        die.blocks.push_back({DEV_ELEMENT_UIB, z, {{"dout0", BLC_PORT_TYPE_OUTPUT, output_port}}, x});
        die.blocks.push_back({DEV_ELEMENT_UIB, z + 1, {{"din0", BLC_PORT_TYPE_INPUT, input_port}}, x});
    }
    while (die.elements.size() < ROUTING_ELEMENTS) {
        const auto wire = static_cast<uint32_t>(die.elements.size());
        die.elements.push_back(DEV_ELEMENT_WIRE_SHORT);
        if (wire % 2 == 1) die.edges.push_back({wire - 1, wire, DYGR_GRAPH_TYPE_CRF});
    }
    return die;
}

CDB_ATOM_NODE* add_uib(CDB_ATOM_NETLIST& netlist, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_UIB, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

// One net per pair of blocks: block 2k's output drives block 2k + 1's input.
void build_design(TAVRO_TRANSLATION_RUN& run, uint32_t nets) {
    CDB_ATOM_NETLIST& netlist = run.fixture.netlist();
    for (uint32_t net = 0; net < nets; ++net) {
        CDB_ATOM_OTERM* driver =
            add_uib(netlist, "u" + std::to_string(net))->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, 0);
        CDB_ATOM_ITERM* sink = add_uib(netlist, "v" + std::to_string(net))->get_input_term_by_type(DB_PORT_PERIPH_DIN, 0);
        netlist.connect(sink, driver);
        run.map(driver, 2 * net, "dout0");
        run.map(sink, 2 * net + 1, "din0");
    }
}

void BM_TranslatePorts(benchmark::State& state) {
    const auto terminals = static_cast<uint32_t>(state.range(0));
    const TAVRO_TEST_DIE die = synthetic_die(terminals / 2);
    size_t routing_nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TAVRO_TRANSLATION_RUN run(die);
            build_design(run, terminals / 2);
            TAVRO_PORT_TRANSLATION translation = run.translation();
            state.ResumeTiming();
            translation.translate_ports();
            state.PauseTiming();
            routing_nodes = run.fixture.routing().live_count();
        }
        state.ResumeTiming();
    }
    state.counters["routing_nodes"] = static_cast<double>(routing_nodes);
    state.counters["ns_per_terminal"] =
        benchmark::Counter(static_cast<double>(state.iterations() * terminals) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TranslatePorts)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
