#pragma once
// The chip packer's model of the I/O cells (legality_lchip): which register each I/O register
// site holds. initialize_devices binds it to a netlist and recorded its arguments; can_pack_atoms
// accepts a register for the register site of an I/O buffer's cell (input buffer: the input
// register site, output buffer: the output register site) while that site is free and the
// register is not packed elsewhere; pack_atoms keeps an accepted pair, so later answers see it.
#include <cstdint>
#include <unordered_map>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_RE_ROUTING;

class LCHIP_MANAGER {
public:
    void initialize_devices(CDB_ATOM_NETLIST* netlist, CDB_RE_ROUTING* routing, bool with_periphery, int threads,
                            int workaround_mode);
    bool can_pack_atoms(const CDB_ATOM_NODE* reg, const CDB_ATOM_NODE* io, int mode) const;
    // Keeps the pair when it can be packed; false (nothing kept) otherwise.
    bool pack_atoms(const CDB_ATOM_NODE* reg, const CDB_ATOM_NODE* io, int mode);

private:
    CDB_ATOM_NETLIST* m_netlist = nullptr;
    std::unordered_map<const CDB_ATOM_NODE*, const CDB_ATOM_NODE*> m_site_holder;  // I/O buffer -> register
    std::unordered_map<const CDB_ATOM_NODE*, const CDB_ATOM_NODE*> m_packed_into;  // register -> I/O buffer
};
