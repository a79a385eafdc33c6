// KTL_SMALL_VECTOR against boost::container::small_vector (five elements inline, as ours holds
// five 32-bit ids) and std::vector: building from a range, copying, appending one element at a
// time, and reading the elements, for lengths that fit inline and some that do not.
#include "bench_ratio.h"
#include "ktl_small_vector.h"

#include <benchmark/benchmark.h>
#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Each timed iteration handles this many vectors, so a reported time covers 10000 of them, not
// one.
constexpr int VECTORS = 10000;

using KTL_VECTOR = KTL_SMALL_VECTOR<uint32_t>;
using BOOST_VECTOR = boost::container::small_vector<uint32_t, 5>;
using STD_VECTOR = std::vector<uint32_t>;

// Each library's way of filling a vector from a range and of appending one element.
void assign(KTL_VECTOR& v, const std::vector<uint32_t>& source) { v.assign_from_vector(source); }
void assign(BOOST_VECTOR& v, const std::vector<uint32_t>& source) { v.assign(source.begin(), source.end()); }
void assign(STD_VECTOR& v, const std::vector<uint32_t>& source) { v.assign(source.begin(), source.end()); }
// Passes the single element at value as the half-open range from &value to &value + 1, so exactly
// one element is added per call.
void append(KTL_VECTOR& v, const uint32_t& value) { v.append_range(&value, &value + 1); }
void append(BOOST_VECTOR& v, const uint32_t& value) { v.push_back(value); }
void append(STD_VECTOR& v, const uint32_t& value) { v.push_back(value); }

// Returns 1 up to length, so length 3 gives 1, 2, 3. A negative length would become a huge size_t
// in the cast.
std::vector<uint32_t> source(int length) {
    std::vector<uint32_t> values(static_cast<size_t>(length));
    std::iota(values.begin(), values.end(), 1u);
    return values;
}

// Fresh vectors filled from a range, as records are built once.
template <class VECTOR>
void build(benchmark::State& state, int length) {
    const std::vector<uint32_t> values = source(length);
    for (auto _ : state) {
        // Constructed and destroyed inside the loop, so the time also includes allocating the
        // outer vector and tearing down its elements.
        std::vector<VECTOR> vectors(VECTORS);
        for (VECTOR& v : vectors) assign(v, values);
        benchmark::DoNotOptimize(vectors.data());
    }
}

template <class VECTOR>
void copy(benchmark::State& state, int length) {
    const std::vector<uint32_t> values = source(length);
    // Filled once before timing starts; the loop then measures only copy construction and the
    // destruction of the copies.
    std::vector<VECTOR> originals(VECTORS);
    for (VECTOR& v : originals) assign(v, values);
    for (auto _ : state) {
        std::vector<VECTOR> copies(originals);
        benchmark::DoNotOptimize(copies.data());
    }
}

template <class VECTOR>
void push(benchmark::State& state, int length) {
    for (auto _ : state) {
        std::vector<VECTOR> vectors(VECTORS);
        for (VECTOR& v : vectors) {
            // Nothing is reserved first, so any growth on the way to length is part of the
            // measured cost.
            for (uint32_t i = 0; i < static_cast<uint32_t>(length); ++i) append(v, i);
        }
        benchmark::DoNotOptimize(vectors.data());
    }
}

template <class VECTOR>
void read(benchmark::State& state, int length) {
    const std::vector<uint32_t> values = source(length);
    std::vector<VECTOR> vectors(VECTORS);
    for (VECTOR& v : vectors) assign(v, values);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const VECTOR& v : vectors) {
            for (uint32_t x : v) sum += x;
        }
        // Using the sum keeps the compiler from dropping the read loop. At length 16 each vector
        // adds 136, so it ends at 1360000.
        benchmark::DoNotOptimize(sum);
    }
}

template <class VECTOR>
void register_vector(const char* label, int length) {
    // The function pointer type selects the template instance, and length reaches it as an extra
    // argument after the state. Names come out as "build/5/std::vector".
    const auto add = [&](const char* workload, void (*run)(benchmark::State&, int)) {
        const std::string name = std::string(workload) + "/" + std::to_string(length) + "/" + label;
        benchmark::RegisterBenchmark(name.c_str(), run, length)->Unit(benchmark::kMicrosecond);
    };
    add("build", build<VECTOR>);
    add("copy", copy<VECTOR>);
    add("push", push<VECTOR>);
    add("read", read<VECTOR>);
}

}  // namespace

int main(int argc, char** argv) {
    // Length 5 exactly fills the five inline elements of BOOST_VECTOR, while 8 and 16 exceed them.
    // Four workloads, three types and five lengths register 60 benchmarks.
    for (int length : {1, 3, 5, 8, 16}) {
        register_vector<KTL_VECTOR>("KTL_SMALL_VECTOR", length);
        register_vector<BOOST_VECTOR>("boost::small_vector", length);
        register_vector<STD_VECTOR>("std::vector", length);
    }
    // This text equals the label registered for BOOST_VECTOR, so change both together.
    return run_with_ratios(argc, argv, "boost::small_vector");
}
