#pragma once
// RAM settings the RAM packer decides and later passes read: the block type a RAM is aimed at
// (CUT_RAM_BLOCK_RBLK and others) and its optimisation option. Both are kept on the atom; a RAM
// that has none answers 0.
#include "db/db_cdb_atom.h"

#include <cstdint>

inline constexpr int32_t CUT_RAM_BLOCK_RBLK = 1;

class CUT_RAM_UTIL {
public:
    static int32_t get_target_block_type(const CDB_ATOM_NODE* ram);
    static void set_target_block_type(CDB_ATOM_NODE* ram, int32_t block_type);
    static int32_t get_optimization_option(const CDB_ATOM_NODE* ram);
    static void set_optimization_option(CDB_ATOM_NODE* ram, int32_t option);
};
