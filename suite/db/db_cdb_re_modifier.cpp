/*
 * Edits the trees of a routing and keeps sibling lists, lookup tables, free chain, marks and edit
 * count in step. An edit takes the routing's mutex, then combines small unlocked steps: allocate
 * or release a record, link or unlink it, mark a pair. While a HOLD lives, its one lock covers the
 * edits and new nodes wait in m_unindexed, so code that looks up a terminal must call
 * index_held_nodes first. The routing's own merge_partition locks directly and uses the same
 * steps.
 */
#include "db/db_cdb_re_modifier.h"

#include "db/db_assert.h"
#include "ddb/ddb_dygr_fill_vector.h"

#include <algorithm>
#include <mutex>
#include <span>

CDB_RE_ROUTING_MODIFIER::CDB_RE_ROUTING_MODIFIER(CDB_RE_ROUTING* routing, std::string name)
    : m_routing(routing), m_name(std::move(name)) {
    DB_ASSERT(routing != nullptr);
}

namespace {

// Buckets for that many entries in all, so that inserting up to them never rehashes (a table
// grows once its entries exceed 4/5 of its buckets). Beyond 32-bit bucket counts the table grows
// as it goes.
template <class TABLE>
void reserve_entries(TABLE& table, size_t entries) {
    // The added one makes up for the truncated division: 99 entries ask for 124 buckets, of which
    // 4/5 is 99.2.
    const uint64_t buckets = uint64_t{entries} * 5 / 4 + 1;
    if (buckets > table.bucket_count() && buckets < UINT32_MAX / 2) table.rehash(ktl_hash_lite_get_next_prime(uint32_t(buckets)));
}

}  // namespace

void CDB_RE_ROUTING_MODIFIER::reserve(size_t more_nodes, size_t more_terminals) {
    const std::unique_lock lock = lock_for_edit();
    CDB_RE_ROUTING& r = *m_routing;
    const size_t room = r.nodes.capacity();
    // With 100 records of which 90 are live, 30 more nodes need room for 120, not 130.
    r.nodes.reserve(std::max(r.nodes.size(), size_t{r.m_live_count} + more_nodes));  // free records are used first
    // A fresh block's room is backed on the workers, not page by page as the records come.
    if (r.nodes.capacity() != room)
        dygr_back_pages(r.nodes.data() + r.nodes.size(), (r.nodes.capacity() - r.nodes.size()) * sizeof(CDB_RE_NODE));
    r.ports.reserve(r.ports.size() + more_terminals);
    r.port_info.reserve(r.port_info.size() + more_terminals);
    reserve_entries(r.term_table, r.term_table.size() + more_terminals);
    reserve_entries(r.port_index_table, r.port_index_table.size() + more_terminals);
    if (r.m_keeps_wire_index) reserve_entries(r.wire_table, r.wire_table.size() + (more_nodes - std::min(more_nodes, more_terminals)));
}

CDB_RE_ROUTING_MODIFIER::HOLD::HOLD(CDB_RE_ROUTING_MODIFIER& modifier)
    : m_modifier(modifier), m_lock(modifier.m_routing->m_mutex, std::defer_lock) {
    // Asserted before locking: the mutex is not recursive, so a nested hold could hang at lock()
    // instead of being reported.
    DB_ASSERT(!modifier.m_held);
    m_lock.lock();
    modifier.m_held = true;
}

CDB_RE_ROUTING_MODIFIER::HOLD::~HOLD() {
    // The waiting nodes enter the tables while the mutex is still held: m_lock, a member, lets go
    // only after this body.
    m_modifier.index_held_nodes();
    m_modifier.m_held = false;
}

// Under a hold the returned lock is empty, because one thread may not lock a std::mutex twice.
// Only this modifier's own hold counts; one through another modifier of the same routing is waited
// for.
std::unique_lock<std::mutex> CDB_RE_ROUTING_MODIFIER::lock_for_edit() {
    return m_held ? std::unique_lock<std::mutex>() : std::unique_lock(m_routing->m_mutex);
}

// ---- Records ---------------------------------------------------------------------------------

void CDB_RE_ROUTING_MODIFIER::count_change() {
    ++m_changes;
    ++m_routing->m_version.edits;
}

