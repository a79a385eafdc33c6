// A re-route pass of the timing tamer on the routed built-in design, with the change manager and
// the minimum-delay router of the platform: the plan's budgets and criticalities, the implement
// and its undo, and the routing-information records and file.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_re_modifier.h"
#include "setup_repair/tavro_irtt.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_irtt_fixture.h"
#include "test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// The using declarations make protected state of the base public, so the tests can seed it before
// a call and inspect it afterwards while running the real methods.
class OPEN_IRTT : public TAVRO_IRTT {
public:
    using TAVRO_IRTT::m_arc_info;
    using TAVRO_IRTT::m_compile_memory;
    using TAVRO_IRTT::m_delay_budgets;
    using TAVRO_IRTT::m_iterm_criticality;
    using TAVRO_IRTT::m_iterm_criticality_cache;
    using TAVRO_IRTT::m_iterm_routing_info;
    using TAVRO_IRTT::m_manual_ripup_iterms;
    using TAVRO_IRTT::m_rerouted_iterms;
    using TAVRO_IRTT::m_vcm;
};

class TavroIrttReroute : public TAVRO_IRTT_FIXTURE {
protected:
    // Every test starts from the same state: timing refreshed, criticalities cached, arcs chosen
    // and a forest built from them. The forest is built after the choice because it is made from
    // those entries.
    void SetUp() override {
        TAVRO_IRTT_FIXTURE::SetUp();
        irtt = std::make_unique<OPEN_IRTT>();
        irtt->find_reroute_arcs_and_cache_criticality();  // refreshes the timing and caches criticalities
        irtt->find_arcs_with_worst_setup_slacks();
        // Takes at most eight entries over all the clock domains, in the order the table gives
        // them, which keeps the passes small. A design with no arc to re-route fails the assertion
        // that follows, because the tests take the first leaf without checking.
        for (const auto& [domain, entries] : irtt->reroute_arcs_per_domain())
            for (const IRTT_ARC_ENTRY& entry : entries)
                if (chosen.size() < 8) chosen.push_back(entry);
        ASSERT_FALSE(chosen.empty());
        forest = irtt->build_iterms_forest(chosen);
        // The preparation writes to the journal and the debug text as well. Clearing both here
        // lets the tests count and search what their own calls produce.
        journal_clear();
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // The tamer must go before the base fixture takes down the environment it was built on.
        irtt.reset();
        TAVRO_IRTT_FIXTURE::TearDown();
    }

    std::vector<CDB_ATOM_ITERM*> leaves() const {
        std::vector<CDB_ATOM_ITERM*> found;
        for (const int leaf : forest.leaves()) found.push_back(forest.nodes[leaf].value);
        return found;
    }
    // The driver of the leaf's connection: the source of its forest root.
    CDB_ATOM_OTERM* forest_root_source(const CDB_ATOM_ITERM* leaf) const {
        for (int node = 0; node < int(forest.nodes.size()); ++node)
            if (forest.nodes[node].value == leaf)
                return forest.nodes[forest.root_of(node)].value->get_source(CDB_TRAVERSE_HIERARCHY);
        return nullptr;
    }
    size_t journal_count(const std::string& operation) const { return journal_entries_starting_with(operation).size(); }
    // A file that can't be opened reads as an empty string, so callers can't tell a missing file
    // from an empty one.
    static std::string file_text(const fs::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::unique_ptr<OPEN_IRTT> irtt;
    std::vector<IRTT_ARC_ENTRY> chosen;
    VCM_ITERM_FOREST forest;
};

TEST_F(TavroIrttReroute, MinimumDelayRouterIsBuiltWithItsOptionsAndAsksEachConnectionOnce) {
    // The first plan has to build the router and ask it for every leaf. The second, on the same
    // object, may not ask again and must still choose the same terminals.
    const IRTT_REROUTE_PLAN first = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    const std::vector<JOURNAL_ENTRY> built = journal_entries_starting_with("HYDRA::MINDELAY_ROUTER::MINDELAY_ROUTER");
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].arguments,
              "irtt, hydra_rcv_astar_fac=0.05, hydra_enable_virtual_nodes=on, hydra_redtax_mode=5, "
              "hydra_sink_revisit_budget=0, hydra_enable_wire_map=0, hydra_exit_on_no_route=off");
    EXPECT_EQ(journal_count("HYDRA::MINDELAY_ROUTER::add_connection"), leaves().size());
    EXPECT_FALSE(first.implement_args.delay_budgets.empty());

    // Without this the requests of the first plan would be counted against the second.
    journal_clear();
    const IRTT_REROUTE_PLAN second = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    EXPECT_EQ(journal_count("HYDRA::MINDELAY_ROUTER::add_connection"), 0u) << "the estimates are kept";
    EXPECT_EQ(second.reroute_iterms, first.reroute_iterms);
    EXPECT_EQ(irtt->m_delay_budgets.size(), second.implement_args.delay_budgets.size());
}

