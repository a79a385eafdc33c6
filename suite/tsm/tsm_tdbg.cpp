#include "tsm/tsm_tdbg.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom.h"
#include "tsm/tsm_tdbg_loops.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// A node the atom netlist asks for, known by the terminal it stands for (pointers are compared,
// never followed, so terminals of deleted atoms do no harm).
struct NODE_SPEC {
    const void* key;  // the output terminal, else the input terminal
    uint32_t flags;
    TDB_STA_NODE_TYPE sta_type;
    CDB_ATOM_ITERM* iterm;
    CDB_ATOM_OTERM* oterm;
};

struct EDGE_SPEC {
    const void* src_key;
    const void* dst_key;
    uint32_t flags;
    CDB_ATOM_ITERM* iterm;
};

bool is_clock_atom(const CDB_ATOM_NODE* atom) {
    return atom->is_clkbuf() || atom->get_atom_type() == CDB_ATOM_TYPE_CLKGATE || atom->is_pll();
}

// A clock input: a register's or block's clock, or a network-on-chip initiator's request clock.
bool is_clock_input(const CDB_ATOM_ITERM* iterm) {
    return iterm->get_port_type() == DB_PORT_CLK || iterm->get_port_type() == DB_PORT_NOC_INIU_256B_REQUEST_CLK;
}

bool is_constant(const CDB_ATOM_NODE* atom) {
    return atom->get_atom_type() == CDB_ATOM_TYPE_GND || atom->get_atom_type() == CDB_ATOM_TYPE_VCC;
}

// What the atom netlist asks of the timing netlist.
class GRAPH_SPEC {
public:
    explicit GRAPH_SPEC(CDB_ATOM_NETLIST* netlist) {
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) add_atom(atom);
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) add_edges(atom);
    }
    std::vector<NODE_SPEC> nodes;
    std::vector<EDGE_SPEC> edges;

private:
    void node(const void* key, uint32_t flags, TDB_STA_NODE_TYPE type, CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
        nodes.push_back({key, flags | (iterm ? TDB_NODE_ATOM_ITERM : 0u), type, iterm, oterm});
        if (iterm) key_of_iterm[iterm] = key;
        if (oterm) key_of_oterm[oterm] = key;
    }

    void add_atom(CDB_ATOM_NODE* atom) {
        if (atom->is_port()) {
            // Ports the walk reports are the top netlist's own: the design's I/O pins.
            CDB_ATOM_OTERM* oterm = atom->is_port_in() ? atom->get_single_oterm() : nullptr;
            CDB_ATOM_ITERM* iterm = atom->is_port_out() ? atom->get_single_iterm() : nullptr;
            node(oterm ? static_cast<const void*>(oterm) : iterm, TDB_NODE_PORT, TDB_STA_PORT, iterm, oterm);
            return;
        }
        if (atom->is_ff()) {
            // The register stands for its output; its inputs are nodes of their own.
            CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_OPORT_REGOUT);
            if (q == nullptr) return;
            const uint32_t flags = TDB_NODE_REGISTER | (tdbg_is_time_borrowing_register(atom) ? TDB_NODE_TIME_BORROWING : 0u);
            node(q, flags, TDB_STA_OUTPUT, nullptr, q);
            for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
                if (!iterm->get_source()) continue;
                const bool clock = iterm->get_port_type() == DB_PORT_CLK;
                node(iterm, clock ? TDB_NODE_CLOCK_PIN : 0u, TDB_STA_INPUT, iterm, nullptr);
            }
            return;
        }
        for (CDB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm->get_source()) node(iterm, 0, TDB_STA_INPUT, iterm, nullptr);
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) node(oterm, 0, TDB_STA_OUTPUT, nullptr, oterm);
    }

    void add_edges(CDB_ATOM_NODE* atom) {
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) add_interconnect(atom, iterm);
        if (atom->is_port() || atom->is_blackbox()) return;
        if (atom->is_ff()) {
            // The check edge from the data input first, then the clock edge: the register's fan-in,
            // each with its kind so that the register's typed fan-in names both inputs.
            const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D);
            const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_PORT_CLK);
            const CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_OPORT_REGOUT);
            if (q == nullptr) return;
            if (data && key_of_iterm.count(data)) edges.push_back({data, q, TDB_EDGE_CELL | TDB_EDGE_KIND_DATA | TDB_EDGE_DISABLED, nullptr});
            if (clock && key_of_iterm.count(clock))
                edges.push_back({clock, q, TDB_EDGE_CELL | TDB_EDGE_KIND_CLOCK, nullptr});
            return;
        }
        // Every other atom: one arc from each connected input that starts arcs to each output.
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            if (!key_of_iterm.count(iterm) || !tdbg_starts_data_arcs(iterm)) continue;
            for (CDB_ATOM_OTERM* oterm : atom->oterms()) edges.push_back({iterm, oterm, TDB_EDGE_CELL, nullptr});
        }
    }

    void add_interconnect(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm) {
        auto sink = key_of_iterm.find(iterm);
        if (sink == key_of_iterm.end()) return;
        const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
        auto source = driver ? key_of_oterm.find(driver) : key_of_oterm.end();
        if (source == key_of_oterm.end()) return;
        const bool clock = is_clock_input(iterm) || is_clock_atom(atom);
        uint32_t flags = clock ? TDB_EDGE_KIND_CLOCK : TDB_EDGE_KIND_DATA;
        if (is_constant(driver->get_my_node())) flags |= TDB_EDGE_FROM_CONSTANT;
        edges.push_back({source->second, sink->second, flags, iterm});
    }

    std::unordered_map<const CDB_ATOM_ITERM*, const void*> key_of_iterm;
    std::unordered_map<const CDB_ATOM_OTERM*, const void*> key_of_oterm;
};