// Gives the terminal's index in the port table, adding an entry at the first request. The port
// table, port_info and the index table grow together, so the size before the insert is the new
// index. A known terminal keeps its entry as first recorded.
int32_t CDB_RE_ROUTING_MODIFIER::port_element(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port,
                                              CDB_RE_PORT_KIND kind) {
    CDB_RE_ROUTING& r = *m_routing;
    const auto next = static_cast<int32_t>(r.ports.size());
    const auto [entry, inserted] = r.port_index_table.insert(terminal, next);
    if (inserted) {
        r.ports.push_back({port.atom_id, port.port, port.literal, 0});
        r.port_info.push_back({terminal, kind});
    }
    return entry->value;
}

// Takes the head of the free chain before growing the vector, and returns a node that is not
// linked yet. Growing may move the records, so a CDB_RE_NODE reference taken before this call must
// not be used after it.
int32_t CDB_RE_ROUTING_MODIFIER::allocate(int32_t element) {
    CDB_RE_ROUTING& r = *m_routing;
    int32_t node = r.m_free_head;
    if (node == CDB_RE_NONE) {
        DB_ASSERT(r.nodes.size() < static_cast<size_t>(INT32_MAX));
        node = static_cast<int32_t>(r.nodes.size());
        r.nodes.emplace_back();
    } else {
        r.m_free_head = r.nodes[node].next_sibling;
    }
    r.nodes[node] = CDB_RE_NODE{element, CDB_RE_NONE, CDB_RE_NONE, CDB_RE_NONE, CDB_RE_NONE, CDB_RE_NONE};
    ++r.m_live_count;
    if (m_held) m_unindexed.push_back(node);
    else index_node(node);
    count_change();
    return node;
}

// Calls visit with the table and key the node is filed under: its terminal, or the wire's element
// word with bit 31 set. Virtual nodes, ports without a terminal and, when no wire index is kept,
// wires are filed nowhere, and visit is not called.
template <class VISIT>
void CDB_RE_ROUTING_MODIFIER::with_table_entry(int32_t node, VISIT&& visit) {
    CDB_RE_ROUTING& r = *m_routing;
    if (const void* terminal = r.node_terminal(node)) {
        visit(r.term_table, terminal);
    } else if (cdb_re_is_wire_element(r.nodes[node].value) && r.m_keeps_wire_index) {
        visit(r.wire_table, static_cast<uint32_t>(r.nodes[node].value));
    }
}

void CDB_RE_ROUTING_MODIFIER::index_node(int32_t node) {
    with_table_entry(node, [node](auto& table, const auto& key) { table.insert(key, CDB_RE_ROUTE_IDS()).first->value.push_back(node); });
}

// Run by run: the buckets of a run's keys are asked for, then their chains' first nodes, then the
// nodes enter in order; a run waits for its misses together instead of one after another.
void CDB_RE_ROUTING_MODIFIER::index_held_nodes() {
    constexpr size_t RUN = 32;
    for (size_t first = 0; first < m_unindexed.size(); first += RUN) {
        const std::span<const int32_t> run = std::span(m_unindexed).subspan(first, std::min(RUN, m_unindexed.size() - first));
        for (int32_t node : run) with_table_entry(node, [](auto& table, const auto& key) { table.prefetch_bucket(key); });
        for (int32_t node : run) with_table_entry(node, [](auto& table, const auto& key) { table.prefetch_chain(key); });
        for (int32_t node : run) index_node(node);
    }
    m_unindexed.clear();
}

// Frees an unlinked node record.
void CDB_RE_ROUTING_MODIFIER::release(int32_t node) {
    CDB_RE_ROUTING& r = *m_routing;
    if (r.is_marked(node)) unmark(node);
    // A node made under the current hold may still be waiting. It must be filed first, or the
    // lookup below would miss it and its freed id would be filed later.
    index_held_nodes();
    with_table_entry(node, [node](auto& table, const auto& key) {
        auto entry = table.find(key);
        entry->value.remove(node);
        // No empty list is left behind: callers take a found entry to mean at least one node and
        // read its front().
        if (entry->value.empty()) table.erase(key);
    });
    r.nodes[node] = CDB_RE_NODE{CDB_RE_NONE, CDB_RE_NONE, CDB_RE_NONE, CDB_RE_FREE_RECORD, r.m_free_head, CDB_RE_NONE};
    r.m_free_head = node;
    --r.m_live_count;
    count_change();
}

