/*
 * Gathers the id of each atom in the netlist, lower hierarchy levels included, and has the
 * subgraph exporter turn that set into one JSON object. The object is complete before the output
 * file is written. The netlist must not be null.
 */
#include "expert/tavro_netlist_json_dump.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut_atom_dumper.h"
#include "frame/tavro_json_writer.h"
#include "frame/tavro_output_file.h"

#include <unordered_set>

void tavro_dump_netlist_json(CDB_ATOM_NETLIST* netlist, const char* path) {
    std::unordered_set<int> atom_ids;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) atom_ids.insert(static_cast<int>(atom->get_id()));
    const std::unordered_set<int> boundary_ids = atom_ids;
    const json::Object document = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atom_ids, boundary_ids, netlist, CDB_TRAVERSE_THIS_NETLIST);
    tavro_write_output_file(path, [&](std::ostream& out) { json::Writer::write(document, out); });
}
