#include "host_layout.h"

#include "db/db_a2c.h"
#include "db/db_cdb_mgr.h"
#include "db/db_place_db.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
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
        fmt::format_to(std::back_inserter(text), "{}\t{}\t{}\t{}\t{}\t{}", atom->get_id(), atom->get_string_hpath(),
                       xy.x, xy.y, sub_location, is_locked(*atom, design) ? "locked" : "unlocked");
        // A register on a routing element (a location index below -1: the element's gid with
        // bit 31 set) names the element as the routing file numbers it.
        if (location < -1)
            fmt::format_to(std::back_inserter(text), "\t{}", static_cast<uint32_t>(location) & ~CDB_RE_WIRE_BIT);
        text += '\n';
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
// starts a net; wires extend the path, which the walk shares and restores on the way back; an
// input terminal ends a connection of the net.
class ROUTING_WALK {
public:
    explicit ROUTING_WALK(const CDB_RE_ROUTING& routing) : m_routing(routing) {}

    NETS nets() && {
        for (int32_t root = m_routing.first_root(); root != CDB_RE_NONE; root = m_routing.nodes[root].next_sibling)
            visit(root, nullptr);
        return std::move(m_nets);
    }

private:
    void visit(int32_t node, std::vector<CONNECTION>* net) {
        const int32_t element = m_routing.nodes[node].value;
        if (cdb_re_is_port_element(element)) {
            const CDB_RE_PORT_INFO& port = m_routing.port_info[static_cast<size_t>(element)];
            if (port.kind == CDB_RE_PORT_KIND::OUTPUT) {
                start_net(node, static_cast<const CDB_ATOM_OTERM*>(port.terminal));
                return;
            }
            if (const auto* sink = static_cast<const CDB_ATOM_ITERM*>(port.terminal); sink && net)
                net->push_back({sink, m_path});
        } else if (cdb_re_is_wire_element(element)) {
            m_path.push_back(static_cast<uint32_t>(element) & ~CDB_RE_WIRE_BIT);
            visit_children(node, net);
            m_path.pop_back();
            return;
        }
        visit_children(node, net);
    }

    // The driver's subtree starts an empty path; the path above it comes back afterwards.
    void start_net(int32_t node, const CDB_ATOM_OTERM* driver) {
        std::vector<CONNECTION>* net =
            driver ? &m_nets.try_emplace(terminal_key(*driver), driver, std::vector<CONNECTION>{}).first->second.second
                   : nullptr;
        std::vector<uint32_t> above;
        above.swap(m_path);
        visit_children(node, net);
        m_path.swap(above);
    }

    void visit_children(int32_t node, std::vector<CONNECTION>* net) {
        for (int32_t child = m_routing.nodes[node].first_child; child != CDB_RE_NONE;
             child = m_routing.nodes[child].next_sibling)
            visit(child, net);
    }

    const CDB_RE_ROUTING& m_routing;
    NETS m_nets;
    std::vector<uint32_t> m_path;
};

// The elements' ids separated by spaces, written without a format string per id.
void append_elements(std::string& text, const std::vector<uint32_t>& elements) {
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) text += ' ';
        const fmt::format_int id(elements[i]);
        text.append(id.data(), id.size());
    }
}

std::string routing_text(const CDB_RE_ROUTING& routing) {
    NETS nets = ROUTING_WALK(routing).nets();
    std::string text;
    for (auto& [key, net] : nets) {
        fmt::format_to(std::back_inserter(text), "net\t{}\n", terminal_text(*net.first));
        std::sort(net.second.begin(), net.second.end(),
                  [](const CONNECTION& a, const CONNECTION& b) { return terminal_key(*a.sink) < terminal_key(*b.sink); });
        for (const CONNECTION& connection : net.second) {
            text += "sink\t";
            text += terminal_text(*connection.sink);
            text += '\t';
            append_elements(text, connection.elements);
            text += '\n';
        }
    }
    return text;
}

}  // namespace

HOST_LAYOUT host_capture_layout() {
    const FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env || !env->get_atom_netlist()) return {};
    return {placement_text(*env->get_atom_netlist(), env->get_design()), routing_text(*env->get_chip_db_entry()->get_routing())};
}
