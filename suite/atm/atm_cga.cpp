/*
 * Every typed getter and setter ends in one map of 64-bit integers: the getters pass through
 * read_as to get_value, the setters through atom_id to set_value. Readers hold the mutex shared,
 * while set_value, remove_data and clear hold it exclusively and raise the change count only when
 * the stored contents really change. The map and its lock live in one process-wide object that
 * cga_current_interface hands out.
 */
#include "atm/atm_cga.h"

#include "ccl/ccl_internal_error.h"
#include "db/db_cdb_atom_node.h"

#include <mutex>
#include <string>

namespace {

// Guards the setters and remove_data, which stop on a null atom; read_as treats a null atom as
// having no value instead.
uint32_t atom_id(const CDB_ATOM_NODE* atom) {
    CCL_ASSERT("CGA", atom);
    return atom->get_id();
}

// The number is cast to T without a range check, so a stored -1 reads as 4294967295 through an
// unsigned. On false, *value keeps what the caller put there.
template <class T>
bool read_as(const CGA_INTERFACE& cga, const CDB_ATOM_NODE* atom, int parameter, T* value) {
    int64_t stored = 0;
    if (!atom || !cga.get_value(atom->get_id(), parameter, &stored)) return false;
    *value = static_cast<T>(stored);
    return true;
}

}  // namespace

bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM parameter, bool* value) const {
    int64_t stored = 0;
    // Reads all 64 bits before testing, so a stored 2 is true just as 1 is.
    if (!read_as(*this, atom, parameter, &stored)) return false;
    *value = stored != 0;
    return true;
}

bool CGA_INTERFACE::get_uint_data(const CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM parameter, unsigned* value) const {
    return read_as(*this, atom, parameter, value);
}

bool CGA_INTERFACE::get_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM parameter, int64_t* picoseconds) const {
    return read_as(*this, atom, parameter, picoseconds);
}

bool CGA_INTERFACE::get_enum_data(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM parameter, int* value) const {
    return read_as(*this, atom, parameter, value);
}

void CGA_INTERFACE::set_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM parameter, bool value) {
    set_value(atom_id(atom), parameter, value ? 1 : 0);
}

void CGA_INTERFACE::set_uint_data(const CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM parameter, unsigned value) {
    set_value(atom_id(atom), parameter, value);
}

void CGA_INTERFACE::set_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM parameter, int64_t picoseconds) {
    set_value(atom_id(atom), parameter, picoseconds);
}

void CGA_INTERFACE::set_enum_data(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM parameter, int value) {
    set_value(atom_id(atom), parameter, value);
}

bool CGA_INTERFACE::remove_data(const CDB_ATOM_NODE* atom, int parameter) {
    const uint64_t k = key(atom_id(atom), parameter);
    std::unique_lock lock(m_mutex);
    if (m_values.erase(k) == 0) return false;
    m_changes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool CGA_INTERFACE::get_value(uint32_t atom_id, int parameter, int64_t* value) const {
    std::shared_lock lock(m_mutex);
    const auto it = m_values.find(key(atom_id, parameter));
    if (it == m_values.end()) return false;
    *value = it->second;
    return true;
}

void CGA_INTERFACE::set_value(uint32_t atom_id, int parameter, int64_t value) {
    std::unique_lock lock(m_mutex);
    // Inserts only when the key is absent. Writing 0 to an absent parameter therefore counts as a
    // change, while writing 5 over 5 returns without one.
    const auto [stored, added] = m_values.try_emplace(key(atom_id, parameter), value);
    if (!added && stored->second == value) return;
    stored->second = value;
    m_changes.fetch_add(1, std::memory_order_relaxed);
}

void CGA_INTERFACE::clear() {
    std::unique_lock lock(m_mutex);
    if (m_values.empty()) return;
    m_values.clear();
    // One step covers the whole clearing, however many values went.
    m_changes.fetch_add(1, std::memory_order_relaxed);
}

CGA_INTERFACE* cga_current_interface() {
    static CGA_INTERFACE cga;
    return &cga;
}

// Callers that already hold the interface's pointer see the new family too, since it is the same
// object.
CGA_INTERFACE* cga_init_for(int family) {
    CGA_INTERFACE* cga = cga_current_interface();
    cga->m_family = family;
    return cga;
}

CGA_TRANSLATOR* CGA_TRANSLATOR::get_instance() {
    static CGA_TRANSLATOR translator;
    return &translator;
}

KSYM_SCOPED_SYMBOL<CGA_PARAM_NAMESPACE> CGA_TRANSLATOR::get_cga_param_symbol_by_enum(CGA_TIME_DATA_ENUM parameter) const {
    return KSYM_SCOPED_SYMBOL<CGA_PARAM_NAMESPACE>("TIME_" + std::to_string(parameter));
}
