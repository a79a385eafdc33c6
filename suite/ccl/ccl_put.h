#pragma once
// Parallel jobs on oneTBB, and the scoped claim of the parallel resources.
//
// A job passes each of its work items to the job function. `run` starts the items and returns;
// `finish` ends the job and waits for it. An exception thrown by an item (of any type) cancels
// the items not yet started and is rethrown by `finish`, on the caller's thread (the end hook
// then does not run).
#include "parallel_hand_off.h"

#include <memory>
#include <vector>

#include <oneapi/tbb/task_arena.h>

class PUT_SPMD_JOB_VOID_PTR {
public:
    using JOB_FUNCTION = void (*)(void* item);
    using HOOK = void (*)();

    // `max_threads`: most items running at once (0 or less: as many as the machine has).
    // `serial`: run the items one after another in the order they were added. The start hook
    // (when given) runs in `run` before any item, the end hook in `finish` after the last one.
    static std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> create_job(JOB_FUNCTION function, int max_threads, bool serial,
                                                             HOOK start_hook, HOOK end_hook);
    ~PUT_SPMD_JOB_VOID_PTR();  // a job still running is cancelled and waited for
    PUT_SPMD_JOB_VOID_PTR(const PUT_SPMD_JOB_VOID_PTR&) = delete;
    PUT_SPMD_JOB_VOID_PTR& operator=(const PUT_SPMD_JOB_VOID_PTR&) = delete;

    void add_work_item(void* item);  // before `run`
    void run();
    // With `wait_for_items` every item has been passed to the job function when this returns;
    // without, the items not yet started are cancelled and the running ones waited for.
    void finish(bool wait_for_items);

private:
    PUT_SPMD_JOB_VOID_PTR(JOB_FUNCTION function, int max_threads, bool serial, HOOK start_hook, HOOK end_hook);
    void run_items();

    JOB_FUNCTION m_function;
    bool m_serial;
    HOOK m_start_hook;
    HOOK m_end_hook;
    std::vector<void*> m_items;
    bool m_running = false;
    tbb::task_arena m_arena;
    par::task_group m_group;
};

// Claims the parallel resources for a scope; claims nest. The claim has no other effect.
class PUT_SCOPED_PARALLEL_CLAIM {
public:
    explicit PUT_SCOPED_PARALLEL_CLAIM(int deferred_start = 0);
    ~PUT_SCOPED_PARALLEL_CLAIM();
    PUT_SCOPED_PARALLEL_CLAIM(const PUT_SCOPED_PARALLEL_CLAIM&) = delete;
    PUT_SCOPED_PARALLEL_CLAIM& operator=(const PUT_SCOPED_PARALLEL_CLAIM&) = delete;
};
int put_parallel_claim_depth();  // claims alive now
