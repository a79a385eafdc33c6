#pragma once
// The kind of a register atom: an ordinary core register, a zipi-marked one, or a register of an
// I/O cell (input, output or output-enable register). Register packing makes a register an I/O
// register by setting its kind and its default device element together.
#include "db/db_cdb_atom.h"

#include <cstdint>

enum CUT_REGISTER_KIND : int32_t {
    CUT_REGISTER_KIND_NONE = 0,  // not a register
    CUT_REGISTER_KIND_CORE = 392,
    CUT_REGISTER_KIND_ZIPI = 393,
    CUT_REGISTER_KIND_IO_INPUT = 396,
    CUT_REGISTER_KIND_IO_OUTPUT = 397,
    CUT_REGISTER_KIND_IO_OUTPUT_ENABLE = 398,
};

class CUT_REGISTER_UTIL {
public:
    // NONE for an atom that is not a register; ZIPI for a zipi-marked register; the kind set on
    // the register; else CORE.
    static CUT_REGISTER_KIND get_register_kind(const CDB_ATOM_NODE* atom);
    static void set_register_kind(CDB_ATOM_NODE* atom, CUT_REGISTER_KIND kind);
    static bool is_io_register_kind(CUT_REGISTER_KIND kind) {
        return kind == CUT_REGISTER_KIND_IO_INPUT || kind == CUT_REGISTER_KIND_IO_OUTPUT ||
               kind == CUT_REGISTER_KIND_IO_OUTPUT_ENABLE;
    }
};
