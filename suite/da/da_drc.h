#pragma once
// The design-rule checker's enabled rules: a set of rule names per (snapshot, tool), filled by a
// test or the host. Host thread only.
#include <QtCore/QString>

#include <set>
#include <string>

// Whether any rule is enabled for the snapshot and the tool.
bool da_drc_contains_enabled_rules(const QString& snapshot, const QString& tool);
// Replaces the enabled rules of the snapshot and the tool; an empty set disables them all.
void da_drc_set_enabled_rules(const std::string& snapshot, const std::string& tool, std::set<std::string> rules);
// Forgets every enabled rule.
void da_drc_reset();