void CDB_RE_ROUTING_MODIFIER::link_root(int32_t node) {
    CDB_RE_ROUTING& r = *m_routing;
    r.nodes[node].parent = CDB_RE_NONE;
    r.nodes[node].prev_sibling = r.m_last_root;
    r.nodes[node].next_sibling = CDB_RE_NONE;
    (r.m_last_root == CDB_RE_NONE ? r.m_first_root : r.nodes[r.m_last_root].next_sibling) = node;
    r.m_last_root = node;
}

void CDB_RE_ROUTING_MODIFIER::link_last_child(int32_t parent, int32_t node) {
    CDB_RE_ROUTING& r = *m_routing;
    CDB_RE_NODE& p = r.nodes[parent];
    r.nodes[node].parent = parent;
    r.nodes[node].prev_sibling = p.last_child;
    r.nodes[node].next_sibling = CDB_RE_NONE;
    (p.last_child == CDB_RE_NONE ? p.first_child : r.nodes[p.last_child].next_sibling) = node;
    p.last_child = node;
}

// Takes the node (with its subtree) out of its sibling list.
void CDB_RE_ROUTING_MODIFIER::unlink(int32_t node) {
    CDB_RE_ROUTING& r = *m_routing;
    CDB_RE_NODE& n = r.nodes[node];
    // Roots form a sibling list of their own, so the ends to repair are either the routing's or
    // the parent's. Removing an only child leaves both ends at CDB_RE_NONE.
    int32_t& first = n.parent == CDB_RE_NONE ? r.m_first_root : r.nodes[n.parent].first_child;
    int32_t& last = n.parent == CDB_RE_NONE ? r.m_last_root : r.nodes[n.parent].last_child;
    (n.prev_sibling == CDB_RE_NONE ? first : r.nodes[n.prev_sibling].next_sibling) = n.next_sibling;
    (n.next_sibling == CDB_RE_NONE ? last : r.nodes[n.next_sibling].prev_sibling) = n.prev_sibling;
    n.parent = n.prev_sibling = n.next_sibling = CDB_RE_NONE;
}

// The partner is stored as a distance in the port entry: nodes 10 and 50 get 40 and -40. Nodes 10
// and 40010 are too far apart for 16 bits, so both entries hold CDB_RE_PARTNER_IN_TABLE and the
// ids go to partners; a distance of exactly -32768 goes there too, being that marker. Both must be
// port nodes, as their elements index the port table.
void CDB_RE_ROUTING_MODIFIER::mark_pair(int32_t upper, int32_t lower) {
    CDB_RE_ROUTING& r = *m_routing;
    const uint32_t needed = static_cast<uint32_t>(std::max(upper, lower)) + 1;
    if (r.marks.size() < needed) r.marks.resize(needed, false);
    for (const auto& [node, partner] : {std::pair{upper, lower}, std::pair{lower, upper}}) {
        r.marks.set_range(static_cast<uint32_t>(node), static_cast<uint32_t>(node), true);
        const int32_t offset = partner - node;
        const bool fits = offset > CDB_RE_PARTNER_IN_TABLE && offset <= INT16_MAX;
        r.ports[static_cast<size_t>(r.nodes[node].value)].partner_offset =
            fits ? static_cast<int16_t>(offset) : static_cast<int16_t>(CDB_RE_PARTNER_IN_TABLE);
        if (!fits) r.partners.insert(node, partner);
    }
}

void CDB_RE_ROUTING_MODIFIER::unmark(int32_t node) {
    CDB_RE_ROUTING& r = *m_routing;
    r.marks.set_range(static_cast<uint32_t>(node), static_cast<uint32_t>(node), false);
    r.ports[static_cast<size_t>(r.nodes[node].value)].partner_offset = 0;
    r.partners.erase(node);
}

// ---- Edits -----------------------------------------------------------------------------------

