/*
 * Runs a job's items through one oneTBB task group inside the job's own arena, which carries the
 * thread limit. run queues a single task that goes through the items and returns, and finish waits
 * for that task. The flag m_running orders the calls: items are added before run, and either
 * finish or the destructor ends a job that was started.
 */
#include "ccl/ccl_put.h"

#include "ccl/ccl_internal_error.h"
#include "parallel_hand_off.h"

#include <atomic>

namespace {

std::atomic<int> g_claim_depth{0};

}  // namespace

std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> PUT_SPMD_JOB_VOID_PTR::create_job(JOB_FUNCTION function, int max_threads,
                                                                         bool serial, HOOK start_hook, HOOK end_hook) {
    CCL_ASSERT("PUT", function != nullptr);
    return std::unique_ptr<PUT_SPMD_JOB_VOID_PTR>(
        new PUT_SPMD_JOB_VOID_PTR(function, max_threads, serial, start_hook, end_hook));
}

PUT_SPMD_JOB_VOID_PTR::PUT_SPMD_JOB_VOID_PTR(JOB_FUNCTION function, int max_threads, bool serial, HOOK start_hook,
                                             HOOK end_hook)
    : m_function(function),
      m_serial(serial),
      m_start_hook(start_hook),
      m_end_hook(end_hook),
      m_arena(max_threads > 0 ? max_threads : tbb::task_arena::automatic) {}

PUT_SPMD_JOB_VOID_PTR::~PUT_SPMD_JOB_VOID_PTR() {
    if (!m_running) return;
    // The owner did not finish the job: stop it quietly, a destructor cannot pass errors on.
    m_arena.execute([this] {
        m_group.cancel();
        try {
            m_group.wait();
        } catch (...) {
        }
    });
}

void PUT_SPMD_JOB_VOID_PTR::add_work_item(void* item) {
    CCL_ASSERT("PUT", !m_running);
    m_items.push_back(item);
}

void PUT_SPMD_JOB_VOID_PTR::run() {
    CCL_ASSERT("PUT", !m_running);
    // The hook runs before the flag is set, so a hook that throws leaves the job not started.
    if (m_start_hook) m_start_hook();
    m_running = true;
    m_arena.execute([this] { m_group.run([this] { run_items(); }); });
}

void PUT_SPMD_JOB_VOID_PTR::finish(bool wait_for_items) {
    CCL_ASSERT("PUT", m_running);
    // Cleared before the wait, so that when an item's error is rethrown the destructor finds
    // nothing left to stop.
    m_running = false;
    m_arena.execute([this, wait_for_items] {
        if (!wait_for_items) m_group.cancel();
        m_group.wait();  // rethrows what an item threw
    });
    if (m_end_hook) m_end_hook();
}

void PUT_SPMD_JOB_VOID_PTR::run_items() {
    if (m_serial) {
        for (void* item : m_items) {
            // A plain loop does not notice cancellation by itself, so it is checked between items;
            // an item already running completes.
            if (tbb::is_current_task_group_canceling()) return;
            m_function(item);
        }
        return;
    }
    par::parallel_for(size_t(0), m_items.size(), [this](size_t i) { m_function(m_items[i]); });
}

PUT_SCOPED_PARALLEL_CLAIM::PUT_SCOPED_PARALLEL_CLAIM(int) { ++g_claim_depth; }

PUT_SCOPED_PARALLEL_CLAIM::~PUT_SCOPED_PARALLEL_CLAIM() { --g_claim_depth; }

int put_parallel_claim_depth() { return g_claim_depth.load(); }
