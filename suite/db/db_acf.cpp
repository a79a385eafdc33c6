/*
 * Holds one table of assignment variables, from id to value type, families, name, default text and
 * legal values, with the parsers that turn assignment text into numbers. Queries look an id up
 * under one mutex and return copies, so their results outlive later changes to the table. The
 * table starts with the built-in rows, grows or changes through acf_register_variable and goes
 * back through acf_reset_variables. The parsers touch no shared state; on failure they return
 * false and leave the output as it was.
 */
#include "db/db_acf.h"

#include "ddb/ddb_dev_family.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Rows are written as brace lists in member order, often with the first four values only, so a new
// member belongs at the end and needs a default.
struct ACF_VARIABLE_INFO {
    ACF_VALUE_TYPE_ENUM type;
    std::vector<int> families;  // empty: every family
    std::string name;           // empty: known by its id only
    std::string default_value;
    std::vector<int> legal_values = {};  // enumerations that take listed values only; empty: any value
    bool project_wide = false;           // set for the whole project only, never for an instance
};

// A variable known by its id only, unset until assigned.
ACF_VARIABLE_INFO unnamed(ACF_VALUE_TYPE_ENUM type, std::vector<int> families = {}) {
    // The default is text for acf_describe_variables; no parser here reads it.
    return {type, std::move(families), "", "none"};
}

using ACF_VARIABLE_TABLE = std::map<ACF_VARIABLE_TYPE_ENUM, ACF_VARIABLE_INFO>;

