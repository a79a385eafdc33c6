// The change manager's const queries answer the same on many threads at once (a ThreadSanitizer
// build runs this too). The threads meet at a latch, so they overlap without any timing.
#include "fitter_vcm_fixture.h"

#include <atomic>
#include <latch>
#include <thread>
#include <utility>

namespace {

using VcmQueriesThreadSafety = VcmFixture;

using FLAT_FOREST = std::vector<std::pair<const CDB_ATOM_ITERM*, int>>;  // value and parent per node
using DELAYS = KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>;

// Equality is member by member: two answers match only if the forests hold the same nodes in the
// same order and the delays agree too.
struct ANSWER {
    FLAT_FOREST forest;
    std::vector<HYDRA::DELAY_BUDGET> delays;
    bool dont_touch = false;
    bool operator==(const ANSWER&) const = default;
};

// The forest from the first query is the input of the second, so one call checks the queries as a
// chain.
ANSWER ask(const VCM& vcm, CDB_ATOM_ITERM* sink) {
    ANSWER answer;
    const VCM_ITERM_FOREST forest = vcm.get_iterm_forest_for_reroute_with_shared_tlp_iterms(sink);
    for (const auto& node : forest.nodes) answer.forest.emplace_back(node.value, node.parent);
    DELAYS delays;
    vcm.get_current_delays_for_iterm_forest(forest, delays);
    // A sink without an entry leaves `delays` empty, which still compares like any other answer.
    if (delays.contains(sink)) answer.delays = delays[sink];
    answer.dont_touch = vcm.has_timing_dont_touch(sink->get_my_node(), nullptr, nullptr);
    return answer;
}

TEST_F(VcmQueriesThreadSafety, ConstQueriesGiveTheSameAnswersOnManyThreads) {
    const std::vector<CDB_ATOM_ITERM*> sinks{d(design->a), d(design->b), d(design->c), d(design->zipi)};
    std::vector<ANSWER> expected;
    // The expected answers are taken on one thread before the others start; after that they are
    // only read, so they need no lock.
    for (CDB_ATOM_ITERM* sink : sinks) expected.push_back(ask(*vcm, sink));
    ASSERT_EQ(expected[0].delays.size(), 2u) << "two segments into a";

    constexpr int THREADS = 4;
    constexpr int ROUNDS = 25;
    std::latch start(THREADS);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The lambda borrows the locals by reference, which holds because the threads are joined
        // before the test returns. In all they ask 4 * 25 * 4 = 400 times.
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < ROUNDS; ++round) {
                for (size_t i = 0; i < sinks.size(); ++i) {
                    if (!(ask(*vcm, sinks[i]) == expected[i])) ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
