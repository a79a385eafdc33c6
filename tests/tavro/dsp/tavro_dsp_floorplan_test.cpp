// The DSP floorplan rules both MAC merges share: contiguous DSP runs, the DSP boxes of Zorvel
// regions with their capacity and longest run, the fit check with its messages, and the report
// of MACs without a location.
#include "ccl/ccl_msg_loc.h"
#include "db/db_cdb_atom_factory.h"
#include "dsp/tavro_dsp_floorplan.h"
#include "fitter/fmain/fitter_xacto_region.h"
#include "frame/tavro_messages.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using BOXES = std::vector<TAVRO_BOX>;

// A box one column wide; both row ends belong to it, so rows 0 to 11 are 12 rows.
TAVRO_BOX column_box(int x, int ymin, int ymax) { return tavro_box(x, ymin, x, ymax); }

// A location continues the run when its row is the previous row plus the height, and the run ends
// at the last row + height - 1. At height 4, rows 0, 4 and 8 give one run from 0 to 11. With 0, 4
// and 12 the run closes at 7, because 12 is not 8, and a second one covers 12 to 15.
TEST(TavroDspRuns, LocationsThatFollowAtOneHeightFormOneRun) {
    struct CASE {
        std::vector<int> rows;
        int height;
        BOXES runs;
    };
    const CASE cases[] = {
        {{0, 4, 8}, 4, {column_box(3, 0, 11)}},
        {{0, 4, 12}, 4, {column_box(3, 0, 7), column_box(3, 12, 15)}},
        {{1, 2, 3, 7}, 1, {column_box(3, 1, 3), column_box(3, 7, 7)}},
        {{}, 2, {}},
    };
    for (const CASE& c : cases) {
        BOXES runs;
        tavro_append_dsp_runs(3, c.rows, c.height, runs);
        EXPECT_EQ(runs, c.runs) << c.rows.size() << " rows at height " << c.height;
    }
}

// Base for the tests that need placement regions. These live in a process-wide manager, as does
// the message report, so the report is cleared before each test and the run state is reset after
// it.
struct TavroDspRegions : testing::Test {
    TavroDspRegions() { msg_get_default_report()->clear(); }
    ~TavroDspRegions() override { tavro_close_run_and_reset_state(); }
    // Region 0 of the manager with these rectangles.
    const FMAIN_XACTO_REGION_LIST& region(const BOXES& rectangles, bool spans_device = false) {
        LREGION::REGION region(rectangles, "zr");
        region.set_placement_flags(false, spans_device);
        LREGION::MANAGER::get()->set_region(0, region);
        list = std::make_unique<FMAIN_XACTO_REGION_LIST>(*LREGION::MANAGER::get());
        return *list;
    }
    std::unique_ptr<FMAIN_XACTO_REGION_LIST> list;
};

