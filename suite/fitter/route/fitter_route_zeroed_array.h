#pragma once
// A fixed-length array of plain records that starts all zero and takes memory only where it is
// written: its pages come from the kernel on first write, and reads of pages nobody wrote cost
// none. The route searches label only the elements their boxes reach, so the parts of the die
// that no search of a routing pass enters never take memory. `zero` gives the pages back.
// An array written nearly everywhere (every element's state) asks for 2 MB pages, where the
// kernel has them free: a fault per 2 MB instead of one per 4 KB, for the same memory.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// The untyped storage: anonymous pages, zero until written.
class ROUTE_ZERO_PAGES {
public:
    ROUTE_ZERO_PAGES() = default;
    ROUTE_ZERO_PAGES(size_t bytes, bool huge_pages);
    ~ROUTE_ZERO_PAGES();
    ROUTE_ZERO_PAGES(ROUTE_ZERO_PAGES&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}
    ROUTE_ZERO_PAGES& operator=(ROUTE_ZERO_PAGES other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_bytes, other.m_bytes);
        return *this;
    }

    void* data() const { return m_data; }
    // Every byte reads zero again; the pages go back to the kernel.
    void zero();

private:
    void* m_data = nullptr;
    size_t m_bytes = 0;
};

template <class T>
class ROUTE_ZEROED_ARRAY {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are made by zero bytes and dropped with their pages");

public:
    explicit ROUTE_ZEROED_ARRAY(size_t size, bool huge_pages = false) : m_pages(size * sizeof(T), huge_pages), m_size(size) {}

    size_t size() const { return m_size; }
    T* data() { return static_cast<T*>(m_pages.data()); }
    const T* data() const { return static_cast<const T*>(m_pages.data()); }
    T& operator[](size_t i) { return static_cast<T*>(m_pages.data())[i]; }
    const T& operator[](size_t i) const { return static_cast<const T*>(m_pages.data())[i]; }
    void zero() { m_pages.zero(); }
    // Has the kernel back the record's page now, as a write there would, leaving the record as it
    // is (an atomic write of nothing): callers about to write records all over the array back
    // their pages on many threads at once.
    void back(size_t i) {
        std::atomic_ref<unsigned char>(*reinterpret_cast<unsigned char*>(&(*this)[i])).fetch_or(0, std::memory_order_relaxed);
    }

private:
    ROUTE_ZERO_PAGES m_pages;
    size_t m_size = 0;
};
