/*
 * Supplies the rules by which the fanout walk builds its records. A terminal atom gets its clock
 * from find_terminal_clock; a looked-through cell collects the records of its fanout through
 * tavro_dup_reg_merge_fanout, so facts travel from the driven atoms back to the driver.
 * get_fanout_info starts a walk over the caller's cache, and calls that pass the same cache share
 * its records.
 */
#include "netlist_ops/tavro_dup_reg_fanout_info.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "netlist_ops/tavro_dup_reg_debug.h"
#include "netlist_ops/tavro_dup_reg_fanout_walk.h"
#include "netlist_ops/tavro_dup_reg_texts.h"

namespace {

char fanout_flag_char(bool flag) { return flag ? 'Y' : 'N'; }

}  // namespace

// Merging only adds: reach flags are never cleared, and a clock is stored only while the record
// has none. The order of merges therefore decides which clock is kept, but not whether the record
// becomes multiple.
void tavro_dup_reg_merge_fanout(TAVRO_DUP_REG_FANOUT_INFO& info, const TAVRO_DUP_REG_FANOUT_INFO& fanout,
                                const CDB_ATOM_ITERM* iterm) {
    if (fanout.m_multiple_clocks) {
        info.m_multiple_clocks = true;
        if (!info.m_clock_oterm) {
            info.m_clock_oterm = fanout.m_clock_oterm;
            info.m_clock_inverted = fanout.m_clock_inverted;
        }
    } else if (fanout.m_clock_oterm) {
        if (!info.m_clock_oterm) {
            info.m_clock_oterm = fanout.m_clock_oterm;
            info.m_clock_inverted = fanout.m_clock_inverted;
        } else if (fanout.m_clock_oterm != info.m_clock_oterm || fanout.m_clock_inverted != info.m_clock_inverted) {
            // Inversion is part of a clock's identity: clk merged after clk inverted makes the
            // record multiple, with the first pair kept. A fanout without a clock changes nothing
            // here.
            info.m_multiple_clocks = true;
        }
    }
    info.m_feeds_aclear |= fanout.m_feeds_aclear;
    info.m_feeds_non_aclear |= fanout.m_feeds_non_aclear;
    info.m_crosses_partition |= fanout.m_crosses_partition;
    info.m_local_transfer |= fanout.m_local_transfer;
    // A terminal's own record holds only its clock, so the kind of input is judged at the
    // connection. For a looked-through cell, the flags merged above already tell what lies behind
    // it.
    if (!tavro_dup_reg_looks_through(iterm->get_my_node())) {
        if (tavro_dup_reg_is_aclear_input(iterm)) info.m_feeds_aclear = true;
        else info.m_feeds_non_aclear = true;
    }
    // Both flags can end up set, when one connection on the way crosses a boundary and another
    // does not.
    if (tavro_dup_reg_crosses_partition(iterm)) info.m_crosses_partition = true;
    else info.m_local_transfer = true;
}


std::string TAVRO_DUP_REG_FANOUT_INFO::to_string() const {
    const std::string clock = m_clock_oterm ? m_clock_oterm->get_string_hpath() : DUP_REG_TEXT::NO_CLOCK;
    return tavro_format(DUP_REG_TEXT::RECORD, clock, fanout_flag_char(m_clock_inverted), fanout_flag_char(m_visited),
                        fanout_flag_char(m_complete), fanout_flag_char(m_multiple_clocks), fanout_flag_char(m_feeds_aclear),
                        fanout_flag_char(m_feeds_non_aclear), fanout_flag_char(m_crosses_partition),
                        fanout_flag_char(m_local_transfer));
}

bool tavro_dup_reg_looks_through(const CDB_ATOM_NODE* atom) { return atom->is_lcell() || atom->is_logic_module(); }

bool tavro_dup_reg_is_aclear_input(const CDB_ATOM_ITERM* iterm) {
    switch (iterm->get_port_type()) {
        case DB_PORT_ACLR0:
        case DB_PORT_ACLR1: return true;
        // This port type serves both kinds of clear, so the terminal itself has to be asked.
        case DB_PORT_ACLR: return !CUT_ATOM_UTIL::is_clear_iterm_sclear(iterm);
        default: return false;
    }
}

bool tavro_dup_reg_crosses_partition(const CDB_ATOM_ITERM* iterm) {
    return iterm->get_source(CDB_TRAVERSE_HIERARCHY) != iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
}

// The walk object lasts for this call only; the returned record lies in the cache and must not be
// used after the cache is gone.
TAVRO_DUP_REG_FANOUT_INFO& get_fanout_info(const CDB_ATOM_NODE* atom, TAVRO_DUP_REG_FANOUT_CACHE& cache, bool verbose) {
    return TAVRO_DUP_REG_FANOUT_WALK<TAVRO_DUP_REG_FANOUT_CACHE>(cache, verbose).run(atom);
}

void find_terminal_clock(TAVRO_DUP_REG_FANOUT_INFO& info, const CDB_ATOM_NODE* atom) {
    if (info.m_clock_oterm != nullptr || info.m_multiple_clocks)
        MSG_INTERNAL_ERROR::report("m_clock_oterm == nullptr && !m_multiple_clocks", TAVRO_MODULE_TAG, DUP_REG_SOURCE_FILE,
                                   __LINE__);
    // Read once and then fixed, which keeps records comparable: clock sources are compared by
    // pointer, and the two modes can give different outputs for one clock.
    static const bool clock_as_it_enters = cfg_is_on(DUP_REG_TEXT::BPORT_CLOCK, false);
    const CDB_TRAVERSE mode = clock_as_it_enters ? CDB_TRAVERSE_THIS_NETLIST : CDB_TRAVERSE_HIERARCHY;
    for (const CDB_ATOM_ITERM* iterm : atom->citerms()) {
        CDB_ATOM_OTERM* source = CUT_ATOM_UTIL::is_iterm_clock(iterm) ? iterm->get_source(mode) : nullptr;
        // A clock input without a source is passed over and does not count as another clock.
        if (!source) continue;
        if (!info.m_clock_oterm) {
            if (info.m_multiple_clocks) DUP_REG_INTERNAL_ERROR("!m_multiple_clocks");
            info.m_clock_oterm = source;
            info.m_clock_inverted = iterm->is_inverted();
        } else if (source != info.m_clock_oterm || iterm->is_inverted() != info.m_clock_inverted) {
            // One disagreement settles the matter. Inputs from A, A and B leave A in the record
            // and set the flag at the third.
            info.m_multiple_clocks = true;
            break;
        }
    }
}
