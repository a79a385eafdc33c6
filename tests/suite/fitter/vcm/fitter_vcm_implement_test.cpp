// implement through the incremental router: marked connections routed and committed, budgets and
// criticalities passed on, zipi registers placed where the router put them, and every part of it
// taken back by undo.
#include "fitter_vcm_fixture.h"

#include "pti/tsm_pti.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>
#include <set>

namespace {

// Runs the change manager together with the incremental router on a small device. A test marks
// connections with connect or reroute, calls implement, and then looks at the result, the routing
// trees and the delays read back from them. SetUp removes the fixture's own trees and places one
// driver and one sink without connecting them. Pictures taken before a change are compared with
// those taken after undo_all or after restoring a checkpoint, which shows whether everything was
// taken back.
class VcmImplement : public VcmFixture {
public:
    void SetUp() override {
        VcmFixture::SetUp();
        // The fixture's trees use fixed wire numbers that were not picked to fit this device's
        // sites. Each pass erases the tree that is first at that moment, until none is left.
        CDB_RE_ROUTING_MODIFIER erase(&routing(), "test");
        while (routing().first_root() != CDB_RE_NONE) erase.erase(routing().first_root());
        driver = lut_at(1, 2);
        sink_atom = lut_at(8, 6);
        sink = sink_atom->get_input_term_by_type(DB_PORT_DATAA);
    }

    // A LUT on the first cell site of tile (x, y).
    CDB_ATOM_NODE* lut_at(int x, int y) {
        const DEV_GID site = device().place_info().get_location_gid(x, y, 0);
        // Position 0 of a tile is expected to be a LUT site; the clock test below puts a register
        // at position 1 of the same tile.
        EXPECT_EQ(device().place_info().get_place_block(site)->get_element_enum(), DEV_ELEMENT_LCELL_COMB);
        CDB_ATOM_NODE* cell = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "cell");
        place(cell, int32_t(site));
        return cell;
    }
    bool connect(CDB_ATOM_OTERM* source, CDB_ATOM_ITERM* input) {
        // The change manager gets the terminals by logical port, not by pointer, and looks them up
        // in the netlist itself.
        return vcm->connect(CDB_ATOM_LOGICAL_PORT(source), CDB_ATOM_LOGICAL_PORT(input), false, false);
    }
    std::vector<HYDRA::DELAY_BUDGET> current_delays(CDB_ATOM_ITERM* iterm) {
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>> delays;
        vcm->get_current_delays_for_iterm_forest(vcm->get_iterm_forest_for_reroute_with_shared_tlp_iterms(iterm), delays);
        // A sink without an entry gives an empty list, so a caller's at(0) throws instead of
        // reading a delay that does not exist.
        return delays.contains(iterm) ? delays[iterm] : std::vector<HYDRA::DELAY_BUDGET>{};
    }

    CDB_ATOM_NODE* driver = nullptr;
    CDB_ATOM_NODE* sink_atom = nullptr;
    CDB_ATOM_ITERM* sink = nullptr;
};

TEST_F(VcmImplement, MarkedConnectionIsRoutedAndUndoTakesItBack) {
    // Taken before connect, because connecting already changes the driver's fanout; undo_all has
    // to take back that edit as well as the route.
    const PICTURE before = picture();
    ASSERT_TRUE(connect(out(driver), sink));
    const VCM_RESULT result = vcm->implement();
    ASSERT_EQ(result.status, VCM_STATUS_SUCCESS);
    EXPECT_EQ(result.routed_iterms, std::vector<CDB_ATOM_ITERM*>{sink});
    ASSERT_NE(result.ir_result, nullptr);
    EXPECT_NE(routing().iterm_node(sink), CDB_RE_NONE);
    EXPECT_TRUE(routing().is_consistent()) << routing().consistency_problem();
    EXPECT_EQ(current_delays(sink), result.ir_result->get_delay_estimate(out(driver), sink).delays)
        << "the delays read from the routing are the router's";
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>> delays;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, HYDRA::DELAY_BUDGET> cell_delays;
    // The optional third argument also collects the delay of the cell behind the sink, kept apart
    // from the wire delays of the segments.
    vcm->get_current_delays_for_iterm_forest(vcm->get_iterm_forest_for_reroute_with_shared_tlp_iterms(sink), delays, &cell_delays);
    ASSERT_TRUE(cell_delays.contains(sink));
    EXPECT_EQ(cell_delays[sink], result.ir_result->get_delay_estimate(out(driver), sink).cell_delay) << "and so is the cell delay";
    EXPECT_GT(cell_delays[sink].max, 0);
    // SetUp clears the journal last, so these are all the operations since then, in order:
    // construct the router, route, commit, and only then the step that follows the commit.
    EXPECT_EQ(journal_operations(),
              (std::vector<std::string>{"VCM::implement", "HYDRA::INCREMENTAL_ROUTER::INCREMENTAL_ROUTER",
                                        "HYDRA::INCREMENTAL_ROUTER::route_all_new_connections",
                                        "HYDRA::INCREMENTAL_ROUTER::commit", "VCM::incremental_u2b2"}));

    vcm->undo_all();
    EXPECT_EQ(picture(), before);
    EXPECT_TRUE(routing().is_consistent()) << routing().consistency_problem();
}