TEST_F(TavroIrttReroute, PlanTablesFollowTheOptions) {
    // Seeds a leftover budget, so that the empty table after planning an empty forest shows it was
    // cleared and not merely untouched.
    irtt->m_delay_budgets[leaves().front()] = {{0, 1}};
    const IRTT_REROUTE_PLAN empty = irtt->find_iterms_to_reroute_with_delay_budgets(VCM_ITERM_FOREST{});
    EXPECT_TRUE(empty.reroute_iterms.empty());
    EXPECT_TRUE(empty.implement_args.delay_budgets.empty());
    EXPECT_TRUE(empty.implement_args.criticalities.empty());
    EXPECT_TRUE(irtt->m_delay_budgets.empty());
    EXPECT_TRUE(irtt->m_iterm_criticality.empty());

    const IRTT_REROUTE_PLAN with = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    EXPECT_FALSE(with.implement_args.criticalities.empty());
    EXPECT_EQ(irtt->m_iterm_criticality.size(), with.implement_args.criticalities.size());
    // The same object is used before and after the switch, so the option has to be read at each
    // plan. Turning it off must also empty the criticalities that the previous plan left in the
    // member table, while the budgets are still filled.
    cfg_set_off("tavro_irtt_use_criticality");
    const IRTT_REROUTE_PLAN without = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    EXPECT_TRUE(without.implement_args.criticalities.empty());
    EXPECT_TRUE(irtt->m_iterm_criticality.empty());
    EXPECT_FALSE(without.implement_args.delay_budgets.empty());
}

TEST_F(TavroIrttReroute, ManualRipUpReroutesALeafOnlyUnderItsOption) {
    // The offset is added to the fastest delay before it is compared with the current one. With a
    // fastest route of 300 the current delay would have to exceed 1,000,300, so a leaf can enter
    // the plan just through the manual request.
    cfg_set_int_value("irtt_mindr_delay_offset", 1000000);  // no leaf is worth re-routing on its delays
    CDB_ATOM_ITERM* leaf = leaves().front();
    irtt->m_manual_ripup_iterms.insert(leaf);
    // The leaf is already in the rip-up set here, which shows that membership alone has no effect
    // while the option is off.
    EXPECT_TRUE(irtt->find_iterms_to_reroute_with_delay_budgets(forest).reroute_iterms.empty());
    cfg_set_on("irtt_allow_manual_ripup");
    const IRTT_REROUTE_PLAN plan = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    ASSERT_EQ(plan.reroute_iterms.size(), 1u);
    EXPECT_EQ(plan.reroute_iterms[0].first, leaf);
}

TEST_F(TavroIrttReroute, LeafWithoutAMinimumDelayRouteIsSkipped) {
    cfg_set_int_value("tavro_irtt_debug_level", 2);
    CDB_ATOM_ITERM* leaf = leaves().front();
    // A default result holds no route. Keeping it under the leaf's driver beforehand makes the
    // plan find this answer for the leaf, as if the router had found no way through.
    irtt->m_compile_memory->keep(forest_root_source(leaf), leaf, HYDRA::CONNECTION_RESULT{});
    const IRTT_REROUTE_PLAN plan = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    EXPECT_TRUE(printed("\tNot supported at this moment due to a no-route in MinDR"));
    // The leaf must be missing from both the criticalities and the re-route list, while the other
    // leaves are planned as usual.
    EXPECT_FALSE(plan.implement_args.criticalities.contains(leaf));
    for (const auto& [iterm, slack] : plan.reroute_iterms) EXPECT_NE(iterm, leaf);
}

