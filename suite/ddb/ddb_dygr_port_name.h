#pragma once
// Names of place-block ports, interned process-wide: a port carries a 16-bit id, and the same text
// always gets the same id, so names compare by id. The default name is the empty text. Interning
// and reading are safe from many threads; texts live as long as the process.
#include <cstdint>
#include <iosfwd>
#include <string_view>

class DYGR_PORT_NAME {
public:
    DYGR_PORT_NAME() = default;
    // Throws std::length_error once 65,536 different names are interned.
    static DYGR_PORT_NAME intern(std::string_view text);
    std::string_view view() const;
    operator std::string_view() const { return view(); }
    bool operator==(const DYGR_PORT_NAME&) const = default;
    friend bool operator==(DYGR_PORT_NAME name, std::string_view text) { return name.view() == text; }

private:
    explicit DYGR_PORT_NAME(uint16_t id) : m_id(id) {}
    uint16_t m_id = 0;
};

std::ostream& operator<<(std::ostream& out, DYGR_PORT_NAME name);