// A clock buffer sits on its site and drives a global clock: a marked clock input is routed from
// it over the clock network like any other connection.
TEST_F(VcmImplement, MarkedClockInputIsRoutedFromItsClockBuffer) {
    CDB_ATOM_NODE* reg = add_atom(CDB_ATOM_TYPE_FF, "reg");
    // The same tile as the sink's LUT, which holds position 0.
    place(reg, device().place_info().get_location_gid(8, 6, 1));
    CDB_ATOM_NODE* buffer = add_atom(CDB_ATOM_TYPE_CLKBUF, "clkbuf");
    place(buffer, site(DEV_ELEMENT_CLK_BUFFER, 0));
    CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK);
    ASSERT_TRUE(connect(buffer->get_single_oterm(), clock));
    ASSERT_TRUE(connect(out(driver), sink));
    const VCM_RESULT result = vcm->implement();
    ASSERT_EQ(result.status, VCM_STATUS_SUCCESS);
    // Compared as sets, because the order in which the two connections are reported does not
    // matter here.
    EXPECT_EQ(std::set<CDB_ATOM_ITERM*>(result.routed_iterms.begin(), result.routed_iterms.end()),
              (std::set<CDB_ATOM_ITERM*>{sink, clock}));
    EXPECT_NE(routing().iterm_node(clock), CDB_RE_NONE);
}

TEST_F(VcmImplement, MinimumBudgetMakesTheConnectionSlower) {
    ASSERT_TRUE(connect(out(driver), sink));
    ASSERT_EQ(vcm->implement().status, VCM_STATUS_SUCCESS);
    // Routed without any budget, this delay is the base from which the minimum below is reckoned.
    const HYDRA::DELAY_BUDGET fastest = current_delays(sink).at(0);
    // Taken after the first implement, so restoring it undoes the slower route but keeps the
    // connection and its first one.
    const uint64_t routed = vcm->get_checkpoint_id();
    const PICTURE picture_routed = picture();

    VCM_IMPLEMENT_ARGS args;
    // With a fastest minimum of 300, say, the new route must take at least 700; INT_MAX leaves the
    // upper end open.
    const int32_t minimum = fastest.min + 400;
    args.delay_budgets[sink] = {{minimum, INT_MAX}};
    args.criticalities[sink] = 0.5f;
    // The sink is routed already, so it has to be marked again for implement to take it up.
    vcm->reroute(sink, false);
    ASSERT_EQ(vcm->implement(&args).status, VCM_STATUS_SUCCESS);
    EXPECT_GE(current_delays(sink).at(0).min, minimum);

    EXPECT_EQ(vcm->restore_checkpoint(routed), VCM_RESTORE_RESULT::RESTORED);
    EXPECT_EQ(picture(), picture_routed) << "the fast route is back, tree for tree";
}

