/*
 * Turns each pair of namespace and text into a small number, so that a KSYM is just an index into
 * one process-wide table. A namespace is itself a symbol, entered under the root namespace.
 * Entries are added but not removed, which keeps ids and text pointers good for as long as the
 * table lives.
 */
#include "ccl/ccl_ksym.h"

#include "ccl/ccl_internal_error.h"

#include <array>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

// The order fixes the ids: the position here is both the enum value and the table id, so "name" is
// 1.
constexpr std::array<const char*, KSYM_NAMESPACE_ENUM_COUNT> FIXED_NAMESPACE_NAMES = {
    "", "name", "atom_type", "atom_output_port", "atom_metadata", "device_element",
    "instance_name", "cga_param", "atom_input_port", "output_port_type"};

// Holds only a view, so a lookup needs no copy of the text.
struct SYMBOL_KEY {
    uint32_t ns;
    std::string_view text;
    bool operator==(const SYMBOL_KEY&) const = default;
};

struct SYMBOL_KEY_HASH {
    size_t operator()(const SYMBOL_KEY& key) const {
        return std::hash<std::string_view>()(key.text) * 31 + key.ns;
    }
};

struct SYMBOL_ENTRY {
    uint32_t ns;
    std::string text;
};

// Entries are indexed by id and never move (a deque keeps its elements in place), so the texts
// and the keys that view them stay valid while the table grows.
class SYMBOL_TABLE {
public:
    static SYMBOL_TABLE& get() {
        static SYMBOL_TABLE table;
        return table;
    }

    uint32_t intern(uint32_t ns, std::string_view text) {
        {
            std::shared_lock lock(m_mutex);
            if (auto it = m_ids.find({ns, text}); it != m_ids.end()) return it->second;
        }
        std::unique_lock lock(m_mutex);
        // Looks again because another thread may have added the pair between the two locks;
        // otherwise one text could get two ids.
        if (auto it = m_ids.find({ns, text}); it != m_ids.end()) return it->second;
        return add(ns, text);
    }

    bool contains(uint32_t id) const {
        std::shared_lock lock(m_mutex);
        return id < m_entries.size();
    }

    const SYMBOL_ENTRY& entry(uint32_t id) const {
        std::shared_lock lock(m_mutex);
        // An id that was not issued makes at() throw, so values from outside go through
        // from_value() first.
        return m_entries.at(id);
    }

private:
    SYMBOL_TABLE() {
        m_entries.push_back({KSYM_NAMESPACE_ROOT, ""});
        // Entry 0 is already in place, so the first name gets id 1 and the rest follow the array.
        for (size_t ns = 1; ns < FIXED_NAMESPACE_NAMES.size(); ++ns) add(KSYM_NAMESPACE_ROOT, FIXED_NAMESPACE_NAMES[ns]);
    }

    // Runs under the exclusive lock or in the constructor; it does not lock or look for duplicates
    // itself.
    uint32_t add(uint32_t ns, std::string_view text) {
        const auto id = static_cast<uint32_t>(m_entries.size());
        m_entries.push_back({ns, std::string(text)});
        // The key must view the stored copy, because the caller's text may be gone after the call.
        m_ids.emplace(SYMBOL_KEY{ns, m_entries.back().text}, id);
        return id;
    }

    mutable std::shared_mutex m_mutex;
    std::deque<SYMBOL_ENTRY> m_entries;
    std::unordered_map<SYMBOL_KEY, uint32_t, SYMBOL_KEY_HASH> m_ids;
};

}  // namespace

const char* ksym_get_debug_string(KSYM_NAMESPACE_ENUM ns) {
    return ns < FIXED_NAMESPACE_NAMES.size() ? FIXED_NAMESPACE_NAMES[ns] : "";
}

KSYM KSYM::use(KSYM ns, std::string_view text) {
    // Only a symbol whose own namespace is null can act as a namespace, so namespaces do not nest
    // further.
    CCL_ASSERT("KSYM", ns.get_namespace().is_null());
    return KSYM(SYMBOL_TABLE::get().intern(ns.value(), text));
}

// Works because the fixed namespaces' ids equal their enum values.
KSYM KSYM::use(KSYM_NAMESPACE_ENUM ns, std::string_view text) { return use(from_value(ns), text); }

KSYM KSYM::use_namespace(std::string_view name) { return use(KSYM(), name); }

KSYM KSYM::from_value(uint32_t value) {
    // Stops on a number that the table has not issued yet.
    CCL_ASSERT("KSYM", SYMBOL_TABLE::get().contains(value));
    return KSYM(value);
}

KSYM KSYM::get_namespace() const { return KSYM(SYMBOL_TABLE::get().entry(m_value).ns); }

const char* KSYM::cname() const { return SYMBOL_TABLE::get().entry(m_value).text.c_str(); }

void ksym_check_namespace(KSYM symbol, KSYM_NAMESPACE_ENUM ns) {
    CCL_ASSERT("KSYM", symbol.get_namespace().value() == static_cast<uint32_t>(ns));
}
