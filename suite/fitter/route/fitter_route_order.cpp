#include "fitter/route/fitter_route_order.h"

#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <tuple>

namespace {

constexpr int OVERLAP_SQUARE = 4;  // tiles on a side of the squares overlap is judged on
constexpr size_t NO_REGION = SIZE_MAX;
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
    : m_waits_for(regions.size()), m_followers(regions.size()) {
    std::vector<size_t> last(size_t(squares_on(columns)) * size_t(squares_on(rows)), NO_REGION);  // the last region on each square so far
    for (size_t r = 0; r < regions.size(); ++r) {
        std::vector<size_t>& waits = m_waits_for[r];
        for_each_square(regions[r], columns, rows, [&](size_t square) {
            if (last[square] != NO_REGION) waits.push_back(last[square]);
            last[square] = r;
        });
        std::sort(waits.begin(), waits.end());
        waits.erase(std::unique(waits.begin(), waits.end()), waits.end());
        for (size_t earlier : waits) m_followers[earlier].push_back(r);
    }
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

void ROUTE_NET_ORDER::run(const std::function<void(size_t)>& work) const {
    const size_t count = m_waits_for.size();
    const auto waiting = std::make_unique<std::atomic<size_t>[]>(count);
    for (size_t r = 0; r < count; ++r) waiting[r].store(m_waits_for[r].size(), std::memory_order_relaxed);
    tbb::task_group group;
    std::function<void(size_t)> start = [&](size_t r) {
        group.run([&, r] {
            work(r);
            for (size_t later : m_followers[r])
                if (waiting[later].fetch_sub(1, std::memory_order_acq_rel) == 1) start(later);
        });
    };
    for (size_t r = 0; r < count; ++r)
        if (m_waits_for[r].empty()) start(r);
    group.wait();
}
