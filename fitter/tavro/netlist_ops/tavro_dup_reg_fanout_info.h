#pragma once
// What the fanout of an atom reaches through logic cells and logic modules, for the register
// duplication: the clock of the registers behind it, whether it feeds asynchronous clears or
// other inputs, and whether its connections cross partition boundaries. Records are computed once
// per atom and run, kept in a cache whose entries never move.
#include "ktl_hash_lite.h"

#include <cstdint>
#include <string>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// Packed to 12 bytes, so that a cache node (id, record, chain link) takes 24 bytes, not 32: the
// cache holds a record for most atoms of the design.
struct __attribute__((packed, aligned(4))) TAVRO_DUP_REG_FANOUT_INFO {
    CDB_ATOM_OTERM* m_clock_oterm = nullptr;  // the first clock source found; null when none
    bool m_visited : 1 = false;               // computation started
    bool m_complete : 1 = false;              // computation finished
    bool m_clock_inverted : 1 = false;
    bool m_multiple_clocks : 1 = false;       // more than one (clock source, inversion) reached
    bool m_feeds_aclear : 1 = false;
    bool m_feeds_non_aclear : 1 = false;
    bool m_crosses_partition : 1 = false;
    bool m_local_transfer : 1 = false;

    // "clock_oterm=<path> invert=Y vis=Y compl=Y multi=N aclr=N/Y part=N/Y".
    std::string to_string() const;
};
static_assert(sizeof(TAVRO_DUP_REG_FANOUT_INFO) == 12);

using TAVRO_DUP_REG_FANOUT_CACHE = KTL_HASH_LITE<uint32_t, TAVRO_DUP_REG_FANOUT_INFO>;

// Logic cells and logic modules are looked through; every other atom is a terminal.
bool tavro_dup_reg_looks_through(const CDB_ATOM_NODE* atom);
// Port type 39 or 40, or a clear (port type 6) that does not clear synchronously.
bool tavro_dup_reg_is_aclear_input(const CDB_ATOM_ITERM* iterm);
// The connection crosses a partition boundary: its driver differs between modes 1 and 0.
bool tavro_dup_reg_crosses_partition(const CDB_ATOM_ITERM* iterm);

// The atom's record, computed on first use (iteratively: a chain of any length costs no stack).
// A cell met again on the path being computed returns its partial record. With `verbose`, each
// step is printed when level-2 debug output is on.
TAVRO_DUP_REG_FANOUT_INFO& get_fanout_info(const CDB_ATOM_NODE* atom, TAVRO_DUP_REG_FANOUT_CACHE& cache, bool verbose);

// Fills an empty record with the clock of a terminal atom: the source of its clock inputs
// (through boundary ports unless dup_regs_for_retiming_bport_clock is on) and their inversion;
// several different ones make it multiple. A record that is not empty is reported as an internal
// error and filled all the same.
void find_terminal_clock(TAVRO_DUP_REG_FANOUT_INFO& info, const CDB_ATOM_NODE* atom);
