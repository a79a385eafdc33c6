/*
 * Writes the atoms of a netlist as sorted text lines or as JSON objects. The two recording entry
 * points note the call in the journal first and leave the writing to dump_atom_netlist, which
 * gathers and sorts the atoms before it opens the file. The JSON export takes its own path:
 * export_netlist selects atoms by id and exported_atom turns each one into an object.
 */
#include "db/db_cut_atom_dumper.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

void record_dump(const char* operation, const FIO_PATH& path, bool first, bool second) {
    journal_record(operation, path.fullpath() + (first ? ", true" : ", false") + (second ? ", true" : ", false"));
}

}  // namespace

void CUT_ATOM_DUMPER::dump_current_atom_netlist(const FIO_PATH& path, bool first, bool second) {
    record_dump("CUT_ATOM_DUMPER::dump_current_atom_netlist", path, first, second);
    if (m_chip) dump_atom_netlist(path, m_chip->get_atom_netlist(), first, second);
}

void cut_dump_atom_netlist(const FIO_PATH& path, CDB_ATOM_NETLIST* netlist, bool first, bool second) {
    record_dump("cut_dump_atom_netlist", path, first, second);
    // A null chip entry is enough here, because dump_atom_netlist works on the netlist it is given
    // and does not read m_chip.
    CUT_ATOM_DUMPER(nullptr).dump_atom_netlist(path, netlist, first, second);
}

bool CUT_ATOM_DUMPER::dump_atom_netlist(const FIO_PATH& path, CDB_ATOM_NETLIST* netlist, bool, bool) {
    const std::filesystem::path file = path.fullpath();
    std::error_code error;
    // Both tests must come before the open, which would already empty the target of a link. With
    // the error code the link test does not throw, and a missing file counts as no link and is
    // created below.
    if (netlist == nullptr || std::filesystem::is_symlink(file, error)) return false;
    std::vector<const CDB_ATOM_NODE*> atoms;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_WITH_BOXES)) atoms.push_back(atom);
    std::sort(atoms.begin(), atoms.end(),
              [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a->get_id() < b->get_id(); });
    std::ofstream out(file, std::ios::out | std::ios::trunc);
    if (!out) return false;
    for (const CDB_ATOM_NODE* atom : atoms) {
        out << atom->get_id() << ' ' << cdb_atom_type_name(atom->get_atom_type()) << ' ' << atom->get_string_hpath();
        // Only -1 means unplaced; an index below it is a routing element and is written, for
        // example " @-5".
        if (atom->get_location_index() != -1) out << " @" << atom->get_location_index();
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            // An input with no driver inside this netlist is left out. Port type 6, index 0,
            // driven by atom 42 is written as " 6[0]=42".
            const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
            if (driver)
                out << ' ' << static_cast<int>(iterm->get_port_type()) << '[' << iterm->get_index()
                    << "]=" << driver->get_my_node()->get_id();
        }
        out << '\n';
    }
    // Flushing first brings out errors of lines still in the buffer, so the result covers the
    // whole dump.
    return static_cast<bool>(out.flush());
}

namespace {

json::Object exported_atom(const CDB_ATOM_NODE& atom) {
    json::Array inputs;
    for (const CDB_ATOM_ITERM* iterm : atom.iterms()) {
        // The driver is looked up across the hierarchy, so its id can name an atom that is not
        // among the exported ones.
        const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
        if (!driver) continue;
        json::Object input;
        input.insert("port", json::Number(static_cast<double>(iterm->get_port_type())));
        input.insert("index", json::Number(iterm->get_index()));
        input.insert("driver", json::Number(driver->get_my_node()->get_id()));
        inputs.push_back(std::move(input));
    }
    json::Object node;
    node.insert("id", json::Number(atom.get_id()));
    node.insert("name", json::String(atom.get_string_hpath()));
    node.insert("type", json::String(cdb_atom_type_name(atom.get_atom_type())));
    node.insert("location", json::Number(atom.get_location_index()));
    node.insert("zipi", json::Boolean(CUT_ATOM_UTIL::is_zipi_marked_reg(&atom)));
    node.insert("inputs", std::move(inputs));
    return node;
}

// Tells export_netlist when it must enter child netlists itself; doing so after a walk that had
// already entered them would write their atoms twice.
bool stays_in_one_netlist(CDB_TRAVERSE traverse) {
    return traverse == CDB_TRAVERSE_THIS_NETLIST || traverse == CDB_TRAVERSE_RAW;
}

void export_netlist(CDB_ATOM_NETLIST& netlist, CDB_TRAVERSE traverse, const std::unordered_set<int>& nodes,
                    const std::unordered_set<int>& boundary_nodes, json::Array& exported) {
    for (CDB_ATOM_NODE* atom : netlist.nodes(traverse)) {
        const int id = static_cast<int>(atom->get_id());
        // An atom in both sets is written once, nothing in its object tells which set chose it,
        // and an id without an atom is passed over.
        if (nodes.contains(id) || boundary_nodes.contains(id)) exported.push_back(exported_atom(*atom));
    }
    if (!stays_in_one_netlist(traverse)) return;
    for (auto it = netlist.begin_blackboxes(); it != netlist.end_blackboxes(); ++it)
        if (CDB_ATOM_NETLIST* child = static_cast<CDB_ATOM_BLACKBOX*>(*it)->get_child_netlist())
            export_netlist(*child, traverse, nodes, boundary_nodes, exported);
}

}  // namespace

json::Object CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
    const std::unordered_set<int>& nodes, const std::unordered_set<int>& boundary_nodes, CDB_ATOM_NETLIST* netlist,
    CDB_TRAVERSE traverse) {
    json::Array exported;
    // The netlist must not be null. "selected" counts requested ids, not atoms found: 3 nodes and
    // 2 other boundary ids give 3, whatever the length of "nodes".
    export_netlist(*netlist, traverse, nodes, boundary_nodes, exported);
    json::Object document;
    document.insert("netlist", json::String(netlist->get_instance_name()));
    document.insert("selected", json::Number(static_cast<double>(nodes.size())));
    document.insert("nodes", std::move(exported));
    return document;
}
