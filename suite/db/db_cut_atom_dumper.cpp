#include "db/db_cut_atom_dumper.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

void CUT_ATOM_DUMPER::dump_current_atom_netlist(const FIO_PATH& path, bool first, bool second) {
    journal_record("CUT_ATOM_DUMPER::dump_current_atom_netlist",
                   path.fullpath() + (first ? ", true" : ", false") + (second ? ", true" : ", false"));
}

json::Object CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
    const std::unordered_set<int>& nodes, const std::unordered_set<int>& boundary_nodes, CDB_ATOM_NETLIST* netlist,
    CDB_TRAVERSE traverse) {
    json::Array exported;
    for (CDB_ATOM_NODE* atom : netlist->nodes(traverse)) {
        const int id = static_cast<int>(atom->get_id());
        if (!nodes.contains(id) && !boundary_nodes.contains(id)) continue;
        json::Object node;
        node.insert("id", json::Number(id));
        node.insert("name", json::String(atom->get_string_hpath()));
        exported.push_back(std::move(node));
    }
    json::Object document;
    document.insert("netlist", json::String(netlist->get_instance_name()));
    document.insert("selected", json::Number(static_cast<double>(nodes.size())));
    document.insert("nodes", std::move(exported));
    return document;
}
