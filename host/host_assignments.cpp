/*
 * Turns option texts of the form VARIABLE=VALUE[@INSTANCE] into options held by a design's name
 * tree. Collecting only gathers the texts, each with its origin for messages; applying first names
 * the atoms' instances, then checks and sets the texts one by one. The functions that can fail
 * return the reason as text, and an empty string means success. The rest sets the device family
 * option and lists the variables for the help text.
 */
#include "host_assignments.h"

#include "ccl/ccl_fio.h"
#include "ccl/ccl_msg.h"
#include "ccl/ccl_msg_echo.h"
#include "comp/comp_khd.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_family.h"

#include <fmt/format.h>

#include <fstream>

namespace {

// Carriage return counts as blank, so lines with CRLF endings read the same; text of blanks alone
// gives an empty string.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Every level of the atom's hierarchical path, under the unnamed top level.
void name_instances(CDB_ATOM_NETLIST& netlist, HDB_NAMESPACE& names) {
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        const std::string path = atom->get_string_hpath();
        HDB_INSTANCE_NAME* level = names.get_or_create_instance_name(nullptr, "");
        for (size_t start = 0; start <= path.size();) {
            // The cap at the path's size turns "no more bars" into the end of the text; without
            // it, bar + 1 would wrap to 0 and the loop would never end. For "a|b" the levels are
            // "a" (start 0, bar 1) and "b" (start 2, bar 3), then start is 4 and the loop stops.
            const size_t bar = std::min(path.find('|', start), path.size());
            level = names.get_or_create_instance_name(level, std::string_view(path).substr(start, bar - start));
            start = bar + 1;
        }
    }
}

// Gives "1, 2" for 1 and 2, and an empty text for an empty list.
std::string joined(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers) text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

// The reason the assignment is refused; empty when it was applied. A variable that does nothing
// on the family is applied with a warning.
std::string apply(const std::string& text, int family, HDB_NAMESPACE& names) {
    // The first "=" splits the text, so a value may itself contain "=".
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return "needs VARIABLE=VALUE[@INSTANCE]";
    const std::string variable_text = trimmed(text.substr(0, equals));
    std::string value = text.substr(equals + 1);
    std::string instance;
    // The last "@" starts the instance, so "V=a@b@c" sets "a@b" on instance "c".
    if (const size_t at = value.rfind('@'); at != std::string::npos) {
        instance = trimmed(value.substr(at + 1));
        value.resize(at);
        if (instance.empty()) return "names no instance after \"@\"";
    }
    value = trimmed(value);
    ACF_VARIABLE_TYPE_ENUM variable = 0;
    if (!acf_find_variable(variable_text, &variable))
        return fmt::format("unknown variable \"{}\" (see --help)", msg_echo(variable_text));
    const bool location = variable == ACF_LOCATION;
    const ACF_VALUE_TYPE_ENUM type = acf_get_value_type(variable);
    int number = 0;
    ACF_LOCATION_VALUE site{};
    // The parsed results serve the checks only: a location fills site, any other type fills
    // number, which the legality check below reads.
    if (location ? !acf_parse_location(value, &site) : !acf_parse_value(type, value, &number)) {
        const std::string kind = location ? "location (X<x>_Y<y>_N<n>)" : acf_value_type_name(type);
        return fmt::format("value \"{}\" is not a {} value of {}", msg_echo(value), kind, variable_text);
    }
    if (!location && !acf_value_is_legal(variable, number))
        return fmt::format("value \"{}\" is not a legal value of {} (legal values: {})", msg_echo(value), variable_text,
                           joined(acf_legal_values(variable)));
    if (location && instance.empty()) return "LOCATION needs @INSTANCE";
    if (!instance.empty() && acf_variable_is_project_wide(variable))
        return fmt::format("{} is set for the whole project only, not for an instance (\"@{}\")", variable_text, instance);
    // This posts a warning and goes on, so an assignment refused below for its instance may
    // already have warned.
    if (!acf_variable_includes_family(variable, family))
        msg_post_text(MSG_SEVERITY::WARNING, fmt::format("Assignment {} does nothing on family {}: {} applies to the "
                                                         "families of base families {} only",
                                                         text, family, variable_text, joined(acf_variable_families(variable))));
    HDB_OPTION_INTERFACE* holder = &names.get_default_section();
    // The lookup finds the levels that name_instances made, so that must have run before.
    if (!instance.empty() && !(holder = names.find_instance_name_by_path(instance)))
        return fmt::format("instance \"{}\" names nothing in the design", msg_echo(instance));
    holder->set_option(variable, value);
    return {};
}

}  // namespace

// Texts from the file come before those of the command line, and are applied in that order. On a
// failure, the lines read so far stay in the list.
std::string host_collect_assignments(const std::vector<std::string>& assigns, const std::string* assign_file,
                                     std::vector<HOST_ASSIGNMENT>& assignments) {
    if (assign_file) {
        const std::string cannot_read = "cannot read the assignment file " + *assign_file + ": ";
        if (std::string fault = fio_settings_file_fault(*assign_file); !fault.empty()) return cannot_read + fault;
        std::ifstream file(*assign_file, std::ios::binary);
        if (!file) return cannot_read + "it cannot be opened";
        std::string line;
        int number = 1;
        // Blank and comment lines are counted too, so the number in an origin is the line's place
        // in the file.
        for (FIO_LINE read; (read = fio_read_line(file, line)) != FIO_LINE::END; ++number) {
            if (read == FIO_LINE::TOO_LONG)
                return cannot_read + fmt::format("line {} is longer than {} bytes", number, FIO_MAX_LINE_BYTES);
            const std::string text = trimmed(line);
            // Only a "#" that opens the line makes a comment; a later one stays in the text.
            if (!text.empty() && text.front() != '#') assignments.push_back({text, fmt::format("{}:{}", *assign_file, number)});
        }
        // Tells a failed read from a plain end of file, since the loop can stop on either.
        if (file.bad()) return cannot_read + "it cannot be read";
    }
    for (const std::string& text : assigns) assignments.push_back({text, "--assign"});
    return {};
}

std::string host_apply_assignments(const std::vector<HOST_ASSIGNMENT>& assignments, int family,
                                   CDB_ATOM_NETLIST& netlist, KHD_DESIGN& design) {
    // Every atom's instance is named, assigned or not: the module looks atoms' names up.
    name_instances(netlist, design.get_namespace());
    // Stops at the first refusal; assignments before it stay applied.
    for (const HOST_ASSIGNMENT& assignment : assignments)
        if (std::string reason = apply(assignment.text, family, design.get_namespace()); !reason.empty())
            return fmt::format("{} \"{}\": {}", assignment.origin, msg_echo(assignment.text), reason);
    return {};
}

void host_assign_device_family(int family, KHD_DESIGN& design) {
    constexpr ACF_VARIABLE_TYPE_ENUM DEVICE_FAMILY = 395;
    // A family without an info record leaves the option as it was.
    if (const DEV_FAMILY_INFO* info = dev_family_info(static_cast<DEV_FAMILY_ENUM>(family)))
        design.get_namespace().get_default_section().set_option(DEVICE_FAMILY, info->user_name);
}

std::string host_assignment_variables_help() {
    std::string text;
    for (const ACF_VARIABLE_DESCRIPTION& variable : acf_describe_variables()) {
        // A variable without a name is listed by its id.
        const std::string name = variable.name.empty() ? std::to_string(variable.id) : variable.name;
        text += fmt::format("    {:<38} {:<12} default: {}\n", name, acf_value_type_name(variable.type), variable.default_value);
    }
    return text;
}
