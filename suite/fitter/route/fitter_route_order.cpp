#include "fitter/route/fitter_route_order.h"

#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr int OVERLAP_SQUARE = 4;  // tiles on a side of the squares overlap is judged on
constexpr size_t NO_REGION = SIZE_MAX;

}  // namespace

ROUTE_NET_ORDER::ROUTE_NET_ORDER(const std::vector<ROUTE_BOX>& regions, int columns, int rows)
    : m_waits_for(regions.size()), m_followers(regions.size()) {
    const int across = (columns + OVERLAP_SQUARE - 1) / OVERLAP_SQUARE;
    const int down = (rows + OVERLAP_SQUARE - 1) / OVERLAP_SQUARE;
    std::vector<size_t> last(size_t(across) * size_t(down), NO_REGION);  // the last region on each square so far
    for (size_t r = 0; r < regions.size(); ++r) {
        const ROUTE_BOX& box = regions[r];
        std::vector<size_t>& waits = m_waits_for[r];
        for (int y = std::max(0, box.y0) / OVERLAP_SQUARE; y <= std::min(rows - 1, box.y1) / OVERLAP_SQUARE; ++y)
            for (int x = std::max(0, box.x0) / OVERLAP_SQUARE; x <= std::min(columns - 1, box.x1) / OVERLAP_SQUARE; ++x) {
                size_t& square = last[size_t(y) * size_t(across) + size_t(x)];
                if (square != NO_REGION) waits.push_back(square);
                square = r;
            }
        std::sort(waits.begin(), waits.end());
        waits.erase(std::unique(waits.begin(), waits.end()), waits.end());
        for (size_t earlier : waits) m_followers[earlier].push_back(r);
    }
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
