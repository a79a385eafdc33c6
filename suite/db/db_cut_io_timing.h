#pragma once
// The atom and terminal queries that the timing-driven delay-chain passes ask of I/O atoms, bound
// to this netlist in one table: the I/O usages a terminal answers through is_used_as, the
// pad-to-core chain a core input is fed through, and the roles of registers beside I/O buffers.
//
// Input usages: 9 the data input of an output buffer, 20 a register's data input, 22 the output
// enable of an output buffer, 68 a pad's input driven by an output buffer, 380 a pad's input
// from its port. Output usages: 9 a pad's output into an input buffer, 257 (258) a register output
// into an output buffer's data (output enable), 514 the output of an input register, 515 that of
// an input register marked DDIO.
#include "db/db_cdb_atom.h"

// Delay-chain kind of an input fed by an input buffer through its pad-to-core chain.
inline constexpr int CUT_DELAY_CHAIN_KIND_PAD_TO_CORE = 8;
// A usage that marks a core input as fed through pad-to-core chain 1 (index 0 otherwise).
inline constexpr DB_INPUT_PORT_TYPE CUT_USAGE_PAD_TO_CORE_CHAIN_1 = DB_INPUT_PORT_TYPE(3901);
// Atom settings: an input register of a double-data-rate input, and an input buffer whose pin
// uses the alternate input chain.
inline constexpr CDB_ATOM_SETTING CUT_SETTING_DDIO_INPUT_REGISTER = CDB_ATOM_SETTING(420);
inline constexpr CDB_ATOM_SETTING CUT_SETTING_ALTERNATE_INPUT_CHAIN = CDB_ATOM_SETTING(421);

// The I/O usage of the table holds for the terminal (numbers above; false for others).
bool cut_iterm_has_io_usage(const CDB_ATOM_ITERM* iterm, int usage);
bool cut_oterm_has_io_usage(const CDB_ATOM_OTERM* oterm, int usage);

// An input driven by an input buffer (kind 8); its chain index is 0 unless marked 1.
bool cut_is_connected_to_delay_chain(const CDB_ATOM_ITERM* iterm, int kind);
int cut_get_delay_chain_index(const CDB_ATOM_ITERM* iterm, int kind);

// Registers by where they sit on an I/O path: packed on an I/O register site (kind 396, 397 or
// 398), fed by an input buffer, feeding an output buffer's data or output enable.
bool cut_is_io_register_atom(const CDB_ATOM_NODE* atom);
bool cut_is_input_path_register(const CDB_ATOM_NODE* atom);
bool cut_is_output_path_register(const CDB_ATOM_NODE* atom);
bool cut_is_oe_path_register(const CDB_ATOM_NODE* atom);
bool cut_uses_alternate_input_chain(const CDB_ATOM_NODE* atom);
// Neither a logic cell, a register, a memory nor a DSP block.
bool cut_is_excluded_atom_kind(const CDB_ATOM_NODE* atom);
// The input side of a pin (input buffer, or a pad that feeds one) and the output side.
bool cut_is_input_atom(const CDB_ATOM_NODE* atom);
bool cut_is_output_atom(const CDB_ATOM_NODE* atom);
