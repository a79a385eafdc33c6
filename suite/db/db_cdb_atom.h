#pragma once
// The atom netlist: a hierarchical netlist of atoms whose blackboxes may instantiate child
// netlists. The raw atom list keeps atoms in insertion order; a second list holds the
// blackboxes alone. Both are linked through the atoms (db_cdb_atom_list.h); the id table is an
// open-addressing table. nodes() and fanout() return the module's walks (cdb_atom_netlist_sys.h,
// cdb_atom_oterm_sys.h), already placed on their first reported entry.
//
// Edits (add, connect, disconnect, delete) are refused with an internal error on a netlist that
// is not modifiable. Many threads may read one netlist at once; edits are single-threaded.
#include "db/db_cdb_atom_node.h"
#include "db/db_cdb_atom_term.h"
#include "ktl_dense_hash.h"

#include <boost/range/iterator_range.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

template <int IS_CONST> class CDB_ATOM_ITERATOR;

// A compiler-placed region: owner instance id, inclusive box corners, region kind.
struct CDB_ATOM_REGION {
    uint32_t instance_id = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t kind = 0;
    bool operator==(const CDB_ATOM_REGION&) const = default;
};

class HDB_NAMESPACE;

class CDB_ATOM_NETLIST {
public:
    using NODE_RANGE = boost::iterator_range<CDB_ATOM_ITERATOR<0>>;
    using CONST_NODE_RANGE = boost::iterator_range<CDB_ATOM_ITERATOR<1>>;

    explicit CDB_ATOM_NETLIST(std::string name = "");
    ~CDB_ATOM_NETLIST();  // deletes its atoms and the child netlists it owns
    CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
    CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;

    const std::string& get_instance_name() const { return m_name; }
    bool is_modifiable() const { return m_modifiable; }
    void set_modifiable(bool modifiable) { m_modifiable = modifiable; }
    size_t size() const { return m_atoms.size(); }
    // CDB_TRAVERSE_THIS_NETLIST and RAW: this netlist's atoms; otherwise the atoms of every level
    // of its hierarchy (the netlists linked below its blackboxes included).
    size_t size(CDB_TRAVERSE traverse) const;
    // The namespace that holds the instance-name objects of this netlist's atoms; null when unset.
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    void set_namespace(HDB_NAMESPACE* ns) { m_namespace = ns; }

    // ---- Lists and walks -----------------------------------------------------------------
    CDB_ATOM_LIST::iterator begin_raw_node_list() { return m_atoms.begin(); }
    CDB_ATOM_LIST::iterator end_raw_node_list() { return m_atoms.end(); }
    CDB_ATOM_LIST::const_iterator begin_raw_node_list() const { return m_atoms.begin(); }
    CDB_ATOM_LIST::const_iterator end_raw_node_list() const { return m_atoms.end(); }
    CDB_ATOM_LIST::iterator begin_blackboxes() { return m_blackboxes.begin(); }
    CDB_ATOM_LIST::iterator end_blackboxes() { return m_blackboxes.end(); }
    CDB_ATOM_LIST::const_iterator begin_blackboxes() const { return m_blackboxes.begin(); }
    CDB_ATOM_LIST::const_iterator end_blackboxes() const { return m_blackboxes.end(); }

    NODE_RANGE nodes(CDB_TRAVERSE traverse, bool include_marked = false);
    CONST_NODE_RANGE cnodes(CDB_TRAVERSE traverse, bool include_marked = false) const;
    // As nodes(), but a netlist that is not modifiable contributes only its blackboxes.
    NODE_RANGE modifiable_nodes(CDB_TRAVERSE traverse);
    CDB_ATOM_ITERATOR<0> begin_node_list(CDB_TRAVERSE traverse);
    CDB_ATOM_ITERATOR<0> end_node_list();

