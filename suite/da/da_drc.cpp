/*
 * Keeps the enabled rule names in one map keyed by the snapshot and tool strings; the setter
 * replaces a whole set and the query only asks whether it has members.
 */
#include "da/da_drc.h"

#include <map>
#include <utility>

namespace {

using SNAPSHOT_AND_TOOL = std::pair<std::string, std::string>;

// Built at the first call, so it does not depend on the order in which static objects are
// initialised.
std::map<SNAPSHOT_AND_TOOL, std::set<std::string>>& enabled_rules() {
    static std::map<SNAPSHOT_AND_TOOL, std::set<std::string>> rules;
    return rules;
}

}  // namespace

bool da_drc_contains_enabled_rules(const QString& snapshot, const QString& tool) {
    const auto found = enabled_rules().find({snapshot.toStdString(), tool.toStdString()});
    // A pair that was never set and a pair set to an empty set give the same answer.
    return found != enabled_rules().end() && !found->second.empty();
}

void da_drc_set_enabled_rules(const std::string& snapshot, const std::string& tool, std::set<std::string> rules) {
    enabled_rules()[{snapshot, tool}] = std::move(rules);
}

void da_drc_reset() { enabled_rules().clear(); }
