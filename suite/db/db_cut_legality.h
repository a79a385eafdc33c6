#pragma once
// The legality check of an atom netlist over all hierarchy levels. Rules:
// - required inputs are driven: a register's data and clock, a RAM's or LUTRAM's clock, an
//   output buffer's input, a PLL's reference clock, and the input of every output port of a child
//   netlist;
// - every blackbox link is whole: the child netlist's port counts match the blackbox's boundary
//   terminals, and the child names that blackbox as its parent;
// - one atom per site: no two atoms share a location index other than -1;
// - ALE size: a logic cell uses at most 6 inputs.
// Each violation is posted as an error message, up to the detail limit (a negative limit: all),
// followed by one summary error with the count; nothing is posted when quiet. Atoms of the
// netlists to skip are not checked. True when nothing is violated.
#include "db/db_cdb_atom.h"

#include <set>

class HDB_NAMESPACE;

bool cut_legality_check_atom_netlist(int family, int detail_message_limit, CDB_ATOM_NETLIST* netlist, bool* violated,
                                     bool stop_at_first, bool quiet, const std::set<const CDB_ATOM_NETLIST*>& netlists_to_skip);

// The number of violations the check details: 100 for every namespace.
int cut_get_drc_detail_message_limit_from_global_namespace(const HDB_NAMESPACE* ns);