// An edge by its ends (node ids), flags and sink terminal.
using EDGE_KEY = std::tuple<int32_t, int32_t, uint32_t, CDB_ATOM_ITERM*>;

// Disables the edges that cut the loops of the wanted edges and sorts them again; gives each
// loop's nodes, from the cut edge's destination to its source.
std::vector<std::vector<int32_t>> cut_loops(std::vector<EDGE_KEY>& edges, size_t nodes) {
    std::vector<TDBG_GRAPH_EDGE> graph;
    graph.reserve(edges.size());
    for (const auto& [src, dst, flags, iterm] : edges) graph.push_back({src, dst, flags});
    std::vector<std::vector<int32_t>> loops;
    for (TDBG_LOOP_CUT& cut : tdbg_find_loop_cuts(nodes, graph)) {
        std::get<2>(edges[cut.edge]) |= TDB_EDGE_DISABLED;
        loops.push_back(std::move(cut.loop));
    }
    if (!loops.empty()) std::sort(edges.begin(), edges.end());
    return loops;
}

// The warning that a loop was cut, naming its nodes (the first few) and the edge cut: from the
// loop's last node back to its first. A compile builds its timing netlist several times: each
// loop is reported once in the process.
void warn_loop_cut(const TDB_NETLIST& netlist, const std::vector<int32_t>& loop) {
    static std::mutex mutex;
    static std::set<std::string> warned;
    constexpr size_t NAMED = 8;
    const auto name = [&](int32_t id) {
        std::string text;
        netlist.get_node(id)->get_string_name(&netlist, text);
        return text;
    };
    std::string names;
    for (size_t i = 0; i < loop.size() && i < NAMED; ++i) names += (i ? ", " : "") + name(loop[i]);
    if (loop.size() > NAMED) names += ", ...";
    std::string text = "Combinational loop of " + std::to_string(loop.size()) + " timing nodes (" + names +
                       ") cut at the timing edge from " + name(loop.back()) + " to " + name(loop.front()) +
                       ": no path through that edge is timed";
    {
        std::lock_guard lock(mutex);
        if (!warned.insert(text).second) return;
    }
    msg_post_text(MSG_SEVERITY::WARNING, std::move(text));
}

// What the builder reads besides the timing netlist, as it stands: everything GRAPH_SPEC reads of
// the atom netlists (atoms and their marks, types, terminals and connections, through the
// hierarchy's links) is in their structure stamp, the time-borrow values in the configuration
// values' count. The stamp takes the links as they are, so that a scope that unlinks a child
// netlist and links it again (the reporting scope does) leaves the timing netlist in line.
TDB_STRUCTURE_SOURCE structure_source(const CDB_ATOM_NETLIST* top) {
    return {cdb_structure_stamp(top), cga_current_interface()->change_count()};
}

const void* node_key(const TDB_NODE& node) {
    return node.get_oterm() ? static_cast<const void*>(node.get_oterm()) : static_cast<const void*>(node.get_iterm());
}

}  // namespace

bool tdbg_is_time_borrowing_register(const CDB_ATOM_NODE* atom) {
    int64_t borrow = 0;
    return atom->is_ff() && cga_current_interface()->get_time_data(atom, CGA_TIME_BORROW, &borrow) && borrow != 0;
}

