#include "fitter/route/fitter_route_order.h"

#include "parallel_hand_off.h"

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <tuple>

namespace {

// How long a thread out of work polls for more before it sleeps.
constexpr auto POLL_BEFORE_SLEEP = std::chrono::milliseconds(1);
constexpr int OVERLAP_SQUARE = 4;  // tiles on a side of the squares overlap is judged on
// Regions are ordered widest first, in classes whose areas differ by this factor.
constexpr int64_t AREA_CLASS_FACTOR = 4;

// The Morton code of (x, y) with `bits` bits a coordinate, its bits reversed: codes of tiles in
// different halves of the die differ in the lowest bit, of different quarters in the next ones.
uint64_t reversed_morton(uint32_t x, uint32_t y, int bits) {
    uint64_t code = 0;
    for (int b = 0; b < bits; ++b) {
        code |= uint64_t((x >> b) & 1) << (2 * b);
        code |= uint64_t((y >> b) & 1) << (2 * b + 1);
    }
    uint64_t reversed = 0;
    for (int b = 0; b < 2 * bits; ++b) reversed |= ((code >> b) & 1) << (2 * bits - 1 - b);
    return reversed;
}

// How many times the class factor fits between the region's area and the die's: 0 for the widest.
uint64_t area_class(const ROUTE_BOX& box, int64_t die_area) {
    uint64_t steps = 0;
    for (int64_t area = int64_t(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1) * AREA_CLASS_FACTOR; area <= die_area; area *= AREA_CLASS_FACTOR)
        ++steps;
    return steps;
}

int squares_on(int tiles) { return (tiles + OVERLAP_SQUARE - 1) / OVERLAP_SQUARE; }

// Calls `visit` with the index of each square the box covers.
template <typename VISIT>
void for_each_square(const ROUTE_BOX& box, int columns, int rows, VISIT&& visit) {
    const int across = squares_on(columns);
    for (int y = std::max(0, box.y0) / OVERLAP_SQUARE; y <= std::min(rows - 1, box.y1) / OVERLAP_SQUARE; ++y)
        for (int x = std::max(0, box.x0) / OVERLAP_SQUARE; x <= std::min(columns - 1, box.x1) / OVERLAP_SQUARE; ++x)
            visit(size_t(y) * size_t(across) + size_t(x));
}

int bits_for(int extent) {
    int bits = 0;
    while ((1 << bits) < extent) ++bits;
    return bits;
}

// The regions' indexes by rank, within a rank widest first (by area class), within a class by
// their centres' reversed Morton codes, ties in the given order.
std::vector<size_t> widest_first_spread(const std::vector<ROUTE_BOX>& regions, const std::vector<uint8_t>& ranks, int columns,
                                        int rows) {
    const int bits = bits_for(std::max(columns, rows));
    const int64_t die_area = int64_t(columns) * rows;
    std::vector<std::pair<std::tuple<uint8_t, uint64_t, uint64_t>, size_t>> keyed;  // ((rank, class, place), region)
    keyed.reserve(regions.size());
    for (size_t r = 0; r < regions.size(); ++r) {
        const ROUTE_BOX& box = regions[r];
        const uint64_t place = reversed_morton(uint32_t(box.x0 + box.x1) / 2, uint32_t(box.y0 + box.y1) / 2, bits);
        keyed.push_back({{ranks[r], area_class(box, die_area), place}, r});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, r] : keyed) order.push_back(r);
    return order;
}

// The levels the regions on each square hold, one bit a level.
class SQUARE_LEVELS {
public:
    SQUARE_LEVELS(int columns, int rows) : m_columns(columns), m_rows(rows), m_taken(size_t(squares_on(columns)) * size_t(squares_on(rows))) {}

