#pragma once
// The module's walk over the stores of one map type in a port-map container. A single-element
// container is walked by a validity flag, any other by a position in its store array.
#include "db/db_u2b2_cdb.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

class U2B2_PORT_MAP_CONTAINER::iterator_wrapper {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = U2B2_PORT_MAP_STORE;
    using reference = const U2B2_PORT_MAP_STORE&;
    using pointer = const U2B2_PORT_MAP_STORE*;
    using difference_type = std::ptrdiff_t;

    iterator_wrapper() = default;
    iterator_wrapper(const U2B2_PORT_MAP_CONTAINER* container, uint32_t position, U2B2_PORT_MAP_TYPE_ENUM type,
                     bool valid)
        : m_container(container), m_position(position), m_type(type), m_valid(valid) {}

    // The first store of the type, and the end, of a container.
    static iterator_wrapper first(const U2B2_PORT_MAP_CONTAINER* container, U2B2_PORT_MAP_TYPE_ENUM type) {
        if (container->is_single_elem()) return {container, 0, type, has_type(container->stores()[0], type)};
        return {container, first_of_type(container, 0, type), type, true};
    }
    static iterator_wrapper end(const U2B2_PORT_MAP_CONTAINER* container, U2B2_PORT_MAP_TYPE_ENUM type) {
        return {container, container->num_stores(), type, false};
    }

    reference operator*() const { return m_container->stores()[m_position]; }
    pointer operator->() const { return &**this; }

    iterator_wrapper& operator++() {
        if (m_container->is_single_elem()) {
            m_valid = false;
            return *this;
        }
        if (m_container->num_stores() == 0) {
            m_position = 0;  // the end of an empty container
            return *this;
        }
        m_position = first_of_type(m_container, m_position + 1, m_type);
        return *this;
    }
    iterator_wrapper operator++(int) {
        iterator_wrapper before = *this;
        ++*this;
        return before;
    }

    bool operator==(const iterator_wrapper& other) const {
        if (m_container != other.m_container) return false;
        if (m_container == nullptr) return true;
        if (m_container->is_single_elem()) return m_valid == other.m_valid;
        return m_position == other.m_position;
    }

private:
    static uint32_t first_of_type(const U2B2_PORT_MAP_CONTAINER* container, uint32_t position,
                                  U2B2_PORT_MAP_TYPE_ENUM type) {
        while (position < container->num_stores() && !has_type(container->stores()[position], type)) ++position;
        return position;
    }

    const U2B2_PORT_MAP_CONTAINER* m_container = nullptr;
    uint32_t m_position = 0;
    U2B2_PORT_MAP_TYPE_ENUM m_type = U2B2_PORT_MAP_TYPE_LOGICAL;
    bool m_valid = false;
};