int32_t CDB_RE_ROUTING_MODIFIER::insert_source(const CDB_ATOM_OTERM* oterm) {
    const std::unique_lock lock = lock_for_edit();
    index_held_nodes();
    if (const int32_t existing = m_routing->root_of(oterm); existing != CDB_RE_NONE) return existing;
    const int32_t node = allocate(port_element(oterm, CDB_ATOM_LOGICAL_PORT(oterm), CDB_RE_PORT_KIND::OUTPUT));
    link_root(node);
    return node;
}

int32_t CDB_RE_ROUTING_MODIFIER::insert_virtual_source() {
    const std::unique_lock lock = lock_for_edit();
    const int32_t node = allocate(CDB_RE_NONE);
    link_root(node);
    return node;
}

// Does not look for an earlier node of the input terminal: two calls make two leaves that share
// one port entry.
int32_t CDB_RE_ROUTING_MODIFIER::insert_sink(int32_t parent, const CDB_ATOM_ITERM* iterm) {
    const std::unique_lock lock = lock_for_edit();
    const int32_t node = allocate(port_element(iterm, CDB_ATOM_LOGICAL_PORT(iterm), CDB_RE_PORT_KIND::INPUT));
    link_last_child(parent, node);
    return node;
}

int32_t CDB_RE_ROUTING_MODIFIER::insert_virtual_sink(int32_t parent) {
    const std::unique_lock lock = lock_for_edit();
    const int32_t node = allocate(CDB_RE_NONE);
    link_last_child(parent, node);
    return node;
}

int32_t CDB_RE_ROUTING_MODIFIER::append_child(int32_t parent, uint32_t wire_node_id) {
    const std::unique_lock lock = lock_for_edit();
    const int32_t node = allocate(cdb_re_wire_element(wire_node_id));
    link_last_child(parent, node);
    return node;
}

// The wire takes the node's place, so sibling order stays: children A, B, C with wire W put above
// B become A, W, C, and B with its subtree is W's only child. Above a root, the wire becomes the
// root.
int32_t CDB_RE_ROUTING_MODIFIER::insert_wire_as_parent(int32_t node, uint32_t wire_node_id) {
    const std::unique_lock lock = lock_for_edit();
    CDB_RE_ROUTING& r = *m_routing;
    // Allocated before n and w are bound, since growing the vector would leave them dangling.
    const int32_t wire = allocate(cdb_re_wire_element(wire_node_id));
    CDB_RE_NODE& n = r.nodes[node];
    CDB_RE_NODE& w = r.nodes[wire];
    w.parent = n.parent;
    w.prev_sibling = n.prev_sibling;
    w.next_sibling = n.next_sibling;
    int32_t& first = n.parent == CDB_RE_NONE ? r.m_first_root : r.nodes[n.parent].first_child;
    int32_t& last = n.parent == CDB_RE_NONE ? r.m_last_root : r.nodes[n.parent].last_child;
    (n.prev_sibling == CDB_RE_NONE ? first : r.nodes[n.prev_sibling].next_sibling) = wire;
    (n.next_sibling == CDB_RE_NONE ? last : r.nodes[n.next_sibling].prev_sibling) = wire;
    n.parent = wire;
    n.prev_sibling = n.next_sibling = CDB_RE_NONE;
    w.first_child = w.last_child = node;
    return wire;
}

void CDB_RE_ROUTING_MODIFIER::move_tree_under(int32_t root, int32_t parent) {
    const std::unique_lock lock = lock_for_edit();
    // Hanging a tree below one of its own nodes would make a ring, so the climb from the new
    // parent must not meet its top.
    for (int32_t up = parent; up != CDB_RE_NONE; up = m_routing->nodes[up].parent) DB_ASSERT(up != root);
    unlink(root);
    link_last_child(parent, root);
    // No record is allocated or released here, so the edit is counted explicitly; otherwise
    // readers would keep results derived from the old shape.
    count_change();
}

void CDB_RE_ROUTING_MODIFIER::erase(int32_t node) {
    const std::unique_lock lock = lock_for_edit();
    CDB_RE_ROUTING& r = *m_routing;
    unlink(node);
    std::vector<int32_t> pending = {node};
    while (!pending.empty()) {
        const int32_t next = pending.back();
        pending.pop_back();
        // Child ids are gathered before release, which overwrites the links. Only the top node
        // needed unlinking, since links inside the subtree vanish with their records.
        for (int32_t c = r.nodes[next].first_child; c != CDB_RE_NONE; c = r.nodes[c].next_sibling) pending.push_back(c);
        release(next);
    }
}

