#pragma once
// Runs work on nets in a fixed order, several at once, with the results of running them one after
// another: a net's work reads and changes what lies within its region, in steps, and before a step
// asks whether the step's box is clear, that is every earlier net whose region overlaps the box is
// done. So each step sees exactly what the nets before it left there, and a net starts its first
// steps while earlier nets still work elsewhere in its region. Overlap is judged on squares of a
// few tiles, so boxes that come close to a region also wait for it.
//
// `spread_order` gives an order in which chains of regions waiting for one another stay short.
#include "fitter/route/fitter_route_search.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

class ROUTE_NET_ORDER {
public:
    // The regions in order, on a die of the size given.
    ROUTE_NET_ORDER(const std::vector<ROUTE_BOX>& regions, int columns, int rows);

    // Calls `work` with each region's index until it returns true (done), on up to as many threads
    // as oneTBB allows, the earliest region that may go on first. Work returns false right after
    // `clear` refused it a box; it is called again once the region holding that box is done. Runs
    // once.
    void run(const std::function<bool(size_t)>& work);
    // The threads `run` works on.
    static size_t workers();

    // During `run`, in the work on region `r`: every earlier region that overlaps the box is done.
    // The box lies within the die.
    bool clear(size_t r, const ROUTE_BOX& box);

    // During `run`, in the work on a region: calls job(item, helper) for every item below the
    // count and returns once every call returned (rethrowing what one threw). The calling thread
    // takes items, and so does every worker between two works on regions, before it takes another
    // region (`helper` true); the items of the work that shared first go first.
    void share(size_t count, const std::function<void(size_t, bool)>& job);

    // The regions' indexes in an order that leaves short chains of waits: in turn, lowest rank
    // first, within a rank widest first (by classes of area) and within a class by the tile at the
    // centre in bit-reversed Morton order (neighbours in different halves, quarters, ... of the
    // die), each region takes the lowest level no region overlapping it holds; the order is by
    // level, then by that turn. Regions of one level never wait for each other. The order depends
    // on the regions and their ranks alone.
    static std::vector<size_t> spread_order(const std::vector<ROUTE_BOX>& regions, const std::vector<uint8_t>& ranks, int columns,
                                            int rows);

private:
    // Takes regions to work on, earliest first, until every region is done.
    void work_through();
    // Marks the region done and readies the regions waiting for it; the mutex is held.
    void finish(size_t r);
    // Items of work that `share` hands out.
    struct SHARED {
        const std::function<void(size_t, bool)>* job;
        size_t count;
        size_t next = 0;  // the next item to take
        size_t ran = 0;   // items that returned
        std::exception_ptr error;  // of the first item that threw
        bool open() const { return next < count && !error; }
    };
    // Runs the next item of the work; the mutex is held, and held again on return.
    void run_item(SHARED& shared, bool helper, std::unique_lock<std::mutex>& lock);
    // Wakes the waiting threads; the mutex is held.
    void signal();
    // Returns after the next signal; the mutex is held, and held again on return. A thread polls
    // for a short while before it sleeps: a net's windows hand out items every few hundred
    // microseconds, sooner than a sleeping thread wakes.
    void wait_for_signal(std::unique_lock<std::mutex>& lock);

    int m_columns, m_rows;
    std::vector<ROUTE_BOX> m_regions;
    std::vector<uint32_t> m_square_begin;  // by square: where its regions start in m_on_square
    std::vector<uint32_t> m_on_square;     // the regions on each square, in order
    std::mutex m_mutex;                    // guards what follows
    std::vector<uint32_t> m_first_open;    // by square: the position of its first region not done
    std::vector<uint8_t> m_done;
    size_t m_first_not_done = 0;           // every region before it is done
    std::vector<std::vector<uint32_t>> m_waiting;  // by region: the later regions waiting for it
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<>> m_ready;  // regions waited for no more
    size_t m_next_new = 0;  // regions from here on were never worked on
    size_t m_finished = 0;
    bool m_failed = false;  // work threw
    std::vector<SHARED*> m_shared;   // the works sharing items, in the order they began
    std::condition_variable m_wake;  // a region became ready, the last one done, items to take or ran
    std::atomic<uint64_t> m_signals{0};  // signals given, read without the mutex while polling
    const std::function<bool(size_t)>* m_work = nullptr;
};
