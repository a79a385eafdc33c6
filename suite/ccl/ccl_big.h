#pragma once
// Time values: an exact count of femtoseconds in 64 bits (about ±9200 seconds). A result outside
// that range, and a division by zero, are internal errors.
#include <compare>
#include <cstdint>
#include <string>

class BIG_TIME {
public:
    enum TIME_UNIT : int { UNIT_US = 0, UNIT_NS = 1, UNIT_PS = 2, UNIT_FS = 3 };

    constexpr BIG_TIME() = default;  // zero
    BIG_TIME(int64_t value, TIME_UNIT unit);

    // The value in the unit as exact decimal text with the unit's symbol: "-1 ps", "1.25 ns".
    std::string to_string(TIME_UNIT unit) const;
    // Whole picoseconds, truncated toward zero; a value beyond the int range saturates at
    // ±2147483647.
    int convert_to_tsm_delay() const;

    BIG_TIME operator-() const;
    BIG_TIME operator+(const BIG_TIME& other) const;
    BIG_TIME operator-(const BIG_TIME& other) const;
    BIG_TIME operator*(int64_t factor) const;
    BIG_TIME operator/(int64_t divisor) const;  // truncates toward zero
    BIG_TIME& operator+=(const BIG_TIME& other) { return *this = *this + other; }
    BIG_TIME& operator-=(const BIG_TIME& other) { return *this = *this - other; }

    constexpr bool operator==(const BIG_TIME&) const = default;
    constexpr auto operator<=>(const BIG_TIME&) const = default;

private:
    static BIG_TIME from_femtoseconds(int64_t femtoseconds);
    int64_t m_femtoseconds = 0;
};