bool CDB_RE_ROUTING_MODIFIER::erase(const CDB_ATOM_OTERM* oterm) {
    index_held_nodes();
    auto entry = m_routing->term_table.find(oterm);
    if (entry == m_routing->term_table.end()) return false;
    // A copy, because each erase removes its node from this list and the table entry goes once the
    // list is empty.
    const std::vector<int32_t> roots(entry->value.begin(), entry->value.end());
    for (int32_t root : roots) erase(root);
    return true;
}

// Also removes the wires and virtual nodes left without children, up to the first port node or
// node with another child. In source -> W1 -> W2 -> sink, erasing the sink takes W2 and W1 and
// leaves the source; if W1 has another child, W1 stays.
void CDB_RE_ROUTING_MODIFIER::erase_leaf(int32_t leaf) {
    CDB_RE_ROUTING& r = *m_routing;
    DB_ASSERT(r.nodes[leaf].first_child == CDB_RE_NONE);
    int32_t parent = r.nodes[leaf].parent;
    erase(leaf);
    while (parent != CDB_RE_NONE && r.nodes[parent].first_child == CDB_RE_NONE &&
           !cdb_re_is_port_element(r.nodes[parent].value)) {
        const int32_t up = r.nodes[parent].parent;
        erase(parent);
        parent = up;
    }
}

bool CDB_RE_ROUTING_MODIFIER::merge_at_routing_register(const CDB_ATOM_NODE* reg) {
    return merge_at_routing_register(reg->get_input_term_by_type(DB_PORT_D), reg->get_output_term_by_type(DB_OPORT_REGOUT));
}

// Joins two trees at a register: source -> wire -> data and result -> wire -> sink become one tree
// with result as the child of data, both marked. Each refusal comes before the first relinking, so
// false leaves the trees as they were.
bool CDB_RE_ROUTING_MODIFIER::merge_at_routing_register(const CDB_ATOM_ITERM* data, const CDB_ATOM_OTERM* result) {
    const std::unique_lock lock = lock_for_edit();
    CDB_RE_ROUTING& r = *m_routing;
    if (data == nullptr || result == nullptr) return false;
    index_held_nodes();
    auto upper_entry = r.term_table.find(data);
    auto lower_entry = r.term_table.find(result);
    if (upper_entry == r.term_table.end() || lower_entry == r.term_table.end()) return false;
    const int32_t upper = upper_entry->value.front();
    const int32_t lower = lower_entry->value.front();
    // The data node must be a leaf and the result node a root; a pair joined earlier is neither,
    // so a second call returns false.
    if (r.nodes[upper].first_child != CDB_RE_NONE || r.nodes[lower].parent != CDB_RE_NONE || r.is_marked(upper)) {
        return false;
    }
    // A register that feeds itself has its data input in its own output's tree: hanging that tree
    // below the input would close a ring that no root reaches, and the net would be lost.
    for (int32_t at = upper; at != CDB_RE_NONE; at = r.nodes[at].parent)
        if (at == lower) return false;
    unlink(lower);
    link_last_child(upper, lower);
    mark_pair(upper, lower);
    count_change();
    return true;
}

// Undoes the joins: the lower tree of each pair becomes a root again, appended in order of the
// upper nodes' ids. No lookup table is read, so nodes waiting under a hold need no filing first.
uint32_t CDB_RE_ROUTING_MODIFIER::split_at_all_routing_registers() {
    const std::unique_lock lock = lock_for_edit();
    CDB_RE_ROUTING& r = *m_routing;
    uint32_t pairs = 0;
    for (int32_t node = 0; node < static_cast<int32_t>(r.nodes.size()); ++node) {
        if (r.is_free(node) || !r.is_marked(node)) continue;
        // Fetched before unmark, which clears the stored offset.
        const int32_t partner = r.map_marked_node(node);
        if (r.nodes[partner].parent != node) continue;  // visit each pair from its upper node
        unmark(node);
        unmark(partner);
        unlink(partner);
        link_root(partner);
        count_change();
        ++pairs;
    }
    return pairs;
}

// ---- Merging a partition's routing -------------------------------------------------------------

