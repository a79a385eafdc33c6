#pragma once
// The engine's register operations that need no device: which registers depopulation takes or
// refuses, and the depopulation itself (a register becomes an unplaced zipi register).
//
// A depopulation candidate is a register that is not a zipi register yet, whose data input is
// driven by a logic cell and whose output drives logic cells only (at least one). It is refused
// when its netlist is not modifiable or it carries "RETIMER_NO_TOUCH"="LOCKED".
#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class TDC_ATOM_NETLIST_TAINT_MANAGER;

struct RTM_DEPOPULATION_SCAN {
    std::vector<CDB_ATOM_NODE*> candidates;
    std::vector<CDB_ATOM_NODE*> refused;
    std::vector<std::string> refusal_reasons;  // one per refused register
};

// The registers of the netlist (all levels) in netlist order.
RTM_DEPOPULATION_SCAN rtm_scan_depopulation(CDB_ATOM_NETLIST& netlist);

// Why a register may not be depopulated; empty when it may.
std::string rtm_refusal_reason(const CDB_ATOM_NODE* reg);

// Marks the register zipi, unplaced, and taints it (taints may be null).
void rtm_make_unplaced_zipi(CDB_ATOM_NODE* reg, TDC_ATOM_NETLIST_TAINT_MANAGER* taints);

// The names of the atoms, space-separated, for the call journal.
std::string rtm_atom_names(const std::vector<CDB_ATOM_NODE*>& atoms);
