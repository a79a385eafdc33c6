// The logical MAC merge: the estimate, the order of the MACs, gathering of chains and groups,
// first-fit placement and spreading on the DSP floorplan, and the gates of a whole run.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_acf.h"
#include "dsp/tavro_mac_merge_fixture.h"
#include "fitter/fmain/fitter_lregion.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"

#include <list>

namespace {

using TavroMacMerge = TAVRO_MAC_MERGE_FIXTURE;

// Counts are worked out from pairs: five mergeable MACs give 2 + 2 + 1, so three locations, while
// three MACs on clocks of their own need three. In the last case the two MACs share one location
// and the DSP block adds one, giving 2; the null entry and the logic cell add nothing.
TEST_F(TavroMacMerge, TheEstimateCountsLocationsOfMergedPairs) {
    struct CASE {
        const char* name;
        int mergeable;    // MACs on the shared clock
        int separate;     // MACs each on a clock of its own
        bool extras;      // a null entry, a logic cell and a whole DSP block
        uint64_t expected;
    };
    const CASE cases[] = {
        {"four mergeable", 4, 0, false, 2},
        {"three that cannot merge", 0, 3, false, 3},
        {"five mergeable", 5, 0, false, 3},
        {"others ignored, a DSP block counts one", 2, 0, true, 2},
    };
    // One estimator serves all the cases, so anything carried over from an earlier list would show
    // up in a later count.
    auto estimator = merge_op(true);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<CDB_ATOM_NODE*> atoms;
        for (int i = 0; i < c.mergeable; ++i) atoms.push_back(mac("m" + std::to_string(i)));
        // A fresh clock atom per MAC keeps these from merging with each other or with the MACs on
        // the shared clock.
        for (int i = 0; i < c.separate; ++i) atoms.push_back(mac("s" + std::to_string(i), atom(CDB_ATOM_TYPE_LCELL_COMB, "own_clk")));
        if (c.extras) atoms.insert(atoms.end(), {nullptr, atom(CDB_ATOM_TYPE_LCELL_COMB, "logic"), atom(CDB_ATOM_TYPE_DSP_BLOCK, "block")});
        EXPECT_EQ(estimator->estimate_min_macs_required(&atoms), c.expected);
        EXPECT_EQ(estimator->estimate_min_macs_required(&atoms), c.expected);  // estimates keep no state
    }
}

// The flag given to merge_op picks the mode: an estimating instance refuses work(), and a merging
// one refuses to estimate.
TEST_F(TavroMacMerge, EachInstanceDoesOnlyItsOwnKindOfWork) {
    std::list<CDB_ATOM_NODE*> atoms = {mac("m")};
    EXPECT_INTERNAL_ERROR(merge_op(true)->work(), "!m_estimate_only");
    EXPECT_INTERNAL_ERROR(merge_op(false)->estimate_min_macs_required(&atoms), "m_estimate_only");
    // The empty list goes to an instance of the right mode, so the error comes from the list and
    // not from the mode check.
    std::list<CDB_ATOM_NODE*> none;
    EXPECT_INTERNAL_ERROR(merge_op(true)->estimate_min_macs_required(&none), "!atom_list->empty()");
}

// Each entry beats the next on one criterion. The one-point box of locked beats the larger box of
// boxed although its group number is 5 against 0. Any box beats an empty one, which thus ranks as
// no limit and not as the tightest. Mode -1 then beats a real mode even with group 9, and after
// that the lower group number wins.
TEST_F(TavroMacMerge, TheMostConstrainedMacsComeFirst) {
    auto info = [this](const char* name, TAVRO_BOX box, int mode, int group) {
        return TAVRO_MAC_MERGE_MAC_INFO{false, mode, group, -1, -1, box, mac(name)};
    };
    const TAVRO_MAC_MERGE_MAC_INFO locked = info("locked", tavro_box(3, 3, 3, 3), 2, 5);
    const TAVRO_MAC_MERGE_MAC_INFO boxed = info("boxed", tavro_box(0, 0, 1, 3), 2, 0);
    const TAVRO_MAC_MERGE_MAC_INFO lone = info("lone", TAVRO_EMPTY_BOX, -1, 9);
    const TAVRO_MAC_MERGE_MAC_INFO group0 = info("group0", TAVRO_EMPTY_BOX, 2, 0);
    const TAVRO_MAC_MERGE_MAC_INFO group1 = info("group1", TAVRO_EMPTY_BOX, 2, 1);
    // Equal to group1 in all but its atom, which was created later; the comparison must still put
    // one of them first, so the order does not depend on the sort algorithm.
    const TAVRO_MAC_MERGE_MAC_INFO group1_later = info("group1_later", TAVRO_EMPTY_BOX, 2, 1);
    const std::vector<const TAVRO_MAC_MERGE_MAC_INFO*> order = {&locked, &boxed, &lone, &group0, &group1, &group1_later};
    // All 36 ordered pairs are compared, including each item with itself, which must give false:
    // std::sort needs a strict ordering, and a comparison that is true both ways would break it.
    for (size_t a = 0; a < order.size(); ++a)
        for (size_t b = 0; b < order.size(); ++b)
            EXPECT_EQ(TAVRO_MAC_MERGE_OP::mac_info_sort(order[a], order[b], 100), a < b) << a << " before " << b;
    EXPECT_INTERNAL_ERROR(TAVRO_MAC_MERGE_OP::mac_info_sort(&locked, nullptr, 100), "b != nullptr");
}

