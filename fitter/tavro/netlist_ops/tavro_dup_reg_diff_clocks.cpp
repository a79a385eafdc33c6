// Duplication for different clocks: the part of the register's fanout (through partition
// boundaries) that reaches registers of another clock, or of no single clock, moves to one
// duplicate.
#include "ccl/ccl_cfg_ini.h"
#include "netlist_ops/tavro_dup_reg_debug.h"
#include "netlist_ops/tavro_dup_reg_passes.h"
#include "netlist_ops/tavro_dup_reg_texts.h"

// Makes at most one duplicate per call, however many foreign clocks the fanout reaches. On return
// next is null only when the whole fanout reaches other clocks, which leaves nothing to separate.
// With the option off, next keeps the value the caller gave it.
void dup_regs_for_diff_clocks(FITCC_ENV* env, CDB_ATOM_NODE* reg, CDB_ATOM_NODE*& next, uint32_t& per_reg_count,
                              uint32_t per_reg_limit, uint32_t& total, uint32_t total_limit,
                              TAVRO_DUP_REG_FANOUT_CACHE& cache, AMM_ATOM_MOD_UTILITY* amu, bool verbose,
                              bool extra_verbose) {
    static const bool enabled = cfg_is_on(DUP_REG_TEXT::FOR_DIFF_CLOCKS, true);
    if (!enabled) return;
    next = reg;
    if (total >= total_limit) {
        bool& limit_reported = tavro_dup_reg_limit_reported().diff_clocks;
        if (!limit_reported) tavro_dup_reg_debug(verbose, DUP_REG_TEXT::DIFF_CLOCKS_LIMIT, total);
        limit_reported = true;
        return;
    }
    // The count carries over from the earlier passes on the same register, so their duplicates use
    // up this limit too.
    if (per_reg_count >= per_reg_limit) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::HIT_PER_REG, per_reg_count);
        return;
    }
    tavro_dup_reg_debug(verbose, DUP_REG_TEXT::CHECKING_CLOCKS, reg);
    const CDB_ATOM_ITERM* clock_input = reg->get_input_term_by_type(DB_PORT_CLK, 0);
    const CDB_ATOM_OTERM* clock = clock_input ? clock_input->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
    if (!clock) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::NO_CLOCK_ITERM, reg);
        return;
    }
    const bool inverted = clock_input->is_inverted();

    TAVRO_DUP_REG_ITERM_GROUP moving;
    bool staying = false;
    // Terminals are only collected here and reconnected after the loop, because moving one changes
    // the fanout being walked.
    for (CDB_ATOM_ITERM* iterm : reg->get_output_term_by_type(DB_OPORT_REGOUT, 0)->fanout(CDB_TRAVERSE_HIERARCHY)) {
        const CDB_ATOM_NODE* atom = iterm->get_my_node();
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::CHECKING_ITERM, atom, iterm);
        const TAVRO_DUP_REG_FANOUT_INFO& info = get_fanout_info(atom, cache, extra_verbose);
        tavro_dup_reg_debug(extra_verbose, DUP_REG_TEXT::INFO, info);
        // The clock is not null here, so a record without any clock also counts as different. The
        // same source with the opposite inversion differs as well: a register on clk moves a
        // terminal whose record says clk inverted.
        if (info.m_multiple_clocks || info.m_clock_oterm != clock || info.m_clock_inverted != inverted) {
            tavro_dup_reg_debug(verbose, DUP_REG_TEXT::FEEDS_DIFFERENT_CLOCK, reg, atom, iterm);
            moving.push_back(iterm);
        } else {
            tavro_dup_reg_debug(verbose, DUP_REG_TEXT::FEEDS_SAME_CLOCK, reg, atom, iterm);
            staying = true;
        }
    }

    if (moving.empty()) {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::NO_DIFF_CLOCK_ITERMS, reg);
    } else if (staying) {
        // Only a mixed fanout is split. With five terminals, two of them on another clock, one
        // duplicate takes those two, the register keeps three, and both counts rise by one.
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::DIFF_CLOCK_ITERMS, reg, moving.size());
        duplicate_and_move_iterms(env, reg, {moving}, amu, verbose);
        ++total;
        ++per_reg_count;
    } else {
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::NO_SAME_CLOCK_ITERMS, reg);
        next = nullptr;
    }
}
