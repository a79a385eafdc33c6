/*
 * Builds path texts, makes tool-generated names through the owning namespace, and finds inherited
 * options and IP tags. Each look-up climbs the parent links, so what is set on one level holds for
 * the levels below until one of them has its own.
 */
#include "db/db_hdb_name.h"

#include "db/db_hdb_namespace.h"

#include <vector>

namespace {

std::string join_path(const HDB_INSTANCE_NAME* name, bool with_entity) {
    std::vector<const HDB_INSTANCE_NAME*> levels;
    // Collects the leaf first, so the text is built in reverse. Callers pass this, so there is at
    // least one level.
    for (const HDB_INSTANCE_NAME* level = name; level; level = level->get_parent()) levels.push_back(level);
    if (levels.back()->get_name().empty()) levels.pop_back();  // an unnamed top level
    std::string path;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        if (!path.empty()) path += '|';
        if (with_entity && !(*it)->get_entity().empty()) path += (*it)->get_entity() + ':';
        path += (*it)->get_name();
    }
    return path;
}

}  // namespace

std::string HDB_INSTANCE_NAME::get_short_hpath(HDB_HPATH_FORMAT_TYPE) const { return join_path(this, false); }

std::string HDB_INSTANCE_NAME::get_hierarchy_path() const { return join_path(this, true); }

void HDB_INSTANCE_NAME::set_ip_id(uint64_t ip_id) {
    m_has_ip = true;
    m_ip_id = ip_id;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_synthesized_name(HDB_INSTANCE_NAME* base, const char* suffix,
                                                              bool as_child, bool unique, uint32_t extra_flags) {
    if (!base || !suffix) return nullptr;
    HDB_INSTANCE_NAME* parent = as_child ? base : base->m_parent;
    const std::string stem = as_child ? std::string(suffix) : base->m_name + "~" + suffix;
    std::string name = stem;
    // With base "a", suffix "x" and both "a~x" and "a~x~1" taken, this stops at "a~x~2".
    for (int n = 1; unique && base->m_namespace->find_instance_name(parent, name); ++n)
        name = stem + "~" + std::to_string(n);
    HDB_INSTANCE_NAME* created = base->m_namespace->get_or_create_instance_name(parent, name);
    // Adds bits only, so a taken name returned without unique keeps its flags and becomes marked
    // too.
    created->m_flags |= FLAG_SYNTHESIZED | extra_flags;
    return created;
}

const HDB_OPTION_INTERFACE* HDB_INSTANCE_NAME::get_inherited_options() const {
    if (m_parent) return m_parent;
    return &m_namespace->get_default_section();
}

HDB_IP_BASIC_INFO HDB_IP::get_basic_ip_info(const HDB_INSTANCE_NAME* name) {
    for (const HDB_INSTANCE_NAME* level = name; level; level = level->m_parent)
        if (level->m_has_ip) return HDB_IP_BASIC_INFO(level->m_ip_id);
    return {};
}
