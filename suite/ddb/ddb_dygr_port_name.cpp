#include "ddb/ddb_dygr_port_name.h"

#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// Texts are appended under the lock and published by id, so that reading one takes no lock.
class PORT_NAME_TABLE {
public:
    static constexpr size_t CAPACITY = size_t(std::numeric_limits<uint16_t>::max()) + 1;

    PORT_NAME_TABLE() { intern(""); }

    uint16_t intern(std::string_view text) {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_ids.find(text); found != m_ids.end()) return found->second;
        if (m_texts.size() == CAPACITY) throw std::length_error("too many port names");
        const uint16_t id = static_cast<uint16_t>(m_texts.size());
        const std::string& stored = m_texts.emplace_back(text);
        m_ids.emplace(stored, id);
        m_published[id].store(&stored, std::memory_order_release);
        return id;
    }

    std::string_view text(uint16_t id) const { return *m_published[id].load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::deque<std::string> m_texts;  // never moved once added
    std::unordered_map<std::string_view, uint16_t> m_ids;
    std::array<std::atomic<const std::string*>, CAPACITY> m_published{};
};

PORT_NAME_TABLE& port_names() {
    static PORT_NAME_TABLE table;
    return table;
}

}  // namespace

// Each thread remembers the names it has interned, so that interning a known name again takes no lock.
DYGR_PORT_NAME DYGR_PORT_NAME::intern(std::string_view text) {
    thread_local std::unordered_map<std::string_view, uint16_t> known;  // views of the table's texts
    if (const auto found = known.find(text); found != known.end()) return DYGR_PORT_NAME(found->second);
    const uint16_t id = port_names().intern(text);
    known.emplace(port_names().text(id), id);
    return DYGR_PORT_NAME(id);
}

std::string_view DYGR_PORT_NAME::view() const { return port_names().text(m_id); }

std::ostream& operator<<(std::ostream& out, DYGR_PORT_NAME name) { return out << name.view(); }
