#pragma once
// The project-database model of an atom netlist. The model owns the netlist it holds (its
// destructor deletes it); set_netlist swaps the pointer without deleting the one it replaces.
// A clone is a deep copy of the netlist's own atoms, terminals and connections with the same
// atom ids, names, marks, bits, settings, LUT masks and places; blackboxes of the copy have no
// child netlist (children are linked by the design database). The copy belongs to no state, so it
// is modifiable until a state that holds it is made read-only. Copying does not touch the atom-id
// counter.
#include "db/db_kdb.h"

#include <memory>
#include <string>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

class CDB_ATOM_KDB_MODEL : public KDB_MODEL {
public:
    static const std::string s_model_type_string;

    explicit CDB_ATOM_KDB_MODEL(CDB_ATOM_NETLIST* netlist);
    ~CDB_ATOM_KDB_MODEL() override;

    const std::string& get_type() const override { return s_model_type_string; }
    std::unique_ptr<KDB_MODEL> clone() const override;

    CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
    void set_netlist(CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }

private:
    CDB_ATOM_NETLIST* m_netlist;
};

// The deep copy described above, recorded in the call journal with the netlist's name. A test can
// script the atom id of one atom whose copy gets a fresh id (a copy that lost an id).
std::unique_ptr<CDB_ATOM_NETLIST> cdb_copy_netlist_keeping_ids(const CDB_ATOM_NETLIST& source);
// The copy of one atom that the netlist copy makes: its terminals unconnected, in no netlist,
// owned by the caller.
CDB_ATOM_NODE* cdb_copy_atom_keeping_id(const CDB_ATOM_NODE& atom);
