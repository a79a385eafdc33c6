// Duplication across partition boundaries: the register's fanout inside its partition is sorted
// into local terminals and terminals that cross a boundary (directly, or through logic cells when
// the transitive option is on); crossing terminals move to duplicates.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "netlist_ops/tavro_dup_reg_debug.h"
#include "netlist_ops/tavro_dup_reg_passes.h"
#include "netlist_ops/tavro_dup_reg_texts.h"

namespace {

struct DUP_PARTITION_OPTIONS {
    bool enabled = cfg_is_on(DUP_REG_TEXT::FOR_PARTITIONS, true);
    bool per_boundary_port = cfg_is_on(DUP_REG_TEXT::PER_BOUNDARY_PORT, true);
    bool transitive = cfg_is_on(DUP_REG_TEXT::TRANSITIVE_PARTITION, true);
};

}  // namespace

// Each group gathered here becomes one duplicate. On return next is null when the loop met no
// local terminal, which makes the driver skip the later passes for this register.
void dup_regs_for_partitions(FITCC_ENV* env, CDB_ATOM_NODE* reg, CDB_ATOM_NODE*& next, uint32_t& per_reg_count,
                             uint32_t per_reg_limit, uint32_t& total, uint32_t total_limit,
                             TAVRO_DUP_REG_FANOUT_CACHE& cache, AMM_ATOM_MOD_UTILITY* amu, bool verbose,
                             bool extra_verbose) {
    static const DUP_PARTITION_OPTIONS options;
    next = reg;
    if (!options.enabled) return;
    bool& limit_reported = tavro_dup_reg_limit_reported().partitions;
    if (total >= total_limit) {
        if (!limit_reported) {
            tavro_dup_reg_level2(DUP_REG_TEXT::PARTITIONS_LIMIT, total_limit);
            limit_reported = true;
        }
        return;
    }
    tavro_dup_reg_debug(verbose, DUP_REG_TEXT::CHECKING_PARTITIONS, reg);

    std::vector<TAVRO_DUP_REG_ITERM_GROUP> groups;
    bool local_transfer = false;
    // The walk stays in this netlist so that boundary ports show up as terminals themselves; a
    // walk through the hierarchy would go on to what lies behind them.
    for (CDB_ATOM_ITERM* iterm : reg->get_output_term_by_type(DB_OPORT_REGOUT, 0)->fanout(CDB_TRAVERSE_THIS_NETLIST)) {
        const CDB_ATOM_NODE* atom = iterm->get_my_node();
        tavro_dup_reg_debug(extra_verbose, DUP_REG_TEXT::CHECKING_ITERM, atom, iterm);
        // Ports and black boxes count as crossing without a lookup. Any other atom is local unless
        // the transitive option is on and its record crosses a boundary; a cell that reaches both
        // sides counts as crossing.
        if (!atom->is_port() && !atom->is_blackbox()) {
            bool crossing = false;
            if (options.transitive) {
                const TAVRO_DUP_REG_FANOUT_INFO& info = get_fanout_info(atom, cache, extra_verbose);
                tavro_dup_reg_debug(extra_verbose, DUP_REG_TEXT::INFO, info);
                crossing = info.m_crosses_partition;
            }
            if (!crossing) {
                local_transfer = true;
                continue;
            }
        }
        // With three crossing terminals and one local, the per-port option gives three groups of
        // one; without it, one group holds all three. Limits are checked only when a group is
        // opened, as joining one costs no further duplicate.
        if (options.per_boundary_port || groups.empty()) {
            if (per_reg_count >= per_reg_limit) {
                tavro_dup_reg_level2(DUP_REG_TEXT::HIT_PER_ATOM, reg, per_reg_limit);
                // Leaving the loop keeps the groups gathered so far, which are still handled
                // below; the remaining terminals stay on reg.
                break;
            }
            if (total >= total_limit) {
                tavro_dup_reg_level2(DUP_REG_TEXT::PARTITIONS_LIMIT_AT, reg, total_limit);
                // Also silences the general limit text at the top for later registers.
                limit_reported = true;
                break;
            }
            groups.push_back({iterm});
            // Counted when the group is planned, before any duplicate exists, so that the checks
            // above see this register's earlier groups.
            ++per_reg_count;
            ++total;
        } else {
            if (groups.size() != 1) DUP_REG_INTERNAL_ERROR("iterm_collections.size() == 1");
            groups.front().push_back(iterm);
        }
    }

    if (!local_transfer) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::NO_LOCAL_TRANSFERS, reg);
        // Only steers the caller; the duplication below works from reg and still goes ahead.
        next = nullptr;
    }
    if (groups.empty()) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::NO_BOUNDARIES, reg);
        return;
    }
    // A single group with no local terminal is not split, as there is no second kind of
    // destination to part it from. One crossing and one local terminal are enough for a duplicate.
    if (groups.size() >= 2 || local_transfer) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::DUPLICATING_FOR_PARTITIONS, reg, groups.size());
        duplicate_and_move_iterms(env, reg, groups, amu, verbose);
    } else {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::ONLY_ONE_FOR_PARTITIONS, reg);
    }
}
