/*
 * Answers two questions about a PLL atom from what it carries: a setting for phase 2, a uint
 * parameter for the compensation mode.
 */
#include "db/db_cut_pll.h"

#include "db/db_cdb_atom_dynamic.h"

bool CUT_PLL_UTIL::is_tennm_ph2_iopll(const CDB_ATOM_NODE* atom) {
    return atom && atom->has_setting(CUT_SETTING_IOPLL_PHASE_2);
}

KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM> CUT_PLL_UTIL::get_compensation_mode(const CDB_ATOM_NODE* atom) {
    // Also the answer for a null atom.
    uint64_t mode = 0;
    if (atom) {
        CDB_ATOM_DYNAMIC::get_uint_parameter_value(
            atom, KSYM::use(KSYM_NAMESPACE_CGA_PARAM, CUT_PLL_COMPENSATION_MODE_PARAMETER), &mode);
    }
    return KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM>(static_cast<CDB_PLL_COMPENSATION_MODE_ENUM>(mode));
}