TEST_F(TavroIrttReroute, FailingDelayQueryTakesTheArcRecords) {
    // A leaf whose routing is gone: the change manager reports an incomplete forest.
    CDB_ATOM_ITERM* leaf = leaves().front();
    {
        // The modifier lives in a block of its own, so it is finished before the plan reads the
        // routing.
        CDB_RE_ROUTING_MODIFIER modifier(&routing(), "test");
        // The terminal's first routing node is looked up again after each removal, since the one
        // just used is gone. Children are erased first because erase_leaf takes a node with
        // nothing below it. The loop ends when the terminal has no node left.
        for (int32_t node = routing().get_first_iterm_route_id(leaf); node != CDB_RE_NONE;
             node = routing().get_first_iterm_route_id(leaf)) {
            while (routing().nodes[node].first_child != CDB_RE_NONE) modifier.erase(routing().nodes[node].first_child);
            modifier.erase_leaf(node);
        }
    }
    const IRTT_REROUTE_PLAN plan = irtt->find_iterms_to_reroute_with_delay_budgets(forest);
    EXPECT_TRUE(printed("current delays taken from the arc records"));
    // One failing leaf makes the query fail for the forest, so the records replace the delays of
    // all the leaves. The count also includes the leaf whose routing was removed.
    EXPECT_EQ(plan.implement_args.delay_budgets.size(), leaves().size()) << "every leaf has its record's delays";
}

TEST_F(TavroIrttReroute, SuccessfulImplementGivesANewCheckpointWithinTheBudgets) {
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);  // every leaf is re-routed
    cfg_set_int_value("tavro_irtt_debug_level", 1);
    const uint64_t before = irtt->m_vcm->get_checkpoint_id();
    const uint64_t after = irtt->reroute_forest(forest, {-1, -1}, before, 1);
    EXPECT_TRUE(printed("VCM implement result: success!")) << debug_text();
    EXPECT_TRUE(printed("VCM successfully re-routed connections!"));
    EXPECT_NE(after, before);
    // The returned id has to be the change manager's current one, since the caller passes it on as
    // the point to restore to.
    EXPECT_EQ(after, irtt->m_vcm->get_checkpoint_id());
    EXPECT_TRUE(printed("clock_domain = [-1, -1], Number of iterms that will be rerouted = " + std::to_string(leaves().size())));

    // The delays are read back from the new routing, so the check does not rest on the message of
    // success alone.
    IRTT_DELAY_TABLE routed;
    irtt->m_vcm->get_current_delays_for_iterm_forest(forest, routed);
    for (CDB_ATOM_ITERM* leaf : leaves()) {
        SCOPED_TRACE(TAVRO_IR_UTILS::iterm_to_string(leaf));
        ASSERT_TRUE(routed.contains(leaf));
        const std::vector<HYDRA::DELAY_BUDGET>& budgets = irtt->m_delay_budgets[leaf];
        ASSERT_EQ(routed[leaf].size(), budgets.size());
        // Each segment meets its budget, or takes the fastest route where the budget is below it.
        const HYDRA::CONNECTION_RESULT* estimate =
            irtt->m_compile_memory->estimate(forest_root_source(leaf), leaf);
        ASSERT_NE(estimate, nullptr);
        const std::vector<HYDRA::DELAY_BUDGET>* fastest = &estimate->delays;
        ASSERT_EQ(fastest->size(), budgets.size());
        // A budget can be lower than any route achieves. With a budget of 250 and a fastest
        // segment of 300, a routed 300 passes and 301 fails. The sizes were asserted above because
        // both lists are indexed together.
        for (size_t i = 0; i < budgets.size(); ++i) EXPECT_LE(routed[leaf][i].max, std::max(budgets[i].max, (*fastest)[i].max));
    }
}