    // The lowest level that no region overlapping the box holds; the box holds it from now on.
    size_t take_lowest_free(const ROUTE_BOX& box) {
        m_used.clear();
        for_each_square(box, m_columns, m_rows, [&](size_t square) {
            const std::vector<uint64_t>& levels = m_taken[square];
            if (m_used.size() < levels.size()) m_used.resize(levels.size(), 0);
            for (size_t w = 0; w < levels.size(); ++w) m_used[w] |= levels[w];
        });
        size_t word = 0;
        while (word < m_used.size() && m_used[word] == ~uint64_t(0)) ++word;
        const size_t level = word * 64 + (word < m_used.size() ? size_t(std::countr_one(m_used[word])) : 0);
        for_each_square(box, m_columns, m_rows, [&](size_t square) {
            std::vector<uint64_t>& levels = m_taken[square];
            if (levels.size() <= level / 64) levels.resize(level / 64 + 1, 0);
            levels[level / 64] |= uint64_t(1) << (level % 64);
        });
        return level;
    }

private:
    int m_columns, m_rows;
    std::vector<std::vector<uint64_t>> m_taken;  // by square
    std::vector<uint64_t> m_used;                // the levels the squares of one box hold
};

}  // namespace

ROUTE_NET_ORDER::ROUTE_NET_ORDER(const std::vector<ROUTE_BOX>& regions, int columns, int rows)
    : m_columns(columns), m_rows(rows), m_regions(regions), m_done(regions.size(), 0), m_waiting(regions.size()) {
    const size_t squares = size_t(squares_on(columns)) * size_t(squares_on(rows));
    m_square_begin.assign(squares + 1, 0);
    for (const ROUTE_BOX& region : regions) for_each_square(region, columns, rows, [&](size_t square) { ++m_square_begin[square + 1]; });
    std::partial_sum(m_square_begin.begin(), m_square_begin.end(), m_square_begin.begin());
    m_on_square.resize(m_square_begin.back());
    m_first_open.assign(m_square_begin.begin(), m_square_begin.end() - 1);
    std::vector<uint32_t> filled = m_first_open;
    for (size_t r = 0; r < regions.size(); ++r)
        for_each_square(regions[r], columns, rows, [&](size_t square) { m_on_square[filled[square]++] = uint32_t(r); });
}

std::vector<size_t> ROUTE_NET_ORDER::spread_order(const std::vector<ROUTE_BOX>& regions, const std::vector<uint8_t>& ranks,
                                                  int columns, int rows) {
    const std::vector<size_t> turns = widest_first_spread(regions, ranks, columns, rows);
    SQUARE_LEVELS levels(columns, rows);
    std::vector<std::pair<size_t, size_t>> levelled;  // (level, turn)
    levelled.reserve(turns.size());
    for (size_t turn = 0; turn < turns.size(); ++turn) levelled.emplace_back(levels.take_lowest_free(regions[turns[turn]]), turn);
    std::sort(levelled.begin(), levelled.end());
    std::vector<size_t> order;
    order.reserve(turns.size());
    for (const auto& [level, turn] : levelled) order.push_back(turns[turn]);
    return order;
}

// A refused box waits for the latest earlier region not done on any of its squares, which tends
// to be done last, so that the work is seldom called again only to be refused once more. Once every
// earlier region is done (always so on one thread) no square needs a look.
bool ROUTE_NET_ORDER::clear(size_t r, const ROUTE_BOX& box) {
    std::lock_guard lock(m_mutex);
    if (r <= m_first_not_done) return true;
    size_t holder = r;
    for_each_square(box, m_columns, m_rows, [&](size_t square) {
        const uint32_t first = m_first_open[square];
        if (first == m_square_begin[square + 1] || m_on_square[first] >= r) return;
        size_t at = size_t(std::lower_bound(m_on_square.begin() + first, m_on_square.begin() + m_square_begin[square + 1], uint32_t(r)) -
                           m_on_square.begin());
        while (m_done[m_on_square[--at]]) {}
        if (holder == r || m_on_square[at] > holder) holder = m_on_square[at];
    });
    if (holder == r) return true;
    m_waiting[holder].push_back(uint32_t(r));
    return false;
}

