/*
 * Checks a job runner built on oneTBB. A job is created from a function, given pointers to work
 * items, started with run and ended with finish, which either waits for the items or cancels those
 * not yet started. The items stay with the caller and must outlive finish. Worker functions leave
 * their traces in atomics and in vectors guarded by one mutex, which the tests read once the job
 * has ended.
 */
#include "ccl/ccl_put.h"
#include "test_support.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct ITEM {
    int index = 0;
    // Atomic, so that two threads wrongly running the same item would both be counted.
    std::atomic<int> runs{0};
};

std::mutex g_order_mutex;
std::vector<int> g_order;
std::vector<std::string> g_events;

void count_run(void* item) {
    auto* entry = static_cast<ITEM*>(item);
    ++entry->runs;
    // The lock protects g_order only; the run count needs none.
    std::lock_guard lock(g_order_mutex);
    g_order.push_back(entry->index);
}

std::vector<ITEM> make_items(int count) {
    // The atomic makes ITEM neither copyable nor movable, so the vector is built at full size and
    // can't grow later.
    std::vector<ITEM> items(count);
    for (int i = 0; i < count; ++i) items[i].index = i;
    return items;
}

void run_job(std::vector<ITEM>& items, PUT_SPMD_JOB_VOID_PTR::JOB_FUNCTION function, int max_threads, bool serial,
             PUT_SPMD_JOB_VOID_PTR::HOOK start = nullptr, PUT_SPMD_JOB_VOID_PTR::HOOK end = nullptr) {
    auto job = PUT_SPMD_JOB_VOID_PTR::create_job(function, max_threads, serial, start, end);
    // The job receives addresses into the vector, so the vector must not be resized before finish
    // returns.
    for (ITEM& item : items) job->add_work_item(&item);
    job->run();
    job->finish(true);
}

TEST(Put, EveryItemRunsOnceBeforeFinishReturns) {
    struct CASE {
        int items;
        int max_threads;
        bool serial;
    };
    // The rows include a job without items and a thread limit of 0, which must still run the whole
    // load.
    const CASE cases[] = {{0, 4, false}, {1, 4, false}, {100, 4, false}, {100, 0, false}, {100, 4, true}};
    for (const CASE& c : cases) {
        g_order.clear();
        std::vector<ITEM> items = make_items(c.items);
        run_job(items, count_run, c.max_threads, c.serial);
        for (const ITEM& item : items) EXPECT_EQ(item.runs.load(), 1) << c.items << " items, item " << item.index;
        EXPECT_EQ(g_order.size(), static_cast<size_t>(c.items));
        // Only a serial job promises the order of adding; a parallel one is checked by counts
        // alone.
        if (c.serial) {
            EXPECT_TRUE(std::is_sorted(g_order.begin(), g_order.end()));
        }
    }
}

// Each item waits until all four have started: the job completes only when they run at once.
std::atomic<int> g_started{0};
void rendezvous(void* item) {
    ++g_started;
    // The deadline turns a runner that isn't concurrent into a failed check instead of a hang. If
    // items ran one after another, the first would give up and store 1.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_started.load() < 4 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    static_cast<ITEM*>(item)->runs = g_started.load();
}

TEST(Put, ItemsRunConcurrently) {
    // oneTBB sizes its worker pool by the cores it may use; four must run even on two cores.
    const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, 4);
    std::vector<ITEM> items = make_items(4);
    run_job(items, rendezvous, 4, false);
    for (const ITEM& item : items) EXPECT_EQ(item.runs.load(), 4);
}

void record_event(const char* event) {
    std::lock_guard lock(g_order_mutex);
    g_events.push_back(event);
}

TEST(Put, HooksBracketTheItems) {
    std::vector<ITEM> items = make_items(3);
    run_job(
        items, [](void*) { record_event("item"); }, 2, false, [] { record_event("start"); },
        [] { record_event("end"); });
    // Two threads may run the items, but their entries are alike, so the comparison depends only
    // on the positions of start and end.
    EXPECT_EQ(g_events, (std::vector<std::string>{"start", "item", "item", "item", "end"}));
}

void stop_on_third(void* item) {
    if (static_cast<ITEM*>(item)->index != 3) return;
    // The error arises inside a work item, possibly on another thread, and must surface in the
    // thread that called run_job.
    MSG_INTERNAL_ERROR::report("item 3", "TAVRO", "fitter/tavro/x", 1);
    MSG_INTERNAL_ERROR::stop();
}

TEST(Put, InternalErrorInAnItemReachesTheCaller) {
    for (bool serial : {false, true}) {
        std::vector<ITEM> items = make_items(50);
        EXPECT_INTERNAL_ERROR(run_job(items, stop_on_third, 4, serial), "item 3");
    }
}

// The first item holds the job until it is cancelled; the later ones must never start.
std::atomic<bool> g_first_started{false};
void hold_until_cancelled(void* item) {
    // The index is recorded before the flag is raised, so the test can rely on g_order holding 0
    // once it sees the flag.
    count_run(item);
    g_first_started = true;
    while (!tbb::is_current_task_group_canceling()) std::this_thread::yield();
}

TEST(Put, FinishWithoutWaitingCancelsItemsNotStarted) {
    g_order.clear();
    std::vector<ITEM> items = make_items(5);
    // Serial mode keeps items 1 to 4 queued behind item 0, even with four threads allowed.
    auto job = PUT_SPMD_JOB_VOID_PTR::create_job(hold_until_cancelled, 4, true, nullptr, nullptr);
    for (ITEM& item : items) job->add_work_item(&item);
    job->run();
    while (!g_first_started) std::this_thread::yield();
    // Called only after item 0 has started; an earlier cancel could stop that one too and leave
    // g_order empty.
    job->finish(false);
    EXPECT_EQ(g_order, std::vector<int>{0});
}

TEST(Put, ClaimsRecordTheirNesting) {
    EXPECT_EQ(put_parallel_claim_depth(), 0);
    {
        PUT_SCOPED_PARALLEL_CLAIM outer(0);
        {
            // Each live claim adds one to the depth and gives it back at the end of its scope.
            PUT_SCOPED_PARALLEL_CLAIM inner;
            EXPECT_EQ(put_parallel_claim_depth(), 2);
        }
        EXPECT_EQ(put_parallel_claim_depth(), 1);
    }
    EXPECT_EQ(put_parallel_claim_depth(), 0);
}

}  // namespace
