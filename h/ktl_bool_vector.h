/*
 * Stores bits in an owned word array whose capacity grows on demand and is kept when the size
 * shrinks. Range writes build masks for the two boundary words and fill the words between them.
 * Resizing relies on the zero bits above the size: growth with false needs no write, and shrinking
 * must clear what it cuts off.
 */
#pragma once
// KTL_BOOL_VECTOR: a resizable bit vector in 32-bit words; bit k is bit k mod 32 of word k / 32.
// Bits at and above the size are always zero in every allocated word.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

class KTL_BOOL_VECTOR {
public:
    KTL_BOOL_VECTOR() = default;
    // Copies the full capacity, not just the words in use, so the spare words of the copy are zero
    // too.
    KTL_BOOL_VECTOR(const KTL_BOOL_VECTOR& other)
        : m_words(other.m_word_capacity != 0 ? new uint32_t[other.m_word_capacity] : nullptr),
          m_bit_size(other.m_bit_size),
          m_word_capacity(other.m_word_capacity) {
        std::copy_n(other.m_words.get(), m_word_capacity, m_words.get());
    }
    // Size and capacity are reset along with the pointer, leaving the source a valid empty vector.
    KTL_BOOL_VECTOR(KTL_BOOL_VECTOR&& other) noexcept
        : m_words(std::move(other.m_words)),
          m_bit_size(std::exchange(other.m_bit_size, 0)),
          m_word_capacity(std::exchange(other.m_word_capacity, 0)) {}
    // Taking the argument by value serves both copy and move assignment; the old words are freed
    // with the parameter.
    KTL_BOOL_VECTOR& operator=(KTL_BOOL_VECTOR other) noexcept {
        std::swap(m_words, other.m_words);
        std::swap(m_bit_size, other.m_bit_size);
        std::swap(m_word_capacity, other.m_word_capacity);
        return *this;
    }

    uint32_t size() const { return m_bit_size; }
    uint32_t word_capacity() const { return m_word_capacity; }
    const uint32_t* words() const { return m_words.get(); }
    bool test(uint32_t bit) const { return (m_words[bit / 32] >> (bit % 32) & 1u) != 0; }

    // Sets bits first to last inclusive; requires first <= last < size().
    void set_range(uint32_t first, uint32_t last, bool value);

    // New bits are `fill`; bits cut off are cleared although their words stay allocated.
    void resize(uint32_t new_size, bool fill);

private:
    // Rounds up, so 33 bits need 2 words; the 64-bit sum cannot wrap for sizes near the 32-bit
    // limit.
    static uint32_t words_for(uint32_t bits) { return static_cast<uint32_t>((uint64_t{bits} + 31) / 32); }
    void apply(uint32_t word, uint32_t mask, bool value) {
        if (value) {
            m_words[word] |= mask;
        } else {
            m_words[word] &= ~mask;
        }
    }

    std::unique_ptr<uint32_t[]> m_words;
    uint32_t m_bit_size = 0;
    uint32_t m_word_capacity = 0;
};

inline void KTL_BOOL_VECTOR::set_range(uint32_t first, uint32_t last, bool value) {
    if (first == 0 && uint64_t{last} + 1 == m_bit_size) {
        const uint32_t words = words_for(m_bit_size);
        std::fill_n(m_words.get(), words, value ? ~0u : 0u);
        // Clears the excess bits of the last word: size 40 keeps its low 8 bits. A multiple of 32
        // is skipped, since it would shift by 32, which is undefined.
        if (value && m_bit_size % 32 != 0) m_words[words - 1] &= ~0u >> (32 - m_bit_size % 32);
        return;
    }
    const uint32_t first_word = first / 32;
    const uint32_t last_word = last / 32;
    // For bits 5 to 70, the low mask covers bits 5 and up of word 0, the high mask covers bits 0
    // to 6 of word 2, and word 1 is filled whole.
    const uint32_t low_mask = ~0u << (first % 32);
    const uint32_t high_mask = (2u << (last % 32)) - 1;  // wraps to all ones for bit 31
    // Within one word the masks must be intersected; applied separately they would change bits
    // outside the range.
    if (first_word == last_word) return apply(first_word, low_mask & high_mask, value);
    apply(first_word, low_mask, value);
    apply(last_word, high_mask, value);
    std::fill(m_words.get() + first_word + 1, m_words.get() + last_word, value ? ~0u : 0u);
}

inline void KTL_BOOL_VECTOR::resize(uint32_t new_size, bool fill) {
    // Clearing comes before the size changes, because set_range needs the old last bit to be below
    // the size.
    if (new_size < m_bit_size) {
        if (new_size == 0) {
            std::fill_n(m_words.get(), m_word_capacity, 0u);
        } else {
            set_range(new_size, m_bit_size - 1, false);
        }
    }
    if (uint64_t{m_word_capacity} * 32 < new_size) {
        const uint32_t capacity = words_for(new_size);
        // The words are zeroed on allocation, so those beyond the copied ones already satisfy the
        // zero-bit rule.
        std::unique_ptr<uint32_t[]> words(new uint32_t[capacity]());
        std::copy_n(m_words.get(), m_word_capacity, words.get());
        m_words = std::move(words);
        m_word_capacity = capacity;
    }
    // The new size must be stored before filling, since set_range compares its last bit with the
    // current size.
    const uint32_t old_size = std::exchange(m_bit_size, new_size);
    if (fill && old_size < new_size) set_range(old_size, new_size - 1, true);
}
