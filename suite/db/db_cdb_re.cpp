/*
 * Copies, prints and checks a forest of routing nodes, and ties its ports to the terminals of an
 * atom netlist. Nodes live in one vector and link to each other by index; a node's value names a
 * wire, an entry of the parallel ports and port_info tables, or neither. Attaching resolves each
 * port to a terminal pointer, then rebuilds the look-up tables from those pointers. A version and
 * a stored binding let a repeated attach return early, so code that replaces the contents has to
 * renew the one and drop the other.
 */
#include "db/db_cdb_re.h"

#include <atomic>
#include <ostream>
#include <unordered_map>
#include <utility>

namespace {
// Hands out 1, 2, 3 and so on, atomically, so routings built on different threads get distinct
// numbers. That keeps their versions apart although the second part starts at 0 in each.
uint64_t next_routing_number() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}
}  // namespace

CDB_RE_ROUTING::CDB_RE_ROUTING() : m_version{next_routing_number(), 0} {}

CDB_RE_ROUTING::CDB_RE_ROUTING(const CDB_RE_ROUTING& other) : CDB_RE_ROUTING(other, other.m_keeps_wire_index) {}

// The binding is not in the list, so the copy starts unbound with a version of its own, though its
// port_info still carries the terminal pointers of other. Without the wire index, wire_table
// starts empty and the flag is cleared.
CDB_RE_ROUTING::CDB_RE_ROUTING(const CDB_RE_ROUTING& other, bool with_wire_index)
    : nodes(other.nodes), ports(other.ports), port_info(other.port_info), term_table(other.term_table),
      port_index_table(other.port_index_table),
      wire_table(with_wire_index ? other.wire_table : KTL_HASH_LITE<uint32_t, CDB_RE_ROUTE_IDS>()),
      m_atom_netlist(other.m_atom_netlist), marks(other.marks), partners(other.partners),
      m_route_info(other.m_route_info), m_first_root(other.m_first_root), m_last_root(other.m_last_root),
      m_free_head(other.m_free_head), m_live_count(other.m_live_count), m_version{next_routing_number(), 0},
      m_keeps_wire_index(with_wire_index) {}

CDB_RE_ROUTING& CDB_RE_ROUTING::operator=(const CDB_RE_ROUTING& other) {
    if (this != &other) assign(other, other.m_keeps_wire_index);
    return *this;
}

void CDB_RE_ROUTING::assign_without_wire_index(const CDB_RE_ROUTING& other) { assign(other, false); }

// Builds the whole copy first, so an allocation failure there leaves this routing as it was. A
// member added to the class must be added here as well as to the copying constructor. Dropping the
// binding makes the next attach resolve the new ports.
void CDB_RE_ROUTING::assign(const CDB_RE_ROUTING& other, bool with_wire_index) {
    CDB_RE_ROUTING copy(other, with_wire_index);
    nodes = std::move(copy.nodes);
    ports = std::move(copy.ports);
    port_info = std::move(copy.port_info);
    term_table = std::move(copy.term_table);
    port_index_table = std::move(copy.port_index_table);
    wire_table = std::move(copy.wire_table);
    m_atom_netlist = copy.m_atom_netlist;
    marks = std::move(copy.marks);
    partners = std::move(copy.partners);
    m_route_info = copy.m_route_info;
    m_first_root = copy.m_first_root;
    m_last_root = copy.m_last_root;
    m_free_head = copy.m_free_head;
    m_live_count = copy.m_live_count;
    m_version = copy.m_version;
    m_keeps_wire_index = copy.m_keeps_wire_index;
    m_binding.reset();
}

// The netlist and route info survive. Going through assignment also renews the version and drops
// the binding.
void CDB_RE_ROUTING::clear() {
    CDB_RE_ROUTING empty;
    empty.m_atom_netlist = m_atom_netlist;
    empty.m_route_info = m_route_info;
    *this = empty;
}