void ROUTE_NET_ORDER::run_item(SHARED& shared, bool helper, std::unique_lock<std::mutex>& lock) {
    const size_t item = shared.next++;
    lock.unlock();
    try {
        (*shared.job)(item, helper);
    } catch (...) {
        lock.lock();
        if (!shared.error) shared.error = std::current_exception();
        if (++shared.ran == shared.next) signal();
        return;
    }
    lock.lock();
    if (++shared.ran == shared.next) signal();
}

// Items are taken in order, so the calling thread may find the last ones still running. Once an
// item threw, no more are taken.
void ROUTE_NET_ORDER::share(size_t count, const std::function<void(size_t, bool)>& job) {
    if (count == 0) return;
    SHARED shared{&job, count, 0, 0, nullptr};
    std::unique_lock lock(m_mutex);
    m_shared.push_back(&shared);
    if (count > 1) signal();
    while (shared.open()) run_item(shared, false, lock);
    while (shared.ran != shared.next) wait_for_signal(lock);
    std::erase(m_shared, &shared);
    if (shared.error) std::rethrow_exception(shared.error);
}

void ROUTE_NET_ORDER::signal() {
    m_signals.fetch_add(1, std::memory_order_release);
    m_wake.notify_all();
}

void ROUTE_NET_ORDER::wait_for_signal(std::unique_lock<std::mutex>& lock) {
    const uint64_t seen = m_signals.load(std::memory_order_relaxed);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + POLL_BEFORE_SLEEP;
    while (m_signals.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    lock.lock();
    m_wake.wait(lock, [&] { return m_signals.load(std::memory_order_relaxed) != seen; });
}

void ROUTE_NET_ORDER::finish(size_t r) {
    m_done[r] = 1;
    ++m_finished;
    while (m_first_not_done < m_done.size() && m_done[m_first_not_done]) ++m_first_not_done;
    for_each_square(m_regions[r], m_columns, m_rows, [&](size_t square) {
        uint32_t& open = m_first_open[square];
        while (open < m_square_begin[square + 1] && m_done[m_on_square[open]]) ++open;
    });
    for (const uint32_t later : m_waiting[r]) m_ready.push(later);
    m_waiting[r] = {};
    if (m_finished == m_regions.size() || !m_ready.empty()) signal();
}

// A worker waits only while every region not done is worked on or waits; the earliest of them
// waits for nothing, so some worker always makes progress. Work that throws stops every worker.
void ROUTE_NET_ORDER::work_through() {
    std::unique_lock lock(m_mutex);
    while (m_finished < m_regions.size() && !m_failed) {
        const auto open = std::find_if(m_shared.begin(), m_shared.end(), [](const SHARED* shared) { return shared->open(); });
        if (open != m_shared.end()) {
            run_item(**open, true, lock);
            continue;
        }
        size_t r;
        if (!m_ready.empty() && (m_next_new == m_regions.size() || m_ready.top() < m_next_new)) {
            r = m_ready.top();
            m_ready.pop();
        } else if (m_next_new < m_regions.size()) {
            r = m_next_new++;
        } else {
            wait_for_signal(lock);
            continue;
        }
        lock.unlock();
        bool done = false;
        try {
            done = (*m_work)(r);
        } catch (...) {
            lock.lock();
            m_failed = true;
            signal();
            throw;
        }
        lock.lock();
        if (done) finish(r);
    }
}

size_t ROUTE_NET_ORDER::workers() {
    return std::min(size_t(tbb::this_task_arena::max_concurrency()),
                    tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

void ROUTE_NET_ORDER::run(const std::function<bool(size_t)>& work) {
    m_work = &work;
    par::task_group group;
    for (size_t w = 0; w < std::min(workers(), m_regions.size()); ++w) group.run([this] { work_through(); });
    group.wait();
    m_work = nullptr;
}
