/*
 * Estimates a connection's delay from the kinds of its two ends alone, as the sum of three fixed
 * terms. initialize has to succeed before get_ic_delay answers, and its family and device
 * arguments play no part.
 */
#include "db/db_csu.h"

#include "db/db_cdb_atom_types.h"

namespace {

// The port decides before the atom type: a D input takes 100 even on a RAM, and only ports not
// listed in the first switch fall through to their atom's class.
int destination_delay(uint16_t atom_type, uint32_t port_type) {
    switch (port_type) {
    case DB_PORT_CLK: return 60;  // clock inputs are fed by the clock network
    case DB_PORT_ACLR:
    case DB_PORT_ENA: return 180;
    case DB_PORT_D: return 100;
    case DB_PORT_CARRY_IN: return 20;  // dedicated chain
    default: break;
    }
    switch (cdb_get_atom_basic_type(CDB_ATOM_TYPE(atom_type))) {
    case CDB_BASIC_LCELL: return 120;
    case CDB_BASIC_RAM:
    case CDB_BASIC_LUTRAM:
    case CDB_BASIC_MAC: return 250;
    case CDB_BASIC_IO: return 400;
    default: return 150;
    }
}

int source_delay(uint16_t atom_type) {
    switch (cdb_get_atom_basic_type(CDB_ATOM_TYPE(atom_type))) {
    case CDB_BASIC_FF: return 20;
    case CDB_BASIC_RAM:
    case CDB_BASIC_LUTRAM:
    case CDB_BASIC_MAC: return 80;
    case CDB_BASIC_IO: return 300;
    default: return 0;
    }
}

// A sum output leaves its cell through the adder, after the LUT output.
int usage_delay(uint32_t usage) { return usage == DB_OPORT_SUMOUT ? 40 : 0; }

}  // namespace

bool CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>::initialize(int, int, bool fast_corner, bool hold_corner, bool with_usage) {
    // A later call with a switch on makes a ready model unusable again.
    m_initialized = !fast_corner && !hold_corner && !with_usage;
    return m_initialized;
}

bool CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>::get_ic_delay(CSU_IC_TIMING_ELEMENT& element, const void* context) const {
    if (!m_initialized || context) return false;
    // A flip-flop driving an ordinary logic cell input gives 120 + 20 + 0 = 140; a logic cell's
    // sum output driving the same input gives 120 + 0 + 40 = 160.
    element.delay = destination_delay(element.dst_atom_type, element.dst_port_type) + source_delay(element.src_atom_type) +
                    usage_delay(element.src_usage);
    return true;
}