TEST_F(TavroMacMerge, ChainsAreNumberedInNetlistOrderAndACyclicChainEnds) {
    CDB_ATOM_NODE* lone = mac("lone");
    CDB_ATOM_NODE* head = mac("head");
    CDB_ATOM_NODE* tail = mac("tail");
    chain(head, DB_OPORT_MAC_CHAINOUT, tail, DB_PORT_MAC_CHAININ);
    // The two scan links close a ring with no head to start from, so a walk along the chain has to
    // stop when it comes back to a MAC it has already numbered.
    CDB_ATOM_NODE* ring_a = mac("ring_a");
    CDB_ATOM_NODE* ring_b = mac("ring_b");
    chain(ring_a, DB_OPORT_MAC_SCANOUT, ring_b, DB_PORT_MAC_SCANIN);
    chain(ring_b, DB_OPORT_MAC_SCANOUT, ring_a, DB_PORT_MAC_SCANIN);
    lock(ring_b, dsp_locations[0].first, dsp_locations[0].second, dsp_locations[0].first, dsp_locations[0].second);  // sorted first
    auto op = merge_op();
    op->gather_mac_info();
    // Shows that sorting did move ring_b to the front. Without this, the numbers below could not
    // tell netlist order from sorted order: numbering by the sorted list would give the ring 0 and
    // head and tail 1.
    EXPECT_EQ(op->m_mac_infos.front()->atom, ring_b);
    EXPECT_EQ(op->info_of(lone)->chain_id, -1);
    EXPECT_EQ(op->info_of(head)->chain_id, 0);
    EXPECT_EQ(op->info_of(tail)->chain_id, 0);
    EXPECT_EQ(op->info_of(ring_a)->chain_id, 1);
    EXPECT_EQ(op->info_of(ring_b)->chain_id, 1);
    EXPECT_EQ(op->m_num_chains, 2);
}

// Groups take their numbers from their first member in netlist order: a opens 0, other_clock 1 and
// lone 2, while b and c join a across the MACs between them.
TEST_F(TavroMacMerge, MacsThatMayMergeWithTheFirstOfAGroupJoinIt) {
    CDB_ATOM_NODE* a = mac("a");
    CDB_ATOM_NODE* other_clock = mac("other_clock", atom(CDB_ATOM_TYPE_LCELL_COMB, "clk2"));
    CDB_ATOM_NODE* b = mac("b");
    CDB_ATOM_NODE* lone = lone_mac("lone");
    CDB_ATOM_NODE* c = mac("c");
    auto op = merge_op();
    ASSERT_TRUE(op->place_all());
    EXPECT_EQ(op->info_of(a)->logical_group, 0);
    EXPECT_EQ(op->info_of(other_clock)->logical_group, 1);
    EXPECT_EQ(op->info_of(b)->logical_group, 0);
    EXPECT_EQ(op->info_of(lone)->logical_group, 2);
    EXPECT_EQ(op->info_of(c)->logical_group, 0);
    // Two MACs per location: the third of the group opens the next location.
    ASSERT_GE(dsp_locations.size(), 4u);
    // Placement follows the sorted order and not the netlist: the MAC that cannot merge goes
    // first, then group 0, then group 1. That is why lone has the first location although it was
    // created fourth.
    EXPECT_EQ(op->slots_at(dsp_locations[0]), (std::vector<const CDB_ATOM_NODE*>{lone, nullptr, nullptr}));
    EXPECT_EQ(op->slots_at(dsp_locations[1]), (std::vector<const CDB_ATOM_NODE*>{a, b, nullptr}));
    EXPECT_EQ(op->slots_at(dsp_locations[2]), (std::vector<const CDB_ATOM_NODE*>{c, nullptr, nullptr}));
    EXPECT_EQ(op->slots_at(dsp_locations[3]), (std::vector<const CDB_ATOM_NODE*>{other_clock, nullptr, nullptr}));
}

