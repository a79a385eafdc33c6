// Partitioner runs: the clustering options, the cut lines of a cut command text (a text without
// any cut line is refused before it reaches the partitioner), and the leaf regions recorded as
// compiler-placed regions.
#include "ccl/ccl_cfg_ini.h"
#include "expert/tavro_expert.h"
#include "fitter/fit/fit_state.h"
#include "partitioner/tavro_partitioner_cuts.h"
#include "partitioner/tavro_partitioner_regions.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_place_fixture.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"
#include "tsm/tsm_fti.h"

#include <optional>

namespace {

using CUT = PARTITIONER::PROBLEM::CUT;
using CUT_DETAILS = PARTITIONER::PROBLEM::CUT_DETAILS;
using HIERARCHY = PARTITIONER::SOLVE::HIERARCHY;

// The fixture opens a run on an empty netlist, and tests whose runs must reach the partitioner
// call add_design themselves. That is why the clustering test can expect zero nodes and macros in
// its journal.
struct TavroPartitionerRuns : testing::Test {
    TEST_CMP_FACADE facade;

    void SetUp() override {
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
        cfg_set_on("debug_msg");
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    static TAVRO_EXPERT* expert() { return TAVRO_EXPERT::get(); }
    // Searches everything printed so far, including by earlier cases. Checks that must see one run
    // alone remember the text length first and look only beyond it.
    static bool printed(const std::string& line) { return debug_text().find(line) != std::string::npos; }
    // Three LUT-register pairs on a small device: a state the partitioner solves.
    void add_design() {
        make_small_device_current(DEV_FAMILY_CORVANE);
        load_chip_bundle(&facade.netlist, &port_maps);
        add_lut_register_pairs(facade.netlist, 3);
    }
    // Passed by address to load_chip_bundle, so it is a member that outlives add_design rather
    // than a local there.
    U2B2_PORT_MAP_DB port_maps;
};

TEST(TavroPartitionerCuts, CutCommandTextGivesYCutsThenXCutsOrNothingUsable) {
    using LIST = std::vector<CUT>;
    // Every cut line must carry these same details, whatever the last two numbers of its group
    // are.
    const CUT_DETAILS details{-1, 0, 0.0, 2, true};
    struct CASE {
        const char* text;
        // An empty list and no list differ: the empty text is valid and asks for no cuts, while a
        // text of blanks only is refused.
        std::optional<LIST> cuts;  // none: the text yields no cut line
    };
    // Each cut is a letter and three numbers, with blanks, newlines or semicolons between them. In
    // the four-group text the Y cuts 3 and 7 come first with axis value 1, then the X cuts 5 and 1
    // with axis value 2, each axis keeping the order of the text. One bad token refuses the whole
    // text: "X 5 0 1 Y" yields nothing although its first group is complete.
    const CASE cases[] = {
        {"", LIST{}},
        {"X 5 0 1", LIST{{5, 2}}},
        {"Y 3 0 1", LIST{{3, 1}}},
        {"X 5 0 1\nY 3 1 0;Y 7 2 4  X 1 0 0", LIST{{3, 1}, {7, 1}, {5, 2}, {1, 2}}},
        {"X 0 0 0", LIST{{0, 2}}},
        {"   ", std::nullopt},
        {";\n", std::nullopt},
        {"cut everything", std::nullopt},
        {"X 5 0", std::nullopt},
        {"X 5 0 1 Y", std::nullopt},
        {"Z 5 0 1", std::nullopt},
        {"x 5 0 1", std::nullopt},
        {"X -1 0 1", std::nullopt},
        {"X five 0 1", std::nullopt},
        {"X 5 0 1.5", std::nullopt},
        {"X 99999999999 0 1", std::nullopt},
        {"X 5 0 1; [exec rm x] 1 2 3", std::nullopt},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TAVRO_PART::CUT_LIST> list = tavro_cut_list_from_text(c.text);
        // Fatal on purpose, because the code after it dereferences both optionals once the list is
        // known to exist.
        ASSERT_EQ(list.has_value(), c.cuts.has_value());
        if (!list) continue;
        LIST cuts;
        for (const auto& [cut, cut_details] : *list) {
            cuts.push_back(cut);
            EXPECT_EQ(cut_details, details);
        }
        EXPECT_EQ(cuts, *c.cuts);
    }
}

TEST(TavroPartitionerRegions, EveryLeafBecomesARegionWithInclusiveCornersAndTheFirst21ArePrinted) {
    cfg_set_on("debug_msg");
    CDB_ATOM_NETLIST netlist("top");
    // A region of another kind, which recording must leave in place. The one added after it has
    // the partitioner's kind and must disappear, so it is missing from the expected list.
    const CDB_ATOM_REGION kept{7, 0, 0, 1, 1, 1};
    netlist.add_compiler_placed_region(kept);
    netlist.add_compiler_placed_region({0, 50, 50, 60, 60, TAVRO_PARTITIONER_REGION_KIND});

    // A root split into 5 columns, each split into 5 rows: 25 leaves of 2 x 3 grid cells.
    HIERARCHY hierarchy;
    // The root is the first bucket added, and the columns below name it as parent 0. A box gives
    // low and high x, then low and high y.
    hierarchy.get_bucket(hierarchy.add_bucket(-1)).set_bbox({0, 10, 0, 15});
    std::vector<CDB_ATOM_REGION> expected;
    for (int32_t column = 0; column < 5; ++column) {
        const int32_t column_bucket = hierarchy.add_bucket(0);
        hierarchy.get_bucket(column_bucket).set_bbox({2 * column, 2 * column + 2, 0, 15});
        for (int32_t row = 0; row < 5; ++row) {
            hierarchy.get_bucket(hierarchy.add_bucket(column_bucket)).set_bbox({2 * column, 2 * column + 2, 3 * row, 3 * row + 3});
            // Box highs are exclusive and region corners inclusive, so one is subtracted. Column
            // 4, row 1 has the box x 8 to 10, y 3 to 6 and becomes the region (8, 3) to (9, 5).
            expected.push_back({TAVRO_ROOT_INSTANCE_ID, 2 * column, 3 * row, 2 * column + 1, 3 * row + 2,
                                TAVRO_PARTITIONER_REGION_KIND});
        }
    }

    // Only the 25 leaves count; the root and the five column buckets leave no region.
    EXPECT_EQ(tavro_record_partitioner_regions(netlist, hierarchy), 25);
    EXPECT_EQ(netlist.get_compiler_placed_regions(TAVRO_PARTITIONER_REGION_KIND), expected);
    EXPECT_EQ(netlist.get_compiler_placed_regions(1), std::vector<CDB_ATOM_REGION>{kept});
    const std::string text = debug_text();
    EXPECT_NE(text.find("FIT partitioner - region: (0, 0) --> (1,2)"), std::string::npos);
    // Four full columns give 20 leaves, so column 4, row 0 is the 21st and the last one printed,
    // and row 1 is the 22nd. All 25 are recorded all the same, since the limit affects only the
    // printing.
    EXPECT_NE(text.find("FIT partitioner - region: (8, 0) --> (9,2)"), std::string::npos);  // the 21st
    EXPECT_EQ(text.find("FIT partitioner - region: (8, 3) --> (9,5)"), std::string::npos);  // the 22nd
    // This test has no fixture to reset state, so it clears the switch itself before later tests
    // run.
    cfg_set_value("debug_msg", "");
}

TEST_F(TavroPartitionerRuns, ClusteringOptionsFollowTheirSwitchesAndAFailedStepStopsTheChain) {
    struct CASE {
        const char* name;
        bool disable_synch_chains;
        bool elective_macros;
        const char* failing;  // the step scripted to fail, or null
        bool result;
        std::vector<JOURNAL_ENTRY> journal;
    };
    const JOURNAL_ENTRY packing{"FRAMS::perform_ram_packing", "nodes=0 macros=0"};
    const JOURNAL_ENTRY macros{"FRAMS::create_unoc_macros", "nodes=0"};
    // Of the six option digits the cases move two: disabling synch chains turns 111110 into
    // 111010, the fourth digit, and elective macros turn it into 111111, the last.
    const auto flabs = [](const char* options) { return JOURNAL_ENTRY{"flabs_run", std::string("nodes=0 macros=0 options=") + options}; };
    // The three steps run in the order packing, macros, clustering. A failing step still appears
    // in the journal because it was called, and the steps after it must be absent.
    const CASE cases[] = {
        {"defaults", false, false, nullptr, true, {packing, macros, flabs("111110")}},
        {"no synch chains", true, false, nullptr, true, {packing, macros, flabs("111010")}},
        {"elective macros", false, true, nullptr, true, {packing, macros, flabs("111111")}},
        {"packing fails", false, false, "FRAMS::perform_ram_packing", false, {packing}},
        {"macros fail", false, false, "FRAMS::create_unoc_macros", false, {packing, macros}},
        {"clustering fails", false, false, "flabs_run", false, {packing, macros, flabs("111110")}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        journal_clear();
        // Both switches are written in every case, so none inherits a value from the case before.
        // This one is a "disable" switch, so the printed include flag is its inverse.
        cfg_set_value("flabs_disable_synch_chains", c.disable_synch_chains ? "on" : "off");
        cfg_set_value("flabs_apl_ble_elective_macros", c.elective_macros ? "on" : "off");
        if (c.failing) journal_script_failure(c.failing);
        FIT::STATE state;
        EXPECT_EQ(expert()->run_flabs(state, true), c.result);
        EXPECT_EQ(journal_entries(), c.journal);
        EXPECT_TRUE(printed(std::string("FLABS_OPTS: .include_synch_chains=") +
                            (c.disable_synch_chains ? "false" : "true") +
                            ", .parcel_elective_macros=" + (c.elective_macros ? "true" : "false") +
                            ", /make_single_macro_for_multicbe=true"));
    }
}

TEST_F(TavroPartitionerRuns, RunsThePartitionerWithTheCutLinesOfTheTextAndReleasesTheTimingNetlist) {
    struct CASE {
        const char* text;
        std::vector<std::string> lines;
        // The text "-cut at:" is the common ending of the X and Y messages, so the case without
        // cut lines rules out both at once.
        std::vector<std::string> absent;
    };
    const CASE cases[] = {
        {"", {}, {"-cut at:"}},
        {"X 2 0 1 X 4 0 1", {"X-cut at: 2", "X-cut at: 4"}, {"Y-cut at:"}},
        {"X 2 0 1;Y 3 0 1", {"Y-cut at: 3", "X-cut at: 2"}, {}},
    };
    add_design();
    auto* lifetimes = FTI_NETLIST_INTERNAL::FTI_NETLIST_LIFETIME_MANAGER_BASE::get_inst();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        journal_clear();
        // The count of held timing netlists is taken before the run and must be the same
        // afterwards, so a run that keeps its hold fails here.
        const size_t holders = lifetimes->held_count();
        // Printed text piles up over the cases. Without this mark, the absence checks could trip
        // over a cut line printed by another case.
        const size_t mark = debug_text().size();
        EXPECT_TRUE(expert()->run_fit_partitioner(false, c.text));
        EXPECT_EQ(lifetimes->held_count(), holders);
        const std::vector<std::string> operations = journal_operations();
        // Fatal, because the next statement copies the first four entries and would run past the
        // end of a shorter journal. Whatever the run records after those four is not fixed here.
        ASSERT_GE(operations.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(operations.begin(), operations.begin() + 4),
                  (std::vector<std::string>{"LUTIL_ATOM::initialize_port_type_order_cache", "FRAMS::perform_ram_packing",
                                            "FRAMS::create_unoc_macros", "flabs_run"}));
        const std::string lines = debug_text().substr(mark);
        for (const std::string& line : c.lines) EXPECT_NE(lines.find(line), std::string::npos) << line;
        for (const std::string& line : c.absent) EXPECT_EQ(lines.find(line), std::string::npos) << line;
        EXPECT_NE(lines.find("FIT <=> Partitioner integration: SUCCESS"), std::string::npos);
    }
    EXPECT_TRUE(printed("Running FIT Partitioner"));
    EXPECT_TRUE(printed("FIT Partitioner - returned 1"));
}

TEST_F(TavroPartitionerRuns, ACutTextWithoutAnyCutLineStopsBeforeThePartitionerRuns) {
    for (const char* text : {"   ", "X 4 0", "not a cut"}) {
        SCOPED_TRACE(text);
        journal_clear();
        const size_t mark = debug_text().size();
        // The message repeats the refused text unchanged. Regions are asked for here, but the
        // refusal comes before the partitioner integration starts, as the check from the mark
        // onwards shows.
        EXPECT_INTERNAL_ERROR(expert()->run_fit_partitioner(true, text), std::string("Invalid cuts ") + text);
        EXPECT_EQ(debug_text().find("Beginning FIT <=> Partitioner integration", mark), std::string::npos);
    }
}

TEST_F(TavroPartitionerRuns, RegionsAreReplacedOnlyAfterASuccessfulRunAskedForThemOnAModifiableNetlist) {
    const CDB_ATOM_REGION earlier{0, 1, 1, 4, 4, TAVRO_PARTITIONER_REGION_KIND};
    struct CASE {
        const char* name;
        bool create_regions;
        bool modifiable;
        bool partitioner_fails;
        bool replaced;
    };
    const CASE cases[] = {
        {"asked for", true, true, false, true},
        {"not asked for", false, true, false, false},
        {"netlist not modifiable", true, false, false, false},
        {"partitioner failed", true, true, true, false},
    };
    add_design();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        journal_clear();
        // Each case starts with exactly one region of this kind, so regions recorded by an earlier
        // case cannot pass for a replacement.
        facade.netlist.clear_compiler_placed_regions(TAVRO_PARTITIONER_REGION_KIND);
        facade.netlist.add_compiler_placed_region(earlier);
        facade.netlist.set_modifiable(c.modifiable);
        // A LUT demand beyond the die fails the partitioner's capacity test.
        cfg_set_value("tavro_part_target_util_lut", c.partitioner_fails ? "0.001" : "");
        const std::string before = debug_text();
        // The result follows the partitioner alone: leaving the regions as they are, because they
        // were not asked for or the netlist is locked, still returns true.
        EXPECT_EQ(expert()->run_fit_partitioner(c.create_regions, ""), !c.partitioner_fails);
        const std::string lines = debug_text().substr(before.size());
        // A replacement records one region per leaf of the solve.
        const std::vector<CDB_ATOM_REGION> regions = facade.netlist.get_compiler_placed_regions(TAVRO_PARTITIONER_REGION_KIND);
        EXPECT_EQ(regions == std::vector<CDB_ATOM_REGION>{earlier}, !c.replaced);
        // The number printed must equal the number of regions now in the netlist. When nothing is
        // replaced, the single earlier region remains and no matching line may appear in this
        // case's output.
        EXPECT_EQ(!regions.empty() && lines.find("FIT Partitioner - #regions created: " + std::to_string(regions.size())) != std::string::npos,
                  c.replaced);
        EXPECT_NE(lines.find(c.partitioner_fails ? "FIT Partitioner - returned 0" : "FIT Partitioner - returned 1"),
                  std::string::npos);
    }
    facade.netlist.set_modifiable(true);
}

}  // namespace
