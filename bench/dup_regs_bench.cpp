// Register duplication before retiming (dup_regs_for_retiming) on generated netlists of 10^4 to
// 10^6 atoms: 20 % core registers on two clocks, the rest logic cells, registers fanning out to
// 1-64 inputs near them, spread over a top netlist and two child partitions reached through
// boundary ports; and on a register behind a chain of 10^5 cells. BM_dup_regs times whole runs
// (the "atoms" rate should stay within 2x across sizes); BM_fanout_cache times the fanout
// classification of every register's fanout alone, with the record cache as KTL_HASH_LITE,
// absl::node_hash_map and a dense vector by atom id; BM_fanout_walk times the floor under both,
// the bare mode-1 fanout walk over every candidate's fanout cone as deep as the classification
// looks, with no records and no duplication. Each reports the heap the run holds at its
// end ("heap_bytes", the cache's growth included), the minor page faults per run ("faults") and
// the process's peak resident size ("peak_rss_kb").
//
// One run at load 4 (CPU time): whole runs 2.84 / 1.42 / 0.76 M atoms per second at 10^4 / 10^5 /
// 10^6 (3.7x: the 10^4 netlist stays in the caches, see below), the bare walk 6.40 / 1.48 / 1.59.
// Measured (CPU time, median of three, load 27-31 on 8 cores): whole runs 1.07 / 0.74 / 0.66 M
// atoms per second at 10^4 / 10^5 / 10^6 atoms (1.6x); the fanout classification with
// KTL_HASH_LITE 1.58 / 1.36 / 1.26 M/s, absl::node_hash_map 1.67 / 1.23 / 0.96 M/s, the dense
// vector 4.17 / 1.64 / 1.39 M/s. A whole run at 10^6 takes about 8,700 page faults, the record
// cache's first touch (the runs at 10^4 and 10^5 mostly reuse the heap of the run before).
// Idle machine (load 1.5-2.7), same build: whole runs 2.86 / 1.28 / 1.07 M atoms per second
// (2.7x: the 10^4 netlist stays in the caches after it is generated); fanout classification with
// KTL_HASH_LITE 5.74 / 1.66 / 1.58 M/s against absl::node_hash_map's 3.37 / 1.45 / 0.79 M/s.
// With the fanout records packed to 12 bytes and each candidate's fanout atoms requested in
// stages before its passes (same minute as the build before them, load 22-29 on 8 cores, CPU
// time, median of three, two runs each): whole runs 1.79 and 1.62 / 1.19 and 0.92 / 0.92 and
// 0.82 M atoms per second against 1.41 and 1.65 / 1.06 and 0.79 / 0.75 and 0.86 before; page
// faults per run at 10^6 6,600-7,100 against 8,700. Fanout classification alone (same build,
// load 25-30): KTL_HASH_LITE 1.19 / 1.02 / 1.08 M/s (27.7 MB held at 10^6), absl::node_hash_map
// 0.97 / 1.00 / 0.67 M/s (33.4 MB), the dense vector 1.09 / 1.02 / 1.16 M/s. At that load the spread between runs of one
// build is as large as the change. Timed per pass inside the run at 10^6 (fastest of four runs,
// six alternating pairs, load 20-30), the staged requests took the first pass from 0.77-1.30 s
// to 0.39-0.82 s and the second from 0.55-0.85 s to 0.23-0.49 s (the second is the first to
// walk a register's fanout once the partitions limit stops the first pass). Most of the time left at 10^6 waits on the fanout
// terminals' atoms (the first touch of each in a mode-1 fanout walk) and on the record cache's
// buckets; at 10^4 everything is in the caches.
// The floor (CPU time, median of three, load 16): the bare walk runs at 7.01 / 1.51 / 1.38 M
// atoms per second at 10^4 / 10^5 / 10^6, a 5.1x spread, against whole runs of 2.50 / 1.29 /
// 1.06 M/s (2.4x) and the classification with KTL_HASH_LITE of 2.80 / 1.09 / 1.06 M/s. A whole
// run at 10^6 costs 1.3x the bare walk of its candidates; within the walk, nearly every sample of
// the boundary test (cdb_hier_get_equivalent_oterm, half of the walk) waits on the first read of
// the fanout terminal and of its atom, which every walker reads next anyway. The 2x row is not
// reached by cutting work: at 10^4 the netlist stays in the caches, so work cut per atom shortens
// the small runs most and widens the spread; only hiding the atoms' memory latency at 10^6
// narrows it. At loads of 20-30 the 10^4 rows lose the caches to the other processes, and
// the walk at 10^4 varies from 3.1 to 7.6 ms between runs of one build.
// With the fanout prefetch following logic cells three levels deep (binaries alternated, load
// 22-30), whole runs at 10^6 took 1.14-1.54 s (median of each of six runs: 1.49, 1.54, 1.37,
// 1.36, 1.36, 1.14) against 1.33-1.96 s before (1.77, 1.96, 1.83, 1.33); the last pair, at
// load 20-26: 7.20 / 85.9 / 1200 ms at 10^4 / 10^5 / 10^6 (1.39 / 1.16 / 0.83 M/s, 1.7x)
// against 7.54 / 91.4 / 1331 ms (1.8x). Five levels measured no better than three.
// Kept across runs, the record cache would save the 6,700-8,300 page faults of a run at 10^6, but
// emptying it for the next run by erasing each atom's record took 100 ms at 10^6 (load 20),
// about what the faults cost, and alternated runs showed no gain: the table has no way to empty
// in place, keeping its buckets and rewinding its arena.
// Before the designs were deleted from the highest address down, each design took its atoms from
// the remains of the ones before: from the fourth run at 10^5 on, 77 % of the atoms met one
// after the other through the hierarchy lay more than 4 KiB apart, and the large rows measured a
// scattered netlist. When registers and cells drove cells anywhere in their partition, nearly
// every connection beyond the caches was a miss (0.44 / 1.44 / 2.27 us per atom, load 7-10).
#include "bench_zipi_netlist.h"
#include "netlist_ops/tavro_dup_reg_fanout_walk.h"
#include "netlist_ops/tavro_dup_reg_for_retiming.h"
#include "stand_in/stand_in_journal.h"