TEST_F(TavroMacMerge, TheDesignRulesDecideEachPairOfLikeMacsInGroupOrder) {
    // Earlier entries would otherwise be read back as pairs of this test.
    journal_clear();
    CDB_ATOM_NODE* a = mac("a");
    CDB_ATOM_NODE* b = mac("b");
    CDB_ATOM_NODE* c = mac("c");
    CDB_ATOM_NODE* d = mac("d");
    CDB_ATOM_NODE* e = mac("e");
    const std::string drc = "FITCC_ATOM_MOD_DRC::atoms_are_compatible_for_merge";
    // The second and third rule checks fail, which are "a c" and "a d". Both MACs are left over
    // from the first group; e still passes against a, and the fifth check, "c d", then forms the
    // second group.
    journal_script_failure(drc, 2);
    journal_script_failure(drc, 3);
    auto op = merge_op();
    op->gather_mac_info();
    std::vector<std::string> pairs;
    for (const JOURNAL_ENTRY& entry : journal_entries_starting_with(drc)) pairs.push_back(entry.arguments);
    EXPECT_EQ(pairs, (std::vector<std::string>{"a b", "a c", "a d", "a e", "c d"}));
    for (CDB_ATOM_NODE* in_first : {a, b, e}) EXPECT_EQ(op->info_of(in_first)->logical_group, 0) << in_first->get_instance_name();
    for (CDB_ATOM_NODE* in_second : {c, d}) EXPECT_EQ(op->info_of(in_second)->logical_group, 1) << in_second->get_instance_name();
    journal_clear();
}

TEST_F(TavroMacMerge, ALockedMacLandsOnlyOnItsLocation) {
    ASSERT_GE(dsp_locations.size(), 3u);
    // The third location is chosen because first-fit would not pick it by itself: a MAC found
    // there got there through its lock.
    const auto [x, y] = dsp_locations[2];
    CDB_ATOM_NODE* locked = mac("locked");
    lock(locked, x, y, x, y);
    CDB_ATOM_NODE* partner = mac("partner");
    {
        auto op = merge_op();
        ASSERT_TRUE(op->place_all());  // the locked MAC goes first; its partner takes the first free location
        EXPECT_EQ(op->slots_at(dsp_locations[2]), (std::vector<const CDB_ATOM_NODE*>{locked, nullptr, nullptr}));
        EXPECT_EQ(op->slots_at(dsp_locations[0]), (std::vector<const CDB_ATOM_NODE*>{partner, nullptr, nullptr}));
    }
    // A MAC of another group holds the location: the locked MAC finds none.
    CDB_ATOM_NODE* squatter = mac("squatter", atom(CDB_ATOM_TYPE_LCELL_COMB, "clk2"));
    // Both MACs are now locked to the same point but sit on different clocks, so whichever is
    // placed first shuts the other out.
    lock(squatter, x, y, x, y);
    // The warning is read from the debug text, so debug output must be on and lines from the first
    // run dropped.
    cfg_set_value("debug_msg", "on");
    msg_clear_debug_lines();
    auto op = merge_op();
    op->gather_mac_info();
    std::vector<TAVRO_MAC_MERGE_MAC_INFO*> order;
    for (const auto& info : op->m_mac_infos) order.push_back(info.get());
    // Sorting would put locked first, since its box is equally tight and its group number lower.
    // Swapping squatter to the front and placing the two by hand forces the conflict onto locked.
    std::swap(*std::find(order.begin(), order.end(), op->info_of(squatter)), order.front());
    EXPECT_TRUE(op->find_placement_for_given_mac(order.front(), true));
    EXPECT_FALSE(op->find_placement_for_given_mac(op->info_of(locked), true));
    const std::string expected = "Warning: Could not place block locked\n\tAtom " + std::to_string(locked->get_id()) + " was constrained to (" +
                                 std::to_string(x) + ", " + std::to_string(y) + ")";
    EXPECT_NE(debug_text().find(expected), std::string::npos) << debug_text();
}

