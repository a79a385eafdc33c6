/*
 * Keeps two maps, metadata by atom id and port names by terminal, behind one shared mutex: setters
 * hold it alone, getters and the dump share it. The overloads for input and output terminals
 * reduce both to a logical port and meet in set_mapping and get_mapping. The directive generator
 * at the end is separate and uses neither map.
 */
#include "db/db_a2c.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

#include <fstream>
#include <memory>
#include <mutex>

namespace {
std::unique_ptr<A2C_INTERFACE> s_instance;
}

A2C_INTERFACE* A2C_INTERFACE::get_or_create_instance() {
    // The journal is asked at every call, before the instance is looked at, so a scripted failure
    // gives null even when the instance already exists.
    if (!journal_record("A2C_INTERFACE::get_or_create_instance").as_bool()) return nullptr;
    if (!s_instance) s_instance = std::make_unique<A2C_INTERFACE>();
    return s_instance.get();
}

A2C_INTERFACE* A2C_INTERFACE::get_instance() { return s_instance.get(); }

void A2C_INTERFACE::destroy_instance() { s_instance.reset(); }

void A2C_INTERFACE::set_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key, KSYM value) {
    if (!atom || key.is_null()) return;
    std::unique_lock lock(m_mutex);
    std::map<KSYM, KSYM>& entries = m_metadata[atom->get_id()];
    // Removing the last key leaves an empty map for the atom, which reads the same as no metadata.
    if (value.is_null()) entries.erase(key);
    else entries[key] = value;
}

KSYM A2C_INTERFACE::get_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key) const {
    if (!atom) return {};
    std::shared_lock lock(m_mutex);
    const auto entries = m_metadata.find(atom->get_id());
    if (entries == m_metadata.end()) return {};
    const auto it = entries->second.find(key);
    return it == entries->second.end() ? KSYM() : it->second;
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_ITERM* iterm, KSYM port_name, bool append) {
    if (iterm) set_mapping(CDB_ATOM_LOGICAL_PORT(iterm), port_name, append);
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_OTERM* oterm, KSYM port_name, bool append) {
    if (oterm) set_mapping(CDB_ATOM_LOGICAL_PORT(oterm), port_name, append);
}

std::vector<KSYM> A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_ITERM* iterm) const {
    return iterm ? get_mapping(CDB_ATOM_LOGICAL_PORT(iterm)) : std::vector<KSYM>();
}

std::vector<KSYM> A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_OTERM* oterm) const {
    return oterm ? get_mapping(CDB_ATOM_LOGICAL_PORT(oterm)) : std::vector<KSYM>();
}

void A2C_INTERFACE::set_mapping(const CDB_ATOM_LOGICAL_PORT& port, KSYM port_name, bool append) {
    std::unique_lock lock(m_mutex);
    // The atom id must stay the first part of the key: describe relies on the mappings of one atom
    // lying next to each other.
    std::vector<KSYM>& names = m_mappings[{port.atom_id, port.port, port.literal}];
    if (!append) names.clear();
    // Duplicates are kept, so appending a name twice stores it twice.
    names.push_back(port_name);
}

std::vector<KSYM> A2C_INTERFACE::get_mapping(const CDB_ATOM_LOGICAL_PORT& port) const {
    std::shared_lock lock(m_mutex);
    const auto it = m_mappings.find({port.atom_id, port.port, port.literal});
    // Returns a copy made under the lock, so the caller can use the list while other threads
    // change the mapping.
    return it == m_mappings.end() ? std::vector<KSYM>() : it->second;
}

// Takes no lock, because debug_dump already holds it and a thread must not lock a shared_mutex it
// already holds. Metadata comes first, then the mappings: a key K with value V and port 2, literal
// 0, mapped to A and B give " K=V port2[0]->A,B".
std::string A2C_INTERFACE::describe(const CDB_ATOM_NODE& atom) const {
    std::string text;
    if (const auto entries = m_metadata.find(atom.get_id()); entries != m_metadata.end())
        for (const auto& [key, value] : entries->second) text += std::string(" ") + key.cname() + "=" + value.cname();
    // Zero is the smallest port and literal, so lower_bound lands on the atom's first mapping; the
    // walk ends at the first key with another id.
    for (auto it = m_mappings.lower_bound({atom.get_id(), 0, 0}); it != m_mappings.end() && std::get<0>(it->first) == atom.get_id(); ++it) {
        text += " port" + std::to_string(std::get<1>(it->first)) + "[" + std::to_string(std::get<2>(it->first)) + "]->";
        for (size_t i = 0; i < it->second.size(); ++i) text += fmt::format("{}{}", i ? "," : "", it->second[i].cname());
    }
    return text;
}

bool A2C_INTERFACE::debug_dump(CDB_ATOM_NETLIST* netlist, const std::string& file_name) const {
    std::ofstream file(file_name);
    // The file is opened before this test, so a null netlist gives false but still leaves an empty
    // file.
    if (!file || !netlist) return false;
    std::shared_lock lock(m_mutex);
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const std::string text = describe(*atom);
        // The text begins with a blank, which separates it from the path.
        if (!text.empty()) file << atom->get_id() << ' ' << atom->get_string_hpath() << text << '\n';
    }
    // Flushed before the stream is tested, so that an error in writing buffered lines also gives
    // false.
    return static_cast<bool>(file.flush());
}

A2C_DIRECTIVE_GENERATOR* A2C_DIRECTIVE_GENERATOR::create(int base_family, CDB_CHIP_DB_ENTRY*, DBCM_BUNDLE*) {
    // The constructor is private, so generators are made here. No pointer is kept, so the caller
    // must delete the result.
    return new A2C_DIRECTIVE_GENERATOR(base_family);
}

bool A2C_DIRECTIVE_GENERATOR::generate() {
    return journal_record("A2C_DIRECTIVE_GENERATOR::generate", std::to_string(m_base_family)).as_bool();
}
