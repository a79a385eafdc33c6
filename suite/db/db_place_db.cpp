/*
 * Keeps a single placement database for the process and resolves location indexes against the
 * device: an index below -1 goes to the routing info, one from 0 up to the place info, and -1 to
 * neither. init builds the object and runs a full update, which raises the initialised flag and
 * counts the placed atoms. reset lowers the flag and zeroes the count but keeps the object, so get
 * can return a database while is_initted is false. place_atom changes only the atom, so the count
 * stays as it was until the next update.
 */
#include "db/db_place_db.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

#include <memory>

namespace {
std::unique_ptr<PLACE_DB> s_place_db;
bool s_initted = false;

// -1 has bit 31 set as well, so a plain sign test would take an unplaced atom for one on a routing
// element.
bool is_routing_location(int location_index) { return location_index < -1; }
}  // namespace

PLACE_DB* PLACE_DB::get() { return s_place_db.get(); }

bool PLACE_DB::is_initted() { return s_initted; }

PLACE_DB* PLACE_DB::init(const DYGR_PLACE_INFO* place_info, const DYGR_ROUTE_INFO* route_info, CDB_ATOM_NETLIST* netlist) {
    // Destroys the previous database, so pointers obtained earlier from get or init must not be
    // used afterwards.
    s_place_db.reset(new PLACE_DB(place_info, route_info, netlist));
    s_place_db->update(true);
    return s_place_db.get();
}

void PLACE_DB::reset() {
    s_initted = false;
    if (s_place_db) s_place_db->m_num_placed = 0;
}

void PLACE_DB::update(bool full) {
    s_initted = true;
    m_num_placed = 0;
    if (m_netlist)
        for (CDB_ATOM_NODE* atom : m_netlist->nodes(full ? CDB_TRAVERSE_HIERARCHY : CDB_TRAVERSE_THIS_NETLIST))
            if (atom->get_location_index() != -1) ++m_num_placed;
    journal_record("PLACE_DB::update", std::to_string(m_num_placed));
}

DYGR_XY PLACE_DB::get_xy_from_gid(int location_index) const {
    if (is_routing_location(location_index)) {
        const DYGR_ROUTE_ELEMENT* element = m_route_info ? m_route_info->get_route_element(DEV_GID(location_index)) : nullptr;
        if (element) return {element->get_x(), element->get_y()};
    } else if (location_index >= 0 && m_place_info) {
        if (const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(DEV_GID(location_index)))
            return {block->get_x(), block->get_y()};
    }
    return {-1, -1};
}

int PLACE_DB::get_sub_location_from_gid(int location_index) const {
    if (is_routing_location(location_index))
        return m_route_info && m_route_info->get_route_element(DEV_GID(location_index)) ? 0 : -1;
    const DYGR_PLACE_BLOCK* block =
        location_index >= 0 && m_place_info ? m_place_info->get_place_block(DEV_GID(location_index)) : nullptr;
    return block ? block->get_z() : -1;
}

bool PLACE_DB::place_atom(CDB_ATOM_NODE* atom, int location_index, uint32_t element, bool check_site) {
    if (!atom) return false;
    DEV_ELEMENT_ENUM kind = DEV_ELEMENT_INVALID;
    if (is_routing_location(location_index)) {
        if (m_route_info) {
            kind = m_route_info->get_dev_element_from_gid(DEV_GID(location_index));
            if (check_site && !m_route_info->is_zipi_site(DEV_GID(location_index))) return false;
        }
    } else if (location_index >= 0 && m_place_info) {
        if (const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(DEV_GID(location_index))) kind = block->get_element_enum();
    }
    // The refusals come before the first write, which is what leaves a refused atom unchanged.
    if (check_site && kind == DEV_ELEMENT_INVALID) return false;
    atom->set_location_index(location_index);
    // Without check_site an unknown index gets this far, and with element ~0u the atom then stores
    // DEV_ELEMENT_INVALID.
    atom->set_location_element(element == ~0u ? uint32_t(kind) : element);
    return true;
}