// Each region is cut down to the DSP segments: column 2 with rows 0 to 29 and column 5 with rows 0
// to 9. A rectangle over columns 0 to 6 and rows 8 to 11 therefore keeps 8 to 11 in column 2 but
// only 8 to 9 in column 5. Touching pieces are joined, a missing row such as 4 keeps them apart,
// and a region that spans the device gets all segments whatever its rectangles say.
TEST_F(TavroDspRegions, ARegionKeepsTheDspRowsItOverlapsJoinedWhateverTheOrderOfItsRectangles) {
    const BOXES segments = {column_box(2, 0, 29), column_box(5, 0, 9)};
    struct CASE {
        const char* name;
        BOXES rectangles;
        bool spans_device;
        BOXES boxes;
    };
    const CASE cases[] = {
        {"partial overlap", {tavro_box(1, 5, 3, 12)}, false, {column_box(2, 5, 12)}},
        {"rows listed out of order", {tavro_box(2, 20, 2, 29), tavro_box(2, 0, 2, 9), tavro_box(2, 10, 2, 19)}, false, {column_box(2, 0, 29)}},
        {"two columns", {tavro_box(0, 8, 6, 11)}, false, {column_box(2, 8, 11), column_box(5, 8, 9)}},
        {"a gap stays", {tavro_box(2, 0, 2, 3), tavro_box(2, 5, 2, 6)}, false, {column_box(2, 0, 3), column_box(2, 5, 6)}},
        {"spanning the device", {tavro_box(0, 0, 0, 0)}, true, segments},
        {"no DSP rows", {tavro_box(0, 0, 1, 29)}, false, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TAVRO_DSP_REGION_BOXES boxes;
        boxes.build(&region(c.rectangles, c.spans_device), {0}, segments);
        EXPECT_EQ(boxes.boxes(0), c.boxes);
    }
}

// The three rectangles hold ten rows each, so a chain of 25 fits only if they are joined into one
// run of 30. Left as separate runs, they would make the fit check report the chain.
TEST_F(TavroDspRegions, ChainsOfTheJoinedRegionFitItsWholeRun) {
    TAVRO_DSP_REGION_BOXES boxes;
    boxes.build(&region({tavro_box(2, 20, 2, 29), tavro_box(2, 0, 2, 9), tavro_box(2, 10, 2, 19)}), {0}, {column_box(2, 0, 29)});
    int capacity = 0;
    int longest = 0;
    boxes.capacity(0, 1, -1, capacity, longest);
    EXPECT_EQ(longest, 30);
    TAVRO_DSP_FIT_CHECK check({40, 1, -1, 100, 100, 1, 10}, boxes, list.get());
    for (int i = 0; i < 25; ++i) check.add_location(0, 0, 1.0);
    EXPECT_TRUE(check.check({}));
    EXPECT_TRUE(msg_get_default_report()->records().empty());
}

// Capacity is the number of locations in all boxes, so rows 1 to 8 at height 2 give 4. It does not
// shrink for the address register row: rows 0 to 9 count 10 with that row at 3 or at 20. Only the
// longest run does, and only when the row lies inside a box. Runs do not add up across boxes: 4
// rows and 1 row give a capacity of 5 but a longest run of 4.
TEST_F(TavroDspRegions, CapacityCountsLocationsAndTheLongestRunAvoidsTheAddressRegisterRow) {
    struct CASE {
        const char* name;
        BOXES rectangles;
        int height;
        int address_register_row;
        int capacity;
        int longest;
    };
    const CASE cases[] = {
        {"height 2 over rows 1 to 8", {tavro_box(2, 1, 2, 8)}, 2, -1, 4, 4},
        {"row inside: the larger side", {tavro_box(2, 0, 2, 9)}, 1, 3, 10, 5},
        {"row inside at height 2", {tavro_box(2, 0, 2, 11)}, 2, 3, 6, 4},
        {"row outside every box", {tavro_box(2, 0, 2, 9)}, 1, 20, 10, 10},
        {"two boxes", {tavro_box(2, 0, 2, 3), tavro_box(2, 6, 2, 6)}, 1, -1, 5, 4},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TAVRO_DSP_REGION_BOXES boxes;
        boxes.build(&region(c.rectangles), {0}, {column_box(2, 0, 29)});
        // Both start at -1, a value no case expects, so a result that was not written would show.
        int capacity = -1;
        int longest = -1;
        boxes.capacity(0, c.height, c.address_register_row, capacity, longest);
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_EQ(longest, c.longest);
    }
}

// Region 2 is in the manager before the list is made, so it has a record but no boxes, since build
// is asked for region 0 only. Ids 1 and 2 therefore answer false, while 3 lies past the end of the
// table and is an internal error. Without a list the table stays empty.
TEST_F(TavroDspRegions, MembershipNeedsARegionBoxAndAKnownRegion) {
    TAVRO_DSP_REGION_BOXES boxes;
    LREGION::MANAGER::get()->set_region(2, LREGION::REGION({tavro_box(2, 4, 2, 5)}, "other"));
    boxes.build(&region({tavro_box(2, 0, 2, 1)}), {0}, {column_box(2, 0, 9)});  // region 2 is not asked for
    EXPECT_TRUE(boxes.contains(2, 1, 0));
    EXPECT_FALSE(boxes.contains(2, 2, 0));
    EXPECT_FALSE(boxes.contains(2, 4, 1));  // no record: no box
    EXPECT_FALSE(boxes.contains(2, 4, 2));
    EXPECT_INTERNAL_ERROR(boxes.contains(2, 1, 3), "zvr_id >= 0 && zvr_id < m_zvr_dsp_bboxes.size()");
    TAVRO_DSP_REGION_BOXES without_list;
    without_list.build(nullptr, {0}, {column_box(2, 0, 9)});
    EXPECT_EQ(without_list.size(), 0);
}

// The fit check over MACs named mac0, mac1, ...
struct TavroDspFitCheck : TavroDspRegions {
    TavroDspFitCheck() {
        // Twelve MACs are enough to go past a limit of 10 names and leave 2 to be counted as
        // omitted.
        for (int i = 0; i < 12; ++i) {
            CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, true);
            atom->set_instance_name("mac" + std::to_string(i));
            netlist.add_node(atom);
            atoms.push_back(atom);
        }
    }
    // Completes an expected message with its name lines and turns it into a record. It deletes the
    // message, so a caller adds its own sub-messages first and must not use the pointer
    // afterwards.
    static MSG_RECORD names(MSG_POST* message, const std::vector<int>& listed, int omitted) {
        for (const int i : listed) message->add_msg(ITAVRO_FSV_ATOM_NAME("mac" + std::to_string(i)));
        if (omitted > 0) message->add_msg(ITAVRO_FSV_ATOM_NAMES_OMITTED(omitted));
        MSG_RECORD record = message->to_record();
        delete message;
        return record;
    }
    // The expected location tree: one labelled group with a leaf for each box, in the order of the
    // boxes, since the comparison is by position.
    static MSG_LOCATION locations(const std::string& label, const BOXES& boxes) {
        MSG_LOCATION list{false, {}, label, {}};
        for (const TAVRO_BOX& box : boxes) list.nodes.push_back({true, {box.m_min_point.x, box.m_min_point.y, box.m_max_point.x, box.m_max_point.y}, {}, {}});
        return list;
    }
    static void expect_records(const std::vector<MSG_RECORD>& expected) {
        const std::vector<MSG_RECORD> found = msg_get_default_report()->records();
        // The counts are asserted before anything is indexed. A failed assertion leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(found[i].id, expected[i].id);
            EXPECT_EQ(found[i].text, expected[i].text);
            EXPECT_EQ(found[i].locations, expected[i].locations);
            ASSERT_EQ(found[i].sub_messages.size(), expected[i].sub_messages.size());
            for (size_t s = 0; s < found[i].sub_messages.size(); ++s) EXPECT_EQ(found[i].sub_messages[s].text, expected[i].sub_messages[s].text);
        }
    }
    // Entry i becomes MAC i with its chain and region, where -1 stands for no chain or no region.
    // All of them start as placed.
    std::vector<TAVRO_DSP_MAC_REF> refs(const std::vector<std::pair<int, int>>& chain_and_region) const {
        std::vector<TAVRO_DSP_MAC_REF> result;
        for (size_t i = 0; i < chain_and_region.size(); ++i) result.push_back({atoms[i], chain_and_region[i].first, chain_and_region[i].second, true});
        return result;
    }
    CDB_ATOM_NETLIST netlist{"top"};
    std::vector<CDB_ATOM_NODE*> atoms;
};

