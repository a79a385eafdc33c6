// The criticality threshold: the positions it reads with the default settings, positions that
// the settings push out of the list, the cap after finding, and agreement with a full sort.
#include "setup_repair/tavro_irtt_threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

// `count` values rising evenly from `low` to `high`, shuffled.
std::vector<float> threshold_spread(size_t count, float low, float high) {
    std::vector<float> values(count);
    // The last value stays one step below `high`, since i stops at count - 1: 1000 values from 0.5
    // to 0.989 end near 0.9885.
    for (size_t i = 0; i < count; ++i) values[i] = low + (high - low) * float(i) / float(count);
    // The fixed seed gives the same order on every run, and shuffling keeps the tested function
    // from profiting from sorted input.
    std::shuffle(values.begin(), values.end(), std::mt19937(7));
    return values;
}

// The threshold as the definition states it: a full sort, positions clamped into the list.
float sorted_threshold(std::vector<float> s, const IRTT_THRESHOLD_SETTINGS& c) {
    const size_t count = s.size();
    // An empty list has no position to read, and n divides further down.
    if (count == 0) return 1.0f;
    const float n = float(count);
    // u and l are shares of the list counted from its largest value; u marks the upper border and
    // l the lower one.
    float u = c.max_fraction;
    float l = c.min_fraction * c.max_fraction;
    // A lower share holding too few values is raised to the minimum number, and u grows with it to
    // keep their ratio. With the defaults and n = 5000, 50 values become 100, so l = 0.02 and u =
    // 0.02 / 0.1 = 0.2, which gives positions 4900 and 4000. The zero test avoids a division by
    // zero.
    if (float(c.min_number) > n * l) {
        l = float(c.min_number) / n;
        u = c.min_fraction > 0.0f ? std::min(1.0f, l / c.min_fraction) : 1.0f;
    }
    // The cap before finding shrinks both shares. A maximum of 0 makes u zero, which ends in 1.0
    // below; a negative maximum makes u negative, so the position runs past the end and is clamped
    // to the largest value.
    if (!c.cap_after_finding && n * u > float(c.max_number)) {
        u = std::min(1.0f, float(c.max_number) / n);
        l = u * c.min_fraction;
    }
    if (u == 0.0f) return 1.0f;
    std::sort(s.begin(), s.end());
    // Shares above 1 give negative positions, which clamp to the smallest value.
    const auto at = [&](double position) {
        return s[size_t(std::clamp(position, 0.0, double(count - 1)))];
    };
    float h = at(std::trunc((1.0f - u) * n));
    // The upper border stands only if it exceeds the default criticality. Otherwise the lower
    // border is read, but never more than the default is returned: for 5000 values from 0.5 to
    // 0.989, position 4000 holds about 0.891 and position 4900 about 0.979, so the result is 0.9.
    if (h <= c.default_criticality) h = std::min(at(std::trunc(std::min((1.0f - l) * n, n - 1.0f))), c.default_criticality);
    if (c.cap_after_finding) {
        // lower_bound finds the first value equal to h, so every tie counts as chosen when the
        // number is compared with the cap.
        const auto first = std::lower_bound(s.begin(), s.end(), h);
        const int64_t k = first == s.end() ? int64_t(count) - 1 : first - s.begin();
        if (int64_t(count) - k > c.max_number) h = at(double(int64_t(count) - c.max_number));
    }
    return h;
}

