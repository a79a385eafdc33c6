#pragma once
// Device trait tables: trait values attached to objects (atoms and other netlist records), keyed
// by the object's type, its address and the trait id. The global table serves the whole process;
// it is used on the host thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <typeindex>
#include <vector>

namespace DTRAIT {

// A set of object addresses, fixed once built.
class FIXED_HASH_SET {
public:
    FIXED_HASH_SET() = default;
    explicit FIXED_HASH_SET(std::vector<const void*> objects);
    bool contains(const void* object) const;
    size_t size() const { return m_objects.size(); }

private:
    std::vector<const void*> m_objects;  // sorted, unique
};

class TRAIT_TABLE {
public:
    void set_value(std::type_index type, const void* object, int trait, int64_t value);
    std::optional<int64_t> get_value(std::type_index type, const void* object, int trait) const;
    // Removes every trait value of the objects of that type; recorded in the call journal with the
    // type's name and the number of objects.
    void bulk_reset_values_impl(std::type_index type, const FIXED_HASH_SET& objects);
    size_t size() const { return m_values.size(); }
    void clear() { m_values.clear(); }

private:
    std::map<std::tuple<std::type_index, const void*, int>, int64_t> m_values;
};

class GLOBAL_TRAIT_TABLE_ACCESSOR {
public:
    static TRAIT_TABLE& get();
};

}  // namespace DTRAIT
