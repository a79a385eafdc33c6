#pragma once
// Project assignment variables (ACF): each variable id has a value type and the device families it
// applies to. The table knows the variables the module reads; a host or test registers more.
// ACF_ASSIGNMENT is one assignment as the user wrote it.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

// The variables of the compile's retiming and zipi settings and the user's locked locations,
// registered by name (the others are known by their ids only).
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_ZIPI_RETIMER = 3001;
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_ZIPI_EARLY_RETIMING = 3002;
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_ZIPI_DEPOPULATION = 3003;
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_ZIPI_DEPOPULATION_BY_INSTANCE = 3004;
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_ZIPI_RFPAR = 3005;
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING = 3006;
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_LOCATION = 3007;  // "X<x>_Y<y>_N<sub-location>" on an instance

// The I/O delay-chain settings a user may assign on a pin's I/O atom, one variable per chain type
// (integers but for the two on/off chains), registered by name.
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_PAD_TO_CORE_DELAY_CHAIN_0 = 3100;       // chain type 12
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_PAD_TO_CORE_DELAY_CHAIN_1 = 3101;       // 13
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_TCO_DELAY_CHAIN = 3102;                 // 14
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_PAD_TO_INPUT_REGISTER_DELAY = 3103;     // 15, on/off
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_TCOE_DELAY_CHAIN = 3104;                // 16
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_D1_DELAY_CHAIN = 3105;                  // 144
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_D2_DELAY_CHAIN = 3106;                  // 145
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_D3_0_DELAY_CHAIN = 3107;                // 146
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_INPUT_REGISTER_DELAY_CHAIN = 3108;      // 294
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_PAD_TO_DDIO_REGISTER_DELAY = 3109;      // 296, on/off
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_OUTPUT_DELAY_CHAIN = 3110;              // 430
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_OUTPUT_ENABLE_DELAY_CHAIN = 3111;       // 431
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_INPUT_DELAY_CHAIN = 3112;               // 446
inline constexpr ACF_VARIABLE_TYPE_ENUM ACF_INPUT_DELAY_CHAIN_1 = 3113;             // 447

// ACF_VALUE_TYPE_UNKNOWN for a variable that is not registered.
ACF_VALUE_TYPE_ENUM acf_get_value_type(ACF_VARIABLE_TYPE_ENUM variable);
// False for an unregistered variable; a variable registered without families applies to all.
bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM variable, int family);
// The families a variable is registered for (a listed base family stands for its families);
// empty for every family, and for an unregistered variable.
std::vector<int> acf_variable_families(ACF_VARIABLE_TYPE_ENUM variable);
// A project-wide variable is set for the whole project only: an instance assignment of it sets
// nothing (the zipi settings).
bool acf_variable_is_project_wide(ACF_VARIABLE_TYPE_ENUM variable);
// Adds or replaces a variable; an empty family list means every family.
void acf_register_variable(ACF_VARIABLE_TYPE_ENUM variable, ACF_VALUE_TYPE_ENUM type,
                           std::initializer_list<int> families = {});
// Forgets the registrations made since start-up and restores the built-in table.
void acf_reset_variables();

// A registered variable as a user names it: its name (empty for one known by its id only), its
// value type and the value it has while no assignment sets it.
struct ACF_VARIABLE_DESCRIPTION {
    ACF_VARIABLE_TYPE_ENUM id;
    std::string name;
    ACF_VALUE_TYPE_ENUM type;
    std::string default_value;
};
// Every registered variable, by id.
std::vector<ACF_VARIABLE_DESCRIPTION> acf_describe_variables();
// The variable a user names by its registered name (any case) or by its decimal id; false when
// no registered variable answers to the text.
bool acf_find_variable(std::string_view text, ACF_VARIABLE_TYPE_ENUM* variable);
// A LOCATION value "X<x>_Y<y>_N<sub-location>" (any case, non-negative decimals); false when the
// text has another form.
struct ACF_LOCATION_VALUE {
    int x, y, sub_location;
};
bool acf_parse_location(std::string_view text, ACF_LOCATION_VALUE* location);
// "boolean", "string", "time", "integer", "enumeration"; "unknown" otherwise.
const char* acf_value_type_name(ACF_VALUE_TYPE_ENUM type);

// Reads a value text as the user wrote it, checked against the type: booleans are ON/OFF,
// TRUE/FALSE or 1/0 (any case), integers and enumeration values decimal, times as above; a string
// is any text and reads as 0. False when the text does not fit (number left untouched).
bool acf_parse_value(ACF_VALUE_TYPE_ENUM type, std::string_view text, int* number);
// Whether the variable takes the number: a built-in enumeration variable with listed values (854:
// 3, 218 and 219; 895: 238 to 240; 968: 2 and 3) takes only those, every other variable (and one
// registered anew) any number its type reads.
bool acf_value_is_legal(ACF_VARIABLE_TYPE_ENUM variable, int number);
// The listed values of such a variable, ascending; empty when it takes any number.
std::vector<int> acf_legal_values(ACF_VARIABLE_TYPE_ENUM variable);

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
