#pragma once
// Flags that the DSP merge sets on MAC atoms in the compiler's atom annotations and that the sign
// extension reads back.
#include "atm/atm_cga.h"

inline constexpr CGA_BOOL_DATA_ENUM CGA_BOOL_SCAN_CHAINED_MERGE = 483;
inline constexpr CGA_BOOL_DATA_ENUM CGA_BOOL_SECOND_OPERAND_SIGN_SHARED = 489;
