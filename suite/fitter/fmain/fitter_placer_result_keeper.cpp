/*
 * Remembers one finished placer run and decides whether a new run would repeat it. The netlist is
 * flattened into a list of words, taken once when a run is kept and again when a later run asks,
 * and the two lists must be equal. Only the latest run is held.
 */
#include "fitter/fmain/fitter_placer_result_keeper.h"

#include "db/db_cdb_atom.h"
#include "fitter/fmain/fitter_placer_in_order.h"
#include "fitter/fmain/fitter_placer_timing_keeper.h"

std::vector<uintptr_t> placer_atom_words(CDB_ATOM_NETLIST& netlist) {
    // Per atom: its terminals and drivers as the timing netlist mirrors them, then what placing
    // reads besides.
    return placer_words_of_atoms(netlist, [](const CDB_ATOM_NODE* atom, std::vector<uintptr_t>& words) {
        placer_append_timing_structure(atom, words);
        words.push_back(atom->get_id());
        words.push_back(atom->get_default_dev_element());
        uintptr_t bits = 0;
        // One bit per status flag: flags 0 and 3 set give 9. This fits as long as
        // CDB_ATOM_BIT_COUNT is no more than the bits of a word.
        for (uint32_t bit = 0; bit < CDB_ATOM_BIT_COUNT; ++bit) bits |= uintptr_t(atom->get_bit(bit)) << bit;
        words.push_back(bits);
        // The count keeps one atom's settings from reading as the next atom's words.
        words.push_back(atom->get_settings().size());
        for (const uint32_t setting : atom->get_settings()) words.push_back(setting);
        // The lowest bit holds the inversion, so index 5 gives 11 when inverted and 10 when not.
        for (const CDB_ATOM_ITERM* iterm : atom->iterms())
            words.push_back(uintptr_t(iterm->get_index()) << 1 | uintptr_t(iterm->is_inverted()));
        for (const CDB_ATOM_OTERM* oterm : atom->oterms()) words.push_back(oterm->get_index());
        words.push_back(uintptr_t(uint32_t(atom->get_location_index())));
        words.push_back(atom->get_location_element());
    });
}

std::optional<int64_t> PLACER_RESULT_KEEPER::kept(CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device,
                                                  const std::vector<uint64_t>& settings) const {
    // The atoms come last because walking the netlist costs the most, and a mismatch before it
    // skips the walk. A destroyed device locks to null, which cannot equal the device tested just
    // before.
    const bool same = m_netlist == &netlist && device && m_device.lock() == device && m_settings == settings &&
                      m_clocks == sta_get_clock_constraints() && m_io_delays == sta_get_io_delays() &&
                      m_atoms == placer_atom_words(netlist);
    if (!same) return std::nullopt;
    return m_wirelength;
}

// Call it once the run has written its locations: they are among the words taken here, and a later
// move makes the next comparison fail.
void PLACER_RESULT_KEEPER::keep(CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device,
                                std::vector<uint64_t> settings, int64_t wirelength) {
    m_netlist = &netlist;
    m_device = device;
    m_settings = std::move(settings);
    m_clocks = sta_get_clock_constraints();
    m_io_delays = sta_get_io_delays();
    m_atoms = placer_atom_words(netlist);
    m_wirelength = wirelength;
}

// The fresh keeper has a null netlist, which matches no run.
void PLACER_RESULT_KEEPER::clear() { *this = PLACER_RESULT_KEEPER(); }