    // ---- Atoms ---------------------------------------------------------------------------
    // Takes ownership and appends the atom to the list; its id must be new to this netlist.
    void add_node(CDB_ATOM_NODE* node) { add_node(node, nullptr); }
    // The same, the atom put before `next` (an atom of this netlist; null: at the end) in the
    // list; a blackbox joins the end of the blackbox list.
    void add_node(CDB_ATOM_NODE* node, CDB_ATOM_NODE* next);
    // Room for that many atoms in the id table, so that adding them does not rehash it.
    void reserve(size_t atoms) { m_by_id.reserve(static_cast<uint32_t>(atoms)); }
    // Disconnects every terminal of the atom, removes it and deletes it.
    void delete_node(CDB_ATOM_NODE* node);
    // Disconnects every terminal of the atom and removes it without deleting it: the caller owns it.
    CDB_ATOM_NODE* release_node(CDB_ATOM_NODE* node);
    // Takes every marked atom of this netlist out of it, as release_node does; the caller deletes them.
    void remove_flagged_nodes();
    CDB_ATOM_NODE* get_atom_by_id(uint32_t id) const;  // null when absent

    // ---- Connections ---------------------------------------------------------------------
    // Connects the input terminal (disconnecting it first) to the end of the output terminal's
    // fanout; both must belong to atoms of this netlist.
    void connect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
    void disconnect(CDB_ATOM_ITERM* iterm);
    void disconnect_fanout(CDB_ATOM_OTERM* oterm);
    // The output of this netlist's constant atom, created on first use.
    CDB_ATOM_OTERM* get_gnd_oterm();
    CDB_ATOM_OTERM* get_vcc_oterm();
    // The output of the constant atom when the netlist has one; null otherwise (nothing is made).
    CDB_ATOM_OTERM* find_gnd_oterm() const;

    // ---- Hierarchy -----------------------------------------------------------------------
    CDB_ATOM_BLACKBOX* get_parent_blackbox() const { return m_parent_blackbox; }
    // A new child netlist owned by this netlist (not yet linked to a blackbox).
    CDB_ATOM_NETLIST* create_owned_netlist(std::string name);
    // Input and output port atoms by port number, null when absent.
    CDB_ATOM_NODE* get_input_port(uint32_t number) const;
    CDB_ATOM_NODE* get_output_port(uint32_t number) const;
    uint32_t num_input_ports() const { return static_cast<uint32_t>(m_input_ports.size()); }
    uint32_t num_output_ports() const { return static_cast<uint32_t>(m_output_ports.size()); }

    // ---- Regions -------------------------------------------------------------------------
    void add_compiler_placed_region(const CDB_ATOM_REGION& region) { m_regions.push_back(region); }
    std::vector<CDB_ATOM_REGION> get_compiler_placed_regions(int32_t kind) const;
    void clear_compiler_placed_regions(int32_t kind);

    // ---- Configuration-memory table (name to value; kept by the deep copy) ---------------
    using CFM_TABLE = std::map<std::string, std::string>;
    const CFM_TABLE& get_cfm_table() const { return m_cfm; }
    void set_cfm(const std::string& name, std::string value) { m_cfm[name] = std::move(value); }
    void clear_cfm_table() { m_cfm.clear(); }

    // Checks the links of every atom and terminal; returns the first broken rule or "".
    std::string sanity_check() const;

private:
    friend class CDB_ATOM_BLACKBOX;
    void check_modifiable() const;
    void unlink_from_lists(CDB_ATOM_NODE* node);
    CDB_ATOM_OTERM* constant_oterm(CDB_ATOM_NODE*& atom, CDB_ATOM_TYPE type, const char* name);

    std::string m_name;
    bool m_modifiable = true;
    CDB_ATOM_LIST m_atoms;
    CDB_ATOM_LIST m_blackboxes;
    KTL::DENSE_HASH<uint32_t, CDB_ATOM_NODE*> m_by_id;
    std::vector<CDB_ATOM_NODE*> m_input_ports;
    std::vector<CDB_ATOM_NODE*> m_output_ports;
    CDB_ATOM_NODE* m_gnd = nullptr;
    CDB_ATOM_NODE* m_vcc = nullptr;
    HDB_NAMESPACE* m_namespace = nullptr;
    CDB_ATOM_BLACKBOX* m_parent_blackbox = nullptr;
    std::vector<std::unique_ptr<CDB_ATOM_NETLIST>> m_owned_netlists;
    std::vector<CDB_ATOM_REGION> m_regions;
    CFM_TABLE m_cfm;
};

// The walks are module code; including them here lets every user of the netlist call nodes()
// and fanout() and step the results.
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node_sys.h"
#include "cdb_atom_oterm_sys.h"
