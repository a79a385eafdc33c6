// Save, load and print of generated fitter-API states of 10^4 to 10^6 nodes (fanout 4, hierarchy
// 8 levels deep), side by side with cereal's binary archive over the same records. Reported per
// run: bytes per second, time per node and, for loads, the peak heap a load adds relative to the
// heap the state itself takes.
#include "bench_heap_peak.h"
#include "fit_state/tavro_fit_state_archive.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state/tavro_fit_state_reading.h"
#include "fit_state/tavro_fit_state_validate.h"
#include "fitter/fit/fit_state.h"
#include "ktl_tie_containers.h"
#include "ktl_tie_reader.h"
#include "ktl_tie_writer.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/unordered_set.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/variant.hpp>
#include <cereal/types/vector.hpp>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <streambuf>

// cereal over the same records: every record through its tie, the containers through their walk.
namespace cereal {

// One function serves both directions: cereal calls it for saving and for loading, and the tie
// hands out references to the members, so a load writes straight into the record.
template <class ARCHIVE, class T>
    requires KTL::TIE_MEMBER_RECORD<T> || (KTL::TIE_ACCESS_RECORD<T> && !KTL::TIE_MADE_RECORD<T>)
void serialize(ARCHIVE& archive, T& record) {
    // The comma fold visits the members from left to right, so a save and a load go through them
    // in the same order. The binary format stores no names, which makes that order the only thing
    // that matches a value to its member.
    std::apply([&](auto&... members) { (archive(members), ...); }, KTL::tie_members(record));
}

// The map is stored as its plain value vector; no ids are written, and the load below builds the
// map again from the values alone.
template <class ARCHIVE, class ID, class V>
void save(ARCHIVE& archive, const KTL::STRONG_ID_VALUE_MAP<ID, V>& map) {
    archive(map.values());
}
template <class ARCHIVE, class ID, class V>
void load(ARCHIVE& archive, KTL::STRONG_ID_VALUE_MAP<ID, V>& map) {
    // The values are read into a separate vector and the map is replaced as a whole, so nothing it
    // held before the load survives.
    std::vector<V> values;
    archive(values);
    map = KTL::STRONG_ID_VALUE_MAP<ID, V>(std::move(values));
}

// Strings, vectors and unordered sets are left out because the cereal headers included above
// already bring functions for them, and a second match would make the call ambiguous.
template <class ARCHIVE, class C>
    requires KTL::TIE_CONTAINER<C> && (!std::is_same_v<C, std::string>) && (!KTL::is_specialization_v<C, std::vector>) &&
             (!KTL::is_specialization_v<C, std::unordered_set>)
void save(ARCHIVE& archive, const C& container) {
    using TRAITS = KTL::TIE_SEQUENCE_TRAITS<C>;
    // The element count goes first, since the load has no other way to know where the container
    // ends.
    archive(make_size_tag(size_type(TRAITS::count(container))));
    if constexpr (KTL::TIE_MAP<C>)
        TRAITS::for_each(container, [&](const auto& k, const auto& v) { archive(k, v); });
    else
        TRAITS::for_each(container, [&](const auto& e) { archive(e); });
}
// Counterpart of the save above, with three ways to fill a container: key and value pairs for
// maps, one whole vector where the traits offer assign, and single adds for the rest.
template <class ARCHIVE, class C>
    requires KTL::TIE_CONTAINER<C> && (!std::is_same_v<C, std::string>) && (!KTL::is_specialization_v<C, std::vector>) &&
             (!KTL::is_specialization_v<C, std::unordered_set>)
void load(ARCHIVE& archive, C& container) {
    using TRAITS = KTL::TIE_SEQUENCE_TRAITS<C>;
    size_type count;
    archive(make_size_tag(count));
    if constexpr (KTL::TIE_MAP<C>) {
        // The container is prepared with the stored count before the first add.
        TRAITS::prepare(container, count);
        for (size_type i = 0; i < count; ++i) {
            // Key and value are declared inside the loop because each pass moves them into the
            // container; the next pass needs fresh objects to read into.
            typename TRAITS::KEY key;
            typename TRAITS::VALUE value;
            archive(key, value);
            TRAITS::add(container, std::move(key), std::move(value));
        }
    } else if constexpr (requires(std::vector<typename TRAITS::ELEMENT>&& e) { TRAITS::assign(container, std::move(e)); }) {
        // The elements are made first and then read in place, so the element type must be default
        // constructible. The finished vector is handed over in one move.
        std::vector<typename TRAITS::ELEMENT> elements(count);
        for (auto& e : elements) archive(e);
        TRAITS::assign(container, std::move(elements));
    } else {
        TRAITS::prepare(container, count);
        for (size_type i = 0; i < count; ++i) {
            typename TRAITS::ELEMENT e;
            archive(e);
            TRAITS::add(container, std::move(e));
        }
    }
}

}  // namespace cereal

