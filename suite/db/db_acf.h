#pragma once
// Project assignment variables (ACF): each variable id has a value type and the device families it
// applies to. The table knows the variables the module reads; a host or test registers more.
// ACF_ASSIGNMENT is one assignment as the user wrote it.
#include <initializer_list>
#include <string>
#include <string_view>

using ACF_VARIABLE_TYPE_ENUM = int;  // id of an assignment variable (1233, 1919, ...)
using ACF_ENUM_VALUE_ENUM = int;     // value of an enumerated assignment (219 = ALL_PATHS, ...)
using ACF_SECTION_TYPE_ENUM = int;   // kind of an assignment section

inline constexpr ACF_SECTION_TYPE_ENUM ACF_SECTION_TYPE_DEFAULT = 12;  // the project's own section

enum ACF_VALUE_TYPE_ENUM : int {
    ACF_VALUE_TYPE_UNKNOWN = 0,
    ACF_VALUE_TYPE_BOOLEAN = 1,
    ACF_VALUE_TYPE_STRING = 2,
    ACF_VALUE_TYPE_TIME = 3,  // picoseconds; texts "500", "500 ps", "2.5 ns"
    ACF_VALUE_TYPE_INTEGER = 4,
    ACF_VALUE_TYPE_ENUMERATION = 6,
};

// ACF_VALUE_TYPE_UNKNOWN for a variable that is not registered.
ACF_VALUE_TYPE_ENUM acf_get_value_type(ACF_VARIABLE_TYPE_ENUM variable);
// False for an unregistered variable; a variable registered without families applies to all.
bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM variable, int family);
// Adds or replaces a variable; an empty family list means every family.
void acf_register_variable(ACF_VARIABLE_TYPE_ENUM variable, ACF_VALUE_TYPE_ENUM type,
                           std::initializer_list<int> families = {});
// Forgets the registrations made since start-up and restores the built-in table.
void acf_reset_variables();

// Reads a value text as the user wrote it, checked against the type: booleans are ON/OFF,
// TRUE/FALSE or 1/0 (any case), integers and enumeration values decimal, times as above; a string
// is any text and reads as 0. False when the text does not fit (number left untouched).
bool acf_parse_value(ACF_VALUE_TYPE_ENUM type, std::string_view text, int* number);

class ACF_ASSIGNMENT {
public:
    ACF_ASSIGNMENT(ACF_VARIABLE_TYPE_ENUM variable, std::string value)
        : m_variable(variable), m_value(std::move(value)) {}
    virtual ~ACF_ASSIGNMENT() = default;
    ACF_VARIABLE_TYPE_ENUM get_variable() const { return m_variable; }
    const std::string& get_unmodified_value() const { return m_value; }

protected:
    ACF_VARIABLE_TYPE_ENUM m_variable;
    std::string m_value;
};
