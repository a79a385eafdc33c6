#pragma once
// Instance names: one node of a namespace's design hierarchy, with a per-namespace id, a short
// path of instance names ("top|a|b"), an optional entity name, a 32-bit flag word that passes mark
// (0x4000: a synthesized name), the per-instance assignments, and the IP instance it belongs to.
// An instance name inherits the options of its parent, and a top-level name those of the
// namespace's project section.
#include "db/db_hdb_option.h"

#include <cstdint>
#include <string>

class HDB_NAMESPACE;

enum HDB_HPATH_FORMAT_TYPE : int { HDB_HPATH_FORMAT_SHORT = 0 };

class HDB_INSTANCE_NAME : public HDB_OPTION_INTERFACE {
public:
    static constexpr uint32_t FLAG_SYNTHESIZED = 0x4000;

    uint32_t get_id() const { return m_id; }  // unique in the namespace, from 1
    const std::string& get_name() const { return m_name; }
    const std::string& get_entity() const { return m_entity; }
    HDB_INSTANCE_NAME* get_parent() const { return m_parent; }
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }

    // Instance names from the top down joined by "|"; an unnamed top level is left out. Format 0
    // is the only format.
    std::string get_short_hpath(HDB_HPATH_FORMAT_TYPE format = HDB_HPATH_FORMAT_SHORT) const;
    // The same path with "entity:name" for each level whose entity is known.
    std::string get_hierarchy_path() const;

    virtual uint32_t& flags() { return m_flags; }
    virtual uint32_t flags() const { return m_flags; }

    // Tags this instance (and so its descendants) as part of the IP instance of that identity.
    void set_ip_id(uint64_t ip_id);

    // A name made by the tools next to base (as_child false: base's name followed by "~" and the
    // suffix, beside base) or under it (as_child true: the suffix itself). With unique, a taken
    // name gets "~1", "~2", ... appended until it is free; without, a taken name is returned as it
    // is. The flag word gets FLAG_SYNTHESIZED and the extra flags. Null for a null base.
    static HDB_INSTANCE_NAME* create_synthesized_name(HDB_INSTANCE_NAME* base, const char* suffix,
                                                      bool as_child, bool unique, uint32_t extra_flags = 0);

    const HDB_OPTION_INTERFACE* get_inherited_options() const override;

private:
    friend class HDB_NAMESPACE;
    friend class HDB_IP;
    HDB_INSTANCE_NAME(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* parent, uint32_t id, std::string name,
                      std::string entity)
        : m_namespace(ns), m_parent(parent), m_id(id), m_name(std::move(name)), m_entity(std::move(entity)) {}

    HDB_NAMESPACE* m_namespace;
    HDB_INSTANCE_NAME* m_parent;
    uint32_t m_id;
    std::string m_name;
    std::string m_entity;
    uint32_t m_flags = 0;
    bool m_has_ip = false;
    uint64_t m_ip_id = 0;
};

class HDB_IP_BASIC_INFO {
public:
    HDB_IP_BASIC_INFO() = default;
    explicit HDB_IP_BASIC_INFO(uint64_t ip_id) : m_valid(true), m_ip_id(ip_id) {}
    bool is_valid() const { return m_valid; }
    uint64_t get_ip_id() const { return m_ip_id; }

private:
    bool m_valid = false;
    uint64_t m_ip_id = 0;
};

class HDB_IP {
public:
    // The IP instance of the nearest tagged level at or above the name; invalid when none.
    static HDB_IP_BASIC_INFO get_basic_ip_info(const HDB_INSTANCE_NAME* name);
};
