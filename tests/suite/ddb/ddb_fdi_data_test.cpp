// Timing models, cell delays and delay-chain tables, and the current device with its loaded models.
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_fdi_data.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Makes a freshly created KO804-6 the current device for each fixture test and checks the timing
// data reached through it: element, switch, path and cell delays, corner scaling and delay-chain
// tables. The tests fetch a model by device and corner, then compare corners, or compare sums and
// table entries with expected figures. The current device is process-wide state, so the fixture
// clears it after each test, and the two plain tests at the end set and clear it themselves.
class DDB_TIMING : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture keeps only raw pointers, so the device has to stay current for as long as
        // they are used. Setting it must come first, since the lines below read everything back
        // from it.
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6")));
        device = DMGR_UTILITY::get_current_device();
        device_enum = device->get_basic_info()->get_device_enum();
        route = device->get_die_info()->get_dygr_die_info()->get_route_info();
    }
    void TearDown() override { DMGR_UTILITY::set_current_device(nullptr); }
    // Reads device_enum, so it gives a meaningful answer only after SetUp has run.
    std::shared_ptr<const FDI_TIMING_MODEL> model(DEV_TIMING_MODEL_ENUM corner) const {
        return FDI_TIMING_MODEL::get_timing_model(device_enum, 0, corner);
    }

    DEV_DEVICE* device = nullptr;
    DEV_DEVICE_ENUM device_enum = DEV_DEVICE_INVALID;
    const DYGR_ROUTE_INFO* route = nullptr;
};

// The expected order is fast below slow cold below slow hot, strictly, for the largest rise delay
// of each element. ASSERT ends the test at the first element out of order instead of reporting one
// failure per element of the graph.
TEST_F(DDB_TIMING, EveryRoutingElementHasDelaysInEveryCorner) {
    const auto slow_hot = model(DEV_TIMING_MODEL_SLOW_900MV_100C);
    const auto slow_cold = model(DEV_TIMING_MODEL_SLOW_900MV_0C);
    const auto fast = model(DEV_TIMING_MODEL_FAST_900MV_0C);
    const DYGR_ROUTE_GRAPH* graph = route->get_route_graph(0);
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        // The loop counts ids local to the graph, while delays and element kinds are looked up by
        // global id, so each id is converted first.
        const DEV_GID gid = route->get_global_id(0, id);
        const DEV_ELEMENT_ENUM kind = route->get_dev_element_from_gid(gid);
        const FDI_ELEMENT_DELAY hot = slow_hot->get_element_delay(kind, gid);
        const FDI_ELEMENT_DELAY cold = slow_cold->get_element_delay(kind, gid);
        const FDI_ELEMENT_DELAY quick = fast->get_element_delay(kind, gid);
        ASSERT_GT(quick.min_rise, 0.0f) << route->get_gid_name(gid);
        ASSERT_LT(quick.max_rise, cold.max_rise);
        ASSERT_LT(cold.max_rise, hot.max_rise);
        ASSERT_LE(hot.min_rise, hot.max_rise);
        ASSERT_LE(hot.min_fall, hot.max_fall);
    }
}

// A record holds eight floats, and entries 0 to 3 are compared within one corner while entry 4 is
// the fast counterpart of entry 0. The number of records follows the element's fan-in.
TEST_F(DDB_TIMING, SwitchDelaysHaveOneRecordPerDriver) {
    const auto slow_hot = model(DEV_TIMING_MODEL_SLOW_900MV_100C);
    const DEV_GID leim = DYGR_ROUTE_INFO::gids(route, DEV_ELEMENT_LAB_RE).front();
    std::vector<std::array<float, 8>> records;
    slow_hot->get_switch_delays(leim, records);
    ASSERT_EQ(records.size(), route->get_route_element(leim)->get_fanin_size());
    for (const auto& r : records) {
        // Only a loose bound is required: the smaller of entries 2 and 3 may not exceed the larger
        // of entries 0 and 1. A record starting 5, 6, 3, 4 passes, as 3 <= 6.
        EXPECT_LE(std::min(r[2], r[3]), std::max(r[0], r[1]));
        EXPECT_LT(r[4], r[0]);  // the fast corner is faster
    }
    // Emptied first so that the check below shows the illegal id added nothing; records left from
    // the previous call would fail it.
    records.clear();
    slow_hot->get_switch_delays(DEV_ILLEGAL_GLOBAL_ID, records);
    EXPECT_TRUE(records.empty());
}