#include <absl/container/node_hash_map.h>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using ABSL_CACHE = absl::node_hash_map<uint32_t, TAVRO_DUP_REG_FANOUT_INFO>;
// One record per atom id of the design: ids run from `first_id` on.
struct DENSE_CACHE {
    std::vector<TAVRO_DUP_REG_FANOUT_INFO> records;
    uint32_t first_id = 0;
};

}  // namespace

template <>
struct TAVRO_DUP_REG_CACHE_ACCESS<ABSL_CACHE> {
    static TAVRO_DUP_REG_FANOUT_INFO& find_or_insert(ABSL_CACHE& cache, uint32_t id) { return cache[id]; }
};
template <>
struct TAVRO_DUP_REG_CACHE_ACCESS<DENSE_CACHE> {
    static TAVRO_DUP_REG_FANOUT_INFO& find_or_insert(DENSE_CACHE& cache, uint32_t id) {
        return cache.records[id - cache.first_id];
    }
};

namespace {

constexpr int PARTITIONS = 3;

int64_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

rusage resource_usage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

class DUP_REG_DESIGN : public BENCH_ZIPI_NETLIST {
public:
    // Deletes the atoms from the highest address down. The atom pools hand freed blocks out again
    // last in, first out: deleted in list order, each design of the process would take its atoms
    // from the remains of the one before, and the atoms of one partition would lie ever further
    // apart. Deleted this way, the next design lies in creation order as a design built once does.
    ~DUP_REG_DESIGN() {
        std::vector<CDB_ATOM_NODE*> atoms;
        for (const PARTITION& part : m_partitions)
            for (auto it = part.netlist->begin_raw_node_list(); it != part.netlist->end_raw_node_list(); ++it)
                if (!(*it)->is_blackbox() && !(*it)->is_port()) atoms.push_back(*it);
        std::sort(atoms.begin(), atoms.end(), std::greater<>());
        for (CDB_ATOM_NODE* atom : atoms) atom->get_parent_netlist()->delete_node(atom);
    }

    // `atoms` atoms in three partitions; every fifth a register.
    static std::unique_ptr<DUP_REG_DESIGN> generated(int64_t atoms) {
        auto design = std::make_unique<DUP_REG_DESIGN>();
        design->generate(atoms);
        return design;
    }
    // A register on clock 0 feeding a register of its own clock and a chain of cells that ends at
    // a register of clock 1.
    static std::unique_ptr<DUP_REG_DESIGN> chain(int64_t cells) {
        auto design = std::make_unique<DUP_REG_DESIGN>();
        design->make_clocks();
        CDB_ATOM_NODE* reg = design->clocked(0, 0);
        design->connect(design->clocked(0, 0), DB_PORT_D, reg);
        CDB_ATOM_NODE* previous = reg;
        for (int64_t i = 0; i < cells; ++i) {
            CDB_ATOM_NODE* cell = design->add(CDB_ATOM_TYPE_LCELL_COMB);
            design->connect(cell, DB_PORT_DATAA, previous);
            previous = cell;
        }
        design->connect(design->clocked(0, 1), DB_PORT_D, previous);
        design->m_registers.push_back(reg);
        return design;
    }

