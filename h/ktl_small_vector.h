#pragma once
// KTL_SMALL_VECTOR: a vector of trivially copyable elements in 24 bytes. Bit 0 of the first byte
// tells the form apart:
// - inline (bit set): the first byte is 2 x count + 1 and the elements follow at the first offset
//   that suits their alignment (5 ids of 32 bits, 2 pointers, 2 boxes of four shorts);
// - heap (bit clear): begin, end and capacity-end pointers to a heap buffer.
// Growth is exact: a buffer never holds more than the elements put in it, unless reserve asked for
// room beforehand. Moving an inline
// vector copies its elements and leaves the source as it was; moving a heap vector takes its
// buffer and leaves the source empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

template <class T, class Alloc = std::allocator<T>>
class KTL_SMALL_VECTOR {
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");
    static_assert(alignof(T) <= 8, "elements must fit the alignment of the three words");
    static_assert(std::allocator_traits<Alloc>::is_always_equal::value, "the allocator keeps no state");

public:
    static constexpr size_t INLINE_OFFSET = alignof(T);
    static constexpr size_t INLINE_CAPACITY = (24 - INLINE_OFFSET) / sizeof(T);

    KTL_SMALL_VECTOR() noexcept { make_inline_empty(); }
    KTL_SMALL_VECTOR(const KTL_SMALL_VECTOR& other) {
        make_inline_empty();
        copy_construct(other.begin(), other.end());
    }
    KTL_SMALL_VECTOR(KTL_SMALL_VECTOR&& other) noexcept { take(other); }
    KTL_SMALL_VECTOR& operator=(KTL_SMALL_VECTOR&& other) noexcept {
        if (this != &other) {
            release_storage();
            take(other);
        }
        return *this;
    }
    KTL_SMALL_VECTOR& operator=(const KTL_SMALL_VECTOR& other) {
        if (this != &other) *this = KTL_SMALL_VECTOR(other);
        return *this;
    }
    ~KTL_SMALL_VECTOR() { release_storage(); }

    // Replaces the contents with a copy of the vector's elements.
    KTL_SMALL_VECTOR& assign_from_vector(const std::vector<T>& source) {
        release_storage();
        make_inline_empty();
        copy_construct(source.data(), source.data() + source.size());
        return *this;
    }

    // Appends [first, last); the buffer is reallocated to exactly the new count when it is full.
    void append_range(const T* first, const T* last);
    // Makes room for `count` elements in one buffer, so that appends up to that count do not
    // reallocate; a count the vector already holds room for changes nothing.
    void reserve(size_t count);

    bool is_inline() const { return (m_bytes[0] & 1) != 0; }
    size_t size() const { return is_inline() ? m_bytes[0] >> 1 : static_cast<size_t>(heap_word(1) - heap_word(0)); }
    size_t capacity() const { return is_inline() ? INLINE_CAPACITY : static_cast<size_t>(heap_word(2) - heap_word(0)); }
    bool empty() const { return size() == 0; }

    T* begin() { return is_inline() ? inline_data() : heap_word(0); }
    T* end() { return begin() + size(); }
    const T* begin() const { return is_inline() ? inline_data() : heap_word(0); }
    const T* end() const { return begin() + size(); }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }

private:
    using TRAITS = std::allocator_traits<Alloc>;

    void make_inline_empty() { m_bytes[0] = 1; }
    T* inline_data() { return reinterpret_cast<T*>(m_bytes + INLINE_OFFSET); }
    const T* inline_data() const { return reinterpret_cast<const T*>(m_bytes + INLINE_OFFSET); }
    void set_inline_count(size_t count) { m_bytes[0] = static_cast<unsigned char>(2 * count + 1); }

    T* heap_word(int i) const {
        T* pointer;
        std::memcpy(&pointer, m_bytes + i * sizeof(T*), sizeof(T*));
        return pointer;
    }
    void set_heap(T* begin, size_t count, size_t capacity) {
        T* const words[3] = {begin, begin + count, begin + capacity};
        std::memcpy(m_bytes, words, sizeof(words));
    }

    // Copies at most INLINE_CAPACITY elements; a loop with a fixed bound beats a library call
    // for these few bytes.
    static void copy_few(T* target, const T* source, size_t count) {
        for (size_t i = 0; i < INLINE_CAPACITY; ++i) {
            if (i < count) target[i] = source[i];
        }
    }

    // Copies a range into this inline-empty vector: inline when it fits, else an exact buffer.
    void copy_construct(const T* first, const T* last) {
        const size_t count = static_cast<size_t>(last - first);
        if (count <= INLINE_CAPACITY) {
            copy_few(inline_data(), first, count);
            set_inline_count(count);
            return;
        }
        Alloc alloc;
        T* buffer = TRAITS::allocate(alloc, count);
        std::memcpy(buffer, first, count * sizeof(T));
        set_heap(buffer, count, count);
    }

    void take(KTL_SMALL_VECTOR& other) noexcept {
        std::memcpy(m_bytes, other.m_bytes, sizeof(m_bytes));
        if (!other.is_inline()) other.make_inline_empty();
    }

    void release_storage() {
        if (is_inline()) return;
        Alloc alloc;
        TRAITS::deallocate(alloc, heap_word(0), capacity());
    }

    alignas(8) unsigned char m_bytes[24];
};

template <class T, class Alloc>
void KTL_SMALL_VECTOR<T, Alloc>::append_range(const T* first, const T* last) {
    const size_t added = static_cast<size_t>(last - first);
    const bool was_inline = is_inline();
    const size_t old_count = size();
    const size_t new_count = old_count + added;
    if (was_inline && new_count <= INLINE_CAPACITY) {
        copy_few(inline_data() + old_count, first, added);
        set_inline_count(new_count);
        return;
    }
    if (!was_inline && new_count <= capacity()) {
        if (added != 0) std::memcpy(heap_word(0) + old_count, first, added * sizeof(T));
        set_heap(heap_word(0), new_count, capacity());
        return;
    }
    Alloc alloc;
    T* buffer = TRAITS::allocate(alloc, new_count);
    std::memcpy(buffer, begin(), old_count * sizeof(T));
    std::memcpy(buffer + old_count, first, added * sizeof(T));
    release_storage();
    set_heap(buffer, new_count, new_count);
}

template <class T, class Alloc>
void KTL_SMALL_VECTOR<T, Alloc>::reserve(size_t count) {
    if (count <= capacity()) return;
    Alloc alloc;
    const size_t old_count = size();
    T* buffer = TRAITS::allocate(alloc, count);
    std::memcpy(buffer, begin(), old_count * sizeof(T));
    release_storage();
    set_heap(buffer, old_count, count);
}
