#pragma once
// Vectors for the device's large arrays: new elements of trivial types are left uninitialised,
// so that arrays filled right after they are sized are written once, not zeroed first.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <typename T>
struct DYGR_UNINITIALISED_ALLOCATOR : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DYGR_UNINITIALISED_ALLOCATOR<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... ARGS>
    void construct(U* place, ARGS&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<ARGS>(args)...);
    }
};
template <typename T>
using DYGR_FILL_VECTOR = std::vector<T, DYGR_UNINITIALISED_ALLOCATOR<T>>;

// Asks the kernel to back the whole pages of a large fresh block, in slices on the oneTBB workers:
// a page fault per page on first touch costs about twice as much. Does nothing where the kernel
// cannot; the pages then come on first touch as before.
void dygr_back_pages(void* data, size_t bytes);

// Sizes an empty vector whose every element is written right after, its pages backed at once.
template <typename T>
void dygr_size_for_fill(DYGR_FILL_VECTOR<T>& vector, size_t size) {
    vector.resize(size);
    dygr_back_pages(vector.data(), size * sizeof(T));
}
