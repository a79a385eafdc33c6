#pragma once
// KTL::STRONG_ID_VALUE_MAP<ID, V>: distinct values numbered by the typed ids of one space, value
// i having id i, with an index from value to id. The list holds fewer values than the largest
// value of the id's integer. Built from a list with a repeated value, the map keeps the whole
// list (every id keeps its value) and a look-up of the repeated value gives its lowest id; the
// repetition is reported as an internal error that does not stop the run.
#include "ktl_dense_hash.h"
#include "ktl_strong_id.h"
#include "tavro_internal_error.h"

#include <limits>
#include <vector>

namespace KTL {

template <class ID, class V>
class STRONG_ID_VALUE_MAP {
public:
    using INTEGER = typename ID::underlying_type;
    // The longest list a map can hold.
    static constexpr size_t MAX_SIZE = size_t(std::numeric_limits<INTEGER>::max()) - 1;

    STRONG_ID_VALUE_MAP() = default;
    explicit STRONG_ID_VALUE_MAP(std::vector<V> values) : m_values(std::move(values)) {
        if (!(m_values.size() <= MAX_SIZE))
            tavro_internal_error("m_values.size() < std::numeric_limits<underlying_integral_t<ID>>::max()",
                                 "h/ktl_strong_id_sys", 104);
        m_index.reserve(uint32_t(m_values.size()));
        for (INTEGER id = 0; size_t(id) < m_values.size(); ++id) m_index.insert(m_values[id], ID(id));
        if (m_index.size() < m_values.size())
            MSG_INTERNAL_ERROR::report("Given values weren't unique", TAVRO_MODULE_TAG, "h/ktl_strong_id_sys", 113);
    }

    size_t size() const { return m_values.size(); }
    const std::vector<V>& values() const { return m_values; }
    const V& value(ID id) const { return m_values[size_t(id.value)]; }
    // The id of the value; the invalid id when the map does not hold it.
    ID find(const V& value) const {
        const auto found = m_index.find(value);
        return found == m_index.end() ? ID() : found->value;
    }
    // The id of the value, which is appended when the map does not hold it yet.
    ID add(const V& value) {
        const auto [entry, inserted] = m_index.insert(value, ID(INTEGER(m_values.size())));
        if (inserted) m_values.push_back(value);
        return entry->value;
    }

private:
    std::vector<V> m_values;
    DENSE_HASH<V, ID> m_index;
};

}  // namespace KTL