TEST_F(TavroIrttReroute, FailedImplementRestoresTheCheckpointPassedIn) {
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);  // every leaf is re-routed
    const uint64_t before = irtt->m_vcm->get_checkpoint_id();
    const std::string routing_before = routing_text();
    // Scripts the outcome of the next implement as 5, which the pass reports as no-route. The
    // routing text taken beforehand shows whether the restore brought back the wiring itself and
    // not just the id.
    journal_script_value("VCM::implement", "5");
    EXPECT_EQ(irtt->reroute_forest(forest, {0, 0}, before, 1), before);
    EXPECT_TRUE(printed("VCM implement result: no-route"));
    EXPECT_EQ(routing_text(), routing_before);

    journal_script_value("VCM::implement", "5");
    // An id 1000 past the current one names no checkpoint, so the restore after the failed
    // implement fails too. That is an internal error, because the pass then has no known state to
    // return to.
    EXPECT_INTERNAL_ERROR(irtt->reroute_forest(forest, {0, 0}, before + 1000, 1), "VCM::restore_checkpoint failed");
}

// Nothing worth re-routing (an empty forest, or leaves no faster route would help): the routing
// stays, with no implement, and the checkpoint passed in comes back.
TEST_F(TavroIrttReroute, NothingToRerouteEndsThePassWithoutAnImplement) {
    const uint64_t before = irtt->m_vcm->get_checkpoint_id();
    // The empty forest is tried with the default offset, so it is the lack of leaves that ends
    // this pass. The full forest follows with an offset that rules each leaf out.
    EXPECT_EQ(irtt->reroute_forest(VCM_ITERM_FOREST{}, {0, 0}, before, 1), before);
    cfg_set_int_value("irtt_mindr_delay_offset", 1000000);  // no leaf is worth re-routing on its delays
    EXPECT_EQ(irtt->reroute_forest(forest, {0, 0}, before, 1), before);
    // The journal has not been cleared between the two passes, so these counts cover both.
    EXPECT_EQ(journal_count("VCM::implement"), 0u);
    EXPECT_EQ(journal_count("VCM::reroute"), 0u);
}

TEST_F(TavroIrttReroute, SlackAllocationWritesItsRecordsBack) {
    cfg_set_on("tavro_irtt_allocate_slacks");
    irtt->reroute_forest(forest, {0, 0}, irtt->m_vcm->get_checkpoint_id(), 1);
    // Goes over the live nodes and not just the leaves, because the pass table holds a record for
    // inner terminals too. The ids and ring links must be back at -1, as they index the forest of
    // the finished pass.
    for (const int node : forest.live_nodes()) {
        const ARC_INFO& arc = irtt->m_arc_info[forest.nodes[node].value];
        EXPECT_EQ(arc.selected, ARC_INFO::SELECTED);
        EXPECT_EQ(arc.node_id, -1);
        EXPECT_EQ(arc.next_same_tlp_node, -1);
    }
}

TEST_F(TavroIrttReroute, CallbackAllocationDecidesItsOwnFilterVerdicts) {
    // The records as an earlier allocation and the plan leave them: filtered, then budgeted. The
    // callback's allocation marks each budgeted arc for re-routing; the verdict it finds is an
    // earlier run's, not a contradiction of its own.
    cfg_set_on("tavro_irtt_allocate_slacks");
    std::vector<HYDRA::HYDRA_ITERM_INFO> infos;
    for (CDB_ATOM_ITERM* leaf : leaves()) {
        ARC_INFO& arc = irtt->m_arc_info[leaf];
        arc.filter_state = ARC_INFO::NO_REROUTE;
        arc.max_delay_budget = 500;
        // The reference is used up before the next emplace_back, which may move the elements and
        // leave it dangling.
        HYDRA::HYDRA_ITERM_INFO& info = infos.emplace_back();
        info.iterm = leaf;
        // A single arc ending at the leaf describes a connection with no register in between.
        info.arcs = {{leaf}};
    }
    EXPECT_TRUE(irtt->get_dbs_and_crits_irtt_callback(infos));
    for (CDB_ATOM_ITERM* leaf : leaves()) EXPECT_EQ(irtt->m_arc_info[leaf].filter_state, ARC_INFO::REROUTE);
}

