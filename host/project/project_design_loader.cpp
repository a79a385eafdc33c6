/*
 * Turns a design name or file path into a checked design, or into an error text. The request first
 * passes the base family test, then goes to the table of built-in designs, the random generator or
 * the BLIF reader, in that order. Whatever design comes back has its delay-chain settings checked
 * before the caller sees it, so all sources share one final gate. The remaining functions list the
 * accepted names and families, write settings as assignment lines and count atoms and nets.
 */
#include "ccl/ccl_msg_echo.h"
#include "project/project_blif_reader.h"
#include "project/project_builtin_design.h"
#include "project/project_design.h"
#include "project/project_design_generator.h"
#include "project/project_hold_fix_design.h"
#include "project/project_hold_skew_design.h"
#include "project/project_hold_skew_dsp_design.h"
#include "project/project_io_delay_design.h"
#include "project/project_macs_design.h"
#include "project/project_noc_design.h"
#include "project/project_p2c_design.h"
#include "project/project_part_clusters_design.h"
#include "project/project_periphery_design.h"
#include "project/project_rudi_pr_design.h"
#include "project/project_setup_detour_design.h"
#include "project/project_tbff_design.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* RANDOM_PREFIX = "random:";
constexpr std::array<int, 4> SUPPORTED_FAMILIES = {15, 29, 50, 52};

