// KTL::DENSE_HASH and KTL_HASH_LITE against std::unordered_map (and absl::flat_hash_map when it
// is installed): insertion, successful and failed lookups, erase-heavy churn and iteration with
// integer, pointer and pair keys, the walk of a table filled in its own walk order, the read of a
// randomly filled table's entries in walk order without the walk's loop, and port translation's
// pattern of routing-element look-ups. A default run leaves out the tables of 10^7 entries, with
// which it took more than five minutes; --benchmark_filter=/10000000/ runs them (the figures at
// 10^7 below come from such runs).
//
// What holds now (release build, CPU time, a shared 8-core machine at load 24; lookups: three
// interleaved runs against the build before the change; iteration: one run, median of 3):
// - KTL::DENSE_HASH lookups at 10^4 are faster than std::unordered_map's: int hits 22 us against
//   51, int misses 30 us against 80 (178 us before: the probe was one loop, and where the
//   compiler placed it made int misses or int hits 2-3x slower), pair and pointer keys alike.
//   A lookup that ends at its first slot now takes no loop branch.
// - KTL_HASH_LITE iteration at 10^7. The walk's look-ahead (chain heads 64 buckets ahead, second
//   nodes 32 ahead) now runs: it sat in a helper that did nothing but prefetch, which GCC took for
//   a function without effects and dropped, so the figures of earlier versions were of a walk
//   without it. Arenas past 2 MB cut their node chunks from 2 MB huge-page slabs and bucket
//   arrays of 2 MB and more lie in huge pages, so where the kernel grants huge pages (here
//   between a third and two thirds of them, the machine's memory being fragmented) a node read
//   no longer misses the TLB as well. Figures are noisy: the machine ran at load 14 to 27.
//   Before and after in alternating runs: int keys, best of 5, load 14-25: 246 / 269 ms before,
//   191 / 187 now. Medians of 3, load 22-27, two rounds: int 1163 / 551 ms before, 605 / 610
//   now; pointer 657 / 478 before, 583 / 295 now; pair 1741 / 974 before, 1178 / 566 now;
//   abseil in the same runs 52-173 ms, so now 3.3x to 11.6x abseil. Within 2x is not reached
//   while the order is fixed: the walk visits buckets in order, nodes never move and lie in
//   insertion order, so after a fill in random order each node costs a cache line of its own
//   (about five times the bytes abseil reads); the look-ahead overlaps the misses but does not
//   remove them. At 10^4, where the table is in cache, the look-ahead was a cost (int 14-21 us
//   before, 39-47 us with it, load 22), so it runs only from 65,536 buckets up. With that, at
//   load 3.4, medians of 3: int 8.5 us at 10^4 (absl 15.8), 186 ms at 10^7 (absl 45.8, 4.1x).
//   Filled in its own walk order
//   (iterate_in_walk_order) the walk was 1.95x abseil with int keys, 0.46x with pair and 0.32x
//   with pointer keys.
// - Why 2x of abseil does not hold for the walk after a random fill: nodes stay where they were
//   made (references to entries survive growth) and the walk goes in bucket order, so it must
//   read every node at random. gather_in_walk_order reads the same nodes in the same order
//   through a dense array of their addresses with a look-ahead, without empty buckets, chains or
//   branches: no such walk can beat it, and it is already about 2x abseil. CPU ms at 10^7,
//   medians of 3, load 52-85, iterate / gather / abseil: int 301 / 108 / 52.7 (5.7x, gather
//   2.05x), pointer 161 / 137 / 44.7 (3.6x, 3.1x), pair 166 / 99 / 48.9 (3.4x, 2.0x). A pointer
//   chase over 160 MB of huge pages took 470 ns a read at that load. Tried on the int walk and
//   dropped (a standalone copy of the table, one fill, variants alternating in 7 to 11 rounds,
//   CPU medians, load 42-46; the current walk 295-465 ms in the same runs): not asking for the
//   null heads of empty buckets (432 against 363: the test is a branch that half the buckets
//   mispredict), third nodes as well (leads 64/32/16: 569 against 465; 128/64/32: 479 against
//   363), longer leads 128/64 and 256/128 (no better), the second node asked for through a
//   branch-free link (410 against 295), heads and second nodes asked for a block of 16 to 64
//   buckets at a time (455-590 against 309). The int walk stays 2.8x its gather: chains (3 nodes
//   in 10 are not heads at a load of 0.75) and buckets empty at random make its branches
//   unpredictable; pointer and pair keys fill the buckets more evenly.
// - KTL::DENSE_HASH int hits at 10^4 stay faster than std::unordered_map's: 19.8 us against
//   45.4 (CPU medians of 5, load 85-110).
// - Port translation's pattern, KTL::DENSE_HASH / absl::flat_hash_map: 10^4 gids 1.8 (earlier
//   runs on a machine with a core kept free: 10^6 1.09, 10^7 0.99). At 10^4 the 12,500 entries
//   pass three quarters of 16,384 slots, so the table doubles once more near the end, where
//   absl's seven-eighths load does not.
#include "bench_ratio.h"
#include "ktl_dense_hash.h"
#include "ktl_hash_lite.h"
#include "prefetch_line.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if TAVRO_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

