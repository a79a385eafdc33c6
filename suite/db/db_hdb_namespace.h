#pragma once
// A namespace: the instance names of one design hierarchy, its assignment sections (the project
// section is type 12 with an empty name) and the wildcard assignments waiting to be applied.
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class HDB_SECTION : public HDB_OPTION_INTERFACE {
public:
    HDB_SECTION(ACF_SECTION_TYPE_ENUM type, std::string name) : m_type(type), m_name(std::move(name)) {}
    ACF_SECTION_TYPE_ENUM get_type() const { return m_type; }
    const std::string& get_name() const { return m_name; }

    static HDB_SECTION* find_section(const HDB_NAMESPACE* ns, ACF_SECTION_TYPE_ENUM type, std::string_view name);

private:
    ACF_SECTION_TYPE_ENUM m_type;
    std::string m_name;
};

class HDB_NAMESPACE {
public:
    explicit HDB_NAMESPACE(std::string name = {});
    HDB_NAMESPACE(const HDB_NAMESPACE&) = delete;
    HDB_NAMESPACE& operator=(const HDB_NAMESPACE&) = delete;
    ~HDB_NAMESPACE();

    const std::string& get_name() const { return m_name; }

    // The child of parent (null: a top-level name) with that name, created when absent. The
    // entity of an existing name is left as it is.
    HDB_INSTANCE_NAME* get_or_create_instance_name(HDB_INSTANCE_NAME* parent, std::string_view name,
                                                   std::string_view entity = {});
    HDB_INSTANCE_NAME* find_instance_name(const HDB_INSTANCE_NAME* parent, std::string_view name) const;
    // By short path ("a|b"); null when any level is missing.
    HDB_INSTANCE_NAME* find_instance_name_by_path(std::string_view short_hpath) const;
    HDB_INSTANCE_NAME* get_instance_name_by_id(uint32_t id) const;  // null when unknown
    size_t num_instance_names() const { return m_names.size(); }

    HDB_SECTION& get_default_section() { return *m_default_section; }
    const HDB_SECTION& get_default_section() const { return *m_default_section; }
    HDB_SECTION* get_or_create_section(ACF_SECTION_TYPE_ENUM type, std::string_view name);
    HDB_SECTION* find_section(ACF_SECTION_TYPE_ENUM type, std::string_view name) const;

    // Records an assignment for every instance whose short path matches the pattern ("*" any
    // run of characters, "?" one character). False, and nothing recorded, when the value text
    // does not fit the variable. Applied by post_process_wildcard.
    bool add_wildcard_assignment(std::string pattern, ACF_VARIABLE_TYPE_ENUM variable, std::string text);
    // Applies the wildcard assignments, in the order they were added, to every matching instance
    // name. An instance's own assignment of the variable is kept unless overwrite is set.
    void post_process_wildcard(bool overwrite);

private:
    friend class HDB_INSTANCE_NAME;
    struct CHILD_KEY_HASH {
        size_t operator()(const std::pair<uint32_t, std::string>& key) const;
    };
    struct WILDCARD_ASSIGNMENT {
        std::string pattern;
        ACF_VARIABLE_TYPE_ENUM variable;
        std::string text;
    };

    std::string m_name;
    std::vector<std::unique_ptr<HDB_INSTANCE_NAME>> m_names;  // index = id - 1
    std::unordered_map<std::pair<uint32_t, std::string>, HDB_INSTANCE_NAME*, CHILD_KEY_HASH> m_children;
    std::map<std::pair<ACF_SECTION_TYPE_ENUM, std::string>, std::unique_ptr<HDB_SECTION>> m_sections;
    HDB_SECTION* m_default_section;
    std::vector<WILDCARD_ASSIGNMENT> m_wildcards;
};

// Matches a text against a pattern of "*" (any run, also empty) and "?" (one character).
bool hdb_wildcard_match(std::string_view pattern, std::string_view text);

// The site the LOCATION assignment of the instance at the short path gives; none without a
// readable one.
std::optional<ACF_LOCATION_VALUE> hdb_assigned_location(const HDB_NAMESPACE& names, std::string_view short_hpath);
