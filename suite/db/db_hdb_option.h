#pragma once
// Project options and per-instance assignments. An option is an assignment of one ACF variable
// with its value read by the variable's type; holders (the project section, sections, instance
// names) keep options by variable id. A missing option is a null result, never an error.
#include "db/db_acf.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class HDB_NAMESPACE;

// An assignment with the usage flags that passes set on it (flags 0 to 31). Flags are
// bookkeeping, so they can be set through a constant option.
class HDB_ASSIGNMENT : public ACF_ASSIGNMENT {
public:
    using ACF_ASSIGNMENT::ACF_ASSIGNMENT;
    // The namespace argument names where the assignment was looked up; the flag is kept on the
    // assignment itself either way. A flag outside 0..31 is ignored.
    void set_flag(int flag, const HDB_NAMESPACE* where = nullptr) const;
    bool has_flag(int flag) const;

private:
    mutable uint32_t m_flags = 0;
};

class HDB_OPTION_INTERFACE;

class HDB_OPTION : public HDB_ASSIGNMENT {
public:
    HDB_OPTION(ACF_VARIABLE_TYPE_ENUM variable, ACF_VALUE_TYPE_ENUM type, std::string text, int number)
        : HDB_ASSIGNMENT(variable, std::move(text)), m_type(type), m_number(number) {}
    ACF_VALUE_TYPE_ENUM get_value_type() const { return m_type; }
    bool get_bool_value() const { return m_number != 0; }
    int get_int_value() const { return m_number; }
    ACF_ENUM_VALUE_ENUM get_enum_value() const { return m_number; }
    int get_time_value() const { return m_number; }  // picoseconds
    const std::string& get_value_str() const { return m_value; }

    // The option of the namespace's project section. The processing flags select nothing in this
    // store; they are accepted as callers pass them.
    static const HDB_OPTION* get_option(const HDB_NAMESPACE* ns, ACF_VARIABLE_TYPE_ENUM variable,
                                        bool inherit, int processing_flags);

private:
    ACF_VALUE_TYPE_ENUM m_type;
    int m_number;  // booleans 0/1, integers, enumeration values, picoseconds; 0 for strings
};

template <int KIND> struct HDB_OPTION_VALUE { using type = int; };
template <> struct HDB_OPTION_VALUE<ACF_VALUE_TYPE_BOOLEAN> { using type = bool; };
template <> struct HDB_OPTION_VALUE<ACF_VALUE_TYPE_STRING> { using type = std::string; };

// The typed view of an option of value type KIND (ACF_VALUE_TYPE_ENUM); only VARIANT 0 exists.
// Holders create options as the derived class of their type, so the typed look-up is exact.
template <int KIND, int VARIANT>
class HDB_DERIVED_OPTION : public HDB_OPTION {
    static_assert(VARIANT == 0, "only the plain option variant exists");

public:
    using value_type = typename HDB_OPTION_VALUE<KIND>::type;
    using HDB_OPTION::HDB_OPTION;

    value_type get_value() const {
        if constexpr (KIND == ACF_VALUE_TYPE_BOOLEAN) return get_bool_value();
        else if constexpr (KIND == ACF_VALUE_TYPE_STRING) return get_value_str();
        else return get_int_value();
    }

    // The holder's option of the variable (with inherit, also from the holders it inherits from);
    // null when there is none or its value type is not KIND.
    static const HDB_DERIVED_OPTION* get_single_option(const HDB_OPTION_INTERFACE* options,
                                                       ACF_VARIABLE_TYPE_ENUM variable, bool inherit);
};

// A holder of options by variable id.
class HDB_OPTION_INTERFACE {
public:
    HDB_OPTION_INTERFACE() = default;
    HDB_OPTION_INTERFACE(const HDB_OPTION_INTERFACE&) = delete;
    HDB_OPTION_INTERFACE& operator=(const HDB_OPTION_INTERFACE&) = delete;
    virtual ~HDB_OPTION_INTERFACE();

    // Sets the variable from a value text checked against its registered type. False, and
    // nothing changed, for an unregistered variable, a text that does not fit the type or a value
    // the variable does not take (acf_value_is_legal).
    bool set_option(ACF_VARIABLE_TYPE_ENUM variable, std::string_view text);
    bool remove_option(ACF_VARIABLE_TYPE_ENUM variable);  // false when there was none
    // This holder's option, else with inherit the nearest inherited one; null when none.
    const HDB_OPTION* find_option(ACF_VARIABLE_TYPE_ENUM variable, bool inherit) const;
    const std::map<ACF_VARIABLE_TYPE_ENUM, std::unique_ptr<HDB_OPTION>>& options() const { return m_options; }

    // The holder whose options this one inherits; none by default.
    virtual const HDB_OPTION_INTERFACE* get_inherited_options() const { return nullptr; }

private:
    std::map<ACF_VARIABLE_TYPE_ENUM, std::unique_ptr<HDB_OPTION>> m_options;
};

template <int KIND, int VARIANT>
const HDB_DERIVED_OPTION<KIND, VARIANT>* HDB_DERIVED_OPTION<KIND, VARIANT>::get_single_option(
    const HDB_OPTION_INTERFACE* options, ACF_VARIABLE_TYPE_ENUM variable, bool inherit) {
    const HDB_OPTION* option = options ? options->find_option(variable, inherit) : nullptr;
    if (!option || option->get_value_type() != KIND) return nullptr;
    return static_cast<const HDB_DERIVED_OPTION*>(option);
}