struct NETLIST_NODE;  // pointer keys are addresses only, never dereferenced
using POINTER = const NETLIST_NODE*;
using PAIR = std::pair<int, int>;

// A bijective mix, so that distinct inputs give distinct, random-looking keys.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    return x ^ (x >> 16);
}

template <class Key>
Key make_key(uint32_t i);
template <>
int make_key<int>(uint32_t i) {
    return static_cast<int>(mix(i));
}
template <>
POINTER make_key<POINTER>(uint32_t i) {
    return reinterpret_cast<POINTER>(uintptr_t{0x7f0000000000} + uintptr_t{i} * 48);  // 48-byte objects
}
template <>
PAIR make_key<PAIR>(uint32_t i) {
    return {static_cast<int>(mix(i >> 3)), static_cast<int>(i & 7)};
}

// Keys 0..n-1 (present, in insertion order and in another order for lookups) and n..2n-1
// (absent), each in a random order. Looking keys up in their insertion order would favour node
// tables, whose nodes then lie in memory in lookup order.
template <class Key>
struct KEYS {
    std::vector<Key> present;
    std::vector<Key> lookups;
    std::vector<Key> absent;
};

template <class Key>
const KEYS<Key>& keys(uint32_t n) {
    static std::map<uint32_t, KEYS<Key>> cache;
    auto [it, made] = cache.try_emplace(n);
    KEYS<Key>& k = it->second;
    if (made) {
        std::mt19937 random(n);
        for (uint32_t i = 0; i < n; ++i) {
            k.present.push_back(make_key<Key>(i));
            k.absent.push_back(make_key<Key>(n + i));
        }
        std::shuffle(k.present.begin(), k.present.end(), random);
        std::shuffle(k.absent.begin(), k.absent.end(), random);
        k.lookups = k.present;
        std::shuffle(k.lookups.begin(), k.lookups.end(), random);
    }
    return k;
}

struct PAIR_HASH {
    size_t operator()(const PAIR& p) const {
        return std::hash<uint64_t>()(uint64_t{static_cast<uint32_t>(p.first)} << 32 | static_cast<uint32_t>(p.second));
    }
};
template <class Key>
using STD_HASH = std::conditional_t<std::is_same_v<Key, PAIR>, PAIR_HASH, std::hash<Key>>;

// The tables' own interfaces, side by side.
struct STD_STYLE {
    template <class MAP, class Key>
    static void put(MAP& map, const Key& key, int value) {
        map.emplace(key, value);
    }
    template <class ENTRY>
    static const int& value(const ENTRY& entry) {
        return entry.second;
    }
    template <class ENTRY>
    static auto key(const ENTRY& entry) {
        return entry.first;
    }
};
struct KTL_STYLE {
    template <class MAP, class Key>
    static void put(MAP& map, const Key& key, int value) {
        map.insert(key, value);
    }
    template <class ENTRY>
    static const int& value(const ENTRY& entry) {
        return entry.value;
    }
    template <class ENTRY>
    static auto key(const ENTRY& entry) {
        return entry.key;
    }
};