// Sharing is refused from both sides: a MAC that cannot merge may not join an occupied location,
// and its own location admits no partner.
TEST_F(TavroMacMerge, AMacThatCannotMergeNeverShares) {
    CDB_ATOM_NODE* lone = lone_mac("lone");
    CDB_ATOM_NODE* a = mac("a");
    const auto [x, y] = dsp_locations[0];
    lock(a, x, y, x, y);
    auto op = merge_op();
    EXPECT_TRUE(op->place_all());  // the locked MAC goes first and the lone one may not join it
    EXPECT_EQ(op->slots_at(dsp_locations[0]), (std::vector<const CDB_ATOM_NODE*>{a, nullptr, nullptr}));
    EXPECT_EQ(op->slots_at(dsp_locations[1]), (std::vector<const CDB_ATOM_NODE*>{lone, nullptr, nullptr}));
    lock(lone, x, y, x, y);  // now the lone MAC goes first and no MAC may join it
    auto locked_op = merge_op();
    // A failed placement is reported by the return value, but MACs placed before it keep their
    // slots, as the next check shows.
    EXPECT_FALSE(locked_op->place_all());
    EXPECT_EQ(locked_op->slots_at(dsp_locations[0]), (std::vector<const CDB_ATOM_NODE*>{lone, nullptr, nullptr}));
    EXPECT_FALSE(locked_op->info_of(a)->has_been_placed);
}

// Six like MACs fill three locations in pairs. With one spare location the first pair is passed
// over because a is in a chain, so c and d are split and d moves to the fourth location. That uses
// up the spare, and e and f stay together.
TEST_F(TavroMacMerge, SpreadingMovesPartnersOnlyWhileLocationsAreToSpare) {
    ASSERT_GE(dsp_locations.size(), 4u);
    CDB_ATOM_NODE* a = mac("a");
    CDB_ATOM_NODE* b = mac("b");
    CDB_ATOM_NODE* c = mac("c");
    CDB_ATOM_NODE* d = mac("d");
    CDB_ATOM_NODE* e = mac("e");
    CDB_ATOM_NODE* f = mac("f");
    struct CASE {
        int spare;
        std::vector<std::vector<const CDB_ATOM_NODE*>> slots;  // the first four locations
    };
    const CASE cases[] = {
        {0, {{a, b, nullptr}, {c, d, nullptr}, {e, f, nullptr}, {nullptr, nullptr, nullptr}}},
        {1, {{a, b, nullptr}, {c, nullptr, nullptr}, {e, f, nullptr}, {d, nullptr, nullptr}}},
    };
    for (const CASE& c_ : cases) {
        SCOPED_TRACE(c_.spare);
        auto op = merge_op();
        op->gather_mac_info();
        // Set by hand after gathering, which works out chains from the netlist, where a has none.
        // From here place_gathered() is used, as gathering again would lose the change. The chain
        // count must match, since id 0 needs a count of at least 1.
        op->info_of(a)->chain_id = 0;  // a chain holds a with its partner b
        op->m_num_chains = 1;
        ASSERT_TRUE(op->place_gathered());
        int used = 0;
        ASSERT_TRUE(op->check_floorplan(&used));
        ASSERT_EQ(used, 3);
        // Spreading may fill locations up to this total, so it is set relative to the number in
        // use: 3 + 0 leaves no room and 3 + 1 allows one move.
        op->m_num_dsp_locations = used + c_.spare;
        EXPECT_TRUE(op->spread_macs(used));
        for (size_t i = 0; i < c_.slots.size(); ++i) EXPECT_EQ(op->slots_at(dsp_locations[i]), c_.slots[i]) << i;
    }
}

// Locations are free elsewhere on the device, but b may not leave its region. Being unable to move
// a partner is no failure: spread_macs() still returns true and the pair stays as placed.
TEST_F(TavroMacMerge, APartnerWhoseRegionIsFullStaysMerged) {
    const auto [x, y] = dsp_locations[0];
    LREGION::MANAGER::get()->set_region(0, LREGION::REGION({tavro_box(x, y, x, y + 1)}, "one_location"));
    CDB_ATOM_NODE* a = mac("a");
    CDB_ATOM_NODE* b = mac("b");
    confine(a, 0);
    confine(b, 0);
    auto op = merge_op();
    ASSERT_TRUE(op->place_all());
    int used = 0;
    ASSERT_TRUE(op->check_floorplan(&used));
    EXPECT_TRUE(op->spread_macs(used));
    EXPECT_EQ(op->slots_at(dsp_locations[0]), (std::vector<const CDB_ATOM_NODE*>{a, b, nullptr}));
}

// The manager knows region 1, while the MAC is confined to region 0. A missing region counts as
// nowhere to go and not as no restriction, so the run fails with a message that names the MAC.
TEST_F(TavroMacMerge, AMacOfARegionTheListDoesNotReturnIsUnplaced) {
    LREGION::MANAGER::get()->set_region(1, LREGION::REGION({tavro_box(0, 0, 9, 9)}, "known"));
    CDB_ATOM_NODE* orphan = mac("orphan");
    confine(orphan, 0);
    auto op = merge_op();
    EXPECT_FALSE(op->work());
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 184036u);
    ASSERT_EQ(records[0].sub_messages.size(), 1u);
    EXPECT_NE(records[0].sub_messages[0].text.find("orphan"), std::string::npos);
}

