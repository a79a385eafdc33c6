/*
 * Does time arithmetic on a signed 64-bit count of femtoseconds, with unit_info supplying the
 * scale for both construction and printing. Addition, subtraction and multiplication run through
 * compiler builtins that report overflow, and check_range turns that report into an internal error
 * before the result is wrapped by from_femtoseconds. Conversion to picoseconds is the exception:
 * it clamps instead of failing.
 */
#include "ccl/ccl_big.h"

#include "ccl/ccl_internal_error.h"

#include <climits>

namespace {

struct UNIT_INFO {
    int64_t femtoseconds;
    const char* symbol;
};

UNIT_INFO unit_info(BIG_TIME::TIME_UNIT unit) {
    switch (unit) {
        case BIG_TIME::UNIT_US: return {1'000'000'000, "us"};
        case BIG_TIME::UNIT_NS: return {1'000'000, "ns"};
        case BIG_TIME::UNIT_PS: return {1'000, "ps"};
        case BIG_TIME::UNIT_FS: return {1, "fs"};
    }
    // Reached when the enum holds a number that is none of its four units, for example after a
    // cast from int.
    ccl_internal_error("BIG", "unknown BIG_TIME::TIME_UNIT", __FILE__, __LINE__);
}

void check_range(bool overflowed) {
    if (overflowed) ccl_internal_error("BIG", "BIG_TIME value out of range", __FILE__, __LINE__);
}

int64_t checked_multiply(int64_t a, int64_t b) {
    int64_t product = 0;
    check_range(__builtin_mul_overflow(a, b, &product));
    return product;
}

}  // namespace

BIG_TIME::BIG_TIME(int64_t value, TIME_UNIT unit)
    : m_femtoseconds(checked_multiply(value, unit_info(unit).femtoseconds)) {}

// Takes the count as it is, without scaling or checking, so callers must have ruled out overflow
// first.
BIG_TIME BIG_TIME::from_femtoseconds(int64_t femtoseconds) {
    BIG_TIME time;
    time.m_femtoseconds = femtoseconds;
    return time;
}

std::string BIG_TIME::to_string(TIME_UNIT unit) const {
    const UNIT_INFO info = unit_info(unit);
    const bool negative = m_femtoseconds < 0;
    // The magnitude as unsigned, so that the most negative value has one too.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(m_femtoseconds) : static_cast<uint64_t>(m_femtoseconds);
    const auto scale = static_cast<uint64_t>(info.femtoseconds);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / scale);
    if (uint64_t fraction = magnitude % scale; fraction != 0) {
        std::string digits = std::to_string(fraction);
        // Restores the leading zeros that the number lost: 1050000 fs in ns leaves the fraction
        // 50000, which is padded to the six digits "050000" and then trimmed to "05", giving "1.05
        // ns".
        digits.insert(0, std::to_string(scale).size() - 1 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " " + info.symbol;
}

int BIG_TIME::convert_to_tsm_delay() const {
    const int64_t picoseconds = m_femtoseconds / 1000;
    if (picoseconds > INT_MAX) return INT_MAX;
    // The lower limit is -INT_MAX, not INT_MIN, so a caller can negate any result without
    // overflow.
    if (picoseconds < -INT_MAX) return -INT_MAX;
    return static_cast<int>(picoseconds);
}

// Multiplying by -1 brings in the overflow check, since the negation of INT64_MIN does not fit.
BIG_TIME BIG_TIME::operator-() const { return from_femtoseconds(checked_multiply(m_femtoseconds, -1)); }

BIG_TIME BIG_TIME::operator+(const BIG_TIME& other) const {
    int64_t sum = 0;
    check_range(__builtin_add_overflow(m_femtoseconds, other.m_femtoseconds, &sum));
    return from_femtoseconds(sum);
}

BIG_TIME BIG_TIME::operator-(const BIG_TIME& other) const {
    int64_t difference = 0;
    check_range(__builtin_sub_overflow(m_femtoseconds, other.m_femtoseconds, &difference));
    return from_femtoseconds(difference);
}

BIG_TIME BIG_TIME::operator*(int64_t factor) const { return from_femtoseconds(checked_multiply(m_femtoseconds, factor)); }

BIG_TIME BIG_TIME::operator/(int64_t divisor) const {
    CCL_ASSERT("BIG", divisor != 0);
    // This is the one quotient outside the range, and the division itself would be undefined
    // behaviour.
    check_range(m_femtoseconds == INT64_MIN && divisor == -1);
    return from_femtoseconds(m_femtoseconds / divisor);
}