    const std::vector<CDB_ATOM_NODE*>& registers() const { return m_registers; }
    // The registers the candidate sweep keeps: every register of the design fans out to two
    // terminals or more through the hierarchy.
    std::vector<const CDB_ATOM_NODE*> candidates() const {
        std::vector<const CDB_ATOM_NODE*> candidates;
        for (const CDB_ATOM_NODE* reg : m_registers)
            if (!reg->get_output_term_by_type(DB_OPORT_REGOUT)->has_fanout_less_than(2, CDB_TRAVERSE_HIERARCHY))
                candidates.push_back(reg);
        return candidates;
    }
    uint32_t first_id() const { return m_first_id; }
    void run() { dup_regs_for_retiming(env()).run(); }

private:
    struct PARTITION {
        CDB_ATOM_NETLIST* netlist = nullptr;
        CDB_ATOM_BLACKBOX* box = nullptr;        // null for the top
        CDB_ATOM_OTERM* clocks[2] = {nullptr, nullptr};
        std::vector<CDB_ATOM_NODE*> cells;
    };

    void make_clocks() {
        m_partitions.resize(PARTITIONS);
        m_partitions[0].netlist = env()->get_atom_netlist();
        for (int c = 0; c < 2; ++c) m_partitions[0].clocks[c] = add(CDB_ATOM_TYPE_CLKBUF)->get_preferred_oterm();
        for (int p = 1; p < PARTITIONS; ++p) {
            PARTITION& part = m_partitions[p];
            part.netlist = m_partitions[0].netlist->create_owned_netlist("p" + std::to_string(p));
            part.box = cdb_create_blackbox(m_partitions[0].netlist, part.netlist, "box" + std::to_string(p));
            for (int c = 0; c < 2; ++c) part.clocks[c] = boundary_input(part, m_partitions[0].clocks[c]);
        }
    }

    CDB_ATOM_NODE* add_in(int partition, CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name("a");
        m_partitions[partition].netlist->add_node(atom);
        return atom;
    }
    CDB_ATOM_NODE* clocked(int partition, int clock) {
        CDB_ATOM_NODE* reg = add_in(partition, CDB_ATOM_TYPE_FF);
        m_partitions[partition].netlist->connect(reg->get_input_term_by_type(DB_PORT_CLK), m_partitions[partition].clocks[clock]);
        return reg;
    }
    // A new boundary input of the child partition driven from the top; returns its inner output.
    CDB_ATOM_OTERM* boundary_input(PARTITION& part, CDB_ATOM_OTERM* source) {
        const uint32_t number = part.netlist->num_input_ports();
        CDB_ATOM_NODE* port = cdb_create_port(part.netlist, CDB_ATOM_TYPE_PORT_IN, number, "in");
        m_partitions[0].netlist->connect(part.box->add_iterm(DB_PORT_BOUNDARY_IN, static_cast<uint16_t>(number)), source);
        return port->get_preferred_oterm();
    }

    // Nets are local, as in a synthesised netlist (and the host's design generator): a register
    // or cell drives cells made near it, with a few connections reaching further. Atoms lie in
    // memory in creation order, so a design wired at random would make every connection a cache
    // miss at 10^6 atoms and none at 10^4.
    void generate(int64_t atoms) {
        make_clocks();
        std::mt19937 random(7);
        std::vector<size_t> reg_places;  // each register's place among its partition's cells
        for (int64_t i = 0; i < atoms; ++i) {
            const int partition = int(i % PARTITIONS);
            if (i % 5 == 0) {
                m_registers.push_back(clocked(partition, int(random() % 2)));
                reg_places.push_back(m_partitions[partition].cells.size());
            } else {
                m_partitions[partition].cells.push_back(add_in(partition, CDB_ATOM_TYPE_LCELL_COMB));
            }
        }
        // Each register drives 1-64 cell inputs (mostly few), a tenth of them in a child partition
        // when it sits in the top; each cell drives one input of a cell or a register.
        for (size_t r = 0; r < m_registers.size(); ++r) {
            CDB_ATOM_NODE* reg = m_registers[r];
            const int home = partition_of(reg);
            const int fanout = random() % 8 == 0 ? 1 + int(random() % 64) : 1 + int(random() % 4);
            for (int f = 0; f < fanout; ++f) {
                const int target = home == 0 && random() % 10 == 0 ? 1 + int(random() % (PARTITIONS - 1)) : home;
                drive_free_input(target, reg_places[r], reg->get_preferred_oterm(), random);
            }
        }
        for (int p = 0; p < PARTITIONS; ++p) {
            const std::vector<CDB_ATOM_NODE*>& cells = m_partitions[p].cells;
            for (size_t c = 0; c < cells.size(); ++c) {
                if (random() % 4 == 0) {
                    // Registers are every fifth atom and partitions take atoms in turn.
                    const size_t place = (c * PARTITIONS + size_t(p)) / 5;
                    CDB_ATOM_NODE* sink = m_registers[near(place, m_registers.size(), random)];
                    if (partition_of(sink) == p && !sink->get_input_term_by_type(DB_PORT_D)->is_connected())
                        m_partitions[p].netlist->connect(sink->get_input_term_by_type(DB_PORT_D), cells[c]->get_preferred_oterm());
                } else {
                    drive_free_input(p, c, cells[c]->get_preferred_oterm(), random);
                }
            }
        }
    }

