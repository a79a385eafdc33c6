/*
 * Owns the instance names and sections of one hierarchy and finds them by parent and name, by path
 * or by id. Names sit in creation order beside a hash index to the same nodes, and both must be
 * filled together. Wildcard assignments are only recorded at first; they reach the instances that
 * exist when post_process_wildcard runs, so names made later need another run.
 */
#include "db/db_hdb_namespace.h"

#include <functional>

HDB_SECTION* HDB_SECTION::find_section(const HDB_NAMESPACE* ns, ACF_SECTION_TYPE_ENUM type, std::string_view name) {
    return ns ? ns->find_section(type, name) : nullptr;
}

size_t HDB_NAMESPACE::CHILD_KEY_HASH::operator()(const std::pair<uint32_t, std::string>& key) const {
    return std::hash<std::string>()(key.second) * 31 + key.first;
}

// The default section is created while members are still being initialised. That works because
// m_sections is declared before m_default_section; swapping them would use a map not yet
// constructed.
HDB_NAMESPACE::HDB_NAMESPACE(std::string name)
    : m_name(std::move(name)), m_default_section(get_or_create_section(ACF_SECTION_TYPE_DEFAULT, "")) {}

HDB_NAMESPACE::~HDB_NAMESPACE() = default;

HDB_INSTANCE_NAME* HDB_NAMESPACE::get_or_create_instance_name(HDB_INSTANCE_NAME* parent, std::string_view name,
                                                              std::string_view entity) {
    // Parent id 0 marks a top-level name. It cannot clash with a real parent, as ids start at 1.
    std::pair<uint32_t, std::string> key(parent ? parent->get_id() : 0, std::string(name));
    const auto found = m_children.find(key);
    if (found != m_children.end()) return found->second;
    // The id is tied to the position: the third name gets id 3 and index 2. Removing or reordering
    // entries would break the look-up by id.
    const uint32_t id = static_cast<uint32_t>(m_names.size() + 1);
    m_names.emplace_back(new HDB_INSTANCE_NAME(this, parent, id, std::string(name), std::string(entity)));
    HDB_INSTANCE_NAME* created = m_names.back().get();
    m_children.emplace(std::move(key), created);
    return created;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::find_instance_name(const HDB_INSTANCE_NAME* parent, std::string_view name) const {
    const auto found = m_children.find({parent ? parent->get_id() : 0, std::string(name)});
    return found == m_children.end() ? nullptr : found->second;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::find_instance_name_by_path(std::string_view short_hpath) const {
    // Short paths leave an unnamed top level out, so the first level is looked for under it too.
    const size_t first_bar = short_hpath.find('|');
    const std::string_view first = short_hpath.substr(0, first_bar);
    HDB_INSTANCE_NAME* level = find_instance_name(nullptr, first);
    // A named top level wins; the unnamed one is tried only when the first step finds nothing.
    if (HDB_INSTANCE_NAME* unnamed_top = find_instance_name(nullptr, ""); !level && unnamed_top)
        level = find_instance_name(unnamed_top, first);
    // For "a|b|c" the bars are at 1 and 3, giving "b" and then "c". On the last step next is npos,
    // and substr cuts the oversized length at the end of the text.
    for (size_t bar = first_bar; level && bar != std::string_view::npos;) {
        const size_t next = short_hpath.find('|', bar + 1);
        level = find_instance_name(level, short_hpath.substr(bar + 1, next - bar - 1));
        bar = next;
    }
    return level;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::get_instance_name_by_id(uint32_t id) const {
    return id >= 1 && id <= m_names.size() ? m_names[id - 1].get() : nullptr;
}

HDB_SECTION* HDB_NAMESPACE::get_or_create_section(ACF_SECTION_TYPE_ENUM type, std::string_view name) {
    // The index operator inserts a null pointer for a new key, which the next line fills.
    std::unique_ptr<HDB_SECTION>& section = m_sections[{type, std::string(name)}];
    if (!section) section = std::make_unique<HDB_SECTION>(type, std::string(name));
    return section.get();
}

HDB_SECTION* HDB_NAMESPACE::find_section(ACF_SECTION_TYPE_ENUM type, std::string_view name) const {
    const auto found = m_sections.find({type, std::string(name)});
    return found == m_sections.end() ? nullptr : found->second.get();
}

bool HDB_NAMESPACE::add_wildcard_assignment(std::string pattern, ACF_VARIABLE_TYPE_ENUM variable, std::string text) {
    int number = 0;
    // The number serves only this check; set_option parses the text again when the assignment is
    // applied.
    if (!acf_parse_value(acf_get_value_type(variable), text, &number)) return false;
    m_wildcards.push_back({std::move(pattern), variable, std::move(text)});
    return true;
}

void HDB_NAMESPACE::post_process_wildcard(bool overwrite) {
    for (const WILDCARD_ASSIGNMENT& wildcard : m_wildcards) {
        for (const std::unique_ptr<HDB_INSTANCE_NAME>& name : m_names) {
            // Looks at the instance's own options only, so an inherited value does not block the
            // wildcard. When two patterns match one instance, the first accepted value stays
            // without overwrite, and the last one stays with it.
            if (!overwrite && name->find_option(wildcard.variable, false)) continue;
            if (hdb_wildcard_match(wildcard.pattern, name->get_short_hpath())) name->set_option(wildcard.variable, wildcard.text);
        }
    }
}

bool hdb_wildcard_match(std::string_view pattern, std::string_view text) {
    // Greedy match with one back-tracking point: the last "*" seen.
    size_t p = 0, t = 0, star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and retries. For "a*c" on "abcc", the
            // star first takes "b", the pattern ends one character early, and the retry with "bc"
            // matches. A star also runs across "|".
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up, so anything left other than stars fails: "ab?" does not match "ab".
    return p == pattern.size();
}

std::optional<ACF_LOCATION_VALUE> hdb_assigned_location(const HDB_NAMESPACE& names, std::string_view short_hpath) {
    const HDB_INSTANCE_NAME* name = names.find_instance_name_by_path(short_hpath);
    // Without inherit, a location set on a parent or the project section is not taken for this
    // instance.
    const HDB_OPTION* option = name ? name->find_option(ACF_LOCATION, false) : nullptr;
    ACF_LOCATION_VALUE site{};
    if (!option || !acf_parse_location(option->get_value_str(), &site)) return std::nullopt;
    return site;
}
