#pragma once
// Interned symbols. A KSYM is a 32-bit id of a text interned in a namespace: interning the same
// text in the same namespace always gives the same id, so symbols compare by identity. Namespaces
// are themselves symbols, interned in the root namespace; the fixed namespaces below have the ids
// of their enumeration values. Id 0 is the null symbol (and names the root namespace). Interning
// and look-ups are safe from many threads; texts live as long as the process.
#include <compare>
#include <cstdint>
#include <string_view>

enum KSYM_NAMESPACE_ENUM : uint32_t {
    KSYM_NAMESPACE_ROOT = 0,              // the names of namespaces
    KSYM_NAMESPACE_NAME = 1,              // general names: port names, mapping values
    KSYM_NAMESPACE_ATOM_TYPE = 2,
    KSYM_NAMESPACE_ATOM_OUTPUT_PORT = 3,
    KSYM_NAMESPACE_ATOM_METADATA = 4,     // atom metadata keys and values
    KSYM_NAMESPACE_DEVICE_ELEMENT = 5,
    KSYM_NAMESPACE_INSTANCE_NAME = 6,
    KSYM_NAMESPACE_CGA_PARAM = 7,         // atom configuration-parameter names
    KSYM_NAMESPACE_ATOM_INPUT_PORT = 8,
    KSYM_NAMESPACE_OUTPUT_PORT_TYPE = 9,
    KSYM_NAMESPACE_ENUM_COUNT
};

// The name of a fixed namespace ("" for a value that names none); KSYM::use_namespace of this
// name gives the namespace symbol whose value is `ns`.
const char* ksym_get_debug_string(KSYM_NAMESPACE_ENUM ns);

class KSYM {
public:
    constexpr KSYM() = default;  // the null symbol

    static KSYM use(KSYM ns, std::string_view text);  // `ns` must be a namespace symbol
    static KSYM use(KSYM_NAMESPACE_ENUM ns, std::string_view text);
    static KSYM use_namespace(std::string_view name);
    // The symbol with this id; an id never handed out is an internal error.
    static KSYM from_value(uint32_t value);

    KSYM get_namespace() const;  // the null symbol for a namespace symbol and for null
    const char* cname() const;   // "" for the null symbol
    constexpr uint32_t value() const { return m_value; }
    constexpr bool is_null() const { return m_value == 0; }

    constexpr bool operator==(const KSYM&) const = default;
    constexpr auto operator<=>(const KSYM&) const = default;

private:
    constexpr explicit KSYM(uint32_t value) : m_value(value) {}
    uint32_t m_value = 0;
};

// A symbol of one namespace fixed by a tag type that provides
// `static constexpr KSYM_NAMESPACE_ENUM value`.
template <typename NAMESPACE>
class KSYM_SCOPED_SYMBOL {
public:
    KSYM_SCOPED_SYMBOL() = default;
    explicit KSYM_SCOPED_SYMBOL(std::string_view text) : m_symbol(KSYM::use(NAMESPACE::value, text)) {}
    // A symbol of another namespace is an internal error.
    explicit KSYM_SCOPED_SYMBOL(KSYM symbol);

    KSYM symbol() const { return m_symbol; }
    const char* cname() const { return m_symbol.cname(); }
    bool is_null() const { return m_symbol.is_null(); }
    bool operator==(const KSYM_SCOPED_SYMBOL&) const = default;

private:
    KSYM m_symbol;
};

void ksym_check_namespace(KSYM symbol, KSYM_NAMESPACE_ENUM ns);  // internal error when outside `ns`

template <typename NAMESPACE>
KSYM_SCOPED_SYMBOL<NAMESPACE>::KSYM_SCOPED_SYMBOL(KSYM symbol) : m_symbol(symbol) {
    if (!symbol.is_null()) ksym_check_namespace(symbol, NAMESPACE::value);
}