void CDB_RE_ROUTING::merge_partition(const CDB_RE_ROUTING& other) {
    const std::vector<const void*> terminals = terminals_here(other);
    CDB_RE_ROUTING_MODIFIER modifier(this, "merge_partition");
    // Locked directly, without a HOLD, so that allocate files each node at once and root_of can
    // find trees made earlier in the loop. Edits that lock for themselves must not be called from
    // here.
    std::lock_guard lock(m_mutex);
    // Maps a node id there to the node id here; CDB_RE_NONE stands for a free record or a node
    // left out.
    std::vector<int32_t> copied(other.nodes.size(), CDB_RE_NONE);
    // The node's element here: its wire, or its port's entry here; CDB_RE_NONE for a virtual node
    // and for a port whose terminal this netlist lacks.
    const auto element_here = [&](int32_t source) {
        const int32_t element = other.nodes[source].value;
        if (!cdb_re_is_port_element(element)) return element;
        const void* terminal = terminals[static_cast<size_t>(element)];
        if (terminal == nullptr) return CDB_RE_NONE;
        const CDB_RE_PORT& port = other.ports[static_cast<size_t>(element)];
        return modifier.port_element(terminal, {port.atom_id, port.port, port.literal},
                                     other.port_info[static_cast<size_t>(element)].kind);
    };
    // The node among `first` and its siblings that holds the element (a wire or a port), if any.
    const auto holding = [&](int32_t first, int32_t element) {
        // Virtual nodes have nothing to be matched by, so each is copied anew.
        if (element == CDB_RE_NONE) return CDB_RE_NONE;
        for (int32_t node = first; node != CDB_RE_NONE; node = nodes[node].next_sibling)
            if (nodes[node].value == element) return node;
        return CDB_RE_NONE;
    };
    // A port node without its terminal here is left out with its subtree.
    const auto is_left_out = [&](int32_t source, int32_t element) {
        return element == CDB_RE_NONE && cdb_re_is_port_element(other.nodes[source].value);
    };
    for (int32_t root = other.m_first_root; root != CDB_RE_NONE; root = other.nodes[root].next_sibling) {
        const int32_t element = element_here(root);
        if (is_left_out(root, element)) continue;
        int32_t& top = copied[static_cast<size_t>(root)];
        // A virtual root starts a tree of its own.
        top = cdb_re_is_port_element(element) ? root_of(port_info[static_cast<size_t>(element)].terminal) : CDB_RE_NONE;
        if (top == CDB_RE_NONE) modifier.link_root(top = modifier.allocate(element));
        std::vector<int32_t> pending = {root};  // copied nodes whose children are still to copy
        while (!pending.empty()) {
            const int32_t source = pending.back();
            pending.pop_back();
            const int32_t parent = copied[static_cast<size_t>(source)];
            for (int32_t c = other.nodes[source].first_child; c != CDB_RE_NONE; c = other.nodes[c].next_sibling) {
                const int32_t child_element = element_here(c);
                if (is_left_out(c, child_element)) continue;
                int32_t& child = copied[static_cast<size_t>(c)];
                // Reusing an equal child is what joins shared paths: S -> 1 -> 2 here and S -> 1
                // -> 3 there give one S -> 1 with children 2 and 3. Only children of the same
                // parent are compared.
                child = holding(nodes[parent].first_child, child_element);
                if (child == CDB_RE_NONE) modifier.link_last_child(parent, child = modifier.allocate(child_element));
                pending.push_back(c);
            }
        }
    }
    // A second pass, because both nodes of a pair need their copies first. Ids differ here, so
    // mark_pair works out the offsets afresh. A pair with a left-out node stays unmarked, and an
    // upper node already marked keeps its pair.
    for (int32_t source = 0; source < static_cast<int32_t>(other.nodes.size()); ++source) {
        if (other.is_free(source) || !other.is_marked(source)) continue;
        const int32_t partner = other.map_marked_node(source);
        const int32_t upper = copied[static_cast<size_t>(source)], lower = copied[static_cast<size_t>(partner)];
        if (other.nodes[partner].parent == source && upper != CDB_RE_NONE && lower != CDB_RE_NONE && !is_marked(upper))
            modifier.mark_pair(upper, lower);
    }
}
