/*
 * Checks bit storage in bytes and in 32-bit words, comparing whole words so that stray bits above
 * the logical size show up as well as wrong bits below it.
 */
#include "ktl_bool_vector.h"
#include "ktl_zeroed_bits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the full word capacity, not just the words the current size needs, so leftovers of a
// larger size stay visible.
std::vector<uint32_t> words_of(const KTL_BOOL_VECTOR& v) { return {v.words(), v.words() + v.word_capacity()}; }

TEST(KtlZeroedBits, BytesForABitCount) {
    // Bits round up to whole bytes. The largest count guards against overflow: adding 7 to
    // 0xFFFFFFFF in 32 bits would wrap to 6 and give 0 bytes.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},  {1, 1},  {8, 1}, {9, 2},
                                                   {16, 2}, {17, 3}, {0xFFFFFFFF, 0x20000000}};
    for (auto [bits, bytes] : cases) EXPECT_EQ(tavro_zeroed_bits_bytes(bits), bytes) << bits;
    uint8_t* bits = tavro_alloc_zeroed_bits(20);
    EXPECT_EQ(bits[0] | bits[1] | bits[2], 0);
    tavro_free_zeroed_bits(bits);
}

TEST(KtlBoolVector, ResizeWithFill) {
    KTL_BOOL_VECTOR v;
    v.resize(40, true);
    EXPECT_EQ(words_of(v), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF}));
    v.resize(10, false);  // cut bits are cleared, the words stay
    EXPECT_EQ(words_of(v), (std::vector<uint32_t>{0x3FF, 0}));
    v.resize(40, false);
    EXPECT_EQ(words_of(v), (std::vector<uint32_t>{0x3FF, 0}));
    EXPECT_FALSE(v.test(10));
    // Only the new bits 40 to 44 take the fill value; they are bits 8 to 12 of the second word,
    // 0x1F00.
    v.resize(45, true);
    EXPECT_EQ(words_of(v), (std::vector<uint32_t>{0x3FF, 0x1F00}));
    v.resize(0, false);
    EXPECT_EQ(words_of(v), (std::vector<uint32_t>{0, 0}));
    v.resize(64, true);
    EXPECT_EQ(words_of(v), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST(KtlBoolVector, SetRangeKeepsBitsAboveTheSizeClear) {
    const struct {
        uint32_t size, first, last;
        bool value;
        std::vector<uint32_t> words;  // starting from all zeros, or all ones when clearing
    } cases[] = {
        {40, 0, 39, true, {0xFFFFFFFF, 0xFF}},
        {40, 0, 39, false, {0, 0}},
        {40, 4, 7, true, {0xF0, 0}},
        {40, 31, 32, true, {0x80000000, 0x1}},
        {40, 30, 39, false, {0x3FFFFFFF, 0}},
        {96, 1, 94, true, {0xFFFFFFFE, 0xFFFFFFFF, 0x7FFFFFFF}},
        {32, 0, 31, true, {0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        KTL_BOOL_VECTOR v;
        // Starting from the opposite value makes a mask that is too wide or too narrow visible.
        // Both range ends are inclusive: 31..32 sets the top bit of word 0 and the lowest of word
        // 1.
        v.resize(c.size, !c.value);
        v.set_range(c.first, c.last, c.value);
        EXPECT_EQ(words_of(v), c.words) << c.first << ".." << c.last;
    }
}

TEST(KtlBoolVector, CopyAndMove) {
    KTL_BOOL_VECTOR v;
    v.resize(33, true);
    KTL_BOOL_VECTOR copy(v);
    // Changing the copy must not reach v, so the two cannot share words.
    copy.set_range(0, 0, false);
    EXPECT_TRUE(v.test(0));
    KTL_BOOL_VECTOR moved(std::move(v));
    EXPECT_EQ(moved.size(), 33u);
    EXPECT_EQ(v.size(), 0u);
    v = copy;
    EXPECT_FALSE(v.test(0));
    EXPECT_TRUE(v.test(32));
}

}  // namespace