namespace {

using namespace FIT;

// ---- The generated state -------------------------------------------------------------------

constexpr int FANOUT = 4;
// Counts all levels: the top instance, six levels of nested instances and the netlist nodes as
// leaves.
constexpr int HIERARCHY_DEPTH = 8;

// The tables are indexed by type id, so their order must agree with the ids that generated_state
// hands out: node types 0 to 3, output port types 0 to 2 and input port types 0 to 3.
SYMBOL_TABLE symbol_table() {
    SYMBOL_TABLE t;
    t.node_types = KTL::STRONG_ID_VALUE_MAP<TYPE_ID, std::string>({"LUT", "FF", "RAM", "MAC"});
    t.oport_types = KTL::STRONG_ID_VALUE_MAP<OPORT_TYPE_ID, std::string>({"COMBOUT", "Q", "DOUT"});
    t.iport_types = KTL::STRONG_ID_VALUE_MAP<IPORT_TYPE_ID, std::string>({"DATAA", "DATAB", "D", "CLK"});
    t.parameters.resize(4);
    // Only node type 0 gets a parameter; the resize above leaves the other three with empty sets.
    t.parameters[0].insert(std::string("lut_mask"), PARAM_DEFINITION(STRING_PARAM_DEFINITION{"string", "FFFF", {}, {}}));
    t.node_oports = {{OPORT_TYPE_ID(0)}, {OPORT_TYPE_ID(1)}, {OPORT_TYPE_ID(2)}, {OPORT_TYPE_ID(2)}};
    // All four node types list the same four input port types, one for each of the FANOUT inputs
    // that generated_state connects.
    t.node_iports.assign(4, {IPORT_TYPE_ID(0), IPORT_TYPE_ID(1), IPORT_TYPE_ID(2), IPORT_TYPE_ID(3)});
    t.cache.core_node_types = {CORE_NODE_TYPE::LUT, CORE_NODE_TYPE::FF, CORE_NODE_TYPE::RAM, CORE_NODE_TYPE::MAC};
    return t;
}

std::string numbered(const char* prefix, unsigned number) {
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

// Instances nested HIERARCHY_DEPTH - 1 levels deep, the netlist nodes as the leaves below them.
HIERARCHY_FOREST hierarchy(unsigned nodes) {
    HIERARCHY_FOREST f;
    // Chosen so that the deepest instances hold a hundred or more leaves each. For 10^4 nodes,
    // 625^(1/7) is about 2.5, which gives 2 and 2^6 = 64 deepest instances; for 10^6 nodes it is
    // about 4.8, which gives 4 and 4^6 = 4096.
    const int branching = std::max(2, int(std::pow(double(nodes) / 16, 1.0 / (HIERARCHY_DEPTH - 1))));
    std::vector<int> level{f.allocate_node({"top", PLAIN_INSTANCE{}})};
    f.first_root = f.last_root = level[0];
    // Runs for depths 1 to 6. Only the newest level is kept, as the next one hangs from it and the
    // leaves hang from the last.
    for (int depth = 1; depth < HIERARCHY_DEPTH - 1; ++depth) {
        std::vector<int> next;
        for (int parent : level)
            for (int b = 0; b < branching; ++b) next.push_back(f.append_child(parent, {numbered("inst", unsigned(b)), PLAIN_INSTANCE{}}));
        level = std::move(next);
    }
    // Leaves are dealt out in turn, so the deepest instances differ by at most one leaf. With 64
    // of them, node 70 goes to the one at index 6.
    for (unsigned n = 0; n < nodes; ++n) f.append_child(level[n % level.size()], {numbered("n", n), NODE_ID(n)});
    return f;
}

// Uses no random numbers, so a node count always gives the same state and runs can be compared.
STATE generated_state(unsigned nodes) {
    STATE s;
    s.symbol_table = symbol_table();
    // The smallest square grid with room for all nodes at four per position: 10^4 nodes give a
    // side of 50, and 50 * 50 * 4 = 10^4.
    const short side = short(std::ceil(std::sqrt(double(nodes) / 4)));
    s.device.nx = s.device.ny = side;
    s.device.resource_count.assign(size_t(side) * side, 4);
    NETLIST& n = s.netlist;
    n.graph.node_data.resize(nodes);
    n.graph.oterm_fanout.reserve(nodes);
    n.graph.oterm_fanin.reserve(nodes * FANOUT);
    for (unsigned i = 0; i < nodes; ++i) {
        n.nodes.push_back(NODE_ID(i));
        n.types.push_back(TYPE_ID(i % 4));
        NODE_DATA& data = n.graph.node_data[i];
        const OTERM out{NODE_ID(i), {OPORT_TYPE_ID(i % 3), 0}};
        data.oports = {out.port};
        for (int k = 0; k < FANOUT; ++k) {
            // Mirrors the fanout formula below, so both directions describe the same connections.
            // With 10^4 nodes, node 0 drives node 8 at port 1, and node 8 finds its driver there
            // as (8 + 9999 - 7) % 10^4 = 0. Adding nodes before subtracting keeps the unsigned
            // value from wrapping, which needs at least 22 nodes.
            const unsigned driver = (i + nodes - 1 - unsigned(k) * 7) % nodes;
            const IPORT port{IPORT_TYPE_ID(k), 0};
            data.fanout.push_back({NODE_ID((i + 1 + unsigned(k) * 7) % nodes), port});
            data.fanin.push_back({port, {NODE_ID(driver), {OPORT_TYPE_ID(driver % 3), 0}}});
            n.graph.oterm_fanin.insert(ITERM{NODE_ID(i), port}, OTERM{NODE_ID(driver), {OPORT_TYPE_ID(driver % 3), 0}});
        }
        n.graph.oterm_fanout.insert(out, std::pair<uint32_t, uint32_t>(0, FANOUT));
        if (i % 10 == 0) n.iterm_data.insert(ITERM{NODE_ID(i), {IPORT_TYPE_ID(0), 0}}, ITERM_DATA{true, false});
        // Fills the grid row by row and starts over after side * side nodes. At 10^4 nodes, node
        // 130 lands on x 30, y 2, and node 2500 is back at 0, 0.
        const short x = short(i % unsigned(side)), y = short((i / unsigned(side)) % unsigned(side));
        s.placement.locations.push_back({x, y, 0});
        s.float_placement.locations.push_back({x + 0.5f, y + 0.25f, 0});
    }
    n.hierarchy.forest = hierarchy(nodes);
    // The first id that no generated node uses.
    n.next_id = NODE_ID(nodes);
    s.placement.enable_xy_map(side, side);
    s.float_placement.enable_xy_map(side, side);
    s.constraints.node_to_constraint.assign(nodes, CONSTRAINT_ID());
    s.macros.macro_for_node.assign(nodes, MACRO_ID());
    return s;
}

// ---- Memory streams and figures ------------------------------------------------------------

// Appends into a string reserved for the whole file, so neither writer pays for growth.
struct STRING_SINK : std::streambuf {
    std::string bytes;
    // Returning n reports that everything was taken; a smaller number would put the stream into a
    // failed state.
    std::streamsize xsputn(const char* s, std::streamsize n) override { return bytes.append(s, size_t(n)), n; }
    // No put area is ever set, so single characters arrive here one by one.
    int_type overflow(int_type c) override { return bytes.push_back(char(c)), c; }
};
// Reads a string in place.
struct VIEW_SOURCE : std::streambuf {
    // Only a pointer is kept, so the string must outlive the buffer. The cast is needed because
    // setg takes non-const pointers. At the end of the string, the inherited underflow reports end
    // of file.
    explicit VIEW_SOURCE(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }
};

// This machine is a virtual one on which touching a fresh page costs far more than any encoder
// work; freed memory stays in the heap, so that every run after the warm-up measures the
// encoders and not the first touch of their memory.
const bool g_heap_kept = [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    return true;
}();

// The two encoders under comparison; each archive flushes when it goes out of scope.
void write_tie(std::ostream& out, const STATE& state) {
    KTL::TIE_SINK sink(out);
    KTL::tie_write(sink, state, true);
}
void write_cereal(std::ostream& out, const STATE& state) {
    cereal::BinaryOutputArchive archive(out);
    archive(state);
}

// Holds both encodings beside the state: the load benchmarks read them, and the save benchmarks
// take their buffer capacity from them.
struct FIXTURE {
    STATE state;
    std::string tie_bytes;
    std::string cereal_bytes;
    double state_mb = 0;  // heap the state takes
};

// Builds a state once per node count and keeps it until the program ends. References stay valid
// when other sizes are added, because map entries do not move.
const FIXTURE& fixture(unsigned nodes) {
    static std::map<unsigned, FIXTURE> fixtures;
    auto [it, inserted] = fixtures.try_emplace(nodes);
    if (inserted) {
        const int64_t before = g_heap_bytes;
        it->second.state = generated_state(nodes);
        // Taken before the encodings are made, so that their strings do not count towards the
        // state.
        it->second.state_mb = heap_mb(g_heap_bytes - before);
        std::ostringstream tie;
        write_tie(tie, it->second.state);
        it->second.tie_bytes = tie.str();
        std::ostringstream cereal_out;
        write_cereal(cereal_out, it->second.state);
        it->second.cereal_bytes = cereal_out.str();
    }
    return it->second;
}

// Call it after the timing loop, when the iteration count is final. The inverted rate is time per
// node: 10^4 nodes at 2 ms an iteration give 200 ns.
void report(benchmark::State& run, unsigned nodes, size_t bytes) {
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(bytes));
    run.counters["time_per_node"] =
        benchmark::Counter(double(nodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Benchmarks ----------------------------------------------------------------------------

// Saves into a buffer whose capacity the fixture's encoding already reserved.
void save_into_reserved_buffer(benchmark::State& run, void (*write)(std::ostream&, const STATE&),
                               std::string FIXTURE::*encoded) {
    const unsigned nodes = unsigned(run.range(0));
    const FIXTURE& f = fixture(nodes);
    STRING_SINK buffer;
    // Copying the encoding gives the buffer its capacity; clear in the loop drops the bytes and
    // keeps the memory.
    buffer.bytes = f.*encoded;
    for (auto _ : run) {
        buffer.bytes.clear();
        std::ostream out(&buffer);
        write(out, f.state);
        benchmark::DoNotOptimize(buffer.bytes.data());
    }
    report(run, nodes, (f.*encoded).size());
}
void BM_TieSave(benchmark::State& run) { save_into_reserved_buffer(run, write_tie, &FIXTURE::tie_bytes); }
void BM_CerealSave(benchmark::State& run) { save_into_reserved_buffer(run, write_cereal, &FIXTURE::cereal_bytes); }

void BM_TieLoad(benchmark::State& run) {
    const unsigned nodes = unsigned(run.range(0));
    const FIXTURE& f = fixture(nodes);
    double peak = 0;
    for (auto _ : run) {
        const int64_t before = reset_heap_peak();
        VIEW_SOURCE buffer(f.tie_bytes);
        KTL::TIE_SOURCE source(buffer, f.tie_bytes.size());
        // The first eight bytes are taken off here; tie_read starts at what follows them.
        source.take_scalar<uint64_t>();
        STATE state = KTL::tie_read<STATE>(source);
        // The consistency check runs inside the timed loop, so the tie load's time includes it,
        // while the cereal load below runs none.
        benchmark::DoNotOptimize(tavro_fit_state_is_consistent(state));
        peak = std::max(peak, heap_mb(g_heap_peak - before));
    }
    report(run, nodes, f.tie_bytes.size());
    // The peak includes the loaded state itself: 1 means no extra memory, and 150 MB for a state
    // of 100 MB gives 1.5.
    run.counters["load_peak_per_state"] = peak / f.state_mb;
}

void BM_CerealLoad(benchmark::State& run) {
    const unsigned nodes = unsigned(run.range(0));
    const FIXTURE& f = fixture(nodes);
    double peak = 0;
    for (auto _ : run) {
        const int64_t before = reset_heap_peak();
        VIEW_SOURCE buffer(f.cereal_bytes);
        std::istream in(&buffer);
        STATE state;
        {
            // The inner scope ends the archive before the state is used, while the state lives on.
            cereal::BinaryInputArchive archive(in);
            archive(state);
        }
        benchmark::DoNotOptimize(state.netlist.nodes.data());
        peak = std::max(peak, heap_mb(g_heap_peak - before));
    }
    report(run, nodes, f.cereal_bytes.size());
    run.counters["load_peak_per_state"] = peak / f.state_mb;
}

// The state file itself, through the module's save and load.
void BM_TieFileRoundTrip(benchmark::State& run) {
    const unsigned nodes = unsigned(run.range(0));
    const FIXTURE& f = fixture(nodes);
    const std::string path = (std::filesystem::temp_directory_path() / "fit_state_bench.bin").string();
    for (auto _ : run) {
        save_fit_state(path.c_str(), f.state, true);
        benchmark::DoNotOptimize(load_fit_state(path.c_str(), true).has_value());
    }
    std::filesystem::remove(path);
    // Each pass writes the encoding once and reads it once, hence twice its size.
    report(run, nodes, 2 * f.tie_bytes.size());
}

// Counts what it is given.
struct COUNTING_SINK : std::streambuf {
    size_t count = 0;
    std::streamsize xsputn(const char*, std::streamsize n) override { return count += size_t(n), n; }
    int_type overflow(int_type c) override { return ++count, c; }
};

void BM_Print(benchmark::State& run) {
    const unsigned nodes = unsigned(run.range(0));
    const FIXTURE& f = fixture(nodes);
    size_t printed = 0;
    for (auto _ : run) {
        COUNTING_SINK counter;
        std::ostream out(&counter);
        print_fit_state(out, f.state, KTL::TIE_DEBUG_FILE_LAYOUT);
        // Every pass prints the same state, so the last pass's count stands for all of them.
        printed = counter.count;
    }
    report(run, nodes, printed);
}

// Shared by all six benchmarks so that they run on the same sizes. The second of warm-up lets the
// heap grow before anything is measured.
#define STATE_SIZES Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1)
BENCHMARK(BM_TieSave)->STATE_SIZES;
BENCHMARK(BM_CerealSave)->STATE_SIZES;
BENCHMARK(BM_TieLoad)->STATE_SIZES;
BENCHMARK(BM_CerealLoad)->STATE_SIZES;
BENCHMARK(BM_TieFileRoundTrip)->STATE_SIZES;
BENCHMARK(BM_Print)->STATE_SIZES;

}  // namespace

BENCHMARK_MAIN();
