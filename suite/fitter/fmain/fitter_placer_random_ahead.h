#pragma once
// The annealer's random engine with its next outputs drawn ahead: the numbers come in the engine's
// own sequence, and the caller may look at those that come next (to ask early for the memory they
// will pick) without taking them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

class PLACER_RANDOM_AHEAD {
public:
    using result_type = std::mt19937_64::result_type;
    static constexpr size_t AHEAD = 8;  // how far peek() sees
    static constexpr result_type min() { return std::mt19937_64::min(); }
    static constexpr result_type max() { return std::mt19937_64::max(); }

    explicit PLACER_RANDOM_AHEAD(uint64_t seed) : m_engine(seed) {
        for (result_type& value : m_ahead) value = m_engine();
    }
    result_type operator()() {
        const result_type value = m_ahead[m_next];
        m_ahead[m_next] = m_engine();
        m_next = (m_next + 1) % AHEAD;
        return value;
    }
    // The number that the call after `skipped` more calls returns; skipped < AHEAD.
    result_type peek(size_t skipped) const { return m_ahead[(m_next + skipped) % AHEAD]; }

private:
    std::mt19937_64 m_engine;
    std::array<result_type, AHEAD> m_ahead{};
    size_t m_next = 0;  // in m_ahead, the next number
};
