#pragma once
// The atom walk over a hierarchical netlist (CDB_ATOM_ITERATOR<0> mutable, <1> constant).
//
// Traversal modes: 0 this netlist without marked atoms; 1 through blackboxes, reporting their
// contents in place of a blackbox with a non-empty child and passing over ports inside child
// netlists; 2 as 1, plus each blackbox right after its contents and ports everywhere; 3 the raw
// list, marked atoms included. With m_modifiable_only a netlist that is not modifiable
// contributes only its blackbox list. The netlist places a fresh walk on its first entry.
#include "db/db_cdb_atom.h"
#include "tavro_assert_at.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

template <int IS_CONST>
class CDB_ATOM_ITERATOR {
public:
    using NETLIST = std::conditional_t<IS_CONST != 0, const CDB_ATOM_NETLIST, CDB_ATOM_NETLIST>;
    using NODE = std::conditional_t<IS_CONST != 0, const CDB_ATOM_NODE, CDB_ATOM_NODE>;
    using LIST_POSITION =
        std::conditional_t<IS_CONST != 0, CDB_ATOM_LIST::const_iterator, CDB_ATOM_LIST::iterator>;
    struct POSITION {
        LIST_POSITION it{};
        NETLIST* netlist = nullptr;
    };

    using iterator_category = std::forward_iterator_tag;
    using value_type = NODE*;
    using reference = NODE*;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    CDB_ATOM_ITERATOR() = default;
    // At the given position of the netlist's selected list; not yet brought to a valid entry.
    CDB_ATOM_ITERATOR(NETLIST* netlist, LIST_POSITION it, CDB_TRAVERSE traverse,
                      bool modifiable_only, bool include_marked)
        : m_current{it, netlist}, m_traverse(traverse), m_modifiable_only(modifiable_only),
          m_include_marked(include_marked) {}

    // The walk of a netlist placed on its first reported atom, and its end.
    static CDB_ATOM_ITERATOR first(NETLIST* netlist, CDB_TRAVERSE traverse, bool modifiable_only,
                                   bool include_marked) {
        CDB_ATOM_ITERATOR walk(netlist, CDB_ATOM_ITERATOR::list_begin(netlist, modifiable_only),
                               traverse, modifiable_only, include_marked);
        walk.skip_to_valid();
        return walk;
    }
    static CDB_ATOM_ITERATOR end(NETLIST* netlist, CDB_TRAVERSE traverse, bool modifiable_only,
                                 bool include_marked) {
        return CDB_ATOM_ITERATOR(netlist, CDB_ATOM_ITERATOR::list_end(netlist, modifiable_only),
                                 traverse, modifiable_only, include_marked);
    }

    reference operator*() const { return *m_current.it; }
    CDB_ATOM_ITERATOR& operator++() {
        ++m_current.it;
        skip_to_valid();
        return *this;
    }
    CDB_ATOM_ITERATOR operator++(int) {
        CDB_ATOM_ITERATOR before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CDB_ATOM_ITERATOR& other) const { return m_current.it == other.m_current.it; }

    // Brings the walk to the next atom it reports, starting with the current entry.
    void skip_to_valid() {
        for (;;) {
            descend_or_ascend();
            if (m_traverse == CDB_TRAVERSE_RAW) return;
            if (m_current.it == get_atom_iterator_end(m_current.netlist) && m_stack.empty()) return;
            NODE* atom = *m_current.it;
            if ((m_include_marked || !atom->is_marked()) && is_reported(atom)) return;
            ++m_current.it;
        }
    }

    // Enters blackboxes with a non-empty child list (first atom first, as deep as it goes), or
    // at the end of a child list returns to the blackbox that was entered.
    void descend_or_ascend() {
        if (m_traverse == CDB_TRAVERSE_THIS_NETLIST || m_traverse == CDB_TRAVERSE_RAW) return;
        if (m_current.it != get_atom_iterator_end(m_current.netlist)) {
            for (;;) {
                NODE* atom = *m_current.it;
                TAVRO_ASSERT_AT(atom, 811);
                if (!atom->is_blackbox()) return;
                NETLIST* child = static_cast<BLACKBOX*>(atom)->get_child_netlist();
                if (child == nullptr || child->size() == 0) return;
                if (list_begin(child) == get_atom_iterator_end(child)) return;
                m_stack.push_back(m_current);
                m_current = POSITION{list_begin(child), child};
            }
        }
        if (m_stack.empty()) return;
        TAVRO_ASSERT_AT(m_current.it == get_atom_iterator_end(m_current.netlist), 851);
        TAVRO_ASSERT_AT(!m_stack.empty(), 852);
        m_current = m_stack.back();
        m_stack.pop_back();
        TAVRO_ASSERT_AT(m_current.it != get_atom_iterator_end(m_current.netlist), 855);
    }

private:
    using BLACKBOX = std::conditional_t<IS_CONST != 0, const CDB_ATOM_BLACKBOX, CDB_ATOM_BLACKBOX>;

    static bool uses_blackbox_list(NETLIST* netlist, bool modifiable_only) {
        return modifiable_only && !netlist->is_modifiable();
    }
    static LIST_POSITION list_begin(NETLIST* netlist, bool modifiable_only) {
        return uses_blackbox_list(netlist, modifiable_only) ? netlist->begin_blackboxes()
                                                            : netlist->begin_raw_node_list();
    }
    static LIST_POSITION list_end(NETLIST* netlist, bool modifiable_only) {
        return uses_blackbox_list(netlist, modifiable_only) ? netlist->end_blackboxes()
                                                            : netlist->end_raw_node_list();
    }
    LIST_POSITION list_begin(NETLIST* netlist) const { return list_begin(netlist, m_modifiable_only); }
    LIST_POSITION get_atom_iterator_end(NETLIST* netlist) const {
        return list_end(netlist, m_modifiable_only);
    }

    // Whether an unmarked (or admitted marked) atom is reported in modes 0, 1 and 2.
    bool is_reported(NODE* atom) const {
        if (m_traverse != CDB_TRAVERSE_HIERARCHY) return true;
        if (atom->is_blackbox()) {
            NETLIST* child = static_cast<BLACKBOX*>(atom)->get_child_netlist();
            return child == nullptr || child->size() == 0;
        }
        return !(atom->is_port() && !m_stack.empty());
    }

    POSITION m_current;
    std::vector<POSITION> m_stack;
    CDB_TRAVERSE m_traverse = CDB_TRAVERSE_HIERARCHY;
    bool m_modifiable_only = false;
    bool m_include_marked = false;
};