bool tdbg_starts_data_arcs(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (atom->is_port() || atom->is_blackbox() || atom->is_ff()) return false;
    // Clock inputs of synchronous blocks start no arc; a clock gate passes its clock through.
    return iterm->get_port_type() != DB_PORT_CLK || atom->get_atom_type() == CDB_ATOM_TYPE_CLKGATE;
}

bool tdbg_is_in_line(const TDB_NETLIST& netlist) {
    return netlist.is_in_line_with(structure_source(netlist.get_atom_netlist()));
}

std::unique_ptr<TDB_NETLIST> tdbg_build_netlist(CDB_ATOM_NETLIST* atom_netlist) {
    auto netlist = std::make_unique<TDB_NETLIST>(atom_netlist);
    tdbg_update_netlist(*netlist);
    return netlist;
}

uint32_t tdbg_update_netlist(TDB_NETLIST& netlist) {
    if (tdbg_is_in_line(netlist)) return 0;
    TDB_STRUCTURE_SOURCE source = structure_source(netlist.get_atom_netlist());
    const GRAPH_SPEC spec(netlist.get_atom_netlist());
    uint32_t changes = 0;

    // Nodes: keep the ones that still match, delete the rest, add what is missing.
    // Both maps are sized for every wanted node up front, so that they never grow on the way.
    std::unordered_map<const void*, const NODE_SPEC*> wanted;
    wanted.reserve(spec.nodes.size());
    for (const NODE_SPEC& s : spec.nodes) wanted[s.key] = &s;
    std::unordered_map<const void*, int32_t> id_of_key;
    id_of_key.reserve(spec.nodes.size());
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        auto want = wanted.find(node_key(*node));
        const bool same = want != wanted.end() && want->second->flags == node->get_flags() &&
                          want->second->sta_type == node->get_sta_type() && want->second->iterm == node->get_iterm() &&
                          want->second->oterm == node->get_oterm() && id_of_key.try_emplace(want->first, node->get_id()).second;
        if (!same) {
            netlist.delete_node(node->get_id());
            ++changes;
        }
    }
    for (const NODE_SPEC& s : spec.nodes) {
        const auto [id, missing] = id_of_key.try_emplace(s.key, -1);
        if (!missing) continue;
        id->second = netlist.add_node(s.flags & ~TDB_NODE_ATOM_ITERM, s.sta_type, s.iterm, s.oterm);
        ++changes;
    }

    // Edges between live nodes that match a wanted edge stay; the others go.
    std::vector<EDGE_KEY> wanted_edges;
    wanted_edges.reserve(spec.edges.size());
    for (const EDGE_SPEC& e : spec.edges) wanted_edges.emplace_back(id_of_key.at(e.src_key), id_of_key.at(e.dst_key), e.flags, e.iterm);
    std::sort(wanted_edges.begin(), wanted_edges.end());
    const std::vector<std::vector<int32_t>> loops = cut_loops(wanted_edges, static_cast<size_t>(netlist.get_node_count()));
    std::vector<bool> kept(wanted_edges.size(), false);
    for (const TDB_EDGE* edge : tdb_live_range(netlist.m_edges)) {
        const TDB_NODE* src = edge->get_src_node();
        const TDB_NODE* dst = edge->get_dst_node();
        const bool ends_live = src->get_id() >= 0 && dst->get_id() >= 0;
        auto found = wanted_edges.end();
        if (ends_live) {
            const EDGE_KEY key{src->get_id(), dst->get_id(), edge->get_flags() & ~TDB_EDGE_FLAGGED, edge->get_iterm()};
            found = std::lower_bound(wanted_edges.begin(), wanted_edges.end(), key);
            if (found != wanted_edges.end() && *found != key) found = wanted_edges.end();
        }
        const auto index = static_cast<size_t>(found - wanted_edges.begin());
        if (found != wanted_edges.end() && !kept[index]) {
            kept[index] = true;
        } else {
            netlist.delete_edge(edge->get_id());
            ++changes;
        }
    }
    for (size_t i = 0; i < wanted_edges.size(); ++i) {
        if (kept[i]) continue;
        const auto& [src, dst, flags, iterm] = wanted_edges[i];
        netlist.add_edge(flags, src, dst, iterm);
        ++changes;
    }
    // A finished netlist that was already in line keeps its lists, and the analysis its caches.
    if (changes != 0 || netlist.get_structure_generation() == 0) netlist.finish_structure();
    for (const std::vector<int32_t>& loop : loops) warn_loop_cut(netlist, loop);
    netlist.set_in_line_with(std::move(source));
    return changes;
}