// Both paths begin with the same row clock, so subtracting their delays leaves only the share of
// the element appended to the second one.
TEST_F(DDB_TIMING, PathDelaysAddUpTheirElements) {
    const auto slow_hot = model(DEV_TIMING_MODEL_SLOW_900MV_100C);
    FDI_PATH one, two;
    one << DEV_ELEMENT_ROW_CLOCK;
    two << DEV_ELEMENT_ROW_CLOCK << DEV_ELEMENT_CLK_CORE_END;
    const auto a = slow_hot->get_path_delay(one);
    const auto b = slow_hot->get_path_delay(two);
    const FDI_ELEMENT_DELAY end = slow_hot->get_kind_delay(DEV_ELEMENT_CLK_CORE_END);
    // Entry 1 of a path delay sums the worse of rise and fall per element, entry 3 the better of
    // the two. The edge is thus chosen anew at each element and not followed along the path.
    EXPECT_FLOAT_EQ(b[1] - a[1], std::max(end.max_rise, end.max_fall));
    EXPECT_FLOAT_EQ(b[3] - a[3], std::min(end.min_rise, end.min_fall));
    EXPECT_GT(b[1], b[3]);
    // A path with no elements is valid input and sums to zero.
    EXPECT_EQ(slow_hot->get_path_delay(FDI_PATH())[1], 0.0f);
}

// A factor multiplies a delay of the model asked to give that of the model passed in: entry 2 for
// the largest rise, entry 0 for the smallest. Selector 0 is checked on a short wire and selector 1
// on a spine, so the two sets of factors are not interchangeable.
TEST_F(DDB_TIMING, ScalingFactorsTakeOneCornerToAnother) {
    const auto slow_hot = model(DEV_TIMING_MODEL_SLOW_900MV_100C);
    const auto fast = model(DEV_TIMING_MODEL_FAST_900MV_0C);
    for (int selector : {0, 1}) {
        const auto factors = slow_hot->get_scaling_factors(*fast, selector);
        const DEV_ELEMENT_ENUM kind = selector == 0 ? DEV_ELEMENT_WIRE_SHORT : DEV_ELEMENT_SPINE;
        EXPECT_NEAR(slow_hot->get_kind_delay(kind).max_rise * factors[2], fast->get_kind_delay(kind).max_rise, 1e-15);
        EXPECT_NEAR(slow_hot->get_kind_delay(kind).min_rise * factors[0], fast->get_kind_delay(kind).min_rise, 1e-15);
    }
}

TEST_F(DDB_TIMING, CellDelaysOfKnownCodesAndAbsentOnes) {
    const auto slow_hot = model(DEV_TIMING_MODEL_SLOW_900MV_100C);
    for (unsigned code : {218u, 219u, 220u, 221u, 222u, 223u, 234u}) {
        const FDI_CELL_DELAY cell = slow_hot->get_cell_delay(code, 0);
        ASSERT_TRUE(cell.is_present()) << code;
        EXPECT_LT(cell.get_delay(0, 0, 0), cell.get_delay(3, 1, 0)) << code;
    }
    // The I/O delay cells delay every transition and sampling point alike.
    for (unsigned code : {207u, 209u, 211u, 213u, 215u}) {
        const FDI_CELL_DELAY cell = slow_hot->get_cell_delay(code, 0);
        ASSERT_TRUE(cell.is_present()) << code;
        for (int edge = 0; edge < FDI_CELL_DELAY::EDGES; ++edge)
            for (int point = 0; point < FDI_CELL_DELAY::POINTS; ++point)
                EXPECT_EQ(cell.get_delay(edge, point, 0), cell.get_delay(0, 0, 0)) << code;
    }
    // An unknown code still returns a cell object. It reports itself as not present and answers
    // FDI_ABSENT_DELAY, so callers can tell it apart without a null check.
    const FDI_CELL_DELAY absent = slow_hot->get_cell_delay(5, 0);
    EXPECT_FALSE(absent.is_present());
    EXPECT_EQ(absent.get_delay(0, 0, 0), FDI_ABSENT_DELAY);
    // Cell 234 is present, yet edge 4 answers as absent; edge 3 is the highest one read from it
    // above.
    EXPECT_EQ(slow_hot->get_cell_delay(234, 0).get_delay(4, 0, 0), FDI_ABSENT_DELAY);
    std::ostringstream text;
    text << absent;
    EXPECT_EQ(text.str(), "FDI_CELL_DELAY(absent)");
}

