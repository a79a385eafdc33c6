#pragma once
// Netlist utilities of PLL atoms. A phase-2 IOPLL is an atom that carries the phase-2 setting,
// whatever its atom type; a PLL's compensation mode is its uint parameter
// "PLL_COMPENSATION_MODE" (a configuration-parameter name), 0 when absent.
#include "db/db_cdb_atom.h"
#include "ktl_enum_type.h"

inline constexpr CDB_ATOM_SETTING CUT_SETTING_IOPLL_PHASE_2 = CDB_ATOM_SETTING(403);
inline constexpr const char* CUT_PLL_COMPENSATION_MODE_PARAMETER = "PLL_COMPENSATION_MODE";

class CUT_PLL_UTIL {
public:
    static bool is_tennm_ph2_iopll(const CDB_ATOM_NODE* atom);  // false for null
    static KTL_ENUM_TYPE<CDB_PLL_COMPENSATION_MODE_ENUM> get_compensation_mode(const CDB_ATOM_NODE* atom);
};