// Three locations in chain 0 exceed the limit of 2. MAC 1 belongs to no chain, so the message
// names 0, 2 and 3.
TEST_F(TavroDspFitCheck, AChainLongerThanTheDeviceAllowsNamesItsNodes) {
    TAVRO_DSP_REGION_BOXES boxes;
    TAVRO_DSP_FIT_CHECK check({4, 2, -1, 10, 10, 1, 10}, boxes, nullptr);  // at most 4 / 2 = 2 locations
    for (int i = 0; i < 3; ++i) check.add_location(0, -1, 1.0);
    EXPECT_FALSE(check.check(refs({{0, -1}, {-1, -1}, {0, -1}, {0, -1}})));
    expect_records({names(ETAVRO_FSV_MAC_CHAIN_LENGTH_TOO_LONG(3, 2), {0, 2, 3}, 0)});
}

// The region has rows 0 to 1 and row 5: 3 locations, but a longest run of 2. The chain of 3 is too
// long for that run, and with the extra MAC the 4 locations exceed the capacity as well. Only the
// chain message is expected, so one region does not give two errors for the same MACs.
TEST_F(TavroDspFitCheck, AChainLongerThanItsRegionsRunShowsTheRegionAndSkipsTheCapacityCheck) {
    TAVRO_DSP_REGION_BOXES boxes;
    boxes.build(&region({tavro_box(2, 0, 2, 1), tavro_box(2, 5, 2, 5)}), {0}, {column_box(2, 0, 9)});
    TAVRO_DSP_FIT_CHECK check({10, 1, -1, 10, 10, 1, 10}, boxes, list.get());
    for (int i = 0; i < 3; ++i) check.add_location(0, 0, 1.0);  // also above the region's 3 locations
    check.add_location(-1, 0, 1.0);
    EXPECT_FALSE(check.check(refs({{0, 0}, {0, 0}, {0, 0}, {-1, 0}})));
    MSG_POST* expected = ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR(3, "zr", 2);
    expected->add_msg(ITAVRO_FSV_LOCATE_DSP_BLOCKS_IN_ZVR("zr"));
    MSG_RECORD record = names(expected, {0, 1, 2}, 0);
    record.locations = {locations("DSP locations in Zorvel region \"zr\"", boxes.boxes(0))};
    expect_records({record});
}