// A budget the re-route meets leaves the connection inside it; one it cannot meet is reported in
// the router's result that implement hands back.
TEST_F(VcmImplement, BudgetsAreMetOrTheMissIsReported) {
    ASSERT_TRUE(connect(out(driver), sink));
    ASSERT_EQ(vcm->implement().status, VCM_STATUS_SUCCESS);
    const HYDRA::DELAY_BUDGET fastest = current_delays(sink).at(0);
    const uint64_t routed = vcm->get_checkpoint_id();
    struct CASE {
        const char* name;
        HYDRA::DELAY_BUDGET budget;
        bool met;
    };
    // If the present delay were {300, 350}, the first window would run from 700 to 1850, which a
    // detour can reach. The second allows at most 1, less than any route takes.
    const CASE cases[] = {
        {"minimum above the present delay within a maximum", {fastest.min + 400, fastest.max + 1500}, true},
        {"maximum nothing meets", {0, 1}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the fast route, as the windows are reckoned from its delay;
        // without this the second case would start from the detour of the first.
        ASSERT_EQ(vcm->restore_checkpoint(routed), VCM_RESTORE_RESULT::RESTORED);
        VCM_IMPLEMENT_ARGS args;
        args.delay_budgets[sink] = {c.budget};
        args.criticalities[sink] = 0.5f;
        vcm->reroute(sink, false);
        const VCM_RESULT result = vcm->implement(&args);
        // Success is expected in both cases: a missed budget does not make implement fail, so a
        // caller has to look at the missed iterms to learn of it.
        ASSERT_EQ(result.status, VCM_STATUS_SUCCESS);
        ASSERT_NE(result.ir_result, nullptr);
        const auto& missed = result.ir_result->get_budget_missed_iterms();
        // The left side is true when the sink is absent from the missed list, which has to agree
        // with `met`.
        EXPECT_EQ(std::find(missed.begin(), missed.end(), sink) == missed.end(), c.met);
        const HYDRA::DELAY_BUDGET now = current_delays(sink).at(0);
        if (c.met) {
            EXPECT_GE(now.min, c.budget.min);
            EXPECT_LE(now.max, c.budget.max);
        }
    }
}

TEST_F(VcmImplement, CallbackGivesBudgetsOfConnectionsWithoutTableEntries) {
    CDB_ATOM_NODE* other = lut_at(7, 7);
    CDB_ATOM_ITERM* other_sink = other->get_input_term_by_type(DB_PORT_DATAA);
    ASSERT_TRUE(connect(out(driver), sink));
    ASSERT_TRUE(connect(out(driver), other_sink));
    VCM_IMPLEMENT_ARGS args;
    // This entry sets no real limit, but its presence is enough to keep the callback from being
    // asked about this sink.
    args.delay_budgets[other_sink] = {{0, INT_MAX}};
    std::vector<HYDRA::HYDRA_ITERM_INFO> asked;
    // The infos come by reference and are filled in place, which is how budget and criticality get
    // back to implement. `asked` keeps copies for the checks after the call.
    args.callback = [&asked](std::vector<HYDRA::HYDRA_ITERM_INFO>& infos) {
        for (HYDRA::HYDRA_ITERM_INFO& info : infos) {
            info.delay_budgets.push_back({0, INT_MAX});
            info.criticality = 0.9f;
            asked.push_back(info);
        }
        return true;
    };
    ASSERT_EQ(vcm->implement(&args).status, VCM_STATUS_SUCCESS);
    ASSERT_EQ(asked.size(), 1u) << "only the connection without a table entry is asked for";
    EXPECT_EQ(asked[0].oterm, out(driver));
    EXPECT_EQ(asked[0].iterm, sink);
    // No zipi register lies on the way, so the connection is a single arc that ends at the sink
    // itself.
    ASSERT_EQ(asked[0].arcs.size(), 1u);
    EXPECT_EQ(asked[0].arcs[0].dest_iterm, sink);
}

TEST_F(VcmImplement, ZipiRegistersArePlacedWhereTheRouterPutThem) {
    CDB_ATOM_NODE* zipi = add_atom(CDB_ATOM_TYPE_FF, "zipi");
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    // Taken with the new register already in the netlist but without a place, so undo_all is
    // expected to leave the atom there and only take its location back to -1.
    const PICTURE before = picture();
    ASSERT_TRUE(connect(out(driver), d(zipi)));
    ASSERT_TRUE(connect(out(zipi), sink));
    const VCM_RESULT result = vcm->implement();
    ASSERT_EQ(result.status, VCM_STATUS_SUCCESS);
    // Two inputs were connected, yet only the final sink is reported: the register's input is a
    // point on the way to it.
    EXPECT_EQ(result.routed_iterms, std::vector<CDB_ATOM_ITERM*>{sink});
    // Asked for by the real driver and the final sink, the router gives one location for each
    // register in between.
    const std::vector<int32_t> placements = result.ir_result->get_zipi_placements(out(driver), sink);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(zipi->get_location_index(), placements[0]);
    EXPECT_TRUE(device().is_zipi_site(dygr_node_of_gid(DEV_GID(placements[0]))));
    // One segment runs from the driver to the register, the other from the register to the sink.
    EXPECT_EQ(current_delays(sink).size(), 2u) << "one delay per segment";

    vcm->undo_all();
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(zipi->get_location_index(), -1);
}


TEST_F(VcmImplement, RouterTearsUpOnlyConnectionsThatHaveRecords) {
    // The blocker's net holds every element that feeds the cell input of the new connection's
    // sink, so the new connection gets through only by tearing the blocker up.
    CDB_ATOM_NODE* blocker = lut_at(2, 6);
    CDB_ATOM_NODE* victim = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "victim");
    // Position 3 of tile (7, 4), while the new sink goes to position 0, so the two compete for
    // wires but not for a site.
    place(victim, int32_t(device().place_info().get_location_gid(7, 4, 3)));
    CDB_ATOM_ITERM* blocked_sink = victim->get_input_term_by_type(DB_PORT_DATAA);
    ASSERT_TRUE(connect(out(blocker), blocked_sink));
    ASSERT_EQ(vcm->implement().status, VCM_STATUS_SUCCESS);
    {
        // The inner block ends the modifier's life before the netlist is edited further.
        CDB_RE_ROUTING_MODIFIER modifier(&routing(), "test");
        const int32_t root = routing().term_table.find(out(blocker))->value.front();
        const DEV_GID pin = device().place_info().get_port_gid(device().place_info().get_location_gid(7, 4, 0), BLC_PORT_TYPE_INPUT, "dataa");
        const DYGR_ROUTE_ELEMENT& element = device().element(dygr_node_of_gid(pin));
        // Everything that feeds the dataa pin is hung directly below the blocker's root. These
        // branches lead to no sink; they only make the elements belong to the blocker's net.
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) modifier.append_child(root, dygr_node_of_gid(element.get_fanin(i)));
    }
    CDB_ATOM_NODE* driver_far = lut_at(2, 3);
    CDB_ATOM_ITERM* new_sink = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "sink")->get_input_term_by_type(DB_PORT_DATAA);
    place(new_sink->get_my_node(), int32_t(device().place_info().get_location_gid(7, 4, 0)));
    // Connected on the netlist directly and not through the change manager. With the checkpoint
    // data cleared next, undo_all in each case returns to this blocked state and no further.
    netlist.connect(new_sink, out(driver_far));
    vcm->clear_checkpoint_data();

    struct CASE {
        const char* name;
        bool record;
        bool preserve;
        int8_t status;
    };
    const CASE cases[] = {
        {"blocker without a record", false, false, VCM_STATUS_NO_ROUTE},
        {"blocker with a record but preserved", true, true, VCM_STATUS_NO_ROUTE},
        {"blocker with a record", true, false, VCM_STATUS_SUCCESS},
    };
    const PICTURE before = picture();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        VCM_IMPLEMENT_ARGS args;
        args.autonomous_ripup = true;
        // An entry in the budget table is what counts as a record: it makes the connection known
        // to the router as one it can route again.
        if (c.record) args.delay_budgets[blocked_sink] = {{0, INT_MAX}};
        if (c.preserve) args.preserve.emplace_back(blocked_sink, true);
        int asked = 0;
        // Only counts how many connections are asked for and gives each an unlimited budget.
        args.callback = [&asked](std::vector<HYDRA::HYDRA_ITERM_INFO>& infos) {
            for (HYDRA::HYDRA_ITERM_INFO& info : infos) info.delay_budgets.push_back({0, INT_MAX});
            asked += int(infos.size());
            return true;
        };
        vcm->reroute(new_sink, false);
        const VCM_RESULT result = vcm->implement(&args);
        EXPECT_EQ(result.status, c.status);
        if (c.status == VCM_STATUS_SUCCESS) {
            EXPECT_TRUE(result.ir_result->get_autonomously_ripped_up_nets().contains(HYDRA::net_id(out(blocker))));
            EXPECT_GE(routing().iterm_node(blocked_sink), 0) << "the torn-up connection is routed again";
            // Unlike an ordinary table entry, the record does not spare the torn-up connection the
            // question, so the count is 1 + 1 = 2.
            EXPECT_EQ(asked, 2) << "once for the new connection, once for the torn-up one";
        } else {
            EXPECT_EQ(picture(), before) << "nothing is committed";
        }
        // Needed after a failed case too, so that the next one starts with the blocker's branches
        // in place and no mark left over.
        vcm->undo_all();
        EXPECT_EQ(picture(), before);
    }
}


