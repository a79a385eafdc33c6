// The change manager's const queries answer the same on many threads at once, from plain threads
// and from oneTBB workers as the parallel passes call them (a ThreadSanitizer build runs this
// too). The threads meet at a latch, so they overlap without any timing.
#include "fitter_vcm_fixture.h"

#include "parallel_hand_off.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <latch>
#include <thread>
#include <utility>

namespace {

using FLAT_FOREST = std::vector<std::pair<const CDB_ATOM_ITERM*, int>>;  // value and parent per node
using DELAYS = KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>;

struct ANSWER {
    FLAT_FOREST forest;
    std::vector<HYDRA::DELAY_BUDGET> delays;
    bool dont_touch = false;
    bool operator==(const ANSWER&) const = default;
};

ANSWER ask(const VCM& vcm, CDB_ATOM_ITERM* sink) {
    ANSWER answer;
    const VCM_ITERM_FOREST forest = vcm.get_iterm_forest_for_reroute_with_shared_tlp_iterms(sink);
    for (const auto& node : forest.nodes) answer.forest.emplace_back(node.value, node.parent);
    DELAYS delays;
    vcm.get_current_delays_for_iterm_forest(forest, delays);
    if (delays.contains(sink)) answer.delays = delays[sink];
    answer.dont_touch = vcm.has_timing_dont_touch(sink->get_my_node(), nullptr, nullptr);
    return answer;
}

constexpr int THREADS = 4;
constexpr int ROUNDS = 25;

class VcmQueriesThreadSafety : public VcmFixture {
protected:
    void SetUp() override {
        VcmFixture::SetUp();
        sinks = {d(design->a), d(design->b), d(design->c), d(design->zipi)};
        for (CDB_ATOM_ITERM* sink : sinks) expected.push_back(ask(*vcm, sink));
        ASSERT_EQ(expected[0].delays.size(), 2u) << "two segments into a";
    }
    // One thread's share: wait for the others, then ask every query many times.
    void ask_rounds(std::latch& start) {
        start.arrive_and_wait();
        for (int round = 0; round < ROUNDS; ++round)
            for (size_t i = 0; i < sinks.size(); ++i)
                if (!(ask(*vcm, sinks[i]) == expected[i])) ++mismatches;
    }

    std::vector<CDB_ATOM_ITERM*> sinks;
    std::vector<ANSWER> expected;
    std::atomic<int> mismatches{0};
};

TEST_F(VcmQueriesThreadSafety, ConstQueriesGiveTheSameAnswersOnManyThreads) {
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) threads.emplace_back([&] { ask_rounds(start); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(VcmQueriesThreadSafety, ConstQueriesGiveTheSameAnswersOnOneTbbWorkers) {
    std::latch start(THREADS);
    // oneTBB sizes its worker pool by the cores it may use; the latch needs all the threads.
    const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, THREADS);
    tbb::task_arena arena(THREADS);
    arena.execute([&] {
        // One index per task, so that each of the threads the latch waits for takes one.
        par::parallel_for(0, THREADS, [&](int) { ask_rounds(start); }, tbb::simple_partitioner());
    });
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
