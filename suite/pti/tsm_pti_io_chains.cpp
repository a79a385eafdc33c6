/*
 * Adds up the delays of the chains set on an I/O buffer for the arc that starts at one input
 * terminal. The sum walks the chain types, drops those whose role does not act on that arc, and
 * queries the root node for the rest. No state is kept here between calls.
 */
#include "pti/tsm_pti_io_chains.h"

#include "atm/atm_cga.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_atom_io.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_fdi_data.h"

namespace {

// Both ends are inclusive, and the ranges must not overlap, or a chain would be added twice.
constexpr int IO_CHAIN_RANGES[][2] = {{12, 19}, {144, 158}, {294, 305}, {430, 431}, {446, 449}};

// Reads `from` unchecked for the output roles, so the caller must rule out null first.
bool delays_arc(CUT_DELAY_CHAIN_ROLE role, const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* from) {
    switch (role) {
        case CUT_DELAY_CHAIN_ROLE::INPUT: return atom->is_io_ibuf();
        case CUT_DELAY_CHAIN_ROLE::OUTPUT: return atom->is_io_obuf() && from->get_port_type() == DB_PORT_DATAA;
        case CUT_DELAY_CHAIN_ROLE::OUTPUT_ENABLE: return atom->is_io_obuf() && from->get_port_type() == DB_PORT_OE;
        case CUT_DELAY_CHAIN_ROLE::PLL: break;
    }
    return false;
}

}  // namespace

int pti_pad_orientation(const CDB_ATOM_NODE* atom) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_PAD_INFO* pads = device ? device->get_pad_info() : nullptr;
    const int32_t location = atom->get_location_index();
    // A negative location or a missing device leaves the pad null, which ends as vertical.
    const DEV_PAD* pad = pads && location >= 0 ? pads->get_pad_by_global_id(static_cast<DEV_GID>(location)) : nullptr;
    const bool horizontal = pad && (pad->get_bool_data(DEV_PAD_BOOL_LEFT) || pad->get_bool_data(DEV_PAD_BOOL_RIGHT));
    return horizontal ? DTM_ORIENTATION_HORIZONTAL : DTM_ORIENTATION_VERTICAL;
}

int pti_io_chain_delay(const DTM_ROOT_NODE& root, const CDB_ATOM_ITERM* from) {
    const CDB_ATOM_NODE* atom = from ? from->get_my_node() : nullptr;
    if (!atom || !(atom->is_io_ibuf() || atom->is_io_obuf())) return 0;
    int total = 0;
    // -1 means not looked up yet; the first chain that counts fills it in.
    int orientation = -1;
    for (const auto& range : IO_CHAIN_RANGES) {
        for (int type = range[0]; type <= range[1]; ++type) {
            unsigned setting = 0;
            const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
            if (!info || !delays_arc(info->role, atom, from) || !cga_current_interface()->get_uint_data(atom, type, &setting))
                continue;
            if (orientation < 0) orientation = pti_pad_orientation(atom);
            const int delay = root.get_delay_by_setting(type, int(setting), 0, orientation);
            // The illegal value is a marker, not a delay, and must stay out of the sum.
            if (delay != DTM_ILLEGAL_DELAY) total += delay;
        }
    }
    return total;
}
