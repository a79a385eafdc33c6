#pragma once
// The atom-to-cell interface, a process singleton of the suite: metadata per atom (an interned
// key to an interned value, such as RETIMER_NO_TOUCH = LOCKED or P2C_ZIPI = C2P) and the mapping
// of atom terminals to cell ports (a list of interned port names). Both are keyed by atom id, so
// copies of a netlist that keep ids keep their metadata. Many threads may read at once.
#include "ccl/ccl_ksym.h"
#include "db/db_cdb_atom_term.h"

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class DBCM_BUNDLE;

class A2C_INTERFACE {
public:
    // The instance, made on first use. The call is recorded in the call journal; a scripted
    // failure answers null.
    static A2C_INTERFACE* get_or_create_instance();
    // The instance once made, else null.
    static A2C_INTERFACE* get_instance();
    // Removes the instance with everything it holds.
    static void destroy_instance();

    // A null atom or key is ignored; a null value removes the key.
    void set_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key, KSYM value);
    KSYM get_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key) const;  // null when absent

    // With append false the terminal's mapping becomes the one name; with append true the name
    // is added after the present ones.
    void set_atom_mapping(const CDB_ATOM_ITERM* iterm, KSYM port_name, bool append);
    void set_atom_mapping(const CDB_ATOM_OTERM* oterm, KSYM port_name, bool append);
    std::vector<KSYM> get_atom_mapping(const CDB_ATOM_ITERM* iterm) const;  // empty when unmapped
    std::vector<KSYM> get_atom_mapping(const CDB_ATOM_OTERM* oterm) const;

    // Writes the metadata and mappings of the netlist's atoms (all hierarchy levels) to the
    // file, one line per atom that has any, in walk order. False when the file cannot be written.
    bool debug_dump(CDB_ATOM_NETLIST* netlist, const std::string& file_name) const;

private:
    using PORT_KEY = std::tuple<uint32_t, uint32_t, uint16_t>;
    void set_mapping(const CDB_ATOM_LOGICAL_PORT& port, KSYM port_name, bool append);
    std::vector<KSYM> get_mapping(const CDB_ATOM_LOGICAL_PORT& port) const;
    std::string describe(const CDB_ATOM_NODE& atom) const;

    mutable std::shared_mutex m_mutex;
    std::map<uint32_t, std::map<KSYM, KSYM>> m_metadata;  // atom id -> key -> value
    std::map<PORT_KEY, std::vector<KSYM>> m_mappings;
};

// Writes the cell directives of a placed design; recorded in the call journal
// ("A2C_DIRECTIVE_GENERATOR::generate" with the base family), where a test can make it fail.
class A2C_DIRECTIVE_GENERATOR {
public:
    static A2C_DIRECTIVE_GENERATOR* create(int base_family, CDB_CHIP_DB_ENTRY* chip, DBCM_BUNDLE* bundle);
    virtual ~A2C_DIRECTIVE_GENERATOR() = default;
    virtual bool generate();

private:
    explicit A2C_DIRECTIVE_GENERATOR(int base_family) : m_base_family(base_family) {}
    int m_base_family;
};
