#include "netlist_ops/tavro_dup_reg_prefetch.h"

#include "netlist_ops/tavro_dup_reg_fanout_info.h"
#include "prefetch_line.h"

#include <utility>

namespace {

// The terminal slots of one direction, once the detail record holding them has arrived.
template <class SLOTS>
void prefetch_slots(const SLOTS& slots) {
    if (slots.size() != 0) prefetch_line(slots.begin());
}

// The terminals, once the slots have arrived.
template <class SLOTS>
void prefetch_terms(const SLOTS& slots) {
    for (const auto* term : slots)
        if (term) prefetch_line(term);
}

constexpr size_t MAX_LOADS = 64;
using LOADS = std::array<const CDB_ATOM_ITERM*, MAX_LOADS>;

// Requests the terminals the output drives, appended to `loads` while it has room.
void take_loads(const CDB_ATOM_OTERM* output, LOADS& loads, size_t& count) {
    for (const CDB_ATOM_ITERM* iterm : output->raw_fanout_entries()) {
        if (count == MAX_LOADS) return;
        if (iterm != nullptr) prefetch_line(loads[count++] = iterm);
    }
}

}  // namespace

TAVRO_DUP_REG_PREFETCH::TAVRO_DUP_REG_PREFETCH(const CDB_ATOM_NETLIST* netlist)
    : m_walk(CDB_ATOM_ITERATOR<1>::first(netlist, CDB_TRAVERSE_HIERARCHY, false, false)),
      m_end(CDB_ATOM_ITERATOR<1>::end(netlist, CDB_TRAVERSE_HIERARCHY, false, false)) {}

void TAVRO_DUP_REG_PREFETCH::reach(size_t place) {
    while (m_lead < place + AHEAD + 2 * STAGE) step();
}

void TAVRO_DUP_REG_PREFETCH::step() {
    const CDB_ATOM_NODE* atom = nullptr;
    if (!(m_walk == m_end)) {
        atom = *m_walk;
        ++m_walk;
    }
    m_ring[m_lead++ % RING] = atom;
    // The walk has just read the atom's record: its detail record, slots and settings.
    if (atom) {
        prefetch_line(&atom->iterm_slots());
        prefetch_line(&atom->get_settings());
    }
    // The slots that lie outside the detail record.
    if (const CDB_ATOM_NODE* older = behind(STAGE)) {
        prefetch_slots(older->iterm_slots());
        prefetch_slots(older->oterm_slots());
    }
    // The terminals.
    if (const CDB_ATOM_NODE* oldest = behind(2 * STAGE)) {
        prefetch_terms(oldest->iterm_slots());
        prefetch_terms(oldest->oterm_slots());
    }
}

void tavro_dup_reg_prefetch_fanout(const CDB_ATOM_OTERM* output) {
    // A register's fanout is mostly a few atoms, each the head of a short chain of cells; the
    // terminals past the first 64 of a level, and the levels past the third, are left to the walk.
    constexpr int LEVELS = 3;
    LOADS loads;
    size_t count = 0;
    take_loads(output, loads, count);
    std::array<const CDB_ATOM_NODE*, MAX_LOADS> atoms;
    for (int level = 0; level < LEVELS && count != 0; ++level) {
        for (size_t a = 0; a < count; ++a) prefetch_line(atoms[a] = loads[a]->get_my_node());
        for (size_t a = 0; a < count; ++a) prefetch_line(&atoms[a]->oterm_slots());
        for (size_t a = 0; a < count; ++a) prefetch_slots(atoms[a]->oterm_slots());
        for (size_t a = 0; a < count; ++a) prefetch_terms(atoms[a]->oterm_slots());
        for (size_t a = 0; a < count; ++a)
            for (const CDB_ATOM_OTERM* oterm : atoms[a]->oterm_slots())
                if (oterm && oterm->has_fanout()) prefetch_line(oterm->raw_fanout_entries().data());
        // The next level: the terminals driven by the cells the walks look through.
        const size_t atoms_of_level = std::exchange(count, 0);
        for (size_t a = 0; a < atoms_of_level; ++a) {
            if (!tavro_dup_reg_looks_through(atoms[a])) continue;
            for (const CDB_ATOM_OTERM* oterm : atoms[a]->oterm_slots())
                if (oterm) take_loads(oterm, loads, count);
        }
    }
}
