#pragma once
// The passes that expand_nodes_to_keep runs over one partition's keep set, sweep after sweep.
// Every pass only adds atoms. A pass that walks the keep set collects what it adds and inserts
// after the walk (an insert may rehash the set under its iterator); it walks the atoms by
// ascending id where the order decides what it adds.
#include "rudi/tavro_rudi_expansion.h"

// ---- Fabric --------------------------------------------------------------------------------
// Whole carry chains of kept cells; with the switches, one load of each sum output and the
// registers driving the chain cells.
void expand_chains(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// Every driver of a kept logic cell with seven or more driven inputs or a wide-LUT input.
void expand_wide_luts(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// One load of each output of a kept LUTRAM.
void expand_lutram_fanout(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// Registers that feed a kept logic cell through an input mapped to "QFB".
void expand_qfbk(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// Secondary-signal and zipi drivers of kept registers, and one load of zipi, bypassed and
// clock-skew registers; prints its three count lines.
void expand_ffs(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// A register whose time borrow or pulse-width level reaches the thresholds (options read once).
bool has_clock_skew_settings(const CDB_ATOM_NODE* atom);
// One load of each kept output that drives a global input.
void rudi_expand_global_fanout(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);

// ---- Periphery and hierarchy ---------------------------------------------------------------
// Pad partners, peripheral loads of input pads, the cones of periphery atoms, and the driving
// cone of every logic cell that drives a global net.
void expand_peripheral(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// Top partition: the logic from each kept port to the first registers (every top port must be
// kept when the top grabs its ports). Elsewhere: the direct neighbours of kept ports. Everywhere:
// the direct neighbours of kept blackboxes.
void expand_hierarchical(const KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// The drivers and the non-blackbox loads one connection away, global ones left out on request.
void keep_direct_neighbours(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set, bool skip_globals);

// ---- Site grouping -------------------------------------------------------------------------
// Atoms sharing a LUTRAM slice, a RAM site, or (bypassed registers) an ALM slice with kept ones.
void expand_lutram_slices(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
void expand_ram_slices(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
void expand_bypassed_ffs(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// From every kept logic module: its single-fanout chain and its driver chain. True when it added.
bool expand_logic_module_chains(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// Follows output 0 while it has exactly one load, and input 2 to its driver, until an atom is
// already kept. True when it added.
bool keep_single_fanout_chain(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set);
bool keep_driver_chain(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set);
// Every atom of a logic-module ALM that holds a kept atom, and the drivers of its registers.
// True when it added.
bool expand_logic_module_alms(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, const RUDI_ALM_LOCATION& get_alm_location);
