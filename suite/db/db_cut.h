#pragma once
// Netlist utilities: predicates over atoms and terminals that passes share, and the wire LUT.
// All predicates are const and safe from many threads; a null atom or terminal answers false.
//
// A zipi-marked register is a register with the zipi setting (it may sit in the routing fabric);
// a bypassed zipi register also carries the bypass setting. A wire LUT is a logic cell with one
// connected input whose LUT mask passes that input through; one with the routing mark passes a
// global signal on (CDB_ATOM_ITERM::is_global looks through it).
#include "db/db_cdb_atom.h"

#include <string>
#include <vector>

// The register setting that marks a zipi register as bypassed (its data passes straight through).
inline constexpr CDB_ATOM_SETTING CUT_SETTING_REGISTER_BYPASS = CDB_ATOM_SETTING(402);
// The routing mark of a wire LUT that the router placed to carry a signal (a global one included).
inline constexpr CDB_ATOM_SETTING CUT_SETTING_WIRE_LUT_FOR_ROUTING = CDB_ATOM_SETTING(413);

class CUT_ATOM_UTIL {
public:
    static bool is_zipi_marked_reg(const CDB_ATOM_NODE* atom);
    // Zipi-marked and placed: on a routing element (location index below -1) when on_routing is
    // set, anywhere (any index but -1) otherwise.
    static bool is_zipi_marked_reg_with_place_check(const CDB_ATOM_NODE* atom, bool on_routing);
    // A register that is neither zipi-marked nor packed into an I/O cell: it belongs in a LAB.
    static bool is_lab_marked_reg(const CDB_ATOM_NODE* atom);
    static bool is_iterm_clock(const CDB_ATOM_ITERM* iterm);
    // A clear input (port type 6) that clears synchronously: it carries the DB_PORT_SCLR usage.
    static bool is_clear_iterm_sclear(const CDB_ATOM_ITERM* iterm);
    // A register of an I/O cell (its default device element is an I/O register site).
    static bool is_periphery_ff(const CDB_ATOM_NODE* atom);
    // I/O buffers and pads, PLLs, clock buffers and periphery blocks are placed only in the periphery.
    static bool must_be_in_periphery(const CDB_ATOM_NODE* atom);
    // Ports and blackboxes: atoms on a hierarchy boundary.
    static bool is_hierarchical(const CDB_ATOM_NODE* atom);
    // Records the count of registers of the netlist (all levels) under the label in the call
    // journal ("CUT_ATOM_UTIL::check_preserved_ffs_from_rtl"); the answer of the journal.
    static bool check_preserved_ffs_from_rtl(CDB_ATOM_NETLIST* netlist, const std::string& label);
};

class CUT_ZIPI_UTIL {
public:
    // A register whose only connected inputs are its data and its (not inverted) clock.
    static bool is_ff_atom_a_simple_ff(const CDB_ATOM_NODE* atom);
    static bool is_ff_bypassed(const CDB_ATOM_NODE* atom);
};

class CDB_LUTMASK;

class CUT_LCELL_UTIL {
public:
    // Sets the cell's sum LUT mask; the flag (whether to trim unused inputs) is ignored here.
    static void set_sum_lutmask(CDB_ATOM_NODE* cell, const CDB_LUTMASK& mask, bool trim_inputs);
    static bool atom_is_wire_lut(const CDB_ATOM_NODE* atom);
    // A wire LUT that carries the routing mark.
    static bool atom_is_wire_lut_used_for_routing(const CDB_ATOM_NODE* atom);
    // The connected input of a wire LUT; null for any other atom.
    static CDB_ATOM_ITERM* get_wire_lut_iterm(const CDB_ATOM_NODE* atom);
    // A new wire LUT in the netlist (null when the netlist is null or not modifiable). With a
    // source, its input is connected to it; with a sink, the sink is moved onto its output.
    static CDB_ATOM_NODE* create_wire_lcell_atom(const std::string& name, CDB_ATOM_OTERM* source, CDB_ATOM_ITERM* sink,
                                                 CDB_ATOM_NETLIST* netlist);
    // Carry chains: logic cells linked from a carry output to the next cell's carry input. A cell
    // is part of a chain when either of its carry terminals links it to another logic cell.
    static bool is_atom_part_of_chain(const CDB_ATOM_NODE* atom);
    // The cells of the atom's chain from its head in chain order (a ring from the atom); empty
    // when the atom is in no chain.
    static std::vector<CDB_ATOM_NODE*> get_atoms_in_chain(const CDB_ATOM_NODE* atom);
};