const void* CDB_RE_ROUTING::node_terminal(int32_t node) const {
    const int32_t element = nodes[node].value;
    return cdb_re_is_port_element(element) ? port_info[static_cast<size_t>(element)].terminal : nullptr;
}

uint32_t CDB_RE_ROUTING::node_wire_gid(int32_t node) const {
    const int32_t element = nodes[node].value;
    return cdb_re_is_wire_element(element) ? static_cast<uint32_t>(element) : 0xFFFFFFFFu;
}

namespace {

std::string node_text(const CDB_RE_ROUTING& routing, int32_t node) {
    const int32_t element = routing.nodes[node].value;
    if (cdb_re_is_wire_element(element)) return "wire " + std::to_string(static_cast<uint32_t>(element) & ~CDB_RE_WIRE_BIT);
    if (!cdb_re_is_port_element(element)) return "virtual";
    const CDB_RE_PORT& port = routing.ports[static_cast<size_t>(element)];
    const bool output = routing.port_info[static_cast<size_t>(element)].kind == CDB_RE_PORT_KIND::OUTPUT;
    return std::string(output ? "oterm " : "iterm ") + std::to_string(port.atom_id) + ":" +
           std::to_string(port.port & ~CDB_LOGICAL_PORT_OUTPUT_BIT) + ":" + std::to_string(port.literal);
}

// The tree steps of a dump: raw links, or the skip view.
struct DUMP_STEPS {
    const CDB_RE_ROUTING& routing;
    bool skip;
    int32_t first_child(int32_t n) const { return skip ? routing.first_child_node(n) : routing.nodes[n].first_child; }
    int32_t next_sibling(int32_t n) const { return skip ? routing.next_sibling_node(n) : routing.nodes[n].next_sibling; }
};

}  // namespace

void CDB_RE_ROUTING::debug_dump(std::ostream& stream, CDB_RE_ROUTING_ZIPI_SKIP skip) const {
    const DUMP_STEPS steps{*this, skip.skip_marked_pairs};
    stream << "routing: " << m_live_count << " nodes\n";
    std::vector<int32_t> path;  // the node being printed and its ancestors
    int32_t root = m_first_root;
    if (root != CDB_RE_NONE && steps.skip && is_marked(root)) root = next_sibling_node(root);
    for (; root != CDB_RE_NONE; root = steps.next_sibling(root)) {
        path.assign(1, root);
        while (!path.empty()) {
            const int32_t node = path.back();
            stream << std::string(2 * (path.size() - 1), ' ') << node << " " << node_text(*this, node)
                   << (is_marked(node) ? " marked" : "") << "\n";
            int32_t next = steps.first_child(node);
            if (next != CDB_RE_NONE) {
                path.push_back(next);
                continue;
            }
            // Without a child, climbs until a finished node has a next sibling. With root 0, its
            // children 1 and 2, and 3 under 1, finishing 3 pops 3 and 1, then finds 2. Popping the
            // root ends the climb without asking for its sibling, since the outer loop moves
            // between roots.
            while (!path.empty() && next == CDB_RE_NONE) {
                const int32_t done = path.back();
                path.pop_back();
                if (!path.empty()) next = steps.next_sibling(done);
            }
            if (next != CDB_RE_NONE) path.push_back(next);
        }
    }
}

