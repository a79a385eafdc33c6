// The timing tamer's choice of the N most critical setup candidates: the bounded heap of N + 1
// that the collection keeps while it walks the edges, beside collecting every candidate and taking
// the N most critical with std::partial_sort. Both compare through the records of an arc table of
// 10^5 or 10^6 arcs with random slacks and delays. The normalised slacks are distinct, so the
// last key (the terminal's logical port) is never reached and the keys stand in for terminals.
// Measured at 10^6 arcs (release build, CPU time, load 15 on 8 cores): the heap takes 1.05 times
// the partial sort's time at N = 25 and 1.12 times at N = 40000; at 10^5 arcs 0.69 and 0.77
// times. Other runs: 1.19 and 1.81 times at 10^6 (a more loaded machine); 0.85 and 1.45 at 10^6,
// 0.46 and 0.79 at 10^5 (two cores at load 13). Both read every arc's record once; the heap
// then compares each arc with its top through the record and sifts each entry it admits through
// about log2(N) more record reads, where the partial sort works on the collected keys in one
// array. What the heap gains is memory (N + 1 entries instead of every candidate), not time.
//
// whole_collection: the whole collection, timed once, over every timing edge of a generated
// design of 10^4 atoms, analysed in the three fixture corners, every connection routed through
// one wire of a small device; count mode with N = 25.
#include "bench_analysed_design.h"
#include "bench_ratio.h"
#include "bench_wired_routing.h"
#include "hold_repair/tavro_spar_setup_critical.h"
#include "hold_repair/tavro_spar_setup_order.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

struct ARC_TABLE {
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> records;
    std::vector<CDB_ATOM_ITERM*> keys;  // in walk order
};

const ARC_TABLE& arc_table(int arcs) {
    static std::map<int, ARC_TABLE> tables;
    ARC_TABLE& table = tables[arcs];
    if (!table.keys.empty()) return table;
    std::mt19937 random(7);
    std::vector<int32_t> slacks(static_cast<size_t>(arcs));
    std::iota(slacks.begin(), slacks.end(), 1);
    std::shuffle(slacks.begin(), slacks.end(), random);
    std::uniform_int_distribution<int32_t> delay(50, 3000);
    std::uniform_int_distribution<int32_t> hold(-200, 800);
    table.records.reserve(static_cast<size_t>(arcs));
    for (int i = 0; i < arcs; ++i) {
        // Distinct, aligned stand-ins for terminals: never dereferenced.
        auto* key = reinterpret_cast<CDB_ATOM_ITERM*>(static_cast<uintptr_t>(i + 1) * 8);
        ARC_INFO arc;
        arc.norm_setup_slack = -slacks[static_cast<size_t>(i)];
        arc.setup_slack = arc.norm_setup_slack;
        arc.max_delay = delay(random);
        arc.hold_slack = hold(random);
        table.records.insert(key, arc);
        table.keys.push_back(key);
    }
    return table;
}

void bounded_heap(benchmark::State& state, int arcs, int n) {
    const ARC_TABLE& table = arc_table(arcs);
    auto record_of = [&table](CDB_ATOM_ITERM* iterm) -> const ARC_INFO& { return table.records.find(iterm)->value; };
    for (auto _ : state) {
        SPAR_SETUP_CANDIDATES<decltype(record_of)> candidates(n, record_of);
        for (CDB_ATOM_ITERM* key : table.keys) candidates.push(key);
        benchmark::DoNotOptimize(candidates.take_most_critical_first().data());
    }
}

void partial_sort(benchmark::State& state, int arcs, int n) {
    const ARC_TABLE& table = arc_table(arcs);
    auto record_of = [&table](CDB_ATOM_ITERM* iterm) -> const ARC_INFO& { return table.records.find(iterm)->value; };
    const auto before = [&record_of](CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b) {
        return spar_more_setup_critical(record_of(a), a, record_of(b), b);
    };
    for (auto _ : state) {
        std::vector<CDB_ATOM_ITERM*> all;
        for (CDB_ATOM_ITERM* key : table.keys) all.push_back(key);
        const auto kept = all.begin() + std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(all.size()));
        std::partial_sort(all.begin(), kept, all.end(), before);
        all.erase(kept, all.end());
        benchmark::DoNotOptimize(all.data());
    }
}

void whole_collection(benchmark::State& state, uint64_t atoms) {
    const BENCH_WIRED_ROUTING wired(bench_timed_design(atoms).design->netlist.get());
    const BENCH_ANALYSED_DESIGN analysed(atoms, wired.routing(), wired.route_info());
    const TAVRO_IR_UTILS& utils = analysed.utils();
    const SPAR_ARC_TIMING timing = [&utils](TDB_EDGE* edge) { return utils.init_arc_timing(edge, {}); };
    const SPAR_SETUP_CRITICAL_SETTINGS settings;
    size_t records = 0;
    size_t chosen = 0;
    for (auto _ : state) {
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> arcs;
        int largest_slack = 0;
        spar_collect_setup_critical(analysed.netlist(), utils, settings, timing, arcs, largest_slack);
        records = arcs.size();
        chosen = 0;
        for (const auto& entry : arcs) chosen += entry.value.is_selected();
    }
    if (records == 0) state.SkipWithError("no routed connection edge");
    state.counters["edges"] = double(analysed.netlist().get_edge_count());
    state.counters["records"] = double(records);
    state.counters["chosen"] = double(chosen);
}

}  // namespace

int main(int argc, char** argv) {
    for (const int arcs : {100000, 1000000}) {
        for (const int n : {25, 40000}) {
            const std::string name = "setup_candidates/" + std::to_string(arcs) + "/" + std::to_string(n) + "/";
            benchmark::RegisterBenchmark((name + "bounded_heap").c_str(), bounded_heap, arcs, n)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "partial_sort").c_str(), partial_sort, arcs, n)->Unit(benchmark::kMillisecond);
        }
    }
    constexpr uint64_t WHOLE_COLLECTION_ATOMS = 10000;
    benchmark::RegisterBenchmark("whole_collection/10000_atoms", whole_collection, WHOLE_COLLECTION_ATOMS)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return run_with_ratios(argc, argv, "partial_sort");
}
