// Tightening: each pulse-mux group goes back to the narrowest level that still covers the borrow
// its registers use with the widened pulses.
#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "late_fixes/tavro_tbff_check.h"
#include "late_fixes/tavro_tbff_fanin.h"

#include <algorithm>

// Finds the lowest level whose pulse still covers the borrow on one edge. The micro delay was
// measured at the present level, so exchanging that level's lower bound for another's predicts the
// delay there. With lower bounds 112, 144 and 160, present level 2, micro delay 170 and borrow
// 150, base is 10: level 1 gives 154 and suffices, level 0 gives 122 and does not, so the result
// is 1.
int tbff_edge_pulse_need(int borrow, int micro_delay, int lower_0, int lower_1, int lower_present) {
    // Capping at the measured delay keeps the result from exceeding the present level, whose own
    // prediction equals that delay.
    const int limit = std::min(borrow, micro_delay);
    const int base = micro_delay - lower_present;
    if (lower_1 + base < limit) return 2;
    if (lower_0 + base < limit) return 1;
    return 0;
}

// Fills m_node_borrow, which register_pulse_need reads, so it has to run before the tightening.
void TBFF_OPTIMIZATION_HV::collect_borrow_values() {
    for (const TDB_TIMING_MODEL& model : m_timing_models) {
        const TDB_CORNER* corner = m_corner_manager->get_internal_corner(model);
        const TDB_BORROW_DB* db = m_corner_manager->get_current_borrow_db(corner);
        // A corner without a borrow database leaves no entries, and so does not hold any group at
        // a wider level.
        if (db == nullptr) continue;
        for (const auto& [node_id, clocks] : *db) {
            const TDB_NODE* node = m_netlist->get_node(node_id);
            TBFF_CHECK(node, "node");
            if (clocks.empty()) continue;  // only clipped: no borrow of its own
            // Only the last clock entry of the node counts. Its four values fold into two by
            // taking the larger of each pair: {30, 45, 0, 20} gives 45 and 20.
            const TDB_BORROW_DB::BORROWS& last = clocks.rbegin()->second;
            const TBFF_BORROW borrow{std::max(last[0], last[1]), std::max(last[2], last[3])};
            m_node_borrow.insert(node, TBFF_NODE_BORROWS{}).first->value.insert(corner, borrow);
        }
    }
}

// The level one register needs at the group's present level: per corner and side (rise with
// micro delay 3, fall with 4), over the fan-in edges whose source has that pulse.
int TBFF_OPTIMIZATION_HV::register_pulse_need(const TBFF_REGISTER& reg, int cur,
                                              const std::vector<const TDB_CORNER*>& corners) {
    // A register without recorded borrow gets an empty entry here; the loop then skips every
    // corner and the need is 0.
    const TBFF_NODE_BORROWS& borrows = m_node_borrow.insert(reg.m_node, TBFF_NODE_BORROWS{}).first->value;
    int need = 0;
    for (const TDB_CORNER* corner : corners) {
        const auto borrow = borrows.find(corner);
        if (borrow == borrows.end()) continue;
        TBFF_LEVEL_RANGES& ranges = level_ranges(corner, reg.m_pmux_kind);
        const auto lower = [&ranges](unsigned level) { return ranges.insert(level, TBFF_PULSE_RANGE{}).first->value.lower; };
        const int lower_0 = lower(0), lower_1 = lower(1), lower_present = lower(unsigned(cur));
        for (const auto& [kind, side_borrow] : {std::pair{TDB_MICRO_PULSE_RISE, borrow->value.rise},
                                               std::pair{TDB_MICRO_PULSE_FALL, borrow->value.fall}}) {
            int edge_need = 0;
            tbff_for_each_typed_fanin(m_netlist, reg.m_node, [&](const TDB_EDGE* edge) {
                const int micro_delay = edge->get_src_node()->get_micro_delay(kind, corner);
                // The return leaves only the lambda: the remaining edges are still visited, but
                // without work once level 2 is needed.
                if (micro_delay == 0 || edge_need == 2) return;
                edge_need = std::max(edge_need, tbff_edge_pulse_need(side_borrow, micro_delay, lower_0, lower_1, lower_present));
            });
            need = std::max(need, edge_need);
            if (need == 2) return need;
        }
    }
    return need;
}

void TBFF_OPTIMIZATION_HV::tighten_pulse_widths() {
    // Both settings are read on the first call and kept for the life of the process.
    static const bool debug_tighten = cfg_is_on("tavro_debug_tighten_pw");
    static const bool skip_tighten = cfg_is_on("tavro_skip_tighten_pw");
    const bool texts = debug_tighten || tavro_tbff_options().debug;
    const std::vector<const TDB_CORNER*> corners = model_corners();
    std::vector<TBFF_REGISTER> changes;
    for (auto& [pmux, registers] : m_pmux_groups) {
        int32_t& pw = group_level(pmux);
        const int cur = pw;
        // No narrower level exists for this group, so the borrow need not be looked at.
        if (cur == 0 || (cur == 1 && !m_has_pulse_width_0)) {
            if (texts) tavro_debug(TBFF_TEXT::ALREADY_TIGHTEST, pmux);
            continue;
        }
        int need = 0;
        for (const TBFF_REGISTER& reg : registers) {
            need = std::max(need, register_pulse_need(reg, cur, corners));
            if (need == 2) break;
        }
        // Matters for a group at level 2 that needs nothing: it goes to 1 when level 0 is not
        // available.
        if (need == 0 && !m_has_pulse_width_0) need = 1;
        if (need == cur) {
            if (texts) tavro_debug(TBFF_TEXT::STAYS_AT_LEVEL, pmux, cur);
            continue;
        }
        // The need cannot exceed the present level because each edge's limit is capped by the
        // delay measured there, and equality was handled above.
        TBFF_CHECK(need < cur, "min_possible_pw < pulse_width");
        if (texts) tavro_debug(TBFF_TEXT::TIGHTENED_TO_LEVEL, pmux, need);
        // Skipping the tightening only reports it: the map keeps the levels the atoms carry, so
        // that the hold check starts from what is really applied.
        if (skip_tighten) continue;
        // The map must be written before the application, which looks each register's level up
        // there again.
        pw = need;
        changes.insert(changes.end(), registers.begin(), registers.end());
    }
    // One call for all groups, so the configuration run and the netlist rebuild happen once.
    if (!changes.empty()) apply_pulse_widths(changes);
}