// Accepts only text that is a number from start to end: "12x" stops at the x and fails, as do
// empty text, a sign and a value beyond 64 bits.
bool parse_number(std::string_view text, uint64_t* value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "random:<atoms>" or "random:<atoms>:<seed>".
PROJECT_LOAD_RESULT generate(const std::string& name, int base_family) {
    std::string_view spec = std::string_view(name).substr(std::string_view(RANDOM_PREFIX).size());
    PROJECT_GENERATOR_OPTIONS options;
    options.base_family = base_family;
    const size_t colon = spec.find(':');
    // With "random:500:7" the spec is "500:7", the colon is at 3, and the parts give 500 atoms and
    // seed 7. Without a colon the whole spec is the count and the seed keeps its default; a
    // trailing colon leaves an empty seed, which is refused.
    const bool sized = parse_number(spec.substr(0, colon), &options.atoms);
    const bool seeded = colon == std::string_view::npos || parse_number(spec.substr(colon + 1), &options.seed);
    // A count of 0 parses as a number, so it needs its own test.
    if (!sized || !seeded || options.atoms == 0 || options.atoms > PROJECT_MAX_ATOMS) {
        return {nullptr, "design '" + msg_echo(name) + "': expected random:<atoms>[:<seed>] with 1 to " +
                             std::to_string(PROJECT_MAX_ATOMS) + " atoms"};
    }
    return {project_generate_design(options), {}};
}

PROJECT_LOAD_RESULT built(std::unique_ptr<PROJECT_DESIGN> design) { return {std::move(design), {}}; }

// A built-in design: its name and how it is built for a base family (an error where the family
// cannot have it).
struct BUILTIN_DESIGN {
    const char* name;
    // A plain function pointer, which the table's lambdas convert to because they capture nothing.
    PROJECT_LOAD_RESULT (*build)(int base_family);
};

// Both the lookup by name and the list of names read this table, so a new entry here is at once
// loadable and listed. The list keeps this order.
constexpr BUILTIN_DESIGN BUILTIN_DESIGNS[] = {
    {PROJECT_BUILTIN_DESIGN_NAME, [](int f) { return built(project_build_builtin_design(f)); }},
    {PROJECT_PART_CLUSTERS_DESIGN_NAME, [](int f) { return built(project_build_part_clusters_design(f)); }},
    {PROJECT_MACS_DESIGN_NAME, [](int f) { return built(project_build_macs_design(f)); }},
    {PROJECT_HOLD_FIX_DESIGN_NAME, [](int f) { return built(project_build_hold_fix_design(f)); }},
    {PROJECT_HOLD_SKEW_DESIGN_NAME, [](int f) { return built(project_build_hold_skew_design(f, false)); }},
    {PROJECT_HOLD_SKEW_PINNED_DESIGN_NAME, [](int f) { return built(project_build_hold_skew_design(f, true)); }},
    {PROJECT_HOLD_SKEW_FAST_DESIGN_NAME, [](int f) { return built(project_build_hold_skew_fast_design(f)); }},
    {PROJECT_HOLD_SKEW_DSP_DESIGN_NAME,
     [](int f) {
         // The family is tested before the builder runs, so a refusal costs nothing and carries
         // its own reason.
         if (f != PROJECT_HOLD_SKEW_DSP_BASE_FAMILY)
             return PROJECT_LOAD_RESULT{nullptr, "design 'hold_skew_dsp' needs base family " +
                                                     std::to_string(PROJECT_HOLD_SKEW_DSP_BASE_FAMILY)};
         return built(project_build_hold_skew_dsp_design(f));
     }},
    {PROJECT_PERIPHERY_DESIGN_NAME, [](int f) { return built(project_build_periphery_design(f)); }},
    {PROJECT_TBFF_DESIGN_NAME, [](int f) { return built(project_build_tbff_design(f)); }},
    {PROJECT_IO_DELAY_DESIGN_NAME, [](int f) { return built(project_build_io_delay_design(f)); }},
    {PROJECT_SETUP_DETOUR_DESIGN_NAME, [](int f) { return built(project_build_setup_detour_design(f)); }},
    {PROJECT_RUDI_PR_DESIGN_NAME, [](int f) { return built(project_build_rudi_pr_design(f)); }},
    {PROJECT_NOC_DESIGN_NAME,
     [](int f) {
         if (f != PROJECT_NOC_BASE_FAMILY)
             return PROJECT_LOAD_RESULT{nullptr, "design 'noc' needs base family " + std::to_string(PROJECT_NOC_BASE_FAMILY) +
                                                     " (network-on-chip sites); base family " + std::to_string(f) + " has none"};
         return built(project_build_noc_design(f));
     }},
    {PROJECT_P2C_DESIGN_NAME,
     [](int f) {
         if (!project_p2c_design_available(f))
             return PROJECT_LOAD_RESULT{nullptr, "design 'p2c' is not available for family " + std::to_string(f)};
         return built(project_build_p2c_design(f));
     }},
    {PROJECT_P2C_UIB_DESIGN_NAME,
     [](int f) {
         // Shares its availability test with the p2c entry, so both designs are offered for the
         // same families.
         if (!project_p2c_design_available(f))
             return PROJECT_LOAD_RESULT{nullptr, "design 'p2c_uib' is not available for family " + std::to_string(f)};
         return built(project_build_p2c_uib_design(f));
     }},
};

PROJECT_LOAD_RESULT build_named_or_read(const std::string& name_or_file, int base_family) {
    // Comes before any name is looked at, so the builders, the generator and the BLIF reader only
    // ever receive a family from the supported list.
    if (!project_is_supported_family(base_family)) {
        return {nullptr, "base family " + std::to_string(base_family) + " is not supported (" + project_supported_families_text() + ")"};
    }
    for (const BUILTIN_DESIGN& builtin : BUILTIN_DESIGNS)
        if (name_or_file == builtin.name) return builtin.build(base_family);
    // The prefix wins over the file system: a file whose name starts with it is reached only
    // through a path such as "./random:x".
    if (name_or_file.starts_with(RANDOM_PREFIX)) return generate(name_or_file, base_family);
    // Taking the error code keeps the file test from throwing; a missing path or a directory
    // simply answers false and gets the message below.
    std::error_code error;
    if (!std::filesystem::is_regular_file(name_or_file, error)) {
        return {nullptr, "design '" + msg_echo(name_or_file) + "' is neither a built-in design nor a readable file"};
    }
    return project_read_blif_file(name_or_file, base_family);
}

// The design's delay-chain settings checked; the design itself when they are sound.
PROJECT_LOAD_RESULT checked(PROJECT_LOAD_RESULT loaded) {
    // A failed load passes through with its own error text; there is no design to check.
    if (!loaded.design) return loaded;
    if (std::string reason = project_check_delay_chains(*loaded.design); !reason.empty())
        return {nullptr, "design '" + loaded.design->name + "': " + reason};
    return loaded;
}

}  // namespace

