// The standalone placement: which placer runs, the saved state with its text twin, and a loaded
// state that replaces the gathered one only when the file holds a state of the same netlist.
#include "ccl/ccl_cfg_ini.h"
#include "fit_state_fixture.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_expert.h"
#include "tavro_exports.h"
#include "tavro_fit_state_archive.h"
#include "tavro_fit_state_printer.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <filesystem>

namespace {

// Runs the standalone placement on a fixture state and observes it through the call journal, the
// debug text, the saved files and the state it leaves behind. Options choose the placer, a file to
// save to and a file to load from; when a load file is named, loading takes the place of the
// placer. The write-back call follows a successful placement or load and stays away after a failed
// one.
constexpr const char* kFacadePlacement = "FMAIN_VPR_FACADE::run_apl_ble_standalone";
constexpr const char* kWriteBack = "FIT::KI::write_placement_to_eplace";

struct TavroStandalonePlacement : testing::Test {
    TEST_CMP_FACADE facade;

    void SetUp() override {
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
        // Turned on because the tests look for the placement's messages in the debug text.
        cfg_set_on("debug_msg");
    }
    void TearDown() override {
        tavro_shutdown_fitter();
        // The options outlive the run; a load path left behind would make the next test load a
        // file instead of placing.
        for (const char* name : {"apl_ble_load_state", "apl_ble_save_state", "part_instead_of_apl_ble", "debug_msg"})
            cfg_set_value(name, "");
    }
    static bool run(FIT::STATE& state) { return TAVRO_EXPERT::get()->run_apl_ble_standalone(state, nullptr); }
    // The state as text: equal for equal states, whatever the slot layout of their hash tables.
    static std::string printed(const FIT::STATE& state) {
        std::ostringstream out;
        print_fit_state(out, state, KTL::TIE_DEBUG_FILE_LAYOUT);
        return out.str();
    }
    static int calls_of(const char* operation) {
        int count = 0;
        // The comparison adds 1 for a matching name and 0 for another.
        for (const std::string& name : journal_operations()) count += name == operation;
        return count;
    }
};

TEST_F(TavroStandalonePlacement, PlacesByTheChosenPlacerAndWritesASuccessfulPlacementBack) {
    struct CASE {
        const char* name;
        bool partitioner;
        bool placer_fails;
        const char* placer;
    };
    for (const CASE& c : {CASE{"facade", false, false, kFacadePlacement},
                          CASE{"facade fails", false, true, kFacadePlacement},
                          CASE{"partitioner", true, false, "TAVRO_PART::go"},
                          CASE{"partitioner fails", true, true, "TAVRO_PART::go"}}) {
        SCOPED_TRACE(c.name);
        journal_clear();
        cfg_set_value("part_instead_of_apl_ble", c.partitioner ? "on" : "off");
        if (c.placer_fails) journal_script_failure(c.placer);
        FIT::STATE state = fixture_state();
        EXPECT_EQ(run(state), !c.placer_fails);
        // A failing placer is the only entry, a successful one is followed by the write-back.
        // Comparing the whole journal also shows that the other placer was not called.
        const std::vector<std::string> expected =
            c.placer_fails ? std::vector<std::string>{c.placer} : std::vector<std::string>{c.placer, kWriteBack};
        EXPECT_EQ(journal_operations(), expected);
    }
    // The last case fails, so the text after the loop must report a result of 0.
    EXPECT_NE(debug_text().find("ZOV URE: ZOV URE standalone returned 0"), std::string::npos);
}

TEST_F(TavroStandalonePlacement, SavesTheStateAndItsTextTwinAlsoAfterAFailedPlacement) {
    const std::string path = temp_path("saved.state");
    cfg_set_value("apl_ble_save_state", path);
    journal_script_failure(kFacadePlacement);
    FIT::STATE state = fixture_state();
    EXPECT_FALSE(run(state));
    // The state is archived after the run, so the file must hold it as the failed placement left
    // it. The flag has to be true here: an archive made with false serves as the wrong signature
    // case further down.
    EXPECT_EQ(read_file(path), archive_bytes(state, true));
    EXPECT_FALSE(read_file(path + ".txt").empty());
    EXPECT_NE(debug_text().find("Saving ZOV URE state to: " + path), std::string::npos);
}

TEST_F(TavroStandalonePlacement, ALoadedStateReplacesTheGatheredOneInsteadOfPlacing) {
    FIT::STATE saved = fixture_state();
    // Makes the saved state differ from the gathered one; with equal states the comparison below
    // could not show that the load replaced anything.
    saved.float_placement.locations.at(0).x = 3.5f;
    const std::string load_path = temp_path("placed.state"), save_path = temp_path("again.state");
    save_fit_state(load_path.c_str(), saved, true);
    cfg_set_value("apl_ble_load_state", load_path);
    cfg_set_value("apl_ble_save_state", save_path);

    FIT::STATE state = fixture_state();
    EXPECT_TRUE(run(state));
    EXPECT_EQ(printed(state), printed(saved));
    // The write-back as the only entry means that no placer ran, yet the loaded placement was
    // still written back.
    EXPECT_EQ(journal_operations(), std::vector<std::string>{kWriteBack});
    // Saving applies to a loaded state as well. The file is read back and compared as text because
    // the hash tables may have another slot layout after a load.
    const std::optional<FIT::STATE> saved_again = load_fit_state(save_path.c_str(), true);
    ASSERT_TRUE(saved_again);
    EXPECT_EQ(printed(*saved_again), printed(saved));
    EXPECT_NE(debug_text().find("ZOV URE: ZOV URE standalone returned 1"), std::string::npos);
}

TEST_F(TavroStandalonePlacement, AStateFileThatDoesNotFitLeavesTheStateAndThePlacementAlone) {
    // One valid archive serves several cases: cut to half its bytes it is the truncated file, and
    // whole it is a readable file that must still be refused when the gathered netlist differs.
    const std::string valid = archive_bytes(fixture_state(), true);
    FIT::STATE other_types = fixture_state();
    // Only a type changes and the node count stays equal, so comparing counts alone would miss
    // this case; fewer_nodes covers the count.
    other_types.netlist.types.at(0) = FIT::TYPE_ID(2);
    FIT::STATE fewer_nodes = fixture_state();
    fewer_nodes.netlist.nodes.pop_back();
    struct CASE {
        const char* name;
        std::optional<std::string> file_bytes;  // none: no file
        FIT::STATE gathered;
        bool other_netlist;  // the file loads but holds another netlist
    };
    const CASE cases[] = {
        {"missing file", std::nullopt, fixture_state(), false},
        {"truncated file", valid.substr(0, valid.size() / 2), fixture_state(), false},
        {"wrong signature", archive_bytes(fixture_state(), false), fixture_state(), false},
        {"empty file", std::string(), fixture_state(), false},
        {"other node types", valid, other_types, true},
        {"other node count", valid, fewer_nodes, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        journal_clear();
        const std::string path = temp_path(std::string(c.name) + ".state");
        // A file left by an earlier test process would spoil the missing file case. An empty
        // string, unlike nullopt, still has its file written, with no bytes in it.
        std::filesystem::remove(path);
        if (c.file_bytes) write_file(path, *c.file_bytes);
        cfg_set_value("apl_ble_load_state", path);
        FIT::STATE state = c.gathered;
        EXPECT_FALSE(run(state));
        // The case keeps an untouched copy of the gathered state, so equal bytes show that a
        // failed load did not overwrite part of it.
        EXPECT_EQ(archive_bytes(state), archive_bytes(c.gathered));
        EXPECT_EQ(calls_of(kWriteBack), 0);
        // A failed load ends the run with false; it does not fall back to the facade's placer.
        EXPECT_EQ(calls_of(kFacadePlacement), 0);
        const std::string line = c.other_netlist ? "ZOV URE state in " + path + " is of another netlist; not loaded"
                                                 : "Could not load ZOV URE state from " + path;
        EXPECT_NE(debug_text().find(line), std::string::npos);
    }
}

}  // namespace
