/*
 * Keeps trait values in one ordered map and removes them in bulk by testing each entry's object
 * against a sorted address list. Objects are known by address alone and are not dereferenced here,
 * so a value stays until it is overwritten, reset or cleared.
 */
#include "ddb/dni_dtrait.h"

#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <string>

namespace DTRAIT {

FIXED_HASH_SET::FIXED_HASH_SET(std::vector<const void*> objects) : m_objects(std::move(objects)) {
    std::sort(m_objects.begin(), m_objects.end());
    // std::unique drops only adjacent equals, so the sort has to come first. The binary search in
    // contains() relies on the same order.
    m_objects.erase(std::unique(m_objects.begin(), m_objects.end()), m_objects.end());
}

bool FIXED_HASH_SET::contains(const void* object) const {
    return std::binary_search(m_objects.begin(), m_objects.end(), object);
}

void TRAIT_TABLE::set_value(std::type_index type, const void* object, int trait, int64_t value) {
    m_values[{type, object, trait}] = value;
}

std::optional<int64_t> TRAIT_TABLE::get_value(std::type_index type, const void* object, int trait) const {
    auto it = m_values.find({type, object, trait});
    return it != m_values.end() ? std::optional<int64_t>(it->second) : std::nullopt;
}

void TRAIT_TABLE::bulk_reset_values_impl(std::type_index type, const FIXED_HASH_SET& objects) {
    journal_record("DTRAIT::TRAIT_TABLE::bulk_reset_values_impl",
                   std::string(type.name()) + "," + std::to_string(objects.size()));
    std::erase_if(m_values, [&](const auto& entry) {
        return std::get<0>(entry.first) == type && objects.contains(std::get<1>(entry.first));
    });
}

TRAIT_TABLE& GLOBAL_TRAIT_TABLE_ACCESSOR::get() {
    static TRAIT_TABLE table;
    return table;
}

}  // namespace DTRAIT