// With a timing netlist loaded, implement and undo keep it in line with the netlist and routing
// as the timing mode says.
class VcmImplementTiming : public VcmImplement {
public:
    // The timing netlist is loaded after the base SetUp has erased the fixture's trees, so it
    // starts from the empty routing that the tests start from. It is annotated once for each
    // timing model of the list.
    void SetUp() override {
        VcmImplement::SetUp();
        TSM_DESIGN::set(&netlist, &routing());
        PTI_DELAY_ANNOTATOR annotator(nullptr, true);
        for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(0)) {
            ASSERT_TRUE(annotator.start(INVOKE_MODE_POST_FIT, false, model, false));
        }
    }
    void TearDown() override {
        // Timing data goes first, because it was set up with pointers to the netlist and the
        // routing, and the base TearDown resets the environment through which the routing is
        // reached.
        TDB_MANAGER::get()->delete_tdb_netlist();
        TSM_DESIGN::clear();
        sta_reset_corners_for_analysis();
        VcmImplement::TearDown();
    }
    // Null when the timing netlist has no edge into the sink, which the test below uses to tell
    // whether a connection has reached it.
    const TDB_EDGE* edge_into(const CDB_ATOM_ITERM* iterm) const { return TDB_MANAGER::get()->get_tdb_netlist()->get_ic_edge_to_iterm(iterm); }
};

