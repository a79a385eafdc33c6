#pragma once
// Clock buffers: the clock network a buffer drives, kept as a numbered atom parameter.
#include "db/db_cdb_atom.h"

#include <cstdint>

// Clock networks; values other than these two are the atom library's.
enum CDB_CLKBUF_CLOCK_TYPE_ENUM : int32_t {
    CDB_CLKBUF_CLOCK_TYPE_GCLK = 0,
    CDB_CLKBUF_CLOCK_TYPE_RCLK = 1,   // regional clock
    CDB_CLKBUF_CLOCK_TYPE_PCLK = 2,   // periphery clock
    CDB_CLKBUF_CLOCK_TYPE_LPCLK = 7,  // low-power clock
};

// The global type of the terminals a buffer of the clock type feeds: 6 RCLK, 11 PCLK, 5 GCLK for
// every other network.
int cut_clkbuf_global_type(CDB_CLKBUF_CLOCK_TYPE_ENUM type);
inline constexpr uint32_t CDB_CLKBUF_CLOCK_TYPE_PARAMETER = 0xEF000003u;

class CUT_CLKBUF_UTIL {
public:
    // The buffer's clock type parameter; GCLK when the design sets none.
    static CDB_CLKBUF_CLOCK_TYPE_ENUM get_clock_type(const CDB_ATOM_NODE* clkbuf);
    static void set_clock_type(CDB_ATOM_NODE* clkbuf, CDB_CLKBUF_CLOCK_TYPE_ENUM type);
};