template <class MAP, class STYLE, class Key>
MAP filled(const std::vector<Key>& present) {
    MAP map;
    for (size_t i = 0; i < present.size(); ++i) STYLE::put(map, present[i], static_cast<int>(i));
    return map;
}

template <class MAP, class STYLE, class Key>
void insert(benchmark::State& state, uint32_t n) {
    const auto& present = keys<Key>(n).present;
    for (auto _ : state) {
        MAP map = filled<MAP, STYLE>(present);
        benchmark::DoNotOptimize(map);
    }
}

template <class MAP, class STYLE, class Key, bool Hit>
void find(benchmark::State& state, uint32_t n) {
    const KEYS<Key>& k = keys<Key>(n);
    const MAP map = filled<MAP, STYLE>(k.present);
    const auto& probes = Hit ? k.lookups : k.absent;
    for (auto _ : state) {
        size_t found = 0;
        for (const Key& key : probes) found += map.find(key) != map.end();
        benchmark::DoNotOptimize(found);
    }
}

// Each pass erases every entry and inserts as many new keys, one for one.
template <class MAP, class STYLE, class Key>
void churn(benchmark::State& state, uint32_t n) {
    const KEYS<Key>& k = keys<Key>(n);
    MAP map = filled<MAP, STYLE>(k.present);
    bool forward = true;
    for (auto _ : state) {
        const auto& out = forward ? k.lookups : k.absent;
        const auto& in = forward ? k.absent : k.lookups;
        for (size_t i = 0; i < out.size(); ++i) {
            map.erase(out[i]);
            STYLE::put(map, in[i], static_cast<int>(i));
        }
        forward = !forward;
    }
    benchmark::DoNotOptimize(map);
}

template <class MAP, class STYLE>
void walk(benchmark::State& state, const MAP& map) {
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& entry : map) sum += STYLE::value(entry);
        benchmark::DoNotOptimize(sum);
    }
}

template <class MAP, class STYLE, class Key>
void iterate(benchmark::State& state, uint32_t n) {
    walk<MAP, STYLE>(state, filled<MAP, STYLE>(keys<Key>(n).present));
}

// The walk of a table filled in the order of its own walk: node tables then hold their nodes in
// memory in the order the walk visits them, so this is the walk's cost without the wait for
// nodes scattered over memory.
template <class MAP, class STYLE, class Key>
void iterate_in_walk_order(benchmark::State& state, uint32_t n) {
    std::vector<Key> walk_order;
    for (const auto& entry : filled<MAP, STYLE>(keys<Key>(n).present)) walk_order.push_back(STYLE::key(entry));
    walk<MAP, STYLE>(state, filled<MAP, STYLE>(walk_order));
}

// The entries of a table filled in random order, read in its walk order through a dense array of
// their addresses with a look-ahead: the memory cost of the walk without its own loop (no empty
// buckets, no chains, every read asked for in time). For a table whose nodes stay where they were
// made, no walk in bucket order gets below it.
template <class MAP, class STYLE, class Key>
void gather_in_walk_order(benchmark::State& state, uint32_t n) {
    constexpr size_t LEAD = 32;
    const MAP map = filled<MAP, STYLE>(keys<Key>(n).present);
    std::vector<const int*> values;
    for (const auto& entry : map) values.push_back(&STYLE::value(entry));
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i + LEAD < values.size()) prefetch_line(values[i + LEAD]);
            sum += *values[i];
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Port translation's pattern: a map from routing-element gids (bit 31 set) to routing nodes is
// built from a routing, then probed with gids of which about 60 % are present, a new gid being
// inserted after every fourth probe.
struct GID_PATTERN {
    std::vector<unsigned> present;
    std::vector<unsigned> probes;
    std::vector<unsigned> inserted;
};

