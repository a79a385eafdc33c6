// The placer's net box: through any sequence of tiles added and taken out, recounted whenever it
// says a side lost its last tile, it measures what a fresh count of the tiles measures, and a tile
// taken out while its twin stays needs no recount.
#include "fitter/fmain/fitter_placer_net_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

int64_t counted(const std::vector<DYGR_XY>& tiles) {
    if (tiles.empty()) return 0;
    int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
    for (const DYGR_XY t : tiles) x0 = std::min(x0, t.x), x1 = std::max(x1, t.x), y0 = std::min(y0, t.y), y1 = std::max(y1, t.y);
    return int64_t(x1 - x0) + int64_t(y1 - y0);
}

}  // namespace

TEST(FitterPlacerNetBox, MeasuresAsAFreshCountThroughAddsAndRemoves) {
    struct CASE {
        int span;  // tiles drawn from span x span: small spans put many tiles on one side
        int most;  // tiles held at most
    };
    for (const CASE& c : {CASE{1, 4}, CASE{3, 6}, CASE{40, 3}, CASE{1000, 30}}) {
        PLACER_NET_BOX box;
        std::vector<DYGR_XY> tiles;
        std::mt19937 random(11);
        for (int step = 0; step < 3000; ++step) {
            const bool add = tiles.empty() || (int(tiles.size()) < c.most && random() % 2 == 0);
            if (add) {
                const DYGR_XY t{int(random() % unsigned(c.span)), int(random() % unsigned(c.span))};
                tiles.push_back(t);
                box.add(t);
            } else {
                const size_t k = random() % tiles.size();
                const DYGR_XY t = tiles[k];
                tiles.erase(tiles.begin() + std::ptrdiff_t(k));
                // A tile left at the same place keeps every side the removed one was on.
                const bool twin = std::find(tiles.begin(), tiles.end(), t) != tiles.end();
                const bool kept = box.remove(t);
                if (twin) ASSERT_TRUE(kept) << "span " << c.span << ", step " << step;
                if (!kept) {
                    box.clear();
                    for (const DYGR_XY kept : tiles) box.add(kept);
                }
            }
            ASSERT_EQ(box.half_perimeter(), counted(tiles)) << "span " << c.span << ", step " << step;
        }
    }
}