TEST_F(DDB_TIMING, ModelFlagsTellRealAndFullySampledModels) {
    struct CASE {
        DEV_TIMING_MODEL_ENUM model;
        bool exists;
        bool real;
        bool fully_sampled;
    };
    const CASE cases[] = {
        {DEV_TIMING_MODEL_SLOW_900MV_100C, true, true, true},
        {DEV_TIMING_MODEL_SLOW_900MV_0C, true, true, false},
        {DEV_TIMING_MODEL_FAST_900MV_0C, true, true, true},
        {DEV_TIMING_MODEL_INVALID, false, false, false},
    };
    for (const CASE& c : cases) {
        // Both flags start as the opposite of what is expected, so a call that leaves them
        // untouched fails. For the invalid model they start true, and the call has to set them to
        // false even though it returns no model.
        bool real = !c.real, fully = !c.fully_sampled;
        const auto m = FDI_TIMING_MODEL::get_timing_model(device_enum, 0, c.model, &real, &fully);
        EXPECT_EQ(m != nullptr, c.exists) << c.model;
        EXPECT_EQ(real, c.real) << c.model;
        EXPECT_EQ(fully, c.fully_sampled) << c.model;
    }
    // Comparing shared pointers compares addresses, so two requests for one corner must yield the
    // same object, not equal copies.
    EXPECT_EQ(model(DEV_TIMING_MODEL_SLOW_900MV_100C), model(DEV_TIMING_MODEL_SLOW_900MV_100C));  // shared
}

TEST_F(DDB_TIMING, AsynchronousLoadCompletesAndIsJournaled) {
    // The checks below compare the whole journal and index into it, so entries from earlier tests
    // must be gone.
    journal_clear();
    FDI_TIMING_MODEL::preload_persistant_default_timing_model();
    FDI_TIMING_MODEL::get_timing_model_async(device_enum, 1, DEV_TIMING_MODEL_FAST_900MV_0C, false, false);
    EXPECT_EQ(journal_operations(), (std::vector<std::string>{"FDI_TIMING_MODEL::preload_persistant_default_timing_model",
                                                              "FDI_TIMING_MODEL::get_timing_model_async"}));
    // The five arguments in call order, with enums written as numbers and false as 0: device 804,
    // then 1, corner 3 and the two flags.
    EXPECT_EQ(journal_entries()[1].arguments, "804,1,3,0,0");
}

TEST_F(DDB_TIMING, DelayChainTablesBySettingAndByModelValue) {
    const DTM_ROOT_NODE* slow = DMGR_UTILITY::retrieve_dtm_root_node(false);
    const DTM_ROOT_NODE* fast = DMGR_UTILITY::retrieve_dtm_root_node(true);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(fast, nullptr);
    struct CASE {
        int type;
        int setting;
        int orientation;
        int expected;
    };
    // Orientation matters for type 144, where setting 4 gives 100 horizontally and 108 vertically.
    // A negative setting and an unknown type both give DTM_ILLEGAL_DELAY.
    const CASE cases[] = {
        {144, 0, DTM_ORIENTATION_HORIZONTAL, 0},
        {144, 4, DTM_ORIENTATION_HORIZONTAL, 100},
        {144, 4, DTM_ORIENTATION_VERTICAL, 108},
        {562, 10, DTM_ORIENTATION_NONE, 90},
        {448, -1, DTM_ORIENTATION_HORIZONTAL, DTM_ILLEGAL_DELAY},
        {9999, 3, DTM_ORIENTATION_HORIZONTAL, DTM_ILLEGAL_DELAY},
    };
    for (const CASE& c : cases) EXPECT_EQ(slow->get_delay_by_setting(c.type, c.setting, 8, c.orientation), c.expected);
    // Look-up by model value does answer for type 9999, which the look-up by setting rejects.
    EXPECT_EQ(slow->get_delay_by_model_value(9999, 3, 8, DTM_ORIENTATION_HORIZONTAL), 60);
    EXPECT_LT(fast->get_delay_by_setting(144, 4, 8, DTM_ORIENTATION_HORIZONTAL), 100);
    // Model 1 must lead to the very node retrieved with true, as the pointers are compared.
    EXPECT_EQ(DMGR_UTILITY::retrieve_dtm_root_node_for_model(1), fast);
}

