#pragma once
// Requests the memory of a netlist's atoms a fixed distance ahead of a sweep over them in the
// order of the hierarchical walk (mode 1). Beyond the caches every step of a walk from a register
// through the cells it drives waits on memory: the atom, then its detail record, its terminal
// slots and its terminals, each found through the one before. The cells a register drives lie
// mostly near it in its netlist, so requesting the atoms ahead of the register being looked at
// serves the sweep and its fanout walks alike. The requests are staged along that chain of
// pointers so that each stage finds the one before it arrived. Hints only: no result changes.
// Atoms must not be deleted while the prefetcher is in use; atoms added meanwhile are harmless.
#include "db/db_cdb_atom.h"

#include <array>
#include <cstddef>

class TAVRO_DUP_REG_PREFETCH {
public:
    explicit TAVRO_DUP_REG_PREFETCH(const CDB_ATOM_NETLIST* netlist);

    // The sweep stands at the atom of the walk's `place` (counted from 0).
    void reach(size_t place);

private:
    // Atoms between two stages of the chain (detail record, terminal slots, terminals); the last
    // stage runs AHEAD atoms before the sweep.
    static constexpr size_t STAGE = 16;
    static constexpr size_t AHEAD = 96;
    static constexpr size_t RING = 64;  // a power of two holding the atoms of every stage
    static_assert(RING > 2 * STAGE + 1 && (RING & (RING - 1)) == 0);

    // Takes the walk's next atom (null past its end) and moves every stage on by one atom.
    void step();
    // The atom taken that many steps before the newest; null before the first (the ring is
    // larger than any distance asked, so the slots not written yet are the ones read).
    const CDB_ATOM_NODE* behind(size_t distance) const { return m_ring[(m_lead - 1 - distance) % RING]; }

    CDB_ATOM_ITERATOR<1> m_walk;
    CDB_ATOM_ITERATOR<1> m_end;
    size_t m_lead = 0;  // places the walk has taken
    std::array<const CDB_ATOM_NODE*, RING> m_ring{};
};

// Requests the memory that the fanout walks read for the atoms an output drives and, level by
// level, for the atoms behind the logic cells among them: each terminal, its atom, the atom's
// detail record, output slots, outputs and load arrays. Each stage is taken over every atom of its
// level, so that the misses overlap instead of coming one after the other as the depth-first walks
// meet them. Hints only.
void tavro_dup_reg_prefetch_fanout(const CDB_ATOM_OTERM* output);

