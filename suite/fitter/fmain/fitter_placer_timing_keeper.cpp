/*
 * Flattens the parts of a netlist that shape its timing graph into a list of words, and keeps one
 * TIMING_CRITICALITY together with the list, netlist and device it was built for. Both of and take
 * walk the netlist again and compare the fresh list with the stored one through holds. On a match,
 * of lends the kept object and take gives it away; on a mismatch, of rebuilds it and take returns
 * null.
 */
#include "fitter/fmain/fitter_placer_timing_keeper.h"

#include "db/db_cdb_atom.h"
#include "fitter/fmain/fitter_placer_in_order.h"
#include "tsm/tsm_tdbg.h"

void placer_append_timing_structure(const CDB_ATOM_NODE* atom, std::vector<uintptr_t>& words) {
    words.push_back(reinterpret_cast<uintptr_t>(atom));
    words.push_back(uintptr_t(atom->get_atom_type()));
    words.push_back(uintptr_t(atom->get_basic_type()));
    words.push_back(uintptr_t(tdbg_is_time_borrowing_register(atom)));
    // Each terminal with its port type; an input with its driver. The counts keep one atom's
    // terminals from reading as another's.
    size_t count_at = words.size();
    // Placeholder for the number of inputs, raised in the loop. It is reached by index because
    // push_back may reallocate the vector.
    words.push_back(0);
    for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
        words.push_back(reinterpret_cast<uintptr_t>(iterm));
        words.push_back(uintptr_t(iterm->get_port_type()));
        words.push_back(reinterpret_cast<uintptr_t>(iterm->get_source(CDB_TRAVERSE_HIERARCHY)));
        ++words[count_at];
    }
    count_at = words.size();
    words.push_back(0);
    for (const CDB_ATOM_OTERM* oterm : atom->oterms()) {
        words.push_back(reinterpret_cast<uintptr_t>(oterm));
        words.push_back(uintptr_t(oterm->get_port_type()));
        ++words[count_at];
    }
}

std::vector<uintptr_t> placer_timing_structure(CDB_ATOM_NETLIST& netlist) {
    return placer_words_of_atoms(netlist, placer_append_timing_structure);
}

bool PLACER_TIMING_KEEPER::holds(const CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device,
                                 const std::vector<uintptr_t>& structure) const {
    // An expired device locks to null, so it never matches a live one. The word-by-word comparison
    // comes last because it costs most.
    return m_timing && m_netlist == &netlist && m_device.lock() == device && m_structure == structure;
}

TIMING_CRITICALITY& PLACER_TIMING_KEEPER::of(CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device) {
    std::vector<uintptr_t> structure = placer_timing_structure(netlist);
    if (!holds(netlist, device, structure)) {
        m_timing.reset();  // the old one goes before the new one is built
        m_timing = std::make_unique<TIMING_CRITICALITY>(netlist);
        m_netlist = &netlist;
        m_device = device;
        m_structure = std::move(structure);
    }
    return *m_timing;
}

std::unique_ptr<TIMING_CRITICALITY> PLACER_TIMING_KEEPER::take(CDB_ATOM_NETLIST& netlist,
                                                               const std::shared_ptr<const ROUTE_DEVICE>& device) {
    std::unique_ptr<TIMING_CRITICALITY> timing;
    // Testing m_timing first spares the netlist walk when nothing is kept. The move must come
    // before clear, which would destroy the object.
    if (m_timing && holds(netlist, device, placer_timing_structure(netlist))) timing = std::move(m_timing);
    clear();
    return timing;
}

void PLACER_TIMING_KEEPER::clear() {
    m_timing.reset();
    m_netlist = nullptr;
    m_device.reset();
    m_structure = {};
}
