/*
 * Stores numbered parameters and LUT masks in an atom's parameter table. A mask takes two entries,
 * value and input count, under reserved keys that set_uint_parameter_value refuses. The input
 * limit is one atomic shared by the whole process.
 */
#include "db/db_cdb_atom_dynamic.h"

#include "db/db_assert.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_max_lut_inputs{6};
// The LUT mask lives among the parameters under two keys that no symbol id reaches.
constexpr uint32_t LUTMASK_VALUE_KEY = 0xFFFFFF00u;
constexpr uint32_t LUTMASK_INPUTS_KEY = 0xFFFFFF01u;
}  // namespace

// The mere presence of a DATAB terminal decides, whether connected or not.
std::span<const DB_INPUT_PORT_TYPE> cdb_lut_input_ports(const CDB_ATOM_NODE* cell) {
    if (cell->get_input_term_by_type(DB_PORT_DATAB) == nullptr) return CDB_CHAINLESS_LUT_INPUT_PORTS;
    return CDB_LUT_INPUT_PORTS;
}

uint32_t CDB_LUTMASK::max_num_inputs() { return g_max_lut_inputs.load(); }

void CDB_LUTMASK::set_max_num_inputs(uint32_t inputs) {
    DB_ASSERT(inputs >= 1 && inputs <= 6);
    g_max_lut_inputs.store(inputs);
}

void CDB_LUTMASK::set_value(uint32_t inputs, uint64_t value) {
    DB_ASSERT(inputs <= max_num_inputs());
    m_inputs = inputs;
    // For 2 inputs, bits is 4 and the value 0x1F becomes 0xF. Six inputs use all 64 bits, and
    // shifting by 64 would be undefined, hence the separate case.
    const uint32_t bits = 1u << inputs;
    m_value = bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1);
}

void CDB_ATOM_DYNAMIC::set_uint_parameter_value(CDB_ATOM_NODE* atom, KSYM parameter, uint64_t value) {
    DB_ASSERT(parameter.value() < LUTMASK_VALUE_KEY);
    atom->check_is_modifiable_or_die();
    atom->set_parameter(parameter.value(), value);
}

bool CDB_ATOM_DYNAMIC::get_uint_parameter_value(const CDB_ATOM_NODE* atom, KSYM parameter, uint64_t* value) {
    return atom->get_parameter(parameter.value(), value);
}

void CDB_ATOM_DYNAMIC::set_lutmask(CDB_ATOM_NODE* atom, const CDB_LUTMASK& mask) {
    atom->check_is_modifiable_or_die();
    atom->set_parameter(LUTMASK_VALUE_KEY, mask.get_value());
    atom->set_parameter(LUTMASK_INPUTS_KEY, mask.get_num_inputs());
}

CDB_LUTMASK CDB_ATOM_DYNAMIC::get_lutmask(const CDB_ATOM_NODE* atom) {
    uint64_t value = 0;
    uint64_t inputs = 0;
    CDB_LUTMASK mask;
    if (atom->get_parameter(LUTMASK_VALUE_KEY, &value) && atom->get_parameter(LUTMASK_INPUTS_KEY, &inputs)) {
        // The limit is checked again on reading, so lowering it below a stored mask's input count
        // stops the program here.
        mask.set_value(static_cast<uint32_t>(inputs), value);
    }
    return mask;
}