TEST_F(TavroDspFitCheck, AChainInTwoRegionsIsAWarningAndTheRegionsAreStillChecked) {
    // Set before region() is called, because the list built there must contain region 1 too.
    LREGION::MANAGER::get()->set_region(1, LREGION::REGION({tavro_box(3, 0, 3, 0)}, "one"));
    TAVRO_DSP_REGION_BOXES boxes;
    boxes.build(&region({tavro_box(2, 0, 2, 9)}), {0, 1}, {column_box(2, 0, 9), column_box(3, 0, 9)});
    TAVRO_DSP_FIT_CHECK check({10, 1, -1, 10, 10, 1, 10}, boxes, list.get());
    check.add_location(0, 0, 1.0);
    check.add_location(0, 1, 1.0);
    check.add_location(-1, 1, 1.0);
    // The warning for the split chain alone would not make the check fail. The false comes from
    // region 1, where MACs 1 and 2 need two locations and column 3 offers only row 0.
    EXPECT_FALSE(check.check(refs({{0, 0}, {0, 1}, {-1, 1}})));
    MSG_POST* too_many = ETAVRO_FSV_MAC_TOO_MANY_DSPS_IN_ZVR(2, "one", 1);
    too_many->add_msg(ITAVRO_FSV_LOCATE_DSP_BLOCKS_IN_ZVR("one"));
    MSG_RECORD region_record = names(too_many, {1, 2}, 0);
    region_record.locations = {locations("DSP locations in ZVR \"one\"", {column_box(3, 0, 0)})};
    expect_records({names(WTAVRO_FSV_MAC_CHAIN_SPANS_MULTIPLE_ZVR(2), {0, 1}, 0), region_record});
}

// The device limits are 3 locations and 4 blocks, and either one can fail by itself. Four
// locations at 0.5 use only 2 blocks but exceed the 3 locations; three at 1.5 are within the count
// but use 4.5 blocks. Both failures give the same message, with the number of locations and 4.
TEST_F(TavroDspFitCheck, TheDeviceCheckCountsLocationsAndUsage) {
    struct CASE {
        const char* name;
        int locations;
        double usage_each;
        bool fits;
    };
    const CASE cases[] = {
        {"fits", 3, 1.0, true},
        {"more locations than the device", 4, 0.5, false},
        {"usage above the blocks while the count fits", 3, 1.5, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        msg_get_default_report()->clear();
        TAVRO_DSP_REGION_BOXES boxes;
        TAVRO_DSP_FIT_CHECK check({10, 1, -1, 3, 4, 0, 10}, boxes, nullptr);
        for (int i = 0; i < c.locations; ++i) check.add_location(-1, -1, c.usage_each);
        EXPECT_EQ(check.check(refs({})), c.fits);
        EXPECT_EQ(check.used(), c.locations);
        if (c.fits) {
            expect_records({});
        } else {
            expect_records({names(ETAVRO_FSV_MAC_TOO_MANY_MAC_BLOCKS(c.locations, 4), {}, 0)});
        }
    }
}

// The total in the message stays 12 whatever the limit is; the limit only splits it into names and
// an omitted count. A limit of 10 leaves 2 omitted, 12 leaves none and so no omitted line, and -1
// lists no names at all.
TEST_F(TavroDspFitCheck, UnplacedMacsAreListedUpToTheLimit) {
    std::vector<TAVRO_DSP_MAC_REF> macs = refs(std::vector<std::pair<int, int>>(12, {-1, -1}));
    for (TAVRO_DSP_MAC_REF& mac : macs) mac.placed = false;
    struct CASE {
        int limit;
        std::vector<int> listed;
        int omitted;
    };
    const CASE cases[] = {{10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2}, {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0}, {-1, {}, 12}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.limit);
        msg_get_default_report()->clear();
        tavro_report_unplaced_macs(macs, c.limit);
        expect_records({names(ETAVRO_FSV_MAC_COULD_NOT_PLACE_MACS(12), c.listed, c.omitted)});
    }
    // The report may be called only when some MAC is unplaced; with all of them placed it is an
    // internal error, not an empty message.
    for (TAVRO_DSP_MAC_REF& mac : macs) mac.placed = true;
    EXPECT_INTERNAL_ERROR(tavro_report_unplaced_macs(macs, 10), "num_unplaced_macs > 0");
}

// The longest chain is the device's row count divided by the location height, so a height of 0 has
// to be caught. The constructor accepts it and check raises the error, even with no MACs added.
TEST_F(TavroDspFitCheck, AGridWithoutDspLocationHeightIsAnInternalError) {
    TAVRO_DSP_REGION_BOXES boxes;
    TAVRO_DSP_FIT_CHECK check({10, 0, -1, 3, 3, 0, 10}, boxes, nullptr);
    EXPECT_INTERNAL_ERROR(check.check({}), "m_dsp_location_height > 0");
}

}  // namespace