// Returns the first problem found, or an empty string when links, counts and tables agree.
std::string CDB_RE_ROUTING::consistency_problem() const {
    const auto count = static_cast<int32_t>(nodes.size());
    const auto valid = [count](int32_t id) { return id == CDB_RE_NONE || (id >= 0 && id < count); };
    uint32_t live = 0;
    for (int32_t n = 0; n < count; ++n) {
        const CDB_RE_NODE& node = nodes[n];
        const std::string at = "node " + std::to_string(n) + ": ";
        if (node.prev_sibling == CDB_RE_FREE_RECORD) continue;
        ++live;
        if (!valid(node.first_child) || !valid(node.last_child) || !valid(node.prev_sibling) ||
            !valid(node.next_sibling) || !valid(node.parent)) {
            return at + "a link leaves the node vector";
        }
        int32_t previous = CDB_RE_NONE;
        // Comparing prev_sibling with the node just visited also ends a list that loops back: in
        // 4, 5, 4 the second visit to 4 expects 5 where the first found none.
        for (int32_t c = node.first_child; c != CDB_RE_NONE; previous = c, c = nodes[c].next_sibling) {
            if (nodes[c].parent != n || nodes[c].prev_sibling != previous) return at + "broken child list";
        }
        if (previous != node.last_child) return at + "last child is not the end of the child list";
        if (cdb_re_is_port_element(node.value) && static_cast<size_t>(node.value) >= ports.size()) {
            return at + "element beyond the port table";
        }
        if (is_marked(n)) {
            if (!cdb_re_is_port_element(node.value)) return at + "a marked node is not a terminal";
            // Marked nodes must map to each other: if 5 maps to 8, then 8 must be marked too and
            // map back to 5.
            const int32_t partner = map_marked_node(n);
            if (!valid(partner) || partner == CDB_RE_NONE || !is_marked(partner) || map_marked_node(partner) != n) {
                return at + "a marked node without a partner";
            }
        }
    }
    // Counts the nodes that the roots lead to. Two nodes that are each other's parent and only
    // child pass the tests per node, yet no root reaches them, so reachable falls short of live by
    // 2.
    uint32_t reachable = 0;
    int32_t previous = CDB_RE_NONE;
    for (int32_t r = m_first_root; r != CDB_RE_NONE; previous = r, r = nodes[r].next_sibling) {
        if (nodes[r].parent != CDB_RE_NONE || nodes[r].prev_sibling != previous) return "broken root list";
        std::vector<int32_t> pending = {r};
        while (!pending.empty()) {
            const int32_t next = pending.back();
            pending.pop_back();
            ++reachable;
            for (int32_t c = nodes[next].first_child; c != CDB_RE_NONE; c = nodes[c].next_sibling) pending.push_back(c);
        }
    }
    if (previous != m_last_root) return "last root is not the end of the root list";
    if (reachable != live || live != m_live_count) return "live nodes and trees disagree";
    for (auto it = term_table.begin(); it != term_table.end(); ++it) {
        for (int32_t id : it->value) {
            if (id < 0 || id >= count || is_free(id) || node_terminal(id) != it->key) return "term table names a wrong node";
        }
    }
    for (auto it = wire_table.begin(); it != wire_table.end(); ++it) {
        for (int32_t id : it->value) {
            if (id < 0 || id >= count || is_free(id) || node_wire_gid(id) != it->key) return "wire table names a wrong node";
        }
    }
    return {};
}

// ---- Binding to a netlist ----------------------------------------------------------------------

namespace {

const void* terminal_of_port(const CDB_ATOM_NODE& atom, const CDB_RE_PORT& port) {
    // The output bit picks the direction and is stripped before the cast: 9 with the bit set asks
    // for output type DB_OPORT_COMBOUT, 20 without it for input type DB_PORT_D.
    if (port.port & CDB_LOGICAL_PORT_OUTPUT_BIT)
        return atom.get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port.port & ~CDB_LOGICAL_PORT_OUTPUT_BIT),
                                            port.literal);
    return atom.get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port.port), port.literal);
}

using ATOMS_BY_ID = std::unordered_map<uint32_t, const CDB_ATOM_NODE*>;

ATOMS_BY_ID atoms_by_id(CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE traversal) {
    ATOMS_BY_ID atoms;
    if (netlist == nullptr) return atoms;
    // A plain hierarchy walk leaves the blackbox atoms out, and ports on a blackbox would then
    // find no atom.
    const CDB_TRAVERSE walk = traversal == CDB_TRAVERSE_HIERARCHY ? CDB_TRAVERSE_WITH_BOXES : traversal;
    atoms.reserve(netlist->size(walk));
    for (const CDB_ATOM_NODE* atom : netlist->nodes(walk)) atoms.emplace(atom->get_id(), atom);
    return atoms;
}

