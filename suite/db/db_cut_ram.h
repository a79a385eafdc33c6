#pragma once
// RAM settings the RAM packer decides and later passes read: the block type a RAM is aimed at
// (CUT_RAM_BLOCK_RBLK and others) and its optimisation option. Both are kept on the atom; a RAM
// that has none answers 0. And the logical RAM that a RAM atom implements a slice of.
#include "db/db_cdb_atom.h"

#include <cstdint>

inline constexpr int32_t CUT_RAM_BLOCK_RBLK = 1;
inline constexpr int32_t CUT_RAM_BLOCK_MLAB = 2;
// Optimisation options of a RAM.
inline constexpr int32_t CUT_RAM_OPTIMIZE_HIGH_SPEED = 1;
inline constexpr int32_t CUT_RAM_OPTIMIZE_LOW_POWER = 2;

class HDB_INSTANCE_NAME;

class CUT_RAM_UTIL {
public:
    // The logical RAM of a RAM atom: its instance name up to the first '~', under the hierarchy
    // of its netlist, as an instance name of the current design (made on first ask). Null for an
    // atom that is not a RAM or when there is no current design.
    static HDB_INSTANCE_NAME* get_logical_name(const CDB_ATOM_NODE* ram);
    static int32_t get_target_block_type(const CDB_ATOM_NODE* ram);
    static void set_target_block_type(CDB_ATOM_NODE* ram, int32_t block_type);
    static int32_t get_optimization_option(const CDB_ATOM_NODE* ram);
    static void set_optimization_option(CDB_ATOM_NODE* ram, int32_t option);
};
