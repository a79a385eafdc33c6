/*
 * Tracks which register is packed with which I/O buffer. Initialisation binds a netlist and
 * empties both maps, and packing then fills them in pairs. Until a non-null netlist is bound,
 * every pack request is refused.
 */
#include "legality/legality_lchip_manager.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

#include <string>

void LCHIP_MANAGER::initialize_devices(CDB_ATOM_NETLIST* netlist, CDB_RE_ROUTING* routing, bool with_periphery,
                                       int threads, int workaround_mode) {
    m_netlist = netlist;
    // The maps hold bare atom pointers, so pairs from an earlier netlist must not outlive the
    // rebinding.
    m_site_holder.clear();
    m_packed_into.clear();
    journal_record("LCHIP_MANAGER::initialize_devices",
                   std::string(netlist ? "netlist" : "null") + ", " + (routing ? "routing" : "null") + ", " +
                       (with_periphery ? "true" : "false") + ", " + std::to_string(threads) + ", " +
                       std::to_string(workaround_mode));
}

bool LCHIP_MANAGER::can_pack_atoms(const CDB_ATOM_NODE* reg, const CDB_ATOM_NODE* io, int) const {
    if (!m_netlist || !reg || !io || !reg->is_ff() || !(io->is_io_ibuf() || io->is_io_obuf())) return false;
    return !m_site_holder.contains(io) && !m_packed_into.contains(reg);
}

bool LCHIP_MANAGER::pack_atoms(const CDB_ATOM_NODE* reg, const CDB_ATOM_NODE* io, int mode) {
    if (!can_pack_atoms(reg, io, mode)) return false;
    // Both maps change together; the check above looks in each, so one buffer holds one register
    // and the reverse.
    m_site_holder.emplace(io, reg);
    m_packed_into.emplace(reg, io);
    return true;
}
