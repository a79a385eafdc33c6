/*
 * Checks where KTL_SMALL_VECTOR keeps its elements, inside the object or in a heap buffer, and how
 * that changes under assignment, append, reserve, move and copy. The tests look at the raw bytes
 * of the object as well as its interface, because the first byte and the offset of the inline
 * elements are part of what is fixed. Element values come from ints(), which counts up from 1, so
 * lost or reordered elements show in a comparison.
 */
#include "ktl_geometry.h"
#include "ktl_small_vector.h"
#include "ktl_strong_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

struct SPACE {};
using ID = KTL::STRONG_ID<SPACE>;
using BOX = KTL::BBOX<2, short, SPACE>;

// Distance in bytes from the object to its first element. It means something only while the
// elements are inline, since a heap buffer has no fixed distance from the object.
template <class T>
size_t inline_offset(const KTL_SMALL_VECTOR<T>& v) {
    const auto* start = reinterpret_cast<const unsigned char*>(&v);
    return static_cast<size_t>(reinterpret_cast<const unsigned char*>(v.begin()) - start);
}
unsigned first_byte(const void* vector) { return *static_cast<const unsigned char*>(vector); }

std::vector<int> ints(int count) {
    std::vector<int> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), 1);
    return values;
}

TEST(KtlSmallVector, InlineFormsByElementKind) {
    static_assert(sizeof(KTL_SMALL_VECTOR<ID>) == 24);
    // Five elements from offset 4 fill the 24 bytes exactly: 4 + 5 * 4 = 24. The offsets tested
    // below differ with the element type, so the room left for elements does too.
    static_assert(KTL_SMALL_VECTOR<ID>::INLINE_CAPACITY == 5);
    static_assert(KTL_SMALL_VECTOR<void*>::INLINE_CAPACITY == 2);
    static_assert(KTL_SMALL_VECTOR<BOX>::INLINE_CAPACITY == 2);
    KTL_SMALL_VECTOR<ID> ids;
    KTL_SMALL_VECTOR<void*> pointers;
    KTL_SMALL_VECTOR<BOX> boxes;
    EXPECT_EQ(first_byte(&ids), 1u);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(inline_offset(ids), 4u);
    EXPECT_EQ(inline_offset(pointers), 8u);
    EXPECT_EQ(inline_offset(boxes), 2u);
}

TEST(KtlSmallVector, AssignmentGoesInlineOrToAnExactHeapBuffer) {
    // Five ints are the last count to fit inline. Six go to a buffer of exactly six, with no spare
    // room for growth.
    const struct {
        int count;
        bool is_inline;
        size_t capacity;
    } cases[] = {{0, true, 5}, {3, true, 5}, {5, true, 5}, {6, false, 6}, {9, false, 9}};
    for (const auto& c : cases) {
        KTL_SMALL_VECTOR<int> v;
        v.assign_from_vector(ints(7));  // an earlier heap buffer is released
        v.assign_from_vector(ints(c.count));
        EXPECT_EQ(v.is_inline(), c.is_inline) << c.count;
        EXPECT_EQ(v.capacity(), c.capacity) << c.count;
        EXPECT_EQ(std::vector<int>(v.begin(), v.end()), ints(c.count));
        if (c.is_inline) {
            // While inline, the first byte holds twice the count plus one: 1 when empty, 7 for
            // three elements, 11 for five.
            EXPECT_EQ(first_byte(&v), 2u * c.count + 1);
        }
    }
}

TEST(KtlSmallVector, AppendGrowsExactly) {
    const BOX boxes[] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{9, 9}, {9, 9}}};
    KTL_SMALL_VECTOR<BOX> v;
    v.append_range(boxes, boxes + 2);
    EXPECT_TRUE(v.is_inline());
    // Two boxes fill the inline room, so the third moves them to a heap buffer of exactly three.
    v.append_range(boxes + 2, boxes + 3);
    EXPECT_FALSE(v.is_inline());
    EXPECT_EQ(v.capacity(), 3u);
    EXPECT_EQ(v[2], boxes[2]);

    KTL_SMALL_VECTOR<int> numbers;
    const std::vector<int> values = ints(6);
    numbers.append_range(values.data(), values.data() + 6);
    // Going from 6 to 8 elements replaces the buffer the source range points into, so those
    // elements must be read before the old buffer is freed.
    numbers.append_range(numbers.begin(), numbers.begin() + 2);  // from its own elements
    EXPECT_EQ(numbers.capacity(), 8u);
    EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.end()), (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2}));
    // An empty range leaves the size as it was.
    numbers.append_range(values.data(), values.data());
    EXPECT_EQ(numbers.size(), 8u);
}

