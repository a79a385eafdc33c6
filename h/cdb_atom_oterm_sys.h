#pragma once
// The fanout walk of an output terminal (CDB_ATOM_FANOUT_ITERATOR<0> mutable, <1> constant).
//
// Modes 0 and 3 walk this terminal's own raw fanout (mode 0 without marked terminals). Modes 1
// and 2 continue through hierarchy boundaries: a boundary input terminal is replaced by the
// fanout of its equivalent output terminal on the other side; mode 2 also reports the boundary
// terminal right after that inner fanout. The terminal places a fresh walk on its first entry.
#include "db/db_cdb_atom.h"
#include "tavro_assert_at.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

template <int IS_CONST>
class CDB_ATOM_FANOUT_ITERATOR {
public:
    using ITERM = std::conditional_t<IS_CONST != 0, const CDB_ATOM_ITERM, CDB_ATOM_ITERM>;
    using OTERM = std::conditional_t<IS_CONST != 0, const CDB_ATOM_OTERM, CDB_ATOM_OTERM>;
    struct POSITION {
        ITERM* it = nullptr;
        OTERM* oterm = nullptr;
    };

    using iterator_category = std::forward_iterator_tag;
    using value_type = ITERM*;
    using reference = ITERM*;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    CDB_ATOM_FANOUT_ITERATOR() = default;
    // At the given fanout entry of the terminal; not yet brought to a valid entry.
    CDB_ATOM_FANOUT_ITERATOR(OTERM* oterm, ITERM* it, CDB_TRAVERSE traverse, bool include_marked)
        : m_current{it, oterm}, m_traverse(traverse), m_include_marked(include_marked) {}

    static CDB_ATOM_FANOUT_ITERATOR first(OTERM* oterm, CDB_TRAVERSE traverse, bool include_marked) {
        CDB_ATOM_FANOUT_ITERATOR walk(oterm, oterm->begin_raw_iterm_fanout(), traverse, include_marked);
        walk.skip_to_valid();
        return walk;
    }
    static CDB_ATOM_FANOUT_ITERATOR end(OTERM* oterm, CDB_TRAVERSE traverse, bool include_marked) {
        return CDB_ATOM_FANOUT_ITERATOR(oterm, oterm->end_raw_iterm_fanout(), traverse, include_marked);
    }

    reference operator*() const { return m_current.it; }
    CDB_ATOM_FANOUT_ITERATOR& operator++() {
        advance();
        skip_to_valid();
        return *this;
    }
    CDB_ATOM_FANOUT_ITERATOR operator++(int) {
        CDB_ATOM_FANOUT_ITERATOR before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CDB_ATOM_FANOUT_ITERATOR& other) const {
        return m_current.it == other.m_current.it;
    }

    // Brings the walk to the next terminal it reports, starting with the current entry.
    void skip_to_valid() {
        descend_or_ascend();
        for (;;) {
            if (m_current.it == m_current.oterm->end_raw_iterm_fanout() && m_stack.empty()) return;
            if (is_reported(m_current.it)) return;
            advance();
            descend_or_ascend();
        }
    }

    // Enters the fanout on the other side of boundary terminals (as deep as it goes), or at the
    // end of an inner fanout returns to the boundary terminal that was entered.
    void descend_or_ascend() {
        if (m_traverse == CDB_TRAVERSE_THIS_NETLIST || m_traverse == CDB_TRAVERSE_RAW) return;
        if (m_current.it != m_current.oterm->end_raw_iterm_fanout()) {
            for (;;) {
                OTERM* inner = cdb_hier_get_equivalent_oterm(m_current.it);
                if (inner == nullptr || inner->begin_raw_iterm_fanout() == inner->end_raw_iterm_fanout()) {
                    return;
                }
                m_stack.push_back(m_current);
                m_current = POSITION{inner->begin_raw_iterm_fanout(), inner};
                TAVRO_ASSERT_AT(m_current.it != m_current.oterm->end_raw_iterm_fanout(), 937);
            }
        }
        if (m_stack.empty()) return;
        TAVRO_ASSERT_AT(m_current.it == m_current.oterm->end_raw_iterm_fanout(), 944);
        TAVRO_ASSERT_AT(!m_stack.empty(), 945);
        m_current = m_stack.back();
        m_stack.pop_back();
        TAVRO_ASSERT_AT(m_current.it != m_current.oterm->end_raw_iterm_fanout(), 948);
    }

private:
    void advance() { m_current.it = m_current.it->get_next_fanout(CDB_TRAVERSE_RAW); }

    bool is_reported(ITERM* iterm) const {
        if (m_traverse == CDB_TRAVERSE_RAW) return true;
        if (iterm->is_marked() && !m_include_marked) return false;
        if (m_traverse != CDB_TRAVERSE_HIERARCHY) return true;
        return cdb_hier_get_equivalent_oterm(iterm) == nullptr;
    }

    POSITION m_current;
    std::vector<POSITION> m_stack;
    CDB_TRAVERSE m_traverse = CDB_TRAVERSE_HIERARCHY;
    bool m_include_marked = false;
};
