// The standalone placement: which placer runs, the saved state with its text twin, and a loaded
// state that replaces the gathered one only when the file holds a state of the same netlist.
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "fit_state/tavro_fit_state_archive.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state_fixture.h"
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "tavro_place_fixture.h"
#include "test_support.h"

#include <algorithm>
#include <cfloat>
#include <filesystem>

namespace {

// The partitioner's first line of a run.
constexpr const char* kPartitioner = "Beginning FIT <=> Partitioner integration";

// The facade places the run's netlist on the current device; without a device it fails.
struct TavroStandalonePlacement : TAVRO_PLACE_FIXTURE {
    // Sets no current device, so a test that wants the facade to succeed has to make one itself.
    // The debug_msg option has to be on because several tests look for lines in debug_text().
    void SetUp() override {
        start(DEV_FAMILY_CORVANE, 0);
        cfg_set_value("debug_msg", "on");
    }
    // Goes through the one live expert, so it can only be called after SetUp has started a run.
    // The state is passed by reference: a load or a successful placement shows up in the caller's
    // object.
    static bool run(FIT::STATE& state) {
        return TAVRO_EXPERT::get()->run_apl_ble_standalone(state, FMAIN_ENV::get_vpr_facade());
    }
    // Builds a new state on each call, so a change made to an earlier result is not seen by a
    // later one.
    FIT::STATE gathered() const { return FIT::KI::gather_state(TAVRO_EXPERT::get()->get_env()); }
    static void put_every_node_at(FIT::STATE& state, float xy) {
        for (FIT::FLOAT_LOC& location : state.float_placement.locations) location = {xy, xy, 0};
    }
    // Puts every atom's early placement at (xy, xy).
    void write_early_placement(float xy) {
        // The state is gathered only for its netlist and symbol table, which the write needs
        // beside the locations. Its own placement is overwritten before it is used.
        FIT::STATE state = gathered();
        put_every_node_at(state, xy);
        FIT::KI::write_placement_to_eplace(&facade.netlist, state.netlist, state.symbol_table, state.float_placement);
    }
    bool early_placement_is_at(float xy) const {
        const FIT::STATE state = gathered();
        const FIT::FLOAT_PLACEMENT early = FIT::KI::read_placement_from_eplace(&facade.netlist, state.netlist);
        // std::all_of is true for an empty range, so an early placement with no locations must be
        // ruled out first. Only x is compared, which is enough here because write_early_placement
        // gives x and y the same value.
        return !early.locations.empty() && std::all_of(early.locations.begin(), early.locations.end(),
                                                       [xy](const FIT::FLOAT_LOC& at) { return at.x == xy; });
    }
    // The early placement is where `expected` puts every atom.
    bool early_placement_is(const FIT::FLOAT_PLACEMENT& expected) const {
        const FIT::STATE state = gathered();
        const FIT::FLOAT_PLACEMENT early = FIT::KI::read_placement_from_eplace(&facade.netlist, state.netlist);
        // The sizes are compared first because this form of std::equal takes no end for the second
        // range and would read past a shorter `expected`. The third coordinate is left out of the
        // comparison.
        return !early.locations.empty() && early.locations.size() == expected.locations.size() &&
               std::equal(early.locations.begin(), early.locations.end(), expected.locations.begin(),
                          [](const FIT::FLOAT_LOC& at, const FIT::FLOAT_LOC& want) { return at.x == want.x && at.y == want.y; });
    }
    // The state as text: equal for equal states, whatever the slot layout of their hash tables.
    static std::string printed(const FIT::STATE& state) {
        std::ostringstream out;
        // The fixed layout argument matters: two texts can only be compared when both were printed
        // with the same layout.
        print_fit_state(out, state, KTL::TIE_DEBUG_FILE_LAYOUT);
        return out.str();
    }
};

TEST_F(TavroStandalonePlacement, PlacesByTheChosenPlacerAndWritesASuccessfulPlacementBack) {
    struct CASE {
        const char* name;
        bool partitioner;
        bool placer_fails;  // the facade: no device; the partitioner: a LUT demand beyond the die
    };
    cfg_set_value("part_instead_of_apl_ble", "");
    // Two placers, each once succeeding and once failing. The cases share one netlist and one set
    // of options, so the loop body has to set again everything that an earlier case may have
    // changed.
    for (const CASE& c : {CASE{"facade", false, false}, CASE{"facade fails", false, true},
                          CASE{"partitioner", true, false}, CASE{"partitioner fails", true, true}}) {
        SCOPED_TRACE(c.name);
        journal_clear();
        // Takes away the locations given by the previous case. Otherwise the atoms placed by the
        // first case would still count as placed in the cases that expect none.
        for (CDB_ATOM_NODE* atom : facade.netlist.nodes(CDB_TRAVERSE_HIERARCHY)) atom->set_location_index(-1);
        // FLT_MAX marks the early placement as not yet written. It differs from the 1.5 given to
        // the state below, so afterwards the test can tell three outcomes apart: untouched, the
        // input copied back, or a real result.
        write_early_placement(FLT_MAX);
        cfg_set_value("part_instead_of_apl_ble", c.partitioner ? "on" : "off");
        // The empty value in the other three cases also undoes the tiny target, so that it can't
        // reach a later case.
        cfg_set_value("tavro_part_target_util_lut", c.partitioner && c.placer_fails ? "0.001" : "");
        // Only the failing facade case runs without a device. The failing partitioner case keeps
        // the 8 by 8 device and fails through its LUT target instead.
        DMGR_UTILITY::set_current_device(!c.partitioner && c.placer_fails
                                             ? nullptr
                                             : ddb_create_device(dev_default_part_of_family(DEV_FAMILY_CORVANE), 8, 8));
        FIT::STATE state = gathered();
        put_every_node_at(state, 1.5f);
        // The debug text grows over all cases. Searching from this mark keeps the partitioner line
        // of an earlier case from being taken for one of this run.
        const size_t mark = debug_text().size();
        EXPECT_EQ(run(state), !c.placer_fails);
        // The line is expected from a failing partitioner too, since it is printed at the
        // beginning of the work and not on success.
        EXPECT_EQ(debug_text().find(kPartitioner, mark) != std::string::npos, c.partitioner);
        // Only a facade success gives the core atoms their locations. A partitioner success yields
        // an early placement but leaves them unplaced.
        EXPECT_EQ(every_core_atom_placed(), !c.partitioner && !c.placer_fails);
        // Written back after a success, no longer the placement the state was given: the state's
        // float placement as the facade left it (the placed atoms' tiles), or the part centres.
        EXPECT_FALSE(early_placement_is_at(1.5f));
        if (!c.partitioner && !c.placer_fails) EXPECT_TRUE(early_placement_is(state.float_placement));
        // The marker survives exactly when the placer failed, so a failed run must not write to
        // the early placement at all.
        EXPECT_EQ(early_placement_is_at(FLT_MAX), c.placer_fails);
    }
    // Searches the whole text without a mark, so either failing case is enough to satisfy it.
    EXPECT_NE(debug_text().find("ZOV URE: ZOV URE standalone returned 0"), std::string::npos);
}

TEST_F(TavroStandalonePlacement, SavesTheStateAndItsTextTwinAlsoAfterAFailedPlacement) {
    const std::string path = temp_path("saved.state");
    cfg_set_value("apl_ble_save_state", path);
    FIT::STATE state = fixture_state();
    // No device was made current, so the facade fails. The files checked below must therefore be
    // written whatever the placement returned.
    EXPECT_FALSE(run(state));
    // Compares with the state as it is after the run, so the file must hold what the caller is
    // left with.
    EXPECT_EQ(read_file(path), archive_bytes(state, true));
    EXPECT_FALSE(read_file(path + ".txt").empty());
    EXPECT_NE(debug_text().find("Saving ZOV URE state to: " + path), std::string::npos);
}

TEST_F(TavroStandalonePlacement, ALoadedStateReplacesTheGatheredOneInsteadOfPlacing) {
    const size_t mark = debug_text().size();
    FIT::STATE saved = fixture_state();
    // One changed coordinate is the only difference between the saved and the gathered state.
    // Without it the comparison of the two texts would pass even if nothing had been loaded.
    saved.float_placement.locations.at(0).x = 3.5f;
    const std::string load_path = temp_path("placed.state"), save_path = temp_path("again.state");
    save_fit_state(load_path.c_str(), saved, true);
    cfg_set_value("apl_ble_load_state", load_path);
    // Loading and saving are on in the same run, so the second file shows that a loaded state is
    // saved as well and that the save takes the loaded contents.
    cfg_set_value("apl_ble_save_state", save_path);

    FIT::STATE state = fixture_state();
    EXPECT_TRUE(run(state));  // the facade would have failed without a device
    EXPECT_EQ(printed(state), printed(saved));
    EXPECT_EQ(debug_text().find(kPartitioner, mark), std::string::npos);
    const std::optional<FIT::STATE> saved_again = load_fit_state(save_path.c_str(), true);
    // Stops the test here if the file can't be read back, because the next line dereferences the
    // optional.
    ASSERT_TRUE(saved_again);
    EXPECT_EQ(printed(*saved_again), printed(saved));
    EXPECT_NE(debug_text().find("ZOV URE: ZOV URE standalone returned 1"), std::string::npos);
}

TEST_F(TavroStandalonePlacement, AStateFileThatDoesNotFitLeavesTheStateAndThePlacementAlone) {
    const size_t mark = debug_text().size();
    const std::string valid = archive_bytes(fixture_state(), true);
    FIT::STATE other_types = fixture_state();
    // Changes a type but not the number of nodes, so a check of the count alone would accept this
    // state.
    other_types.netlist.types.at(0) = FIT::TYPE_ID(2);
    FIT::STATE fewer_nodes = fixture_state();
    // Shortens only the node list and leaves the types as they were, which makes the count the
    // difference.
    fewer_nodes.netlist.nodes.pop_back();
    struct CASE {
        const char* name;
        std::optional<std::string> file_bytes;  // none: no file
        FIT::STATE gathered;
        const char* reason;  // of the posted error
    };
    // In the first four cases the file is at fault and the state is the plain fixture. In the last
    // two the file is valid and the state in memory is the one that differs.
    const CASE cases[] = {
        {"missing file", std::nullopt, fixture_state(), "it does not exist"},
        {"truncated file", valid.substr(0, valid.size() / 2), fixture_state(), "it is cut short or damaged"},
        {"wrong signature", archive_bytes(fixture_state(), false), fixture_state(), "it is not a fitter state file"},
        {"empty file", std::string(), fixture_state(), "it is empty"},
        {"other node types", valid, other_types, "it holds the state of another netlist"},
        {"other node count", valid, fewer_nodes, "it holds the state of another netlist"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        journal_clear();
        // Emptied for each case so that the exact count of one posted record below refers to this
        // case alone.
        msg_get_default_report()->clear();
        const std::string path = temp_path(std::string(c.name) + ".state");
        // A file left by an earlier execution would turn the missing-file case into another one.
        // Removing a path that doesn't exist is not an error.
        std::filesystem::remove(path);
        // Tests whether the optional is set, not whether the string is empty: the empty-file case
        // does create a file, of zero bytes.
        if (c.file_bytes) write_file(path, *c.file_bytes);
        cfg_set_value("apl_ble_load_state", path);
        // Works on a copy, so that c.gathered stays as the reference for the comparison after the
        // run.
        FIT::STATE state = c.gathered;
        EXPECT_FALSE(run(state));
        EXPECT_EQ(archive_bytes(state), archive_bytes(c.gathered));
        EXPECT_EQ(debug_text().find(kPartitioner, mark), std::string::npos);
        const std::vector<MSG_RECORD> posted = msg_get_default_report()->records();
        // Must be an ASSERT, since the lines after it index the first record.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].severity, MSG_SEVERITY::ERROR);
        EXPECT_EQ(posted[0].text, "Cannot load the fitter state from " + path + ": " + c.reason);
    }
}

TEST_F(TavroStandalonePlacement, AStateThatCannotBeSavedIsAWarning) {
    // The folder is never made, so neither the state file nor its text twin can be opened.
    const std::string path = temp_path("no_such_folder/saved.state");
    cfg_set_value("apl_ble_save_state", path);
    msg_get_default_report()->clear();
    FIT::STATE state = fixture_state();
    // False because there is no device to place on. The failed save itself must only add warnings.
    EXPECT_FALSE(run(state));
    std::vector<std::string> warnings;
    // Filters by severity, so records of other kinds posted by the failing placement don't disturb
    // the comparison.
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        if (record.severity == MSG_SEVERITY::WARNING) warnings.push_back(record.text);
    // Two warnings in this order: failing to write the state file must not keep the text twin from
    // being tried.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Cannot write file " + path + ": No such file or directory",
                                                  "Cannot write file " + path + ".txt: No such file or directory"}));
}

}  // namespace
