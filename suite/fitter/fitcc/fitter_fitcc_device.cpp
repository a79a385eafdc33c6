#include "fitter/fitcc/fitter_fitcc_device.h"

#include "ddb/ddb_dygr_place.h"

int FITCC_DEVICE::get_nx() const { return m_place_info ? m_place_info->get_num_cols() : 0; }

int FITCC_DEVICE::get_ny() const { return m_place_info ? m_place_info->get_num_rows() : 0; }

DEV_ELEMENT_ENUM FITCC_DEVICE::get_physical_location_type(int x, int y, int z) const {
    if (!m_place_info) return DEV_ELEMENT_INVALID;
    const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(m_place_info->get_location_gid(x, y, z));
    return block ? block->get_element_enum() : DEV_ELEMENT_INVALID;
}
