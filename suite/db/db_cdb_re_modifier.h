#pragma once
// The one way to change routing trees. A modifier is named after the pass that uses it and counts
// its changes. Wires are given as route-node ids of graph type 0 and stored as global ids (bit 31
// set); terminals by their atom terminal. Every edit keeps the term, wire and mark records in
// step and leaves freed records on the free list.
#include "db/db_cdb_re.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CDB_RE_ROUTING_MODIFIER {
public:
    CDB_RE_ROUTING_MODIFIER(CDB_RE_ROUTING* routing, std::string name);
    const std::string& get_name() const { return m_name; }
    CDB_RE_ROUTING* get_routing() const { return m_routing; }
    uint64_t get_change_count() const { return m_changes; }

    // While a HOLD lives the modifier holds the routing's lock and its edits do not take it
    // again, so that a writer making many edits in a row locks once. One at a time per modifier.
    // The nodes made meanwhile enter the term and wire tables when it ends, in the order made and
    // all together, so that their tables' cache misses overlap: the holder does not look them up
    // in those tables before (the modifier's own edits that read the tables enter them first).
    class HOLD {
    public:
        explicit HOLD(CDB_RE_ROUTING_MODIFIER& modifier);
        ~HOLD();
        HOLD(const HOLD&) = delete;
        HOLD& operator=(const HOLD&) = delete;

    private:
        CDB_RE_ROUTING_MODIFIER& m_modifier;
        std::unique_lock<std::mutex> m_lock;
    };

    // Room for that many more nodes, `more_terminals` of them terminal nodes and the rest wires,
    // without moving the node records or growing the terminal and wire tables, so a writer that
    // knows about how many it adds neither copies the records nor rehashes the tables again and again.
    // New room for the records has its pages backed at once, on the oneTBB workers.
    void reserve(size_t more_nodes, size_t more_terminals);

    // The root of the output terminal's tree; a new root, appended to the roots, when the terminal
    // has none (one hung below a routing register is no root).
    int32_t insert_source(const CDB_ATOM_OTERM* oterm);
    // A new tree, appended to the roots.
    int32_t insert_virtual_source();
    // New last children.
    int32_t insert_sink(int32_t parent, const CDB_ATOM_ITERM* iterm);
    int32_t insert_virtual_sink(int32_t parent);
    int32_t append_child(int32_t parent, uint32_t wire_node_id);
    // A wire node that takes the node's place among its siblings, with the node as its only child.
    int32_t insert_wire_as_parent(int32_t node, uint32_t wire_node_id);
    // Makes a node with its subtree (a tree or a part of one) the last subtree of the parent.
    void move_tree_under(int32_t root, int32_t parent);

    // Removes the node and everything below it.
    void erase(int32_t node);
    // Removes the trees of the output terminal's net; false when it has none.
    bool erase(const CDB_ATOM_OTERM* oterm);
    // Removes a leaf, then each wire or virtual parent left without children.
    void erase_leaf(int32_t leaf);

    // Hangs the tree of the register's output under the leaf of its data input and marks the two
    // as a pair; false (nothing changes) unless the input is a leaf and the output the root of
    // another tree (a register that feeds itself keeps its trees apart).
    bool merge_at_routing_register(const CDB_ATOM_NODE* reg);
    // The same for the register given by its data input and its output terminal.
    bool merge_at_routing_register(const CDB_ATOM_ITERM* data, const CDB_ATOM_OTERM* result);
    // Cuts every marked pair apart again: each lower node becomes a root. Returns the pairs cut.
    uint32_t split_at_all_routing_registers();

private:
    friend class CDB_RE_ROUTING;
    // The routing's lock for one edit; none while a HOLD holds it.
    std::unique_lock<std::mutex> lock_for_edit();
    // Counts an edit of the modifier and of the routing's trees.
    void count_change();
    int32_t port_element(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port, CDB_RE_PORT_KIND kind);
    int32_t allocate(int32_t element);
    // Calls visit(table, key) with the term or wire table that lists the node under its key;
    // nothing for a node no table lists (a virtual node, a wire when no wire index is kept).
    template <class VISIT>
    void with_table_entry(int32_t node, VISIT&& visit);
    void index_node(int32_t node);
    // Enters the nodes made under the HOLD into their tables.
    void index_held_nodes();
    void release(int32_t node);
    void link_root(int32_t node);
    void link_last_child(int32_t parent, int32_t node);
    void unlink(int32_t node);
    void mark_pair(int32_t upper, int32_t lower);
    void unmark(int32_t node);

    CDB_RE_ROUTING* m_routing;
    std::string m_name;
    uint64_t m_changes = 0;
    bool m_held = false;  // a HOLD holds the routing's lock
    std::vector<int32_t> m_unindexed;  // nodes made under the HOLD, not yet in their tables
};
