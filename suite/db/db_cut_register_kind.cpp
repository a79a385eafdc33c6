/*
 * Works out a register's kind from its type, its zipi mark and a numbered parameter, in that
 * order.
 */
#include "db/db_cut_register_kind.h"

#include "db/db_cut.h"

namespace {
// The numbered atom parameter that holds a kind set on the register.
constexpr uint32_t REGISTER_KIND_PARAMETER = 0xEF000012u;
}  // namespace

CUT_REGISTER_KIND CUT_REGISTER_UTIL::get_register_kind(const CDB_ATOM_NODE* atom) {
    if (!atom || !atom->is_ff()) return CUT_REGISTER_KIND_NONE;
    // Tested before the parameter, so the mark wins over a kind stored by set_register_kind().
    if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) return CUT_REGISTER_KIND_ZIPI;
    uint64_t kind = 0;
    return atom->get_parameter(REGISTER_KIND_PARAMETER, &kind) ? static_cast<CUT_REGISTER_KIND>(kind) : CUT_REGISTER_KIND_CORE;
}

void CUT_REGISTER_UTIL::set_register_kind(CDB_ATOM_NODE* atom, CUT_REGISTER_KIND kind) {
    atom->set_parameter(REGISTER_KIND_PARAMETER, static_cast<uint32_t>(kind));
}