TEST_F(TavroIrttReroute, RoutingInformationRecordsAndFile) {
    cfg_set_on("tavro_irtt_print_routing_info");
    CDB_ATOM_ITERM* leaf = leaves().front();
    // The leaf is entered by hand, so records can be taken without running a pass and the slack of
    // each one can be chosen.
    irtt->m_rerouted_iterms.insert(leaf);
    irtt->m_arc_info[leaf].setup_slack = -50;
    irtt->record_routing_info(2);  // first met: slot 0
    irtt->m_arc_info[leaf].setup_slack = -30;
    irtt->record_routing_info(2);
    irtt->m_arc_info[leaf].setup_slack = -20;
    // Writing slot 2 again replaces the slack, -30 by -20, but appends the routing to what is
    // already there. The expected wires are therefore the list of slot 0 twice over, as the
    // routing itself has not changed.
    irtt->record_routing_info(2);  // written twice: the later values, both walks
    const IRTT_ROUTING_INFO_SLOTS& slots = *irtt->m_iterm_routing_info[leaf];
    // Slot 1 stays null because the first record went to slot 0 and the later ones to slot 2.
    ASSERT_TRUE(slots[0] && !slots[1] && slots[2]);
    EXPECT_EQ(slots[0]->setup_slack, -50);
    EXPECT_EQ(slots[2]->setup_slack, -20);
    ASSERT_FALSE(slots[0]->routing.empty());
    std::vector<int32_t> twice = slots[0]->routing;
    twice.insert(twice.end(), slots[0]->routing.begin(), slots[0]->routing.end());
    EXPECT_EQ(slots[2]->routing, twice);

    irtt->print_routing_info();
    const std::string text = file_text(folder / "irtt_routing_info.txt");
    EXPECT_NE(text.find("\tIteration 0 : Slack : -50, "), std::string::npos) << text;
    EXPECT_NE(text.find("\tIteration 1 : Not rerouted\n"), std::string::npos);
    EXPECT_NE(text.find("\tIteration 2 : Slack : -20, "), std::string::npos);

    fs::remove(folder / "irtt_routing_info.txt");
    // A directory under the file's name makes opening it for writing fail. The call has to come
    // back without an error and leave the directory in place.
    fs::create_directory(folder / "irtt_routing_info.txt");  // the file cannot be opened
    irtt->print_routing_info();
    EXPECT_TRUE(fs::is_directory(folder / "irtt_routing_info.txt"));
}

TEST_F(TavroIrttReroute, RoutingInformationFollowsTheOption) {
    irtt->print_routing_info();
    EXPECT_EQ(file_text(folder / "irtt_routing_info.txt"), "") << "no re-routed iterm";

    // With the option off, a pass must leave both tables empty, whatever it re-routes.
    irtt->reroute_forest(forest, {0, 0}, irtt->m_vcm->get_checkpoint_id(), 1);
    EXPECT_TRUE(irtt->m_rerouted_iterms.empty());
    EXPECT_TRUE(irtt->m_iterm_routing_info.empty());
    // The offset makes each leaf count as worth re-routing, so the number of recorded terminals
    // can be compared with the number of leaves.
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);
    cfg_set_on("tavro_irtt_print_routing_info");
    irtt->reroute_forest(forest, {0, 0}, irtt->m_vcm->get_checkpoint_id(), 1);
    EXPECT_EQ(irtt->m_rerouted_iterms.size(), leaves().size());
    // The pass is numbered 1, yet the first record of a terminal goes to slot 0, which holds its
    // state from before it was re-routed.
    for (CDB_ATOM_ITERM* leaf : leaves()) EXPECT_TRUE((*irtt->m_iterm_routing_info[leaf])[0]) << "slot 0 when first met";
}

}  // namespace