TEST(DdbCurrentDevice, LoadedModelsFollowTheCurrentDevice) {
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(DMGR_UTILITY::get_current_device(), nullptr);
    // With no device the queries answer with the invalid model and a null root node.
    EXPECT_EQ(DMGR_UTILITY::get_loaded_timing_model_enum(0), DEV_TIMING_MODEL_INVALID);
    EXPECT_EQ(DMGR_UTILITY::retrieve_dtm_root_node(false), nullptr);

    DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KP885-12")));
    EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_name(), "KP885");
    EXPECT_EQ(DMGR_UTILITY::get_loaded_timing_model_enum(0), DEV_TIMING_MODEL_SLOW_900MV_100C);
    EXPECT_EQ(DMGR_UTILITY::get_loaded_timing_model_enum(1), DEV_TIMING_MODEL_FAST_900MV_0C);
    // Models are loaded at 0 and 1 only; the next index answers invalid.
    EXPECT_EQ(DMGR_UTILITY::get_loaded_timing_model_enum(2), DEV_TIMING_MODEL_INVALID);

    // The root node is found through the loaded model, so marking model 1 as invalid also takes
    // the fast table away.
    DMGR_UTILITY::set_loaded_timing_model_enum(1, DEV_TIMING_MODEL_INVALID);
    EXPECT_EQ(DMGR_UTILITY::get_loaded_timing_model_enum(1), DEV_TIMING_MODEL_INVALID);
    EXPECT_EQ(DMGR_UTILITY::retrieve_dtm_root_node(true), nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
}

// The chains whose delay the device data fixes on base families 29 and 50, as the root node
// answers them by setting on either pad side: 430, 431 and 446 a share per setting of their FDI
// cell (209: 1764 ps, 211: 2016 ps, 207: 1890 ps at the slow corner, x 0.6 at the fast one) over
// 63 settings, rounded; 448 setting x 3.298 ps x the speed factor (6: 1.14, 12: 1.23) or x 0.76
// in the fast corner, truncated. Every slow corner reads the loaded slow model. Other chains and
// families keep the setting steps.
TEST(DdbIoChainDelays, FixedChainsAnswerTheDeviceDataByTheRootNode) {
    struct CASE {
        const char* part;
        DEV_TIMING_MODEL_ENUM corner;
        int type;
        int setting;
        int horizontal, vertical;
    };
    // At setting 10, type 430 gives 1764 x 10 / 63 = 280. In the fast corner setting 1 gives
    // 1058.4 / 63 = 16.8, rounded to 17. Type 448 truncates: 10 x 3.298 x 1.14 = 37.6 gives 37.
    // The vertical column separates the kinds: type 446 gives 30 both ways at setting 1, the step
    // chain 447 gives 30 and 32.
    const CASE cases[] = {
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 430, 0, 0, 0},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 430, 63, 1764, 1764},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 430, 10, 280, 280},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_0C, 430, 63, 1764, 1764},
        {"KO804-6", DEV_TIMING_MODEL_FAST_900MV_0C, 430, 63, 1058, 1058},
        {"KO804-6", DEV_TIMING_MODEL_FAST_900MV_0C, 430, 1, 17, 17},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 431, 63, 2016, 2016},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 446, 1, 30, 30},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 448, 10, 37, 37},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_VID2_100C, 448, 10, 37, 37},
        {"KO804-6", DEV_TIMING_MODEL_FAST_900MV_0C, 448, 10, 25, 25},
        {"KO804-12V", DEV_TIMING_MODEL_SLOW_900MV_100C, 448, 10, 40, 40},
        {"KH840-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 446, 63, 1890, 1890},
        {"KO804-6", DEV_TIMING_MODEL_SLOW_900MV_100C, 447, 1, 30, 32},   // a step chain
        {"KP885-12", DEV_TIMING_MODEL_SLOW_900MV_100C, 430, 1, 30, 32},  // another family
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part << " " << c.corner << " type " << c.type << " setting " << c.setting);
        // Set again for each row, because the part decides both the family and the speed factor.
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name(c.part)));
        const DEV_DEVICE_ENUM device = DMGR_UTILITY::get_current_device()->get_basic_info()->get_device_enum();
        const DTM_ROOT_NODE* root = FDI_TIMING_MODEL::get_timing_model(device, 0, c.corner)->get_dtm_root_node();
        EXPECT_EQ(root->get_delay_by_setting(c.type, c.setting, 0, DTM_ORIENTATION_HORIZONTAL), c.horizontal);
        EXPECT_EQ(root->get_delay_by_setting(c.type, c.setting, 0, DTM_ORIENTATION_VERTICAL), c.vertical);
    }
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
