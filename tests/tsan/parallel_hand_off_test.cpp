// What ThreadSanitizer sees of the project's oneTBB algorithms (built only in its flavour). The
// hand-off cases pass when the checker reports nothing: the caller's writes before the work and
// the workers' writes read after it are ordered. The race case runs alone and passes only when the
// checker reports the race in its loop body (tests/CMakeLists.txt checks the report).
#include "parallel_hand_off.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr int THREADS = 4;
constexpr size_t COUNT = 4096;

// Runs `work` on THREADS threads of an arena of its own, whatever the machine has.
void on_workers(const std::function<void()>& work) {
    const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, THREADS);
    tbb::task_arena(THREADS).execute(work);
}

// The caller fills `in` before the work; the work writes out[i] = in[i] + 1 for every i.
struct HAND_OFF_CASE {
    const char* what;
    void (*work)(const std::vector<int>& in, std::vector<int>& out);
};

const HAND_OFF_CASE HAND_OFF_CASES[] = {
    {"parallel_for over indices",
     [](const std::vector<int>& in, std::vector<int>& out) {
         par::parallel_for(size_t(0), in.size(), [&](size_t i) { out[i] = in[i] + 1; });
     }},
    {"parallel_for over a range, with a partitioner",
     [](const std::vector<int>& in, std::vector<int>& out) {
         par::parallel_for(
             tbb::blocked_range<size_t>(0, in.size(), 64),
             [&](const tbb::blocked_range<size_t>& r) {
                 for (size_t i = r.begin(); i != r.end(); ++i) out[i] = in[i] + 1;
             },
             tbb::simple_partitioner());
     }},
    {"parallel_for_each",
     [](const std::vector<int>& in, std::vector<int>& out) {
         std::vector<size_t> indices(in.size());
         std::iota(indices.begin(), indices.end(), size_t(0));
         par::parallel_for_each(indices.begin(), indices.end(), [&](size_t i) { out[i] = in[i] + 1; });
     }},
    {"parallel_reduce",
     [](const std::vector<int>& in, std::vector<int>& out) {
         // Each piece counts the entries it filled; the joins add the counts up.
         const size_t filled = par::parallel_reduce(
             tbb::blocked_range<size_t>(0, in.size(), 64), size_t(0),
             [&](const tbb::blocked_range<size_t>& r, size_t done) {
                 for (size_t i = r.begin(); i != r.end(); ++i) out[i] = in[i] + 1;
                 return done + r.size();
             },
             [](size_t a, size_t b) { return a + b; });
         ASSERT_EQ(filled, in.size());
     }},
    {"parallel_sort",
     [](const std::vector<int>& in, std::vector<int>& out) {
         // Sorts the indices by descending input; this build sorts on the calling thread.
         std::vector<size_t> order(in.size());
         std::iota(order.begin(), order.end(), size_t(0));
         par::parallel_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return in[a] > in[b]; });
         for (size_t i = 0; i != order.size(); ++i) out[order[i]] = in[order[i]] + 1;
     }},
    {"task_group",
     [](const std::vector<int>& in, std::vector<int>& out) {
         par::task_group tasks;
         constexpr size_t PARTS = 8;
         for (size_t part = 0; part != PARTS; ++part)
             tasks.run([&, part] {
                 for (size_t i = part; i < in.size(); i += PARTS) out[i] = in[i] + 1;
             });
         tasks.wait();
     }},
};

TEST(ParallelHandOffConcurrency, WorkersSeeWhatTheCallerWroteAndTheCallerSeesWhatTheyWrote) {
    for (const HAND_OFF_CASE& c : HAND_OFF_CASES) {
        std::vector<int> in(COUNT), out(COUNT, 0);
        std::iota(in.begin(), in.end(), 0);
        on_workers([&] { c.work(in, out); });
        for (size_t i = 0; i != COUNT; ++i) ASSERT_EQ(out[i], in[i] + 1) << c.what << ", index " << i;
    }
}

// Two iterations on two threads add to one plain int, many times over so that no one chance
// decides the outcome. Each waits (a bounded while) until the other has started, so that both run
// at once; the wait uses relaxed atomics, which order nothing.
TEST(ParallelHandOffConcurrency, ARaceBetweenTwoIterationsIsReported) {
    std::atomic<int> started{0};
    int shared = 0;
    on_workers([&] {
        par::parallel_for(
            0, 2,
            [&](int i) {
                started.fetch_add(1, std::memory_order_relaxed);
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (started.load(std::memory_order_relaxed) < 2 && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::yield();
                for (int round = 0; round < 1000; ++round) shared += i + 1;
            },
            tbb::simple_partitioner());
    });
}

}  // namespace
