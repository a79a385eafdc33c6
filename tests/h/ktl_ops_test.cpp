/*
 * Checks the values that KTL_OPS gives for hashing and equality against fixed numbers, so a change
 * in the mixing shows up as a changed constant. The tests start with the two combining functions,
 * hash_combine64 and fold32, and then use them to build the expected hashes of ids, records and
 * vectors. Records take part through ktl_members(), whose tuple gives the fields in the order they
 * are mixed. Equality is tested last, including two pairs whose hashes collide.
 */
#include "ktl_geometry.h"
#include "ktl_ops.h"
#include "ktl_strong_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// Empty tag types: they hold no data and keep ids or coordinates of different spaces apart as C++
// types.
struct NODE_SPACE {};
struct TYPE_SPACE {};
struct DEVICE_SPACE {};
using SIGNED_ID = KTL::STRONG_ID<NODE_SPACE, int, -1>;
using UNSIGNED_ID = KTL::STRONG_ID<NODE_SPACE, unsigned, -1>;
using TYPE_ID = KTL::STRONG_ID<TYPE_SPACE, unsigned short, 65535>;
using POINT = KTL::POINT<2, short, DEVICE_SPACE>;
using BOX = KTL::BBOX<2, short, DEVICE_SPACE>;

// Three 16-bit coordinates, like a location.
struct LOCATION {
    short x, y, z;
    // The order in std::tie is the order of mixing, so swapping fields here changes the hash. The
    // tuple holds references and must not outlive the record.
    auto ktl_members() const { return std::tie(x, y, z); }
};
// A 32-bit typed id and a nested pair of a 16-bit typed id and a 16-bit number.
struct PORT {
    TYPE_ID type;
    unsigned short index;
    auto ktl_members() const { return std::tie(type, index); }
};
struct TERMINAL {
    UNSIGNED_ID node;
    PORT port;
    auto ktl_members() const { return std::tie(node, port); }
};

template <class Key>
uint32_t h(const Key& key) {
    return KTL_OPS<Key>::hash(key);
}

TEST(KtlOps, CombiningStep) {
    // The low 32 bits of these results return below as id hashes: value 1 gives 0xBBDDCB5B9BC10E60
    // here and 0x9BC10E60 for an id of 1.
    const struct {
        uint64_t seed, value, result;
    } cases[] = {{0, 0, 0xE6546B64}, {0, 1, 0xBBDDCB5B9BC10E60}, {0, 0xFFFFFFFFFFFFFFFF, 0x0E94074EF0199F19}};
    for (const auto& c : cases) EXPECT_EQ(hash_combine64(c.seed, c.value), c.result) << c.value;
    EXPECT_EQ(fold32(0, 0), 0x9E3779B9u);
    // The 64 is the seed 1 shifted left by six bits; with seed 0 that term vanishes.
    EXPECT_EQ(fold32(1, 0), 1u ^ (0x9E3779B9u + 64));
}

TEST(KtlOps, TypedIdsHashByTheirWidenedValue) {
    EXPECT_EQ(h(SIGNED_ID(0)), 0xE6546B64u);
    EXPECT_EQ(h(SIGNED_ID(1)), 0x9BC10E60u);
    // A signed -1 widens to 64 one bits, the third case of the table above. The unsigned
    // 0xFFFFFFFF on the next line widens with zeros, so the same 32 bits hash differently.
    EXPECT_EQ(h(SIGNED_ID(-1)), 0xF0199F19u);
    EXPECT_EQ(h(UNSIGNED_ID(0xFFFFFFFFu)), 0xB29C7ACDu);
    EXPECT_EQ(h(TYPE_ID(1)), 0x9BC10E60u);
    EXPECT_EQ(h(KTL::STRONG_ID<TYPE_SPACE, short, -1>(-1)), 0xF0199F19u);
}

TEST(KtlOps, PlainIntegersAndPointers) {
    EXPECT_EQ(h(0), 0u);
    EXPECT_EQ(h(-1), 0xFFFFFFFFu);
    EXPECT_EQ(h(12345u), 12345u);
    EXPECT_EQ(h(static_cast<unsigned char>(0xE9)), 0xE9u);
    alignas(8) static char object[16];
    // The key type is spelled out because deduction from the array would give char[16]. The
    // address loses its low three bits, so with the 8-byte alignment object + 4 shares the hash of
    // object, and object + 8 does not.
    EXPECT_EQ(h<char*>(object), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) >> 3));
    EXPECT_EQ(h<char*>(object + 4), h<char*>(object));
    EXPECT_NE(h<char*>(object + 8), h<char*>(object));
}

