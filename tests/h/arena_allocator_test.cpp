/*
 * Pins down how the arena picks chunk sizes, which chunk serves a request and where a chunk goes
 * in the list once it stops being current. Most tests take a few blocks from a fresh arena and
 * compare the whole chunk list, as pairs of size and free bytes, with one worked out by hand, so
 * both list order and exact byte counts matter. Helper functions walk the list from its first
 * chunk, the one that serves small requests. The last tests write no expected lists but look at
 * the memory itself: zeroed, aligned and not shared between blocks.
 */
#include "arena_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// (size, free bytes) of every chunk in list order.
std::vector<std::pair<uint32_t, uint32_t>> chunk_list(const ARENA_ALLOCATOR& arena) {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    for (const ARENA_CHUNK* c = arena.first_chunk(); c != nullptr; c = c->next) {
        list.emplace_back(c->size(), c->free_bytes);
    }
    return list;
}

// The end of a chunk is exclusive, so a block starting exactly there belongs to another chunk.
// Null means that no listed chunk contains the block.
const ARENA_CHUNK* chunk_holding(const ARENA_ALLOCATOR& arena, const void* block) {
    for (const ARENA_CHUNK* c = arena.first_chunk(); c != nullptr; c = c->next) {
        auto* p = static_cast<const std::byte*>(block);
        if (p >= c->buffer && p < c->buffer + c->size()) return c;
    }
    return nullptr;
}

// Sizes of the chunks in the order they were made, while `count` blocks of `bytes` are taken.
std::vector<uint32_t> chunk_sizes_made(const ARENA_PARAMS& params, uint32_t bytes, int count) {
    // The arena outlives the loop, so the chunk addresses kept in `seen` stay valid as identities.
    ARENA_ALLOCATOR arena(params);
    std::vector<const ARENA_CHUNK*> seen;
    std::vector<uint32_t> sizes;
    for (int i = 0; i < count; ++i) {
        const ARENA_CHUNK* chunk = chunk_holding(arena, arena.allocate(bytes));
        // The list is reordered as chunks fill, so a chunk is recognised by its address and not by
        // its position; its size is recorded when its first block arrives.
        if (std::find(seen.begin(), seen.end(), chunk) != seen.end()) continue;
        seen.push_back(chunk);
        sizes.push_back(chunk->size());
    }
    return sizes;
}

// The steps between classes are uneven, so the cases sit on and just past boundaries: 4096 stays
// as it is and 4097 becomes 4608, while 6145 goes to 6656 but 6657 goes straight to 8192. Even a
// size of 0 gives the smallest class, 8.
TEST(ArenaAllocator, SizeClasses) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 8},         {1, 8},         {8, 8},         {9, 16},        {256, 256},     {257, 288},
        {480, 480},     {513, 576},     {560, 576},     {769, 896},     {1120, 1152},   {1537, 1792},
        {2240, 2304},   {3329, 4096},   {4096, 4096},   {4097, 4608},   {5121, 6144},   {6145, 6656},
        {6657, 8192},   {8193, 9216},   {10241, 12288}, {12289, 13312}, {13313, 16384}, {16385, 20480},
        {24577, 26624}, {26625, 32768}, {32769, 40960}};
    for (auto [size, chunk] : cases) EXPECT_EQ(ARENA_ALLOCATOR::size_class(size), chunk) << size;
}

TEST(ArenaAllocator, GrowingChunksDoubleEveryFourChunksUpToTheLargest) {
    const struct {
        uint32_t node_bytes;
        std::vector<uint32_t> sizes;
    } cases[] = {
        {48, {512, 512, 512, 512, 1024, 1024, 1024, 1024, 2048, 2048, 2048, 2048, 4096, 4096, 4096, 4096, 4096}},
        {56, {576, 576, 576, 576, 1152, 1152, 1152, 1152, 2304, 2304, 2304, 2304, 4096, 4096, 4096, 4096, 4096}},
    };
    for (const auto& c : cases) {
        // For 48-byte nodes 10 * 48 = 480 is raised to 512; for 56-byte nodes 560 is kept, and its
        // size class makes the first chunks 576 bytes.
        const uint32_t first = std::max(10 * c.node_bytes, 512u);
        int blocks = 0;
        // Whole blocks per chunk, so that the total fills the last expected chunk without starting
        // another. A 576-byte chunk holds 10 blocks of 56 and leaves 16 bytes, too few for an
        // eleventh.
        for (uint32_t size : c.sizes) blocks += static_cast<int>(size / c.node_bytes);
        EXPECT_EQ(chunk_sizes_made({4, first, 4096, 4, 7}, c.node_bytes, blocks), c.sizes) << c.node_bytes;
    }
}

