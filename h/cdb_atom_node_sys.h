#pragma once
// Iterators over the terminals an atom has (CDB_ATOM_VALID_ITERM_CONST_ITER and
// CDB_ATOM_VALID_OTERM_CONST_ITER): they step over the empty slots of the atom's input or output
// terminal slot vector. The end is the slot count.
#include "db/db_cdb_atom.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

template <bool OUTPUT>
class CDB_ATOM_VALID_TERM_CONST_ITER {
public:
    using TERM = std::conditional_t<OUTPUT, CDB_ATOM_OTERM, CDB_ATOM_ITERM>;
    using iterator_category = std::forward_iterator_tag;
    using value_type = TERM*;
    using reference = TERM*;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    CDB_ATOM_VALID_TERM_CONST_ITER() = default;
    // At the first present terminal at or after the index.
    CDB_ATOM_VALID_TERM_CONST_ITER(const CDB_ATOM_NODE* atom, uint32_t index) : m_atom(atom), m_index(index) {
        skip_empty_slots();
    }
    static CDB_ATOM_VALID_TERM_CONST_ITER end(const CDB_ATOM_NODE* atom) {
        return CDB_ATOM_VALID_TERM_CONST_ITER(atom, static_cast<uint32_t>(slots_of(atom).size()));
    }

    reference operator*() const { return slots_of(m_atom)[m_index]; }
    CDB_ATOM_VALID_TERM_CONST_ITER& operator++() {
        ++m_index;
        skip_empty_slots();
        return *this;
    }
    CDB_ATOM_VALID_TERM_CONST_ITER operator++(int) {
        CDB_ATOM_VALID_TERM_CONST_ITER before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CDB_ATOM_VALID_TERM_CONST_ITER& other) const {
        return m_atom == other.m_atom && m_index == other.m_index;
    }

private:
    static const CDB_TERM_SLOTS<TERM*>& slots_of(const CDB_ATOM_NODE* atom) {
        if constexpr (OUTPUT) {
            return atom->oterm_slots();
        } else {
            return atom->iterm_slots();
        }
    }
    void skip_empty_slots() {
        const auto& slots = slots_of(m_atom);
        while (m_index < slots.size() && slots[m_index] == nullptr) ++m_index;
    }

    const CDB_ATOM_NODE* m_atom = nullptr;
    uint32_t m_index = 0;
};
