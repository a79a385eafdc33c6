#pragma once
// Clock buffers: the clock network a buffer drives, kept as a numbered atom parameter.
#include "db/db_cdb_atom.h"

#include <cstdint>

// Clock networks; values other than these two are the atom library's.
enum CDB_CLKBUF_CLOCK_TYPE_ENUM : int32_t {
    CDB_CLKBUF_CLOCK_TYPE_GCLK = 0,
    CDB_CLKBUF_CLOCK_TYPE_LPCLK = 7,  // low-power clock
};
inline constexpr uint32_t CDB_CLKBUF_CLOCK_TYPE_PARAMETER = 0xEF000003u;

class CUT_CLKBUF_UTIL {
public:
    // The buffer's clock type parameter; GCLK when the design sets none.
    static CDB_CLKBUF_CLOCK_TYPE_ENUM get_clock_type(const CDB_ATOM_NODE* clkbuf);
    static void set_clock_type(CDB_ATOM_NODE* clkbuf, CDB_CLKBUF_CLOCK_TYPE_ENUM type);
};
