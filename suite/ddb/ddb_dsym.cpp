/*
 * Builds the symbol tables behind the DSYM_ENUM_TRAITS specialisations for elements, families and
 * timing models. Each entries() fills a function-local static from the device catalogues on its
 * first call and returns a span over it, so later calls reuse the same table. The entries hold
 * views, so the texts behind them must outlive the tables.
 */
#include "ddb/ddb_dsym.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

std::vector<DSYM_ENTRY> element_entries() {
    std::vector<DSYM_ENTRY> entries = {{DEV_ELEMENT_INVALID, "INVALID"}};
    for (const DEV_ELEMENT_KIND_INFO& row : dev_element_catalogue()) entries.push_back({row.kind, row.name});
    entries.push_back({DEV_ELEMENT_GENERIC, "GENERIC"});
    return entries;
}

// Family symbols are the user names in upper case with blanks as underscores.
std::vector<std::string> family_names() {
    std::vector<std::string> names;
    for (const DEV_FAMILY_INFO& row : dev_family_catalogue()) {
        std::string name(row.user_name);
        // toupper needs a value in the unsigned char range, hence the cast.
        for (char& c : name) c = c == ' ' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

std::vector<DSYM_ENTRY> family_entries() {
    // Static because the entries view these strings; a plain local would leave the views dangling
    // after the return.
    static const std::vector<std::string> names = family_names();
    std::vector<DSYM_ENTRY> entries;
    // names follows catalogue order, so index i pairs a family with its own name.
    for (size_t i = 0; i < names.size(); ++i) entries.push_back({dev_family_catalogue()[i].family, names[i]});
    return entries;
}

std::vector<DSYM_ENTRY> timing_model_entries() {
    std::vector<DSYM_ENTRY> entries = {{DEV_TIMING_MODEL_INVALID, "INVALID"}};
    for (const DEV_TIMING_MODEL_INFO& row : dev_timing_model_catalogue()) entries.push_back({row.model, row.name});
    return entries;
}

}  // namespace

std::span<const DSYM_ENTRY> DSYM_ENUM_TRAITS<DEV_ELEMENT_ENUM>::entries() {
    static const std::vector<DSYM_ENTRY> table = element_entries();
    return table;
}

std::span<const DSYM_ENTRY> DSYM_ENUM_TRAITS<DEV_FAMILY_ENUM>::entries() {
    static const std::vector<DSYM_ENTRY> table = family_entries();
    return table;
}

std::span<const DSYM_ENTRY> DSYM_ENUM_TRAITS<DEV_TIMING_MODEL_ENUM>::entries() {
    static const std::vector<DSYM_ENTRY> table = timing_model_entries();
    return table;
}

DEV_ELEMENT_ENUM dsym_get_generic_dev_element_enum() { return DEV_ELEMENT_GENERIC; }