bool project_is_supported_family(int base_family) {
    return std::find(SUPPORTED_FAMILIES.begin(), SUPPORTED_FAMILIES.end(), base_family) != SUPPORTED_FAMILIES.end();
}

std::string project_supported_families_text() {
    std::string text;
    // The separator goes before each entry and depends on its position: none before the first, "
    // or " before the last, a comma between the others. Four families give "15, 29, 50 or 52".
    for (size_t i = 0; i < SUPPORTED_FAMILIES.size(); ++i)
        text += (i == 0 ? "" : i + 1 == SUPPORTED_FAMILIES.size() ? " or " : ", ") + std::to_string(SUPPORTED_FAMILIES[i]);
    return text;
}

std::vector<std::string> project_builtin_design_names() {
    std::vector<std::string> names;
    for (const BUILTIN_DESIGN& builtin : BUILTIN_DESIGNS) names.emplace_back(builtin.name);
    return names;
}

std::string project_delay_chain_assignment(const PROJECT_DELAY_CHAIN& chain) {
    const std::vector<ACF_VARIABLE_DESCRIPTION> variables = acf_describe_variables();
    // The number stands in for the name when the variable is unknown or has none, so an error
    // about an unregistered variable can still show the setting.
    std::string name = std::to_string(chain.variable);
    for (const ACF_VARIABLE_DESCRIPTION& variable : variables)
        if (variable.id == chain.variable && !variable.name.empty()) name = variable.name;
    return name + "=" + chain.value + "@" + chain.instance;
}

std::string project_check_delay_chains(const PROJECT_DESIGN& design) {
    std::set<std::string> paths;
    // Collected once over the whole hierarchy, so each setting needs only a set lookup and may
    // name an atom inside a child partition.
    for (const CDB_ATOM_NODE* atom : design.netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) paths.insert(atom->get_string_hpath());
    for (const PROJECT_DELAY_CHAIN& chain : design.delay_chains) {
        const std::string assignment = "delay-chain assignment \"" + project_delay_chain_assignment(chain) + "\"";
        const ACF_VALUE_TYPE_ENUM type = acf_get_value_type(chain.variable);
        int number = 0;
        // The type must be known before the value can be parsed against it, so this test comes
        // first. The first setting that fails ends the check, and later ones are not reported.
        if (type == ACF_VALUE_TYPE_UNKNOWN) return assignment + ": the variable is not registered";
        // The parsed number is not used; only whether the value parses matters here, and the
        // setting keeps its text.
        if (!acf_parse_value(type, chain.value, &number))
            return assignment + ": the value does not fit the " + acf_value_type_name(type) + " variable";
        if (!paths.count(chain.instance)) return assignment + ": the path names no instance of the design";
    }
    return {};
}

PROJECT_LOAD_RESULT load_project_design(const std::string& name_or_file, int base_family) {
    return checked(build_named_or_read(name_or_file, base_family));
}

PROJECT_DESIGN_COUNTS project_count_atoms_and_nets(const CDB_ATOM_NETLIST& netlist) {
    PROJECT_DESIGN_COUNTS counts;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE_HIERARCHY)) {
        ++counts.atoms;
        for (const CDB_ATOM_OTERM* oterm : atom->oterms()) {
            const auto fanout = oterm->cfanout(CDB_TRAVERSE_HIERARCHY);
            // Counts outputs, not connections: an atom with two outputs, one driving three inputs
            // and the other none, adds one atom and one net.
            if (fanout.begin() != fanout.end()) ++counts.nets;
        }
    }
    return counts;
}
