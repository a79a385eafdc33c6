// Time borrowing: the borrow each time-borrowing register takes in the long-path corners.
#include "tsm/tsm_sta.h"

#include <algorithm>

namespace {

constexpr int MAX_ROUNDS = 8;  // borrowing spreads along chains of borrowing registers

// Sets each borrowing register's borrow to what its setup needs within its window; true when
// some borrow changed.
bool settle_borrow(TDB_NETLIST& netlist, const STA_RESULTS& results) {
    bool changed = false;
    for (const STA_CORNER_RESULT& corner : results.corners()) {
        if (!corner.long_path) continue;
        TDB_BORROW_DB* db = netlist.get_corner_manager()->get_current_borrow_db(corner.corner);
        if (db == nullptr) continue;
        for (int32_t id : results.graph().registers) {
            const TDB_NODE* node = netlist.get_node(id);
            if ((node->get_flags() & TDB_NODE_TIME_BORROWING) == 0) continue;
            const STA_SLACK slack = results.worst_node_slack(corner, true, *node);
            const int32_t current = results.borrow_of(corner, id);
            const int32_t need = slack.valid() ? std::max<int32_t>(0, current - slack.slack) : 0;
            const std::array<int, 2> before = db->get_borrow(id);
            const TDB_NODE* pin = tdb_register_clock_pin(node);  // the window is the pulse of the clock input
            const int rise_window = pin ? pin->get_micro_delay(TDB_MICRO_PULSE_RISE, corner.corner) : 0;
            const int fall_window = pin ? pin->get_micro_delay(TDB_MICRO_PULSE_FALL, corner.corner) : 0;
            db->set_borrow(id, std::min(need, rise_window), std::min(need, fall_window));
            changed = changed || db->get_borrow(id) != before;
        }
    }
    return changed;
}

}  // namespace

bool sta_compute_optimal_time_borrowing(bool) {
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (netlist == nullptr || !sta_full_update_timing()) return false;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        if (!settle_borrow(*netlist, *sta_get_db_mgr()->get_results())) break;
        sta_full_update_timing();
    }
    return true;
}

void sta_create_empty_borrow_db() {
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (netlist == nullptr) return;
    TDB_CORNER_MANAGER* corners = netlist->get_corner_manager();
    for (const auto& corner : corners->corners()) corners->get_current_borrow_db(corner.get())->clear();
}