const GID_PATTERN& gid_pattern(uint32_t n) {
    static std::map<uint32_t, GID_PATTERN> cache;
    auto [it, made] = cache.try_emplace(n);
    GID_PATTERN& p = it->second;
    if (made) {
        constexpr unsigned ROUTING_BIT = 0x80000000u;
        const auto gid = [](uint32_t i) { return (mix(i) & ~ROUTING_BIT) | ROUTING_BIT; };
        std::mt19937 random(n);
        for (uint32_t i = 0; i < n; ++i) p.present.push_back(gid(i));
        for (uint32_t i = 0; i < n; ++i) p.probes.push_back(i % 5 < 3 ? p.present[random() % n] : gid(n + i));
        for (uint32_t i = 0; i < n / 4; ++i) p.inserted.push_back(gid(2 * n + i));
    }
    return p;
}

template <class MAP, class STYLE>
void gid_lookups(benchmark::State& state, uint32_t n) {
    const GID_PATTERN& p = gid_pattern(n);
    for (auto _ : state) {
        MAP map = filled<MAP, STYLE>(p.present);
        size_t found = 0;
        for (size_t i = 0; i < p.probes.size(); ++i) {
            found += map.find(p.probes[i]) != map.end();
            if (i % 4 == 3) STYLE::put(map, p.inserted[i / 4], static_cast<int>(i));
        }
        benchmark::DoNotOptimize(found);
    }
}

template <class MAP, class STYLE>
void register_gid_lookups(const std::string& table, uint32_t n) {
    const std::string name = "gid_lookups/" + std::to_string(n) + "/" + table;
    benchmark::RegisterBenchmark(name.c_str(), gid_lookups<MAP, STYLE>, n)
        ->Unit(n >= 1000000 ? benchmark::kMillisecond : benchmark::kMicrosecond)
        ->MinTime(n >= 1000000 ? 0.1 : 0.3);
}

template <class MAP, class STYLE, class Key>
void register_table(const std::string& table, const std::string& key_kind, uint32_t n) {
    const auto add = [&](const char* workload, void (*run)(benchmark::State&, uint32_t)) {
        const std::string name = std::string(workload) + "/" + key_kind + "/" + std::to_string(n) + "/" + table;
        benchmark::RegisterBenchmark(name.c_str(), run, n)
            ->Unit(n >= 1000000 ? benchmark::kMillisecond : benchmark::kMicrosecond)
            ->MinTime(n >= 1000000 ? 0.1 : 0.3);
    };
    add("insert", insert<MAP, STYLE, Key>);
    add("find_hit", find<MAP, STYLE, Key, true>);
    add("find_miss", find<MAP, STYLE, Key, false>);
    add("churn", churn<MAP, STYLE, Key>);
    add("iterate", iterate<MAP, STYLE, Key>);
    add("iterate_in_walk_order", iterate_in_walk_order<MAP, STYLE, Key>);
    add("gather_in_walk_order", gather_in_walk_order<MAP, STYLE, Key>);
}

template <class Key>
void register_key(const std::string& key_kind, uint32_t n) {
    register_table<std::unordered_map<Key, int, STD_HASH<Key>>, STD_STYLE, Key>("std::unordered_map", key_kind, n);
    register_table<KTL::DENSE_HASH<Key, int>, KTL_STYLE, Key>("KTL::DENSE_HASH", key_kind, n);
    register_table<KTL_HASH_LITE<Key, int>, KTL_STYLE, Key>("KTL_HASH_LITE", key_kind, n);
#if TAVRO_HAVE_ABSL
    register_table<absl::flat_hash_map<Key, int>, STD_STYLE, Key>("absl::flat_hash_map", key_kind, n);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    for (uint32_t n : {10000u, 1000000u, 10000000u}) {
        register_key<int>("int", n);
        register_key<POINTER>("pointer", n);
        register_key<PAIR>("pair", n);
        register_gid_lookups<std::unordered_map<unsigned, int>, STD_STYLE>("std::unordered_map", n);
        register_gid_lookups<KTL::DENSE_HASH<unsigned, int>, KTL_STYLE>("KTL::DENSE_HASH", n);
#if TAVRO_HAVE_ABSL
        register_gid_lookups<absl::flat_hash_map<unsigned, int>, STD_STYLE>("absl::flat_hash_map", n);
#endif
    }
    // The tables of 10^7 entries take more than the few minutes a default run may: they run when
    // asked for (--benchmark_filter=/10000000/).
    return run_with_ratios(argc, argv, {"std::unordered_map"}, {}, "-/10000000/");
}
