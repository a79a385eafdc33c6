#pragma once
// Vectors for the device's large arrays: new elements of trivial types are left uninitialised,
// so that arrays filled right after they are sized are written once, not zeroed first, and
// arrays of 2 MiB and more are laid out on huge pages, so that filling them takes a page fault
// per 2 MiB instead of per 4 KiB.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

void* dygr_allocate_large(size_t bytes);
void dygr_free_large(void* memory, size_t bytes) noexcept;

template <typename T>
struct DYGR_UNINITIALISED_ALLOCATOR {
    using value_type = T;
    DYGR_UNINITIALISED_ALLOCATOR() = default;
    template <typename U>
    DYGR_UNINITIALISED_ALLOCATOR(const DYGR_UNINITIALISED_ALLOCATOR<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(dygr_allocate_large(n * sizeof(T))); }
    void deallocate(T* memory, size_t n) noexcept { dygr_free_large(memory, n * sizeof(T)); }
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... ARGS>
    void construct(U* place, ARGS&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<ARGS>(args)...);
    }
    template <typename U>
    bool operator==(const DYGR_UNINITIALISED_ALLOCATOR<U>&) const noexcept {
        return true;
    }
};
template <typename T>
using DYGR_FILL_VECTOR = std::vector<T, DYGR_UNINITIALISED_ALLOCATOR<T>>;
