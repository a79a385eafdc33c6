#pragma once
// Vectors for the device's large arrays: new elements of trivial types are left uninitialised,
// so that arrays filled right after they are sized are written once, not zeroed first.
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
