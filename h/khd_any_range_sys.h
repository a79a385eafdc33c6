/*
 * Hides a concrete forward iterator behind a small virtual interface, so that code can walk a
 * sequence of T without knowing its container. The iterator owns its implementation and forwards
 * reading, advancing and comparing to it; copying clones it, so copies advance independently. The
 * vector factory wraps a begin and end position in this form and returns them as a boost range
 * that refers to the vector's elements without copying them.
 */
#pragma once
// Type-erased forward ranges of the hierarchical-design database (the design's partitions). An
// empty iterator (no implementation) equals only another empty one; reading or advancing it is an
// internal error.
#include "tavro_internal_error.h"

#include <boost/range/iterator_range.hpp>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

template <class T>
class KHD_ANY_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    // The contract for one concrete position: clone must yield an independent position, and equals
    // must cope with an implementation of another dynamic type.
    class IMPL {
    public:
        virtual ~IMPL() = default;
        virtual std::unique_ptr<IMPL> clone() const = 0;
        virtual const T& get() const = 0;
        virtual void advance() = 0;
        virtual bool equals(const IMPL& other) const = 0;
    };

    KHD_ANY_ITERATOR() = default;
    explicit KHD_ANY_ITERATOR(std::unique_ptr<IMPL> impl) : m_impl(std::move(impl)) {}
    KHD_ANY_ITERATOR(const KHD_ANY_ITERATOR& other) : m_impl(other.m_impl ? other.m_impl->clone() : nullptr) {}
    // Moving hands over the implementation and leaves the source empty, so the source may only be
    // compared, assigned or destroyed afterwards.
    KHD_ANY_ITERATOR(KHD_ANY_ITERATOR&&) noexcept = default;
    KHD_ANY_ITERATOR& operator=(const KHD_ANY_ITERATOR& other) {
        if (this != &other) m_impl = other.m_impl ? other.m_impl->clone() : nullptr;
        return *this;
    }
    KHD_ANY_ITERATOR& operator=(KHD_ANY_ITERATOR&&) noexcept = default;

    const T& operator*() const {
        TAVRO_ASSERT(m_impl);
        return m_impl->get();
    }
    const T* operator->() const { return &**this; }
    KHD_ANY_ITERATOR& operator++() {
        TAVRO_ASSERT(m_impl);
        m_impl->advance();
        return *this;
    }
    // Clones the implementation to keep the old position, which the prefix form avoids.
    KHD_ANY_ITERATOR operator++(int) {
        KHD_ANY_ITERATOR before(*this);
        ++*this;
        return before;
    }
    bool operator==(const KHD_ANY_ITERATOR& other) const {
        // Handles the empty cases first, because the call below dereferences both implementations.
        if (!m_impl || !other.m_impl) return !m_impl && !other.m_impl;
        return m_impl->equals(*other.m_impl);
    }

private:
    std::unique_ptr<IMPL> m_impl;
};

template <class T>
using KHD_ANY_RANGE = boost::iterator_range<KHD_ANY_ITERATOR<T>>;

// A range over the elements of a vector that outlives it.
template <class T>
KHD_ANY_RANGE<T> khd_make_any_range(const std::vector<T>& elements) {
    using BASE = typename KHD_ANY_ITERATOR<T>::IMPL;
    class VECTOR_IMPL : public BASE {
    public:
        explicit VECTOR_IMPL(typename std::vector<T>::const_iterator it) : m_it(it) {}
        std::unique_ptr<BASE> clone() const override { return std::make_unique<VECTOR_IMPL>(m_it); }
        const T& get() const override { return *m_it; }
        void advance() override { ++m_it; }
        bool equals(const BASE& other) const override {
            const auto* same = dynamic_cast<const VECTOR_IMPL*>(&other);
            // A different implementation type compares unequal; with the same type, both positions
            // must come from the same vector, as for any vector iterators.
            return same && same->m_it == m_it;
        }

    private:
        typename std::vector<T>::const_iterator m_it;
    };
    // An empty vector gives two equal positions and so an empty range. Reallocating the vector
    // invalidates both.
    return {KHD_ANY_ITERATOR<T>(std::make_unique<VECTOR_IMPL>(elements.begin())),
            KHD_ANY_ITERATOR<T>(std::make_unique<VECTOR_IMPL>(elements.end()))};
}
