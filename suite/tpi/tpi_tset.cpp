/*
 * Keeps the tool settings in one process-wide map that every TSET_UTIL shares, so a setting made
 * for a namespace name is found through any object whose namespace has that name.
 */
#include "tpi/tpi_tset.h"

#include "db/db_hdb_namespace.h"

#include <map>
#include <utility>

namespace {

using TOOL_KEY = std::pair<std::string, ETI_EDA_CATEGORY_TYPE>;  // namespace name, category

std::map<TOOL_KEY, TSET_TOOL>& tools() {
    static std::map<TOOL_KEY, TSET_TOOL> settings;
    return settings;
}

}  // namespace

TSET_TOOL TSET_UTIL::get_tool(ETI_EDA_CATEGORY_TYPE category) const {
    if (m_namespace == nullptr) return {};
    // Searching with find keeps a read from adding an empty entry.
    const auto found = tools().find({m_namespace->get_name(), category});
    return found == tools().end() ? TSET_TOOL() : found->second;
}

void TSET_UTIL::set_tool(const HDB_NAMESPACE& ns, ETI_EDA_CATEGORY_TYPE category, TSET_TOOL tool) {
    // A later setting for the same name and category replaces the earlier one.
    tools()[{ns.get_name(), category}] = std::move(tool);
}

void TSET_UTIL::reset() { tools().clear(); }