// A reserve makes one buffer that later appends fill without reallocating; a reserve within
// the room held changes nothing.
TEST(KtlSmallVector, ReserveMakesRoomAhead) {
    const struct {
        int count;     // elements before the reserve
        size_t asked;  // the reserve
        size_t capacity;
    } cases[] = {{0, 3, 5}, {2, 8, 8}, {5, 4, 5}, {6, 6, 6}, {6, 9, 9}};  // five ints fit inline
    for (const auto& c : cases) {
        KTL_SMALL_VECTOR<int> v;
        v.assign_from_vector(ints(c.count));
        v.reserve(c.asked);
        EXPECT_EQ(v.capacity(), c.capacity) << c.count << " " << c.asked;
        EXPECT_EQ(std::vector<int>(v.begin(), v.end()), ints(c.count));
        // Taken after the reserve, which may itself move the elements.
        const int* buffer = v.begin();
        // Fills the vector to its capacity, not just to what was asked: a reserve of 3 on an empty
        // vector still leaves room for five.
        const std::vector<int> more = ints(int(c.capacity) - c.count);
        v.append_range(more.data(), more.data() + more.size());
        EXPECT_EQ(v.begin(), buffer) << c.count << " " << c.asked;  // filled in place
        EXPECT_EQ(v.size(), c.capacity);
    }
}

TEST(KtlSmallVector, MovingTakesHeapBuffersAndCopiesInlineElements) {
    KTL_SMALL_VECTOR<int> heap;
    heap.assign_from_vector(ints(6));
    const int* buffer = heap.begin();
    KTL_SMALL_VECTOR<int> taken(std::move(heap));
    // The same address proves that the buffer changed owner without its elements being copied. The
    // source falls back to the empty inline form, so the two do not share a buffer.
    EXPECT_EQ(taken.begin(), buffer);
    EXPECT_TRUE(heap.is_inline());
    EXPECT_TRUE(heap.empty());

    KTL_SMALL_VECTOR<int> small;
    small.assign_from_vector(ints(2));
    KTL_SMALL_VECTOR<int> copied(std::move(small));
    EXPECT_EQ(std::vector<int>(copied.begin(), copied.end()), ints(2));
    // Unlike a heap source, an inline source keeps its elements after the move, so code that
    // reuses it must not expect it to be empty.
    EXPECT_EQ(std::vector<int>(small.begin(), small.end()), ints(2));

    taken = std::move(copied);  // frees the heap buffer, copies the inline elements
    EXPECT_EQ(std::vector<int>(taken.begin(), taken.end()), ints(2));
    KTL_SMALL_VECTOR<int>& alias = taken;
    // Moving a vector onto itself must keep its elements.
    taken = std::move(alias);
    EXPECT_EQ(std::vector<int>(taken.begin(), taken.end()), ints(2));
}

TEST(KtlSmallVector, CopiesAreIndependent) {
    // Two elements stay inline and eight need the heap, so both storage forms go through copy
    // construction and copy assignment.
    for (int count : {2, 8}) {
        KTL_SMALL_VECTOR<int> source;
        source.assign_from_vector(ints(count));
        KTL_SMALL_VECTOR<int> copy(source);
        EXPECT_EQ(copy.capacity(), count > 5 ? static_cast<size_t>(count) : 5u);
        // A write through a shared buffer would show up in source.
        copy[0] = 99;
        EXPECT_EQ(source[0], 1);
        KTL_SMALL_VECTOR<int> assigned;
        assigned = source;
        EXPECT_EQ(std::vector<int>(assigned.begin(), assigned.end()), ints(count));
    }
}

}  // namespace