TEST(TavroIrttThreshold, PositionsAndBounds) {
    const IRTT_THRESHOLD_SETTINGS defaults;
    IRTT_THRESHOLD_SETTINGS wide = defaults;
    wide.max_fraction = wide.min_fraction = 1.5f;
    IRTT_THRESHOLD_SETTINGS cap_zero = defaults;
    cap_zero.cap_after_finding = true;
    cap_zero.max_number = 0;
    IRTT_THRESHOLD_SETTINGS cap_60 = defaults;
    cap_60.cap_after_finding = true;
    cap_60.max_number = 60;
    // 920 distinct values below 0.4, 50 ties at 0.5 (positions 920 to 969), 30 values above 0.95.
    const auto ties = [] {
        std::vector<float> values = threshold_spread(920, 0.011f, 0.4f);
        values.insert(values.end(), 50, 0.5f);
        for (int i = 0; i < 30; ++i) values.push_back(0.95f + 0.001f * float(i));
        std::shuffle(values.begin(), values.end(), std::mt19937(3));
        return values;
    };
    using SORTED = const std::vector<float>&;
    struct CASE {
        const char* name;
        std::function<std::vector<float>()> values;
        IRTT_THRESHOLD_SETTINGS settings;
        // A function is used because most expectations are positions in the sorted list, which
        // exists only once the case's values have been made.
        std::function<float(SORTED)> expected;  // from the sorted values
    };
    const CASE cases[] = {
        {"N = 0", [] { return std::vector<float>{}; }, defaults, [](SORTED) { return 1.0f; }},
        {"N = 100000, upper border above the default", [] { return threshold_spread(100000, 0.5f, 0.989f); }, defaults,
         [](SORTED s) { return s[90000]; }},
        {"N = 100000, lower border below the default", [] { return threshold_spread(100000, 0.5f, 0.9f); }, defaults,
         [](SORTED s) { return s[99000]; }},
        {"N = 5000, upper border above the default", [] { return threshold_spread(5000, 0.8f, 0.989f); }, defaults,
         [](SORTED s) { return s[4000]; }},
        {"N = 5000, lower border below the default", [] { return threshold_spread(5000, 0.5f, 0.9f); }, defaults,
         [](SORTED s) { return s[4900]; }},
        {"N = 5000, lower border above the default", [] { return threshold_spread(5000, 0.5f, 0.989f); }, defaults,
         [](SORTED) { return 0.9f; }},
        {"N = 30 (fewer than the minimum number): the smallest", [] { return threshold_spread(30, 0.011f, 0.9f); }, defaults,
         [](SORTED s) { return s.front(); }},
        {"fractions 1.5: the smallest", [] { return threshold_spread(1000, 0.5f, 0.989f); }, wide,
         [](SORTED s) { return s.front(); }},
        {"cap on, at most 0: the largest", [] { return threshold_spread(1000, 0.5f, 0.989f); }, cap_zero,
         [](SORTED s) { return s.back(); }},
        {"cap on, the 60th largest is one of 50 ties", ties, cap_60, [](SORTED) { return 0.5f; }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.values();
        std::vector<float> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(irtt_criticality_threshold(values, c.settings), c.expected(sorted));
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, sorted) << "reordered, never changed";
    }
    std::vector<float> tied = ties();
    const float threshold = irtt_criticality_threshold(tied, cap_60);
    // The lower border lies near position 900, which would choose about 100 values. The cap of 60
    // moves the threshold to position 940, inside the ties, so all 50 ties and the 30 values above
    // them pass.
    EXPECT_EQ(std::count_if(tied.begin(), tied.end(), [&](float c) { return c >= threshold; }), 80)
        << "every tie is chosen, past the cap";
}

TEST(TavroIrttThreshold, AgreesWithAFullSort) {
    std::mt19937 random(11);
    // The ranges reach past sensible settings on purpose: empty lists, negative numbers and,
    // below, fractions above 1.
    std::uniform_int_distribution<int> count(0, 3000), number(-5, 400);
    std::uniform_real_distribution<float> fraction(0.0f, 1.2f), criticality(0.011f, 0.989f);
    std::bernoulli_distribution flag(0.5), coarse(0.3);
    for (int round = 0; round < 300; ++round) {
        // The braces fill the settings by position and are evaluated left to right, so the random
        // draws keep a fixed order.
        IRTT_THRESHOLD_SETTINGS settings{criticality(random), fraction(random), fraction(random),
                                         number(random), number(random), flag(random)};
        std::vector<float> values(size_t(count(random)));
        // Coarse values make ties at every position.
        const bool with_ties = coarse(random);
        // Cutting to one decimal leaves at most ten distinct values, 0.0 to 0.9, for up to 3000
        // entries.
        for (float& v : values) v = with_ties ? float(int(criticality(random) * 10)) / 10 : criticality(random);
        SCOPED_TRACE(round);
        // The reference sorts its own copy, so the tested function still gets the unsorted list.
        const float expected = sorted_threshold(values, settings);
        EXPECT_EQ(irtt_criticality_threshold(values, settings), expected);
    }
}

}  // namespace
