/*
 * Answers questions about grid positions by turning (x, y, z) into a gid and looking up the block
 * or pad there. The grid is the one given at construction, but pads come from whichever device is
 * current at the time of the call.
 */
#include "fitter/fitcc/fitter_fitcc_device.h"

#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_place.h"

int FITCC_DEVICE::get_nx() const { return m_place_info ? m_place_info->get_num_cols() : 0; }

int FITCC_DEVICE::get_ny() const { return m_place_info ? m_place_info->get_num_rows() : 0; }

DEV_ELEMENT_ENUM FITCC_DEVICE::get_physical_location_type(int x, int y, int z) const {
    if (!m_place_info) return DEV_ELEMENT_INVALID;
    const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(m_place_info->get_location_gid(x, y, z));
    return block ? block->get_element_enum() : DEV_ELEMENT_INVALID;
}

const DEV_PAD* FITCC_DEVICE::get_pad_from_location(int x, int y, int z) const {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!m_place_info || !device || !device->get_pad_info()) return nullptr;
    const DEV_GID gid = m_place_info->get_location_gid(x, y, z);
    // An illegal gid stops here and never reaches the pad lookup.
    return gid == DEV_ILLEGAL_GLOBAL_ID ? nullptr : device->get_pad_info()->get_pad_by_global_id(gid);
}
