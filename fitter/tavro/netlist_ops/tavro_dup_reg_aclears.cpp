// Duplication for asynchronous clears: the part of the register's fanout (through partition
// boundaries) that reaches asynchronous clears moves to one duplicate.
#include "ccl/ccl_cfg_ini.h"
#include "netlist_ops/tavro_dup_reg_debug.h"
#include "netlist_ops/tavro_dup_reg_passes.h"
#include "netlist_ops/tavro_dup_reg_texts.h"

namespace {

// Whether the terminal moves: a logic cell whose fanout reaches an asynchronous clear, or an
// asynchronous clear input of any other atom.
bool iterm_feeds_aclear(const CDB_ATOM_ITERM* iterm, TAVRO_DUP_REG_FANOUT_CACHE& cache, bool extra_verbose) {
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    // An atom that is not looked through is judged by the terminal itself, whatever its own
    // outputs drive.
    if (!tavro_dup_reg_looks_through(atom)) return tavro_dup_reg_is_aclear_input(iterm);
    // The cache is handed in by the caller, so it can serve more than one terminal and register.
    const TAVRO_DUP_REG_FANOUT_INFO& info = get_fanout_info(atom, cache, extra_verbose);
    tavro_dup_reg_debug(extra_verbose, DUP_REG_TEXT::LCELL_INFO, info);
    return info.m_feeds_aclear;
}

}  // namespace

void dup_regs_for_aclears(FITCC_ENV* env, CDB_ATOM_NODE* reg, CDB_ATOM_NODE*& next, uint32_t& per_reg_count,
                          uint32_t per_reg_limit, uint32_t& total, uint32_t total_limit,
                          TAVRO_DUP_REG_FANOUT_CACHE& cache, AMM_ATOM_MOD_UTILITY* amu, bool verbose,
                          bool extra_verbose) {
    // Read on the first call and kept for the process.
    static const bool enabled = cfg_is_on(DUP_REG_TEXT::FOR_ACLEARS, true);
    if (!enabled) return;
    if (total >= total_limit) {
        // A reference to shared state, so the total limit is reported once and not again for each
        // further register.
        bool& limit_reported = tavro_dup_reg_limit_reported().aclears;
        if (!limit_reported) tavro_dup_reg_debug(verbose, DUP_REG_TEXT::ACLEARS_LIMIT, total);
        limit_reported = true;
        return;
    }
    if (per_reg_count >= per_reg_limit) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::HIT_PER_REG, per_reg_count);
        return;
    }
    // The register stays available to the caller unless its whole fanout turns out to reach
    // clears. The early returns above leave next as the caller set it.
    next = reg;
    tavro_dup_reg_debug(verbose, DUP_REG_TEXT::CHECKING_ACLEARS, reg);

    TAVRO_DUP_REG_ITERM_GROUP moving;
    bool staying = false;
    for (CDB_ATOM_ITERM* iterm : reg->get_output_term_by_type(DB_OPORT_REGOUT, 0)->fanout(CDB_TRAVERSE_HIERARCHY)) {
        const CDB_ATOM_NODE* atom = iterm->get_my_node();
        tavro_dup_reg_debug(extra_verbose, DUP_REG_TEXT::CHECKING_ITERM, atom, iterm);
        if (iterm_feeds_aclear(iterm, cache, extra_verbose)) {
            tavro_dup_reg_debug(verbose, DUP_REG_TEXT::FEEDS_ACLEAR, reg, atom, iterm);
            moving.push_back(iterm);
        } else {
            tavro_dup_reg_debug(verbose, DUP_REG_TEXT::FEEDS_NON_ACLEAR, reg, atom, iterm);
            staying = true;
        }
    }

    if (moving.empty()) {
        // With nothing to move, the register is left alone and next still points to it.
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::NO_ACLEAR_ITERMS, reg);
    } else if (staying) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::ACLEAR_ITERMS, reg, moving.size());
        // Splits only a mixed fanout. With five terminals of which two reach clears, those two
        // move to the duplicate, three stay, and both counters rise by one.
        duplicate_and_move_iterms(env, reg, {moving}, amu, verbose);
        ++total;
        ++per_reg_count;
    } else {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::NO_NON_ACLEAR_ITERMS, reg);
        // Everything feeds clears, so a split would leave the original without fanout. No
        // duplicate is made, and null tells the caller there is no register to go on with.
        next = nullptr;
    }
}
