#pragma once
// The clock-enable and clear removal that early retiming may run first: every register's clock
// enable and asynchronous clear are cut from their drivers, optionally deleted, and the logic
// cells left driving nothing are deleted level by level. The changes stay in the netlist.
// Internal to the retimer.
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class FITCC_ENV;

// The whole removal over the atom netlist (blackboxes' contents included), then the counts line.
void remove_ce_aclr_for_early_retiming(FITCC_ENV* env);
// Cuts one input from its source (and deletes it when asked), taints its register and appends its
// driver to `dangling` when that is a logic cell left without fanout.
void remove_ce_aclr_iterm(FITCC_ENV* env, CDB_ATOM_ITERM* iterm, bool delete_iterm, std::vector<CDB_ATOM_NODE*>& dangling);
// Deletes the dangling cells that the modification rules allow, then the cells that became
// dangling through them, until none is left; empties the vector.
void remove_dangling_luts(FITCC_ENV* env, std::vector<CDB_ATOM_NODE*>& dangling);