    // A position near `place` below `size`: mostly within 64, else mostly within 1024, else anywhere.
    static size_t near(size_t place, size_t size, std::mt19937& random) {
        for (const size_t window : {size_t{64}, size_t{1024}}) {
            if (random() % 10 == 0) continue;
            const size_t low = place > window ? place - window : 0;
            const size_t high = std::min(size, place + window + 1);
            if (low < high) return low + random() % (high - low);
        }
        return random() % size;
    }

    int partition_of(const CDB_ATOM_NODE* atom) const {
        for (int p = 0; p < PARTITIONS; ++p)
            if (m_partitions[p].netlist == atom->get_parent_netlist()) return p;
        return 0;
    }

    // Connects a free input of a cell of the partition near `place` to the source (through a
    // boundary input when the source sits in the top and the cell in a child); nothing when none
    // is free.
    void drive_free_input(int partition, size_t place, CDB_ATOM_OTERM* source, std::mt19937& random) {
        PARTITION& part = m_partitions[partition];
        CDB_ATOM_NODE* cell = part.cells[near(place, part.cells.size(), random)];
        for (CDB_ATOM_ITERM* iterm : cell->iterm_slots()) {
            if (iterm->is_connected()) continue;
            if (source->get_my_node()->get_parent_netlist() != part.netlist) source = boundary_input(part, source);
            part.netlist->connect(iterm, source);
            return;
        }
    }