// The fourth parameter controls the rounding: 4 turns 514 into 512, while 0 leaves 514 unchanged.
// The result is visible before a block is taken.
TEST(ArenaAllocator, SizesAreRoundedDownToTheGranularity) {
    EXPECT_EQ(ARENA_ALLOCATOR({4, 514, 4096, 4, 7}).growing_chunk_size(), 512u);
    EXPECT_EQ(ARENA_ALLOCATOR({4, 514, 4096, 0, 7}).growing_chunk_size(), 514u);
}

TEST(ArenaAllocator, RequestsAreRoundedToEightBytes) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 8}, {5, 8}, {8, 8}, {16, 16}, {17, 24}};
    for (auto [request, consumed] : cases) {
        ARENA_ALLOCATOR arena({4, 512, 4096, 4, 7});
        // This first block makes the chunk, so that there is a cursor and a free count to compare
        // with; both are read before the tested request moves them.
        arena.allocate(8);
        const uint32_t before = arena.first_chunk()->free_bytes;
        std::byte* cursor = arena.first_chunk()->cursor;
        EXPECT_EQ(arena.allocate(request), cursor);
        EXPECT_EQ(before - arena.first_chunk()->free_bytes, consumed) << request;
    }
}

// An empty request still needs an address to return, so it creates the chunk but consumes nothing.
// The next empty request therefore returns the same address: zero-byte blocks are not distinct.
TEST(ArenaAllocator, ZeroBytesOnAnEmptyArenaMakesAGrowingChunk) {
    ARENA_ALLOCATOR arena({4, 512, 4096, 4, 7});
    void* block = arena.allocate(0);
    ASSERT_NE(arena.first_chunk(), nullptr);
    EXPECT_EQ(block, arena.first_chunk()->buffer);
    EXPECT_EQ(chunk_list(arena), (std::vector<std::pair<uint32_t, uint32_t>>{{512, 512}}));
    EXPECT_EQ(arena.allocate(0), block);
}

TEST(ArenaAllocator, LargeRequestGetsAPrivateChunkAtTheEnd) {
    ARENA_ALLOCATOR arena({4, 512, 4096, 4, 7});
    arena.allocate(16);
    std::byte* cursor = arena.first_chunk()->cursor;
    // 600 bytes exceed the growing size of 512, so the chunk is made exactly 600 bytes, with none
    // free. Placed at the end, it leaves the 512-byte chunk current, and the next small block
    // continues at the old cursor.
    auto* large = static_cast<std::byte*>(arena.allocate(600));
    EXPECT_EQ(arena.last_chunk()->buffer, large);
    EXPECT_EQ(chunk_list(arena), (std::vector<std::pair<uint32_t, uint32_t>>{{512, 496}, {600, 0}}));
    EXPECT_EQ(arena.allocate(8), cursor);
    EXPECT_EQ(arena.growing_chunk_size(), 512u);  // exact-size chunks do not count down
}

TEST(ArenaAllocator, NewChunkWithFreeBytesAtTheThresholdIsRetired) {
    // A 40-byte block leaves 24 bytes in the first 64-byte chunk; a 56-byte block then needs a new
    // chunk, which keeps 8 free bytes.
    const struct {
        uint32_t keep_threshold;
        std::vector<std::pair<uint32_t, uint32_t>> list;
    } cases[] = {
        {7, {{64, 8}, {64, 24}}},  // 8 > 7: the new chunk becomes current
        {8, {{64, 24}, {64, 8}}},  // 8 <= 8: retired at the end, the current chunk stays
    };
    for (const auto& c : cases) {
        ARENA_ALLOCATOR arena({4, 64, 4096, 1, c.keep_threshold});
        arena.allocate(40);
        arena.allocate(56);
        EXPECT_EQ(chunk_list(arena), c.list) << c.keep_threshold;
    }
}