TEST(KtlOps, StringsByShiftAddXor) {
    // Each step is h ^= (h << 5) + (h >> 2) + c. For "abc" h goes 0x61, 0xCFB, 0x1AFFA. Characters
    // count as signed, so byte 0xE9 adds -23.
    const std::pair<std::string, uint32_t> cases[] = {
        {"", 0}, {"a", 0x61}, {"abc", 0x0001AFFA}, {"\xE9", static_cast<uint32_t>(-23)}};
    for (const auto& [text, hash] : cases) EXPECT_EQ(h(text), hash) << text;
}

TEST(KtlOps, GeometryAndRecords) {
    EXPECT_EQ(h(POINT{1, 2}), 0xF0486F3Cu);
    const BOX box{{1, 2}, {3, 4}};
    EXPECT_EQ(h(box), 0x44412B8Au);
    KTL_SMALL_VECTOR<BOX> boxes;
    EXPECT_EQ(h(boxes), 0u);
    boxes.append_range(&box, &box + 1);
    // One element folded into seed 0: 0x44412B8A + 0x9E3779B9 = 0xE278A543.
    EXPECT_EQ(h(boxes), 0xE278A543u);
    const auto location_hash = [](uint64_t x, uint64_t y, uint64_t z) {
        return static_cast<uint32_t>(hash_combine64(hash_combine64(hash_combine64(0, x), y), z));
    };
    EXPECT_EQ(h(LOCATION{1, 2, 3}), location_hash(1, 2, 3));
    EXPECT_EQ(h(LOCATION{-1, 0, 0}), location_hash(~0ull, 0, 0));

    const TERMINAL terminal{UNSIGNED_ID(5), {TYPE_ID(7), 9}};
    // The nested record enters the outer hash as its full 64-bit value; cutting it to 32 bits
    // first would give another result. Typed ids get a combine step of their own, while the plain
    // index 9 is mixed in directly.
    const uint64_t inner = hash_combine64(hash_combine64(0, hash_combine64(0, 7)), 9);
    EXPECT_EQ(h(terminal), static_cast<uint32_t>(hash_combine64(hash_combine64(0, hash_combine64(0, 5)), inner)));
}

TEST(KtlOps, PairsAreSevenTimesFirstPlusSecond) {
    EXPECT_EQ(h(std::pair(1, 2)), 9u);
    EXPECT_EQ(h(std::pair(0, 9)), 9u);
    // The ids are hashed first and the product wraps modulo 2^32.
    EXPECT_EQ(h(std::pair(TYPE_ID(0), TYPE_ID(1))), 7u * 0xE6546B64u + 0x9BC10E60u);
}

TEST(KtlOps, SmallVectorsFoldTheirElementHashes) {
    KTL_SMALL_VECTOR<SIGNED_ID> ids;
    const SIGNED_ID values[] = {SIGNED_ID(0), SIGNED_ID(1)};
    ids.append_range(values, values + 2);
    EXPECT_EQ(h(ids), fold32(fold32(0, 0xE6546B64u), 0x9BC10E60u));
}

TEST(KtlOps, EqualityByValue) {
    EXPECT_TRUE(KTL_OPS<std::string>::equal("ab", "ab"));
    // The explicit length keeps the trailing zero byte, so a comparison that stopped at the
    // terminator would wrongly find these equal.
    EXPECT_FALSE(KTL_OPS<std::string>::equal("ab", std::string("ab\0", 3)));
    EXPECT_TRUE(KTL_OPS<BOX>::equal(BOX{{1, 2}, {3, 4}}, BOX{{1, 2}, {3, 4}}));
    EXPECT_FALSE(KTL_OPS<BOX>::equal(BOX{{1, 2}, {3, 4}}, BOX{{1, 2}, {3, 5}}));
    const TERMINAL terminal{UNSIGNED_ID(5), {TYPE_ID(7), 9}};
    EXPECT_TRUE(KTL_OPS<TERMINAL>::equal(terminal, terminal));
    EXPECT_FALSE(KTL_OPS<TERMINAL>::equal(terminal, TERMINAL{UNSIGNED_ID(5), {TYPE_ID(7), 8}}));
    // Both pairs hash to 9, so equality has to tell them apart.
    EXPECT_FALSE((KTL_OPS<std::pair<int, int>>::equal({1, 2}, {0, 9})));

    const int one[] = {1}, one_two[] = {1, 2};
    KTL_SMALL_VECTOR<int> a, b;
    a.append_range(one_two, one_two + 2);
    b.append_range(one, one + 1);
    EXPECT_FALSE(KTL_OPS<KTL_SMALL_VECTOR<int>>::equal(a, b));
    b.append_range(one_two + 1, one_two + 2);
    EXPECT_TRUE(KTL_OPS<KTL_SMALL_VECTOR<int>>::equal(a, b));
}

}  // namespace