    std::vector<PARTITION> m_partitions;
    std::vector<CDB_ATOM_NODE*> m_registers;
    uint32_t m_first_id = CDB_ATOM_NODE::get_next_id();  // every atom of the design comes later
};

void report(benchmark::State& state, int64_t atoms, int64_t heap_bytes, int64_t page_faults) {
    state.counters["atoms"] = benchmark::Counter(double(atoms), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["heap_bytes"] = double(heap_bytes);
    state.counters["faults"] = benchmark::Counter(double(page_faults), benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_kb"] = double(resource_usage().ru_maxrss);
}

std::unique_ptr<DUP_REG_DESIGN> design_for(int64_t arg) {
    return arg > 0 ? DUP_REG_DESIGN::generated(arg) : DUP_REG_DESIGN::chain(-arg);
}

// Whole runs; a negative argument is the chain of that many cells.
void BM_dup_regs(benchmark::State& state) {
    const int64_t arg = state.range(0);
    int64_t heap = 0;
    int64_t faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        journal_clear();
        std::unique_ptr<DUP_REG_DESIGN> design = design_for(arg);
        const int64_t before = heap_in_use();
        const int64_t faults_before = resource_usage().ru_minflt;
        state.ResumeTiming();
        design->run();
        state.PauseTiming();
        faults += resource_usage().ru_minflt - faults_before;
        heap = heap_in_use() - before;
        design.reset();
        state.ResumeTiming();
    }
    report(state, arg > 0 ? arg : -arg, heap, faults);
}

// The fanout records of every register's fanout atoms, into a fresh cache per iteration.
template <class CACHE>
void BM_fanout_cache(benchmark::State& state) {
    const int64_t arg = state.range(0);
    const std::unique_ptr<DUP_REG_DESIGN> design = design_for(arg);
    int64_t heap = 0;
    int64_t faults = 0;
    for (auto _ : state) {
        const int64_t before = heap_in_use();
        const int64_t faults_before = resource_usage().ru_minflt;
        CACHE cache;
        if constexpr (std::is_same_v<CACHE, DENSE_CACHE>) {
            cache.first_id = design->first_id();
            cache.records.resize(CDB_ATOM_NODE::get_next_id() - cache.first_id);
        }
        TAVRO_DUP_REG_FANOUT_WALK<CACHE> walk(cache, false);
        for (const CDB_ATOM_NODE* reg : design->registers())
            for (const CDB_ATOM_ITERM* iterm : reg->get_output_term_by_type(DB_OPORT_REGOUT)->cfanout(CDB_TRAVERSE_HIERARCHY))
                benchmark::DoNotOptimize(&walk.run(iterm->get_my_node()));
        heap = heap_in_use() - before;
        faults += resource_usage().ru_minflt - faults_before;
    }
    report(state, arg > 0 ? arg : -arg, heap, faults);
}

// The floor under the classification: the mode-1 fanout walk over every candidate's fanout cone,
// through logic cells and logic modules as deep as the classification looks and entering each
// cell once, in the classification's order, with no records and no duplication. `entered` holds
// a bit per atom id from the design's first on.
int64_t walk_fanout_cones(const std::vector<const CDB_ATOM_NODE*>& candidates, uint32_t first_id,
                          std::vector<bool>& entered) {
    using FANOUT_WALK = CDB_ATOM_FANOUT_ITERATOR<1>;
    struct FRAME {
        const CDB_ATOM_NODE* atom;
        size_t oterm_slot;
        FANOUT_WALK position;
    };
    std::vector<FRAME> path;
    int64_t terminals = 0;
    // Places the frame's walk on its first output from `oterm_slot` on that has a fanout entry;
    // false once every output is done.
    const auto on_fanout = [](FRAME& frame) {
        const auto& slots = frame.atom->oterm_slots();
        for (; frame.oterm_slot < slots.size(); ++frame.oterm_slot) {
            if (!slots[frame.oterm_slot]) continue;
            frame.position = FANOUT_WALK::first(slots[frame.oterm_slot], CDB_TRAVERSE_HIERARCHY, false);
            if (*frame.position) return true;
        }
        return false;
    };
    // A terminal's atom ends there; a cell not entered before goes on the path.
    const auto enter = [&](const CDB_ATOM_NODE* atom) {
        ++terminals;
        if (!tavro_dup_reg_looks_through(atom) || entered[atom->get_id() - first_id]) return;
        entered[atom->get_id() - first_id] = true;
        path.push_back(FRAME{atom, 0, {}});
        if (!on_fanout(path.back())) path.pop_back();
    };
    for (const CDB_ATOM_NODE* reg : candidates) {
        for (const CDB_ATOM_ITERM* iterm : reg->get_output_term_by_type(DB_OPORT_REGOUT)->cfanout(CDB_TRAVERSE_HIERARCHY)) {
            enter(iterm->get_my_node());
            while (!path.empty()) {
                FRAME& frame = path.back();
                const CDB_ATOM_NODE* next = (*frame.position)->get_my_node();
                ++frame.position;
                if (!*frame.position) {
                    ++frame.oterm_slot;
                    if (!on_fanout(frame)) path.pop_back();
                }
                enter(next);
            }
        }
    }
    return terminals;
}

void BM_fanout_walk(benchmark::State& state) {
    const int64_t arg = state.range(0);
    const std::unique_ptr<DUP_REG_DESIGN> design = design_for(arg);
    const std::vector<const CDB_ATOM_NODE*> candidates = design->candidates();
    std::vector<bool> entered(CDB_ATOM_NODE::get_next_id() - design->first_id());
    int64_t faults = 0;
    for (auto _ : state) {
        const int64_t faults_before = resource_usage().ru_minflt;
        std::fill(entered.begin(), entered.end(), false);
        benchmark::DoNotOptimize(walk_fanout_cones(candidates, design->first_id(), entered));
        faults += resource_usage().ru_minflt - faults_before;
    }
    report(state, arg > 0 ? arg : -arg, 0, faults);
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(-100000)->ArgName("atoms")->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_dup_regs)->Apply(sizes);
BENCHMARK(BM_fanout_walk)->Apply(sizes);
BENCHMARK(BM_fanout_cache<TAVRO_DUP_REG_FANOUT_CACHE>)->Apply(sizes);
BENCHMARK(BM_fanout_cache<ABSL_CACHE>)->Apply(sizes);
BENCHMARK(BM_fanout_cache<DENSE_CACHE>)->Apply(sizes);

BENCHMARK_MAIN();
