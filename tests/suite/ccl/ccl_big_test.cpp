/*
 * Checks a time type that behaves as a signed 64-bit count of femtoseconds: exact text in a chosen
 * unit, conversion to an int of picoseconds, arithmetic, and refusal of results that do not fit.
 * Tables pair an input with its expected result and a loop compares them. Several arithmetic
 * results are read back through to_string, so those checks lean on the text being exact.
 */
#include "ccl/ccl_big.h"
#include "test_support.h"

#include <climits>

namespace {

using UNIT = BIG_TIME::TIME_UNIT;

TEST(BigTime, TextInAnyUnitIsExact) {
    struct CASE {
        BIG_TIME time;
        UNIT unit;
        const char* expected;
    };
    const CASE cases[] = {
        {BIG_TIME(-1, BIG_TIME::UNIT_PS), BIG_TIME::UNIT_PS, "-1 ps"},
        {BIG_TIME(1250, BIG_TIME::UNIT_PS), BIG_TIME::UNIT_NS, "1.25 ns"},
        {BIG_TIME(-1050, BIG_TIME::UNIT_FS), BIG_TIME::UNIT_PS, "-1.05 ps"},
        {BIG_TIME(7, BIG_TIME::UNIT_PS), BIG_TIME::UNIT_US, "0.000007 us"},
        {BIG_TIME(3, BIG_TIME::UNIT_US), BIG_TIME::UNIT_FS, "3000000000 fs"},
        {BIG_TIME(), BIG_TIME::UNIT_PS, "0 ps"},
        {BIG_TIME(INT64_MIN, BIG_TIME::UNIT_FS), BIG_TIME::UNIT_FS, "-9223372036854775808 fs"},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.time.to_string(c.unit), c.expected);
}

TEST(BigTime, TsmDelayIsWholePicosecondsTowardZero) {
    struct CASE {
        BIG_TIME time;
        int expected;
    };
    // The result is an int, so larger times are clamped: 5 us * 1000 is 5,000,000,000 ps, above
    // INT_MAX (2,147,483,647). The negative clamp is -INT_MAX rather than INT_MIN. Fractions are
    // cut, not floored: -1999 fs gives -1, where a floor would give -2.
    const CASE cases[] = {
        {BIG_TIME(-400, BIG_TIME::UNIT_PS), -400},
        {BIG_TIME(1999, BIG_TIME::UNIT_FS), 1},
        {BIG_TIME(-1999, BIG_TIME::UNIT_FS), -1},
        {BIG_TIME(2, BIG_TIME::UNIT_NS), 2000},
        {BIG_TIME(5, BIG_TIME::UNIT_US) * 1000, INT_MAX},  // 5 ms
        {BIG_TIME(-5, BIG_TIME::UNIT_US) * 1000, -INT_MAX},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.time.convert_to_tsm_delay(), c.expected) << c.time.to_string(BIG_TIME::UNIT_FS);
}

TEST(BigTime, ArithmeticAndComparisonAcrossUnits) {
    const BIG_TIME one_ns(1, BIG_TIME::UNIT_NS);
    const BIG_TIME thousand_ps(1000, BIG_TIME::UNIT_PS);
    EXPECT_EQ(one_ns, thousand_ps);
    EXPECT_LT(BIG_TIME(999, BIG_TIME::UNIT_PS), one_ns);
    EXPECT_GT(BIG_TIME(-1, BIG_TIME::UNIT_PS), BIG_TIME(-2, BIG_TIME::UNIT_PS));
    EXPECT_EQ((one_ns + BIG_TIME(500, BIG_TIME::UNIT_PS)).to_string(BIG_TIME::UNIT_PS), "1500 ps");
    EXPECT_EQ((BIG_TIME(5, BIG_TIME::UNIT_PS) - one_ns).to_string(BIG_TIME::UNIT_PS), "-995 ps");
    EXPECT_EQ((BIG_TIME(7, BIG_TIME::UNIT_PS) / 2).to_string(BIG_TIME::UNIT_PS), "3.5 ps");
    // Half a femtosecond cannot be held, so -3.5 is cut to -3; the 7 ps above divides exactly
    // because it is 7000 fs.
    EXPECT_EQ((BIG_TIME(-7, BIG_TIME::UNIT_FS) / 2).to_string(BIG_TIME::UNIT_FS), "-3 fs");
    EXPECT_EQ((-one_ns * 3).to_string(BIG_TIME::UNIT_NS), "-3 ns");
    BIG_TIME sum;
    sum += one_ns;
    sum -= BIG_TIME(1, BIG_TIME::UNIT_PS);
    EXPECT_EQ(sum.to_string(BIG_TIME::UNIT_PS), "999 ps");
}

TEST(BigTime, OutOfRangeAndDivisionByZeroAreInternalErrors) {
    const BIG_TIME most(INT64_MAX, BIG_TIME::UNIT_FS);
    const char* out_of_range = "BIG_TIME value out of range";
    EXPECT_INTERNAL_ERROR(BIG_TIME(INT64_MAX / 100, BIG_TIME::UNIT_PS), out_of_range);
    EXPECT_INTERNAL_ERROR(most + BIG_TIME(1, BIG_TIME::UNIT_FS), out_of_range);
    // The range reaches one further below zero than above it: -most - 1 is still INT64_MIN, so it
    // takes 2 fs to leave the range.
    EXPECT_INTERNAL_ERROR(-most - BIG_TIME(2, BIG_TIME::UNIT_FS), out_of_range);
    // The quotient would be 2^63, one more than INT64_MAX.
    EXPECT_INTERNAL_ERROR(BIG_TIME(INT64_MIN, BIG_TIME::UNIT_FS) / -1, out_of_range);
    EXPECT_INTERNAL_ERROR(most / 0, "divisor != 0");
}

}  // namespace