// The variables the module reads, with their value types.
ACF_VARIABLE_TABLE built_in_variables() {
    ACF_VARIABLE_TABLE table;
    for (int id : {186, 459, 572, 645, 657, 737, 738, 855, 967, 1228, 1233, 1237, 1239, 1262, 1287})
        table[id] = unnamed(ACF_VALUE_TYPE_BOOLEAN);
    for (int id : {854, 873, 894, 895, 896, 897, 898, 905, 968, 1096, 1284})
        table[id] = unnamed(ACF_VALUE_TYPE_ENUMERATION);
    // These lines must follow the loop above, which assigns whole rows and would wipe a list of
    // legal values set earlier.
    table[854].legal_values = {3, 218, 219};    // hold-timing optimisation: off, I/O and min-tpd paths, all paths
    table[895].legal_values = {238, 239, 240};  // the Surge-register delay-chain settings
    table[968].legal_values = {2, 3};           // the delay-chain optimiser's high-fanout input-pin mode
    for (int id : {899, 900, 901, 904, 906, 907}) table[id] = unnamed(ACF_VALUE_TYPE_INTEGER);
    for (int id : {902, 903, 908, 909}) table[id] = unnamed(ACF_VALUE_TYPE_TIME);
    for (int id : {395, 1286, 1919, 1924}) table[id] = unnamed(ACF_VALUE_TYPE_STRING);
    // The zipi settings: project-wide, for the families of the zipi base families.
    const auto zipi = [&](ACF_VARIABLE_TYPE_ENUM id, const char* name, const char* default_value) {
        // The two families are listed by their own codes; acf_variable_includes_family also tries
        // the base family of the one asked for, so the families built on them match too.
        table[id] = {ACF_VALUE_TYPE_BOOLEAN, {DEV_FAMILY_OBDANA, DEV_FAMILY_HALVIK}, name, default_value, {}, true};
    };
    const char* zipi_on = "on for zipi families, else off";
    zipi(ACF_ZIPI_RETIMER, "ZIPI_RETIMER", zipi_on);
    zipi(ACF_ZIPI_EARLY_RETIMING, "ZIPI_EARLY_RETIMING", "off");
    zipi(ACF_ZIPI_DEPOPULATION, "ZIPI_DEPOPULATION", zipi_on);
    zipi(ACF_ZIPI_DEPOPULATION_BY_INSTANCE, "ZIPI_DEPOPULATION_BY_INSTANCE", "off");
    zipi(ACF_ZIPI_RFPAR, "ZIPI_RFPAR", "off");
    zipi(ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING, "ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING", "off");
    table[ACF_LOCATION] = {ACF_VALUE_TYPE_STRING, {}, "LOCATION", "none (placed freely)"};
    const std::string chain_default = "the chain's default where the pin uses it";
    const auto delay_chain = [&](ACF_VARIABLE_TYPE_ENUM id, const char* name, ACF_VALUE_TYPE_ENUM type) {
        table[id] = {type, {}, name, chain_default};
    };
    delay_chain(ACF_PAD_TO_CORE_DELAY_CHAIN_0, "PAD_TO_CORE_DELAY_CHAIN_0", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_PAD_TO_CORE_DELAY_CHAIN_1, "PAD_TO_CORE_DELAY_CHAIN_1", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_TCO_DELAY_CHAIN, "TCO_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_PAD_TO_INPUT_REGISTER_DELAY, "PAD_TO_INPUT_REGISTER_DELAY", ACF_VALUE_TYPE_BOOLEAN);
    delay_chain(ACF_TCOE_DELAY_CHAIN, "TCOE_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_D1_DELAY_CHAIN, "D1_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_D2_DELAY_CHAIN, "D2_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_D3_0_DELAY_CHAIN, "D3_0_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_INPUT_REGISTER_DELAY_CHAIN, "INPUT_REGISTER_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_PAD_TO_DDIO_REGISTER_DELAY, "PAD_TO_DDIO_REGISTER_DELAY", ACF_VALUE_TYPE_BOOLEAN);
    delay_chain(ACF_OUTPUT_DELAY_CHAIN, "OUTPUT_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_OUTPUT_ENABLE_DELAY_CHAIN, "OUTPUT_ENABLE_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_INPUT_DELAY_CHAIN, "INPUT_DELAY_CHAIN", ACF_VALUE_TYPE_INTEGER);
    delay_chain(ACF_INPUT_DELAY_CHAIN_1, "INPUT_DELAY_CHAIN_1", ACF_VALUE_TYPE_INTEGER);
    return table;
}

// Guards the table. It is not recursive, so code that holds it must not call another function here
// that locks it.
std::mutex s_mutex;
// The caller must hold s_mutex for as long as it uses the reference or an iterator into the table.
ACF_VARIABLE_TABLE& variables() {
    static ACF_VARIABLE_TABLE table = built_in_variables();
    return table;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed because toupper is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The whole text must be one decimal int. from_chars takes a leading minus but no plus sign or
// blank, and reports a number out of range: "-12" gives -12, while "+5", " 5", "5x" and
// "2147483648" give false.
bool parse_int(std::string_view text, int* number) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
    *number = value;
    return true;
}

bool parse_bool(std::string_view text, int* number) {
    // Only these six words count, in either case: "on" and "True" give 1, while "yes" and "2" are
    // refused.
    for (std::string_view on : {"ON", "TRUE", "1"})
        if (equals_ignoring_case(text, on)) return *number = 1, true;
    for (std::string_view off : {"OFF", "FALSE", "0"})
        if (equals_ignoring_case(text, off)) return *number = 0, true;
    return false;
}

// "<number>[ ]<unit>" with the units ps and ns; a bare number is picoseconds.
bool parse_time(std::string_view text, int* number) {
    // Splits at the first character that is neither digit nor point. For "1.5 ns" the digits are
    // "1.5" and the unit " ns", which loses its blank below, so the result is 1.5 * 1000 = 1500. A
    // minus sign falls into the unit, so "-5ps" is refused.
    const size_t unit_start = text.find_first_not_of("0123456789.");
    const std::string_view digits = text.substr(0, unit_start);
    std::string_view unit = unit_start == std::string_view::npos ? std::string_view{} : text.substr(unit_start);
    // Drops one blank only; with two, the unit still starts with a blank and matches neither name.
    if (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    double scale = 1.0;
    if (equals_ignoring_case(unit, "ns")) scale = 1000.0;
    else if (!unit.empty() && !equals_ignoring_case(unit, "ps")) return false;
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The test of the end refuses digits with a second point: for "1.2.3" the conversion stops
    // after "1.2".
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
    const double picoseconds = std::round(value * scale);
    // Tested before the cast, since converting a double that does not fit an int is undefined. No
    // lower bound is needed because a sign never reaches the digits.
    if (picoseconds > 2147483647.0) return false;
    *number = static_cast<int>(picoseconds);
    return true;
}

}  // namespace

ACF_VALUE_TYPE_ENUM acf_get_value_type(ACF_VARIABLE_TYPE_ENUM variable) {
    std::lock_guard lock(s_mutex);
    const auto it = variables().find(variable);
    return it == variables().end() ? ACF_VALUE_TYPE_UNKNOWN : it->second.type;
}

bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM variable, int family) {
    std::lock_guard lock(s_mutex);
    const auto it = variables().find(variable);
    if (it == variables().end()) return false;
    const std::vector<int>& families = it->second.families;
    const auto listed = [&](int code) { return std::find(families.begin(), families.end(), code) != families.end(); };
    // An empty list admits every family, unlike an unknown id, which admits none. The base family
    // is looked up only when the family itself is not listed, and that call runs with s_mutex
    // held.
    return families.empty() || listed(family) || listed(DEV_FAMILY_MANAGER().get_base_family_enum(DEV_FAMILY_ENUM(family)));
}

std::vector<int> acf_variable_families(ACF_VARIABLE_TYPE_ENUM variable) {
    std::lock_guard lock(s_mutex);
    const auto it = variables().find(variable);
    // An empty result means either every family or an unknown id; acf_get_value_type tells the two
    // apart.
    return it == variables().end() ? std::vector<int>{} : it->second.families;
}

bool acf_variable_is_project_wide(ACF_VARIABLE_TYPE_ENUM variable) {
    std::lock_guard lock(s_mutex);
    const auto it = variables().find(variable);
    return it != variables().end() && it->second.project_wide;
}

void acf_register_variable(ACF_VARIABLE_TYPE_ENUM variable, ACF_VALUE_TYPE_ENUM type,
                           std::initializer_list<int> families) {
    std::lock_guard lock(s_mutex);
    // Replaces the whole row. Registering a built-in id again therefore also drops its name,
    // default text, legal values and project-wide flag until the next reset.
    variables()[variable] = unnamed(type, std::vector<int>(families));
}

std::vector<ACF_VARIABLE_DESCRIPTION> acf_describe_variables() {
    std::lock_guard lock(s_mutex);
    std::vector<ACF_VARIABLE_DESCRIPTION> list;
    // The map is ordered by id, so the list is too.
    for (const auto& [id, info] : variables()) list.push_back({id, info.name, info.type, info.default_value});
    return list;
}

bool acf_find_variable(std::string_view text, ACF_VARIABLE_TYPE_ENUM* variable) {
    std::lock_guard lock(s_mutex);
    int id = 0;
    // A number counts only when the table has that id; otherwise the text is still tried as a
    // name.
    if (parse_int(text, &id) && variables().count(id)) return *variable = id, true;
    for (const auto& [known, info] : variables())
        if (!info.name.empty() && equals_ignoring_case(info.name, text)) return *variable = known, true;
    return false;
}

std::vector<int> acf_legal_values(ACF_VARIABLE_TYPE_ENUM variable) {
    std::lock_guard lock(s_mutex);
    const auto it = variables().find(variable);
    return it == variables().end() ? std::vector<int>{} : it->second.legal_values;
}

// Takes no lock itself, since acf_legal_values does. An id with no listed values, known or not,
// accepts every number; variable 854 accepts 3, 218 and 219 and refuses 4.
bool acf_value_is_legal(ACF_VARIABLE_TYPE_ENUM variable, int number) {
    const std::vector<int> legal = acf_legal_values(variable);
    return legal.empty() || std::find(legal.begin(), legal.end(), number) != legal.end();
}

// Reads "X<n>_Y<n>_N<n>" with letters in either case, one letter and number per pass. For
// "X12_Y3_N0" the first pass drops the X, finds the underscore at position 2, stores 12 and leaves
// "Y3_N0"; the result is {12, 3, 0}.
bool acf_parse_location(std::string_view text, ACF_LOCATION_VALUE* location) {
    int fields[3] = {};
    const char letters[3] = {'X', 'Y', 'N'};
    for (int i = 0; i < 3; ++i) {
        if (text.empty() || std::toupper(static_cast<unsigned char>(text.front())) != letters[i]) return false;
        text.remove_prefix(1);
        const size_t end = i < 2 ? text.find('_') : text.size();
        // The last number runs to the end of the text, so anything after it makes parse_int fail.
        // parse_int accepts a minus sign, hence the separate test for negative numbers.
        if (end == std::string_view::npos || !parse_int(text.substr(0, end), &fields[i]) || fields[i] < 0) return false;
        text.remove_prefix(i < 2 ? end + 1 : end);
    }
    *location = {fields[0], fields[1], fields[2]};
    return true;
}

const char* acf_value_type_name(ACF_VALUE_TYPE_ENUM type) {
    switch (type) {
    case ACF_VALUE_TYPE_BOOLEAN: return "boolean";
    case ACF_VALUE_TYPE_STRING: return "string";
    case ACF_VALUE_TYPE_TIME: return "time";
    case ACF_VALUE_TYPE_INTEGER: return "integer";
    case ACF_VALUE_TYPE_ENUMERATION: return "enumeration";
    // Leaves the switch for the common return, which also serves a value outside the enumeration.
    // Without a default label, a compiler can warn when a new type has no case.
    case ACF_VALUE_TYPE_UNKNOWN: break;
    }
    return "unknown";
}

void acf_reset_variables() {
    std::lock_guard lock(s_mutex);
    variables() = built_in_variables();
}

// Checks the form of the text only. Whether the number is among a variable's legal values is a
// separate question for acf_value_is_legal, because this function knows the type but not the
// variable.
bool acf_parse_value(ACF_VALUE_TYPE_ENUM type, std::string_view text, int* number) {
    switch (type) {
    case ACF_VALUE_TYPE_BOOLEAN: return parse_bool(text, number);
    case ACF_VALUE_TYPE_INTEGER:
    case ACF_VALUE_TYPE_ENUMERATION: return parse_int(text, number);
    case ACF_VALUE_TYPE_TIME: return parse_time(text, number);
    // Any text is a valid string, even an empty one; the 0 only gives the output a defined value.
    case ACF_VALUE_TYPE_STRING: return *number = 0, true;
    case ACF_VALUE_TYPE_UNKNOWN: break;
    }
    return false;
}
