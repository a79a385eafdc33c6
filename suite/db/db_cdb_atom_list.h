#pragma once
// CDB_ATOM_LIST: an ordered list of atoms linked through the atoms themselves.
//
// Each atom carries one CDB_ATOM_LIST_LINK per list it can be on (the raw list; a blackbox also
// the blackbox list), so a walk steps from atom to atom without a list node of its own and adding
// or erasing allocates nothing. It behaves as a list of atom pointers: iterators stay valid while
// other atoms are added or erased, end() is a sentinel inside the list (--end() is the last
// atom), and *it is the atom's entry. The list does not own its atoms; it must not move while it holds
// any, and an atom is on at most one list of each kind at a time.
#include <cstddef>
#include <iterator>
#include <type_traits>

class CDB_ATOM_NODE;

struct CDB_ATOM_LIST_LINK {
    CDB_ATOM_LIST_LINK* prev = nullptr;
    CDB_ATOM_LIST_LINK* next = nullptr;
    CDB_ATOM_NODE* atom = nullptr;  // the atom that carries the link; null in the sentinel
};

template <bool IS_CONST>
class CDB_ATOM_LIST_ITERATOR {
public:
    using LINK = std::conditional_t<IS_CONST, const CDB_ATOM_LIST_LINK, CDB_ATOM_LIST_LINK>;
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = CDB_ATOM_NODE*;
    using reference = std::conditional_t<IS_CONST, CDB_ATOM_NODE* const&, CDB_ATOM_NODE*&>;
    using pointer = std::conditional_t<IS_CONST, CDB_ATOM_NODE* const*, CDB_ATOM_NODE**>;
    using difference_type = std::ptrdiff_t;

    CDB_ATOM_LIST_ITERATOR() = default;
    explicit CDB_ATOM_LIST_ITERATOR(LINK* link) : m_link(link) {}
    // A mutable position converts to a constant one.
    template <bool OTHER, class = std::enable_if_t<IS_CONST && !OTHER>>
    CDB_ATOM_LIST_ITERATOR(const CDB_ATOM_LIST_ITERATOR<OTHER>& other) : m_link(other.link()) {}

    reference operator*() const { return m_link->atom; }
    pointer operator->() const { return &m_link->atom; }
    CDB_ATOM_LIST_ITERATOR& operator++() {
        m_link = m_link->next;
        return *this;
    }
    CDB_ATOM_LIST_ITERATOR operator++(int) {
        CDB_ATOM_LIST_ITERATOR before = *this;
        m_link = m_link->next;
        return before;
    }
    CDB_ATOM_LIST_ITERATOR& operator--() {
        m_link = m_link->prev;
        return *this;
    }
    CDB_ATOM_LIST_ITERATOR operator--(int) {
        CDB_ATOM_LIST_ITERATOR before = *this;
        m_link = m_link->prev;
        return before;
    }
    bool operator==(const CDB_ATOM_LIST_ITERATOR& other) const { return m_link == other.m_link; }
    LINK* link() const { return m_link; }

private:
    LINK* m_link = nullptr;
};

class CDB_ATOM_LIST {
public:
    using value_type = CDB_ATOM_NODE*;
    using iterator = CDB_ATOM_LIST_ITERATOR<false>;
    using const_iterator = CDB_ATOM_LIST_ITERATOR<true>;

    CDB_ATOM_LIST() { m_end.prev = m_end.next = &m_end; }
    CDB_ATOM_LIST(const CDB_ATOM_LIST&) = delete;
    CDB_ATOM_LIST& operator=(const CDB_ATOM_LIST&) = delete;

    iterator begin() { return iterator(m_end.next); }
    iterator end() { return iterator(&m_end); }
    const_iterator begin() const { return const_iterator(m_end.next); }
    const_iterator end() const { return const_iterator(&m_end); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Appends the atom that carries the unlinked link; returns its position.
    iterator push_back(CDB_ATOM_LIST_LINK& link, CDB_ATOM_NODE* atom) { return insert(end(), link, atom); }
    // Puts the atom that carries the unlinked link before the position; returns its position.
    iterator insert(iterator before, CDB_ATOM_LIST_LINK& link, CDB_ATOM_NODE* atom) {
        CDB_ATOM_LIST_LINK* next = before.link();
        link.atom = atom;
        link.prev = next->prev;
        link.next = next;
        next->prev->next = &link;
        next->prev = &link;
        ++m_size;
        return iterator(&link);
    }
    // Takes the link's atom off this list; only its own position becomes invalid.
    void erase(CDB_ATOM_LIST_LINK& link) {
        link.prev->next = link.next;
        link.next->prev = link.prev;
        link.prev = link.next = nullptr;
        --m_size;
    }

private:
    CDB_ATOM_LIST_LINK m_end;
    size_t m_size = 0;
};
