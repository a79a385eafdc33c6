// The router's tear-up of a blocking connection during a timing-tamer re-route, through the real
// change manager on the routed built-in design: the blocker's net is given every wire into the
// re-routed sink's pin, so the re-route gets through only by tearing the blocker up.
#include "tavro_spar_fixture.h"
#include "test_support.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_re.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "fitter/vcm/fitter_vcm.h"

#include <climits>
#include <string>
#include <vector>

namespace {

class TavroSparTtRipUp : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(true);
        route_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    }

    int32_t term(const CDB_ATOM_ITERM* iterm) const {
        return routing().term_node(iterm, TAVRO_IR_UTILS::logical_port_of(iterm));
    }
    // The wire element of the pin above a routed sink's terminal, or none.
    int32_t pin_of(const CDB_ATOM_ITERM* iterm) const {
        const int32_t terminal = term(iterm);
        const int32_t pin = terminal == CDB_RE_NONE ? CDB_RE_NONE : routing().parent_node(terminal);
        return pin == CDB_RE_NONE || !cdb_re_is_wire_element(routing().nodes[pin].value) ? CDB_RE_NONE : routing().nodes[pin].value;
    }
    bool reroutable(CDB_ATOM_ITERM* iterm) const {
        return spar->m_ir_utils.has_iterm_routing(iterm) && spar->m_ir_utils.is_iterm_reroutable(iterm) &&
               pin_of(iterm) != CDB_RE_NONE;
    }
    static CDB_ATOM_OTERM* driver_of(const CDB_ATOM_ITERM* iterm) { return iterm->get_source(CDB_TRAVERSE_HIERARCHY); }
    static size_t fanout_of(CDB_ATOM_OTERM* driver) {
        size_t count = 0;
        for (CDB_ATOM_ITERM* sink : driver->fanout(CDB_TRAVERSE_HIERARCHY)) count += sink != nullptr;
        return count;
    }
    // The re-routed sink and its blocker: two routed, re-routable connections of different nets,
    // the blocker's net with this one sink.
    bool choose_pair() {
        std::vector<CDB_ATOM_ITERM*> routed;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            for (CDB_ATOM_ITERM* iterm : atom->iterms())
                if (driver_of(iterm) != nullptr && reroutable(iterm)) routed.push_back(iterm);
        for (CDB_ATOM_ITERM* b : routed) {
            if (fanout_of(driver_of(b)) != 1) continue;
            for (CDB_ATOM_ITERM* x : routed) {
                if (driver_of(x) == driver_of(b) || x->get_my_node() == b->get_my_node()) continue;
                rerouted = x;
                blocked = b;
                return true;
            }
        }
        return false;
    }
    // Hangs every wire into the re-routed sink's pin below the blocker's source.
    void block() {
        const auto pin = static_cast<DEV_GID>(pin_of(rerouted));
        std::vector<DEV_GID> fanins;
        for (auto it = route_info->begin_fanin_gids(pin); it != route_info->end_fanin_gids(pin); ++it) fanins.push_back(*it);
        ASSERT_FALSE(fanins.empty());
        CDB_RE_ROUTING_MODIFIER modifier(&routing(), "tear-up test");
        const int32_t root = routing().term_table.find(driver_of(blocked))->value.front();
        for (const DEV_GID fanin : fanins) modifier.append_child(root, dygr_node_of_gid(fanin));
    }
    ARC_INFO& record(CDB_ATOM_ITERM* iterm, uint8_t selected) {
        ARC_INFO& arc = spar->m_affected_arcs[iterm];
        arc.setup_slack = arc.norm_setup_slack = -50;
        arc.hold_slack = 40;
        arc.min_delay = 100;
        arc.max_delay = 600;
        arc.selected = selected;
        return arc;
    }

    const DYGR_ROUTE_INFO* route_info = nullptr;
    CDB_ATOM_ITERM* rerouted = nullptr;
    CDB_ATOM_ITERM* blocked = nullptr;
};

TEST_F(TavroSparTtRipUp, ABlockerInTheCriticalityTableIsTornUpBudgetedAndRecorded) {
    ASSERT_TRUE(choose_pair());
    block();
    spar->m_max_tt_setup_slack = 200;
    // The re-routed sink is the forest's one leaf; the blocker was only examined.
    record(rerouted, ARC_INFO::SELECTED);
    record(blocked, ARC_INFO::EXAMINED);
    SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
    forest.first_root = forest.last_root = forest.allocate_node(rerouted);
    spar->calculate_tt_delay_budgets();
    const ARC_INFO before = *spar->get_arc_info(blocked);

    VCM_IMPLEMENT_ARGS args;
    args.delay_budgets = spar->collect_forest_delay_budgets();
    args.criticalities[rerouted] = spar->get_arc_info(rerouted)->criticality;
    args.criticalities[blocked] = 0.5f;  // a record, and not re-routed: the router may tear it up
    args.callback = [this](std::vector<HYDRA::HYDRA_ITERM_INFO>& infos) { return spar->auto_ripup_callback(infos); };
    args.autonomous_ripup = true;
    spar->m_vcm->reroute(rerouted, false);
    const VCM_RESULT result = spar->m_vcm->implement(&args);
    ASSERT_EQ(result.status, VCM_STATUS_SUCCESS) << debug_text();
    ASSERT_NE(result.ir_result, nullptr);
    EXPECT_TRUE(result.ir_result->get_autonomously_ripped_up_nets().contains(HYDRA::net_id(driver_of(blocked))));
    EXPECT_NE(routing().iterm_node(blocked), CDB_RE_NONE) << "the torn-up connection is routed again";

    // The callback budgeted the torn-up connection from its record: the maximum 600 - 100 - 50;
    // hold 40 is below the setup constant and not negative, so the minimum is the min delay. It is
    // asked again each time the negotiation tears up a path of the two connections (the same
    // records, so the same budgets).
    const std::string text = debug_text();
    EXPECT_GE(count_of(text, "IRSPAR-TT - Auto Ripup: Setting up connection " + TAVRO_IR_UTILS::iterm_to_string(blocked)), 1)
        << text;
    EXPECT_EQ(count_of(text, "\t\tSetting DBs to: 100:450"), count_of(text, "IRSPAR-TT - Auto Ripup: Setting up connection "))
        << text;
    EXPECT_GE(count_of(text, "IRSPAR-TT - Auto Ripup: Setting up connection " + TAVRO_IR_UTILS::iterm_to_string(rerouted)), 1)
        << "the negotiation tore up the re-routed connection's own path\n" << text;
    EXPECT_EQ(spar->get_arc_info(blocked)->max_delay_budget, before.max_delay_budget) << "the callback changes no record";

    spar->record_achieved_hydra_delays(*result.ir_result);
    const ARC_INFO& torn = *spar->get_arc_info(blocked);
    const HYDRA::CONNECTION_RESULT achieved = result.ir_result->get_delay_estimate(driver_of(blocked), blocked);
    ASSERT_FALSE(achieved.delays.empty());
    EXPECT_EQ(torn.selected, ARC_INFO::SELECTED);
    EXPECT_EQ(torn.achieved_max_delay, achieved.delays.back().max + achieved.cell_delay.max);
    EXPECT_EQ(torn.achieved_min_delay, achieved.delays.back().min + achieved.cell_delay.min);
    bool in_forest = false;
    for (const int leaf : forest.leaves()) in_forest = in_forest || forest.nodes[leaf].value == blocked;
    EXPECT_TRUE(in_forest) << "the torn-up connection joins the re-route forest";
}

}  // namespace