// Every mode but none analyses the changed design again, so that slacks read after implement are
// of the netlist as it now stands.
TEST_F(VcmImplementTiming, TimingFollowsImplementAndUndoAsTheModeSays) {
    struct CASE {
        VCM_IMPLEMENT_STA_MODE mode;
        bool timing_follows;
    };
    // The mode without updates stands first. Results left behind by another mode could still match
    // the design after its undo, and the false expected for this mode would then not hold.
    const CASE cases[] = {
        {VCM_IMPLEMENT_STA_NONE, false},
        {VCM_IMPLEMENT_STA_ANNOTATE, true},
        {VCM_IMPLEMENT_STA_FULL, true},
        {VCM_IMPLEMENT_STA_INCREMENTAL, true},
    };
    // True only if results exist and their graph was built for the timing netlist as it is at the
    // moment of the call, with the clocks of those same results; older results give false.
    const auto analysed_as_it_stands = [] {
        const std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
        return results && results->graph().is_for(*TDB_MANAGER::get()->get_tdb_netlist(), results->clocks());
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.mode);
        vcm->set_implement_sta_option(c.mode);
        // Each case relies on the undo of the one before: an edge left over would make the check
        // after implement pass for the wrong reason.
        ASSERT_EQ(edge_into(sink), nullptr);
        ASSERT_TRUE(connect(out(driver), sink));
        const VCM_RESULT result = vcm->implement();
        ASSERT_EQ(result.status, VCM_STATUS_SUCCESS);
        // The result tells what was done, not what was asked for: annotate and full are reported
        // as incremental too, and none as 0.
        EXPECT_EQ(result.timing_update, c.timing_follows ? VCM_IMPLEMENT_STA_INCREMENTAL : 0);
        EXPECT_EQ(edge_into(sink) != nullptr, c.timing_follows) << "the new connection's timing edge";
        EXPECT_EQ(analysed_as_it_stands(), c.timing_follows);
        vcm->undo_all();
        EXPECT_EQ(edge_into(sink), nullptr) << "the undone connection's edge is gone";
        // The undo has to analyse again as well, or the results would still describe the design
        // with the connection in it.
        EXPECT_EQ(analysed_as_it_stands(), c.timing_follows) << "after the undo";
    }
}

}  // namespace