const void* terminal_among(const ATOMS_BY_ID& atoms, const CDB_RE_PORT& port) {
    const auto found = atoms.find(port.atom_id);
    return found == atoms.end() ? nullptr : terminal_of_port(*found->second, port);
}

}  // namespace

void CDB_RE_ROUTING::attach_atom_netlist(CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE traversal) {
    m_atom_netlist = netlist;
    BINDING binding{netlist, traversal, cdb_structure_stamp(netlist), m_version};
    // With the same netlist, traversal, structure stamp and version, the terminals found last time
    // still hold and the walk is saved. A change in one of the four resolves the ports again.
    if (m_binding == binding) return;
    if (!ports.empty()) {
        const ATOMS_BY_ID atoms = atoms_by_id(netlist, traversal);
        for (size_t i = 0; i < ports.size(); ++i) port_info[i].terminal = terminal_among(atoms, ports[i]);
        rebuild_terminal_tables();
    }
    // Stored last, so if resolving throws, repeating the same attach does the work again.
    m_binding = std::move(binding);
}

// Gives one terminal per port of other, in port order. Pointers that other already holds are kept;
// the gaps are filled from this routing's own netlist and stay null where no atom has the id.
std::vector<const void*> CDB_RE_ROUTING::terminals_here(const CDB_RE_ROUTING& other) const {
    std::vector<const void*> terminals(other.ports.size());
    ATOMS_BY_ID atoms;
    bool looked_up = false;  // the netlist is walked once, and only for a port without a terminal
    for (size_t i = 0; i < other.ports.size(); ++i) {
        terminals[i] = other.port_info[i].terminal;
        if (terminals[i] != nullptr) continue;
        if (!looked_up) atoms = atoms_by_id(m_atom_netlist, CDB_TRAVERSE_HIERARCHY);
        looked_up = true;
        terminals[i] = terminal_among(atoms, other.ports[i]);
    }
    return terminals;
}

// A terminal may sit on several nodes; the first one without a parent wins. CDB_RE_NONE also
// covers a terminal that occurs only below other nodes.
int32_t CDB_RE_ROUTING::root_of(const void* terminal) const {
    const auto entry = term_table.find(terminal);
    if (entry == term_table.end()) return CDB_RE_NONE;
    for (const int32_t node : entry->value)
        if (nodes[node].parent == CDB_RE_NONE) return node;
    return CDB_RE_NONE;
}

// Ports keep their atom id, port and literal, so a later attach can find the terminals again. The
// rebuild leaves both tables empty, as no port has a terminal left.
void CDB_RE_ROUTING::detach_atom_netlist() {
    m_atom_netlist = nullptr;
    m_binding.reset();
    for (CDB_RE_PORT_INFO& info : port_info) info.terminal = nullptr;
    rebuild_terminal_tables();
}

// Both tables are keyed by the raw pointers in port_info, so they must be rebuilt whenever those
// change. Ports come first, because an empty port table shows that the pass over the nodes can be
// skipped.
void CDB_RE_ROUTING::rebuild_terminal_tables() {
    term_table = KTL_HASH_LITE<const void*, CDB_RE_ROUTE_IDS>();
    port_index_table = KTL_HASH_LITE<const void*, int32_t>();
    for (size_t i = 0; i < port_info.size(); ++i)
        if (port_info[i].terminal) port_index_table.insert(port_info[i].terminal, static_cast<int32_t>(i));
    if (port_index_table.empty()) return;  // no node has a terminal
    for (int32_t node = 0; node < route_ids_end(); ++node) {
        if (is_free(node)) continue;
        // Relies on insert returning the entry already present, so that nodes sharing a terminal
        // gather in one list, in ascending order.
        if (const void* terminal = node_terminal(node))
            term_table.insert(terminal, CDB_RE_ROUTE_IDS()).first->value.push_back(node);
    }
}
