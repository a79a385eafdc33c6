#pragma once
// KTL::STRONG_ID_VALUE_MAP<ID, V>: a list of values whose position is the id (id i names value
// i), with a hash index from value to id. Built from a value list: a list as long as the largest
// value of the id's integer is an internal error; a repeated value is reported and the map goes
// on, the value then naming its lowest id.
#include "ccl/ccl_msg.h"
#include "ktl_dense_hash.h"
#include "tavro_internal_error.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace KTL {

template <class ID, class V>
class STRONG_ID_VALUE_MAP {
    using INTEGER = typename ID::underlying_type;

public:
    STRONG_ID_VALUE_MAP() = default;
    explicit STRONG_ID_VALUE_MAP(std::vector<V> values);

    const std::vector<V>& values() const { return m_values; }
    uint32_t size() const { return static_cast<uint32_t>(m_values.size()); }
    const V& value(ID id) const { return m_values[static_cast<size_t>(id.value)]; }
    // The lowest id of the value, or the invalid id.
    ID id(const V& value) const {
        const auto it = m_index.find(value);
        return it == m_index.end() ? ID() : it->value;
    }

private:
    std::vector<V> m_values;
    DENSE_HASH<V, ID> m_index;
};

template <class ID, class V>
STRONG_ID_VALUE_MAP<ID, V>::STRONG_ID_VALUE_MAP(std::vector<V> values) : m_values(std::move(values)) {
    if (!(m_values.size() < static_cast<size_t>(std::numeric_limits<INTEGER>::max()))) {
        tavro_internal_error("m_values.size() < std::numeric_limits<underlying_integral_t<ID>>::max()",
                             "h/ktl_strong_id_sys", 104);
    }
    m_index.reserve(static_cast<uint32_t>(m_values.size()));
    for (INTEGER id = 0; static_cast<size_t>(id) < m_values.size(); ++id) m_index.insert(m_values[id], ID(id));
    if (m_index.size() < m_values.size()) {
        MSG_INTERNAL_ERROR::report("Given values weren't unique", TAVRO_MODULE_TAG, "h/ktl_strong_id_sys", 113);
    }
}

}  // namespace KTL