struct WORK_CASE {
    const char* name;
    std::vector<std::pair<const char*, const char*>> options;
    const char* project_option_873;  // null: unset
    int macs_after;                  // of four mergeable MACs
    // Whether the run gets as far as its closing debug line. A run stopped at a gate and a run
    // that undoes its pairs both leave four MACs; this tells them apart.
    bool gathers;
};

// The fixture already brings in testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class TavroMacMergeWork : public TAVRO_MAC_MERGE_FIXTURE, public testing::WithParamInterface<WORK_CASE> {};

TEST_P(TavroMacMergeWork, GatesLimitsAndDensityDecideWhatIsMerged) {
    const WORK_CASE& c = GetParam();
    for (int i = 0; i < 4; ++i) mac("m" + std::to_string(i));
    for (const auto& [name, value] : c.options) cfg_set_value(name, value);
    if (c.project_option_873) {
        ASSERT_TRUE(facade.project_options.set_option(873, c.project_option_873));
    }
    cfg_set_value("debug_msg", "on");
    EXPECT_TRUE(merge_op()->work());
    // Four means nothing merged or every pair split again, three means one pair kept, and two
    // means both kept. A limit of 3 gives three: the pairs fill two locations, and the one to
    // spare lets a single pair split. Runs stopped at a gate also return true.
    EXPECT_EQ(macs_in_netlist(), c.macs_after);
    EXPECT_EQ(debug_text().find("MAC Merging finished") != std::string::npos, c.gathers);
}

// Limits of -1 and 1000 act like no limit, whereas 0 ends the run before gathering. Density keeps
// both pairs despite spare locations; either the option or project value "101" turns it on, and
// project value "3" does not turn the option off.
INSTANTIATE_TEST_SUITE_P(
    Cases, TavroMacMergeWork,
    testing::Values(WORK_CASE{"physical_merge_on", {{"use_physical_mac_merge", "on"}}, nullptr, 4, false},
                    WORK_CASE{"no_locations_to_use", {{"tavro_max_dsp_locations_to_use", "0"}}, nullptr, 4, false},
                    WORK_CASE{"spare_locations_undo_every_pair", {}, nullptr, 4, true},
                    WORK_CASE{"limit_minus_one_keeps_the_device_count", {{"tavro_max_dsp_locations_to_use", "-1"}}, nullptr, 4, true},
                    WORK_CASE{"limit_above_the_device_count", {{"tavro_max_dsp_locations_to_use", "1000"}}, nullptr, 4, true},
                    WORK_CASE{"limit_3_keeps_one_pair", {{"tavro_max_dsp_locations_to_use", "3"}}, nullptr, 3, true},
                    WORK_CASE{"density_by_option", {{"tavro_mac_merge_for_density", "on"}}, nullptr, 2, true},
                    WORK_CASE{"density_by_the_project", {}, "101", 2, true},
                    WORK_CASE{"density_by_option_beside_the_project_setting", {{"tavro_mac_merge_for_density", "on"}}, "3", 2, true},
                    WORK_CASE{"project_setting_without_density", {}, "3", 4, true}),
    [](const testing::TestParamInfo<WORK_CASE>& info) { return std::string(info.param.name); });

// Having nothing to merge is not a gate: the run goes through to its closing line with zero
// counts, and reports no message.
TEST_F(TavroMacMerge, ADesignWithoutDspAtomsPassesEveryCheck) {
    atom(CDB_ATOM_TYPE_LCELL_COMB, "logic");
    cfg_set_value("debug_msg", "on");
    EXPECT_TRUE(merge_op()->work());
    EXPECT_NE(debug_text().find("MAC Merging finished with 0 MAC atoms (down from 0)"), std::string::npos);
    EXPECT_TRUE(msg_get_default_report()->records().empty());
}

// Six MACs in pairs need three locations against a limit of 2. All six atoms are still there
// afterwards, so the shortage has to be found before any pair is merged in the netlist. Its
// message id differs from the one for a MAC that cannot be placed.
TEST_F(TavroMacMerge, TooFewLocationsForTheMergedDesignFailWithoutChangingIt) {
    for (int i = 0; i < 6; ++i) mac("m" + std::to_string(i));
    cfg_set_value("tavro_max_dsp_locations_to_use", "2");
    EXPECT_FALSE(merge_op()->work());
    EXPECT_EQ(macs_in_netlist(), 6);
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 184035u);
}

}  // namespace
