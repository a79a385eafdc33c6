#pragma once
// The three passes of the register duplication and the step they share. Each pass looks at the
// fanout of one register R, groups the input terminals that should move to duplicates of R and
// has the duplicates made. Contract of a pass: `next` is left at R when the later passes are
// still to look at it and set to null when they are not; `per_reg_count` and `total` rise by the
// duplicates the pass accounts for; the limits are unsigned (-1 reads as no limit).
#include "netlist_ops/tavro_dup_reg_fanout_info.h"

#include <cstdint>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class FITCC_ENV;

using TAVRO_DUP_REG_ITERM_GROUP = std::vector<CDB_ATOM_ITERM*>;

// Pass 1: one group per fanout terminal that crosses a partition boundary (or one for all of
// them), duplicated when R keeps local fanout or there are several groups.
void dup_regs_for_partitions(FITCC_ENV* env, CDB_ATOM_NODE* reg, CDB_ATOM_NODE*& next, uint32_t& per_reg_count,
                             uint32_t per_reg_limit, uint32_t& total, uint32_t total_limit,
                             TAVRO_DUP_REG_FANOUT_CACHE& cache, AMM_ATOM_MOD_UTILITY* amu, bool verbose,
                             bool extra_verbose);
// Pass 2: the fanout that reaches asynchronous clears moves to one duplicate.
void dup_regs_for_aclears(FITCC_ENV* env, CDB_ATOM_NODE* reg, CDB_ATOM_NODE*& next, uint32_t& per_reg_count,
                          uint32_t per_reg_limit, uint32_t& total, uint32_t total_limit,
                          TAVRO_DUP_REG_FANOUT_CACHE& cache, AMM_ATOM_MOD_UTILITY* amu, bool verbose,
                          bool extra_verbose);
// Pass 3: the fanout that reaches another clock (or no single clock) moves to one duplicate.
void dup_regs_for_diff_clocks(FITCC_ENV* env, CDB_ATOM_NODE* reg, CDB_ATOM_NODE*& next, uint32_t& per_reg_count,
                              uint32_t per_reg_limit, uint32_t& total, uint32_t total_limit,
                              TAVRO_DUP_REG_FANOUT_CACHE& cache, AMM_ATOM_MOD_UTILITY* amu, bool verbose,
                              bool extra_verbose);

// One duplicate of R per group, in group order, carrying R's location constraints; each group's
// terminals move to their duplicate. Returns the duplicates.
std::vector<CDB_ATOM_NODE*> duplicate_and_move_iterms(FITCC_ENV* env, CDB_ATOM_NODE* reg,
                                                      const std::vector<TAVRO_DUP_REG_ITERM_GROUP>& groups,
                                                      AMM_ATOM_MOD_UTILITY* amu, bool verbose);

// The process-wide flags that a pass has reported reaching its total limit; never cleared.
struct TAVRO_DUP_REG_LIMIT_REPORTED {
    bool partitions = false;
    bool aclears = false;
    bool diff_clocks = false;
};
TAVRO_DUP_REG_LIMIT_REPORTED& tavro_dup_reg_limit_reported();
