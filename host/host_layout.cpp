#include "host_layout.h"

#include "db/db_a2c.h"
#include "db/db_cdb_mgr.h"
#include "db/db_place_db.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Locked by the user's location lock or by a locked location of the fitter design.
bool is_locked(const CDB_ATOM_NODE& atom, const FITCC_DESIGN* design) {
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    if (a2c && a2c->get_atom_metadata(&atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCATION_LOCK")) ==
                   KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED"))
        return true;
    return design && design->get_atom_location_constraint(atom.get_id()).get_locked().has_constraint();
}

std::string placement_text(CDB_ATOM_NETLIST& netlist, const FITCC_DESIGN* design) {
    std::vector<const CDB_ATOM_NODE*> placed;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_location_index() != -1) placed.push_back(atom);
    std::sort(placed.begin(), placed.end(), [](auto* a, auto* b) { return a->get_id() < b->get_id(); });
    const PLACE_DB* place_db = PLACE_DB::get();
    std::string text;
    for (const CDB_ATOM_NODE* atom : placed) {
        const int location = atom->get_location_index();
        const DYGR_XY xy = place_db ? place_db->get_xy_from_gid(location) : DYGR_XY{-1, -1};
        const int sub_location = place_db ? place_db->get_sub_location_from_gid(location) : -1;
        text += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\n", atom->get_id(), atom->get_string_hpath(), xy.x, xy.y, sub_location,
                            is_locked(*atom, design) ? "locked" : "unlocked");
    }
    return text;
}

// A terminal as "<atom id>\t<atom name>\t<port type>.<index>", and its sort key.
template <class TERM>
std::string terminal_text(const TERM& term) {
    return fmt::format("{}\t{}\t{}.{}", term.get_my_node()->get_id(), term.get_my_node()->get_string_hpath(),
                       static_cast<uint32_t>(term.get_port_type()), term.get_index());
}
template <class TERM>
std::tuple<uint32_t, uint32_t, uint32_t> terminal_key(const TERM& term) {
    return {term.get_my_node()->get_id(), static_cast<uint32_t>(term.get_port_type()), term.get_index()};
}

struct CONNECTION {
    const CDB_ATOM_ITERM* sink;
    std::vector<uint32_t> elements;  // from the driver to the sink
};
using NETS = std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::pair<const CDB_ATOM_OTERM*, std::vector<CONNECTION>>>;

// Walks a tree depth first. An output terminal (the root, or a zipi register's below its input)
// starts a net; wires extend the path; an input terminal ends a connection of the net.
void collect(const CDB_RE_ROUTING& routing, int32_t node, const CDB_ATOM_OTERM* driver, std::vector<uint32_t> path, NETS& nets) {
    const int32_t element = routing.nodes[node].value;
    if (cdb_re_is_port_element(element)) {
        const CDB_RE_PORT_INFO& port = routing.port_info[static_cast<size_t>(element)];
        if (port.kind == CDB_RE_PORT_KIND::OUTPUT) {
            driver = static_cast<const CDB_ATOM_OTERM*>(port.terminal);
            path.clear();
            if (driver) nets.try_emplace(terminal_key(*driver), driver, std::vector<CONNECTION>{});
        } else if (const auto* sink = static_cast<const CDB_ATOM_ITERM*>(port.terminal); sink && driver) {
            nets[terminal_key(*driver)].second.push_back({sink, path});
        }
    } else if (cdb_re_is_wire_element(element)) {
        path.push_back(static_cast<uint32_t>(element) & ~CDB_RE_WIRE_BIT);
    }
    for (int32_t child = routing.nodes[node].first_child; child != CDB_RE_NONE; child = routing.nodes[child].next_sibling)
        collect(routing, child, driver, path, nets);
}

std::string routing_text(const CDB_RE_ROUTING& routing) {
    NETS nets;
    for (int32_t root = routing.first_root(); root != CDB_RE_NONE; root = routing.nodes[root].next_sibling)
        collect(routing, root, nullptr, {}, nets);
    std::string text;
    for (auto& [key, net] : nets) {
        text += "net\t" + terminal_text(*net.first) + "\n";
        std::sort(net.second.begin(), net.second.end(),
                  [](const CONNECTION& a, const CONNECTION& b) { return terminal_key(*a.sink) < terminal_key(*b.sink); });
        for (const CONNECTION& connection : net.second)
            text += fmt::format("sink\t{}\t{}\n", terminal_text(*connection.sink), fmt::join(connection.elements, " "));
    }
    return text;
}

}  // namespace

HOST_LAYOUT host_capture_layout() {
    const FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env || !env->get_atom_netlist()) return {};
    return {placement_text(*env->get_atom_netlist(), env->get_design()), routing_text(*env->get_chip_db_entry()->get_routing())};
}
