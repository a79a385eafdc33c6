// The annealer's engine drawn ahead gives the engine's own sequence, through the distributions the
// annealer draws with too, and shows what comes next.
#include "fitter/fmain/fitter_placer_random_ahead.h"

#include <gtest/gtest.h>

#include <random>

TEST(FitterPlacerRandomAhead, GivesTheEnginesSequenceAndShowsWhatComesNext) {
    constexpr uint64_t SEED = 7;
    std::mt19937_64 engine(SEED);
    PLACER_RANDOM_AHEAD ahead(SEED);
    for (size_t i = 0; i < 3 * PLACER_RANDOM_AHEAD::AHEAD; ++i) {
        std::mt19937_64 coming = engine;
        for (size_t skipped = 0; skipped < PLACER_RANDOM_AHEAD::AHEAD; ++skipped) EXPECT_EQ(ahead.peek(skipped), coming()) << i;
        switch (i % 3) {
            case 0: EXPECT_EQ(ahead(), engine()) << i; break;
            case 1: EXPECT_EQ(std::uniform_int_distribution<size_t>(0, i)(ahead), std::uniform_int_distribution<size_t>(0, i)(engine)) << i; break;
            case 2: EXPECT_EQ(std::uniform_real_distribution<double>(0, 1)(ahead), std::uniform_real_distribution<double>(0, 1)(engine)) << i; break;
        }
    }
}
