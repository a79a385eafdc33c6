// The label stores of the route searches: a sparse table reads exactly what a dense array reads
// for the labels of the current generation, labels of earlier generations read as never written,
// and the table keeps its labels when it grows.
#include "fitter/route/fitter_route_label_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct RECORD {
    uint32_t stamp;
    float cost;
    int32_t link;
};

TEST(FitterRouteLabelStore, ASparseTableReadsWhatADenseArrayReadsInEveryGeneration) {
    constexpr uint32_t ELEMENTS = 200'000;
    ROUTE_LABEL_STORE<RECORD> dense(ELEMENTS, false), sparse(ELEMENTS, true);
    ASSERT_TRUE(sparse.is_sparse());
    ASSERT_FALSE(dense.is_sparse());
    uint64_t seed = 99;
    const auto next = [&](uint32_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t((seed >> 33) % below);
    };
    // Generations of a few labels to many (the table grows), each reading back the last one's
    // elements too: a search's labels are stale to the next search.
    const uint32_t labelled[] = {5, 3'000, 40'000, 10};
    std::vector<uint32_t> last;
    for (uint32_t generation = 1; generation <= 4; ++generation) {
        const uint32_t open = generation << 1;
        dense.begin_generation(open);
        sparse.begin_generation(open);
        const auto same = [&](uint32_t node) {
            const auto& d = static_cast<const ROUTE_LABEL_STORE<RECORD>&>(dense)[node];
            const auto& s = static_cast<const ROUTE_LABEL_STORE<RECORD>&>(sparse)[node];
            const bool current = (d.stamp | 1) == (open | 1);
            EXPECT_EQ((s.stamp | 1) == (open | 1), current) << generation << " " << node;
            if (current) {
                EXPECT_TRUE(s.stamp == d.stamp && s.cost == d.cost && s.link == d.link) << generation << " " << node;
            }
        };
        for (uint32_t node : last) same(node);
        std::vector<uint32_t> written;
        for (uint32_t i = 0; i < labelled[generation - 1]; ++i) {
            const uint32_t node = next(ELEMENTS);
            // A look-up that writes nothing (an element asked for but left unlabelled) or a label
            // written, opened or closed, and written again.
            RECORD& d = dense[node];
            RECORD& s = sparse[node];
            if (next(4) == 0) continue;
            const RECORD label{open | next(2), float(i), int32_t(next(ELEMENTS))};
            d = label;
            s = label;
            written.push_back(node);
        }
        for (uint32_t node : written) same(node);
        for (int i = 0; i < 1'000; ++i) same(next(ELEMENTS));
        last = written;
    }
    sparse.release();
    sparse.begin_generation(4 << 1);
    EXPECT_EQ(static_cast<const ROUTE_LABEL_STORE<RECORD>&>(sparse)[last.front()].stamp, 0u) << "released";
}

}  // namespace