TEST(ArenaAllocator, SecondChunkTakesOverAndTheFirstIsReinsertedByFreeBytes) {
    ARENA_ALLOCATOR arena({1, 64, 4096, 1, 7});  // chunks of 64, 128, 256, ...
    using LIST = std::vector<std::pair<uint32_t, uint32_t>>;
    arena.allocate(56);
    EXPECT_EQ(chunk_list(arena), (LIST{{64, 8}}));
    arena.allocate(16);
    EXPECT_EQ(chunk_list(arena), (LIST{{128, 112}, {64, 8}}));
    // 120 bytes do not fit in the 112 left, so a 256-byte chunk is made and keeps 136.
    arena.allocate(120);
    EXPECT_EQ(chunk_list(arena), (LIST{{256, 136}, {128, 112}, {64, 8}}));
    // This leaves 8 of 136 bytes in the first chunk, too few for the 16 that follow. The 128-byte
    // chunk serves them, drops from 112 to 96 and moves to the front. The displaced chunk goes
    // ahead of the 64-byte one although both have 8 free, so on a tie the reinserted chunk comes
    // first.
    arena.allocate(128);
    arena.allocate(16);  // served by the second chunk
    EXPECT_EQ(chunk_list(arena), (LIST{{128, 96}, {256, 8}, {64, 8}}));
    arena.allocate(96);
    arena.allocate(8);  // the emptied first chunk (0 free) is retired to the end
    EXPECT_EQ(chunk_list(arena), (LIST{{256, 0}, {64, 8}, {128, 0}}));
    EXPECT_EQ(arena.last_chunk()->size(), 128u);
}

TEST(ArenaAllocator, BlocksAreZeroedAndAligned) {
    ARENA_ALLOCATOR arena({4, 512, 4096, 4, 7});
    // 600 and 5000 get private chunks, while 3 and 9 share the growing one. The 3-byte block takes
    // up 8 bytes, which keeps the 9-byte block after it aligned.
    for (uint32_t bytes : {3u, 600u, 9u, 5000u}) {
        auto* block = static_cast<unsigned char*>(arena.allocate(bytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        EXPECT_TRUE(std::all_of(block, block + bytes, [](unsigned char b) { return b == 0; }));
    }
}

// Past the slab threshold, chunks are cut from huge-page slabs; blocks of every kind (growing
// chunks, private chunks cut from a slab and private chunks too big for one) stay zeroed, aligned
// and apart, across several slabs.
TEST(ArenaAllocator, BlocksOfABigArenaAreZeroedAlignedAndApart) {
    struct BLOCK {
        unsigned char* start;
        uint32_t bytes;
        unsigned char mark;
    };
    ARENA_ALLOCATOR arena({4, 512, 4096, 4, 7});
    std::vector<BLOCK> blocks;
    uint64_t taken = 0;
    for (uint32_t i = 0; taken < 3 * ARENA_ALLOCATOR::SLAB_THRESHOLD; ++i) {
        const uint32_t bytes = i % 1000 == 999 ? 100000 : i % 100 == 99 ? 5000 : 48;
        auto* start = static_cast<unsigned char*>(arena.allocate(bytes));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(start) % 8, 0u) << i;
        ASSERT_TRUE(std::all_of(start, start + bytes, [](unsigned char b) { return b == 0; })) << i;
        // Marks run from 1 to 255 and are never 0, so a new block overlapping an earlier one fails
        // the zero check above.
        const auto mark = static_cast<unsigned char>(1 + i % 255);
        std::fill(start, start + bytes, mark);
        blocks.push_back({start, bytes, mark});
        taken += bytes;
    }
    // Checked again after all blocks are filled, to catch a later block or chunk header written
    // over an earlier block.
    for (const BLOCK& b : blocks) {
        ASSERT_TRUE(std::all_of(b.start, b.start + b.bytes, [&](unsigned char v) { return v == b.mark; }));
    }
    EXPECT_EQ(arena.growing_chunk_size(), 4096u);
}

}  // namespace
