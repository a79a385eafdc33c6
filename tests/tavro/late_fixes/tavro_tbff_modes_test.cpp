// The TBFF entry points: the variant choice, each variant's run and undo, the run and revert
// wrappers, the models each variant loads and the optimal borrow over the setup corners.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_tbff_fixture.h"
#include "test_support.h"

#include <algorithm>

namespace {

// The full variant needs the permission, family 50 and analysis mode switched off. Without the
// permission, fix-up is chosen just when family 50, analysis mode off and the low-effort option
// come together; the other refused rows give the analysis-only variant with its flag set to true.
TEST(TavroTbffChoice, TheFamilyTheOptionsAndThePermissionChooseTheVariant) {
    enum TRI { NO, YES, ANY };
    const struct {
        TRI allowed, family_50, analysis_mode_only, fix_up_in_low_effort_mode;
        TBFF_CHOICE choice;
    } rows[] = {
        {YES, YES, NO, ANY, {TBFF_VARIANT::HV, false}},
        {YES, YES, YES, ANY, {TBFF_VARIANT::ANALYSIS_ONLY, false}},
        {YES, NO, ANY, ANY, {TBFF_VARIANT::ANALYSIS_ONLY, false}},
        {NO, YES, NO, YES, {TBFF_VARIANT::HV_LE_FIX_UP_ONLY, false}},
        {NO, YES, NO, NO, {TBFF_VARIANT::ANALYSIS_ONLY, true}},
        {NO, YES, YES, ANY, {TBFF_VARIANT::ANALYSIS_ONLY, true}},
        {NO, NO, ANY, ANY, {TBFF_VARIANT::ANALYSIS_ONLY, true}},
    };
    // ANY expands to both values, so the seven rows unfold to 2 + 2 + 4 + 1 + 1 + 2 + 4 = 16
    // combinations, which is every input of the four flags exactly once.
    const auto values = [](TRI t) { return t == ANY ? std::vector<bool>{false, true} : std::vector<bool>{t == YES}; };
    for (size_t row = 0; row < std::size(rows); ++row) {
        const auto& r = rows[row];
        for (bool allowed : values(r.allowed))
            for (bool family_50 : values(r.family_50))
                for (bool analysis_only : values(r.analysis_mode_only))
                    for (bool fix_up : values(r.fix_up_in_low_effort_mode))
                        EXPECT_EQ(tbff_choose_variant(allowed, family_50, analysis_only, fix_up), r.choice) << "row " << row;
    }
}

class TavroTbffModes : public TAVRO_TBFF_FIXTURE {
protected:
    // A timing netlist in line with the atom netlist, with an analysis selection of its own that
    // every run must leave as it found it.
    void open_analysed_run(DEV_FAMILY_ENUM family = DEV_FAMILY_HALVIK) {
        open_run(family);
        build_timing_netlist();
        const std::vector<TDB_TIMING_MODEL> models = sta_get_default_timing_models(true, facade.get());
        // Deliberately unlike a default selection: two corners in reversed order with different
        // path types. A run that put back some standard selection instead of the saved one would
        // be caught.
        ASSERT_TRUE(sta_set_corners_for_analysis(std::vector{models[1], models[0]}, {STA_SHORT_PATH, STA_LONG_AND_SHORT_PATH}));
        selection_before = analysed_corners();
        ASSERT_EQ(selection_before.size(), 2u);
    }
    static bool printed(const std::string& line) { return debug_text().find(line + "\n") != std::string::npos; }
    // The database modes a run set, in order, then "check" when the hold check after opening ran.
    static std::vector<std::string> pulse_steps() {
        std::vector<std::string> steps = modes();
        // The message carries the count 0, so the step is recorded when the check ran and found no
        // new violation.
        if (printed("TBFF: find 0 new hold violations after opening pulse width for time borrowing")) steps.push_back("check");
        return steps;
    }
    static std::vector<std::string> modes() {
        std::vector<std::string> modes;
        // Modes are kept as the journal's argument text, which is why the expectations are strings
        // such as "1" and not numbers.
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("STA_DB_MGR::set_mode")) modes.push_back(entry.arguments);
        return modes;
    }

    std::vector<std::pair<std::string, int>> selection_before;
};

// Exposes the steps of the family-50 object.
class TBFF_HV_PROBE : public TBFF_OPTIMIZATION_HV {
public:
    using TBFF_OPTIMIZATION_HV::TBFF_OPTIMIZATION_HV;
    using TBFF_OPTIMIZATION_HV::compute_optimal_borrow;
    // Leaves the object without a setup model, a state the test needs for its empty-selection
    // case.
    void keep_only_hold_only_models() {
        std::erase_if(m_timing_models, [](const TDB_TIMING_MODEL& model) { return !model.is_hold_only(); });
    }
};

TEST_F(TavroTbffModes, EachVariantRunsItsStepsAndLeavesTheAnalysisSelectionAsItFoundIt) {
    // The analysis-only runs set modes 1 and 2. The full variant sets mode 0 before them, and with
    // open_pulse_only it stops after mode 0 and the check, so nothing borrows. The skipped and
    // fix-up runs set 1 and 2 as well but leave nothing borrowing, so the modes alone do not tell
    // whether a borrow took place.
    const struct {
        DEV_FAMILY_ENUM family;
        std::vector<std::pair<const char*, const char*>> ini;  // read at load
        const char* allowed;                                  // sta_allow_bafmax
        const char* line;                                     // the variant's first debug line
        bool borrows;
        std::vector<std::string> steps;
    } cases[] = {
        {DEV_FAMILY_HALVIK, {}, "", "TBFF: Optimization running in analysis-only mode", true, {"1", "2"}},
        {DEV_FAMILY_PELKOR, {{"tavro_tbff_analysis_mode_only", "off"}}, "",
         "TBFF: Optimization running in analysis-only mode", true, {"1", "2"}},
        {DEV_FAMILY_HALVIK, {}, "off", "TBFF: Skipping TBFF optimization because of INI settings", false, {"1", "2"}},
        {DEV_FAMILY_PELKOR, {}, "off", "TBFF: Skipping TBFF optimization because of INI settings", false, {"1", "2"}},
        {DEV_FAMILY_HALVIK, {{"tavro_tbff_analysis_mode_only", "off"}}, "off", "TBFF: Optimization running in fix_up mode",
         false, {"1", "2"}},
        {DEV_FAMILY_HALVIK, {{"tavro_tbff_analysis_mode_only", "off"}}, "", "TBFF: Starting TBFF optimization", true,
         {"0", "1", "2", "check"}},
        {DEV_FAMILY_HALVIK, {{"tavro_tbff_analysis_mode_only", "off"}, {"tavro_tbff_open_pulse_only", "on"}}, "",
         "TBFF: Starting TBFF optimization", false, {"0", "check"}},
        {DEV_FAMILY_HALVIK, {{"tavro_tbff_analysis_mode_only", "off"}, {"tavro_tbff_skip_tightening_pulse", "on"}}, "",
         "TBFF: Starting TBFF optimization", true, {"0", "1", "2", "check"}},
        {DEV_FAMILY_HALVIK, {{"tavro_tbff_analysis_mode_only", "off"}, {"tavro_tbff_check_hold_violation", "on"}}, "",
         "TBFF: Starting TBFF optimization", true, {"0", "1", "2"}},
    };
    for (const auto& c : cases) {
        // Uses the last option of the row, because the first is the same in most rows and would
        // not tell them apart.
        const std::string label = std::to_string(c.family) + " " + c.line + (c.ini.empty() ? "" : " " + std::string(c.ini.back().first));
        // Set before the reload, which then reads them; the reload's own list can stay empty.
        for (const auto& [name, value] : c.ini) cfg_set_value(name, value);
        reload_module_with({});
        open_analysed_run(c.family);
        // Set after the module was loaded and still effective, so unlike the row's other options
        // it needs no reload.
        cfg_set_value("sta_allow_bafmax", c.allowed);
        tavro_optimize_tbff(env());
        EXPECT_TRUE(printed(c.line)) << label << "\n" << debug_text();
        EXPECT_EQ(!nothing_borrows(), c.borrows) << label;
        EXPECT_EQ(pulse_steps(), c.steps) << label;
        // Holds for every variant, including the skipped runs: the corners, their order and their
        // path types must be back as they were.
        EXPECT_EQ(analysed_corners(), selection_before) << label;
        EXPECT_TRUE(profile_bin_opened("tavro_optimize_tbff")) << label;
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << label;
        TearDown();
    }
}

TEST_F(TavroTbffModes, TheAnalysisOnlyRunFramesItsPassWithTheDatabaseModes) {
    open_analysed_run();
    tavro_optimize_tbff(env());
    EXPECT_EQ(modes(), (std::vector<std::string>{"1", "2"}));
    // build_timing_netlist has loaded all default corners, so the run has no reason to annotate
    // delays again.
    EXPECT_TRUE(journal_entries_starting_with("PTI_DELAY_ANNOTATOR::").empty()) << "every corner was loaded";
}

// Calls the step directly instead of through optimize, so the selection it makes stays visible
// afterwards. The two slow models are analysed for long paths, and the hold-only model is left
// out.
TEST_F(TavroTbffModes, TheOptimalBorrowAnalysesTheSetupCornersBetweenTheModes) {
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}});
    open_analysed_run();
    TBFF_HV_PROBE optimization(env());
    journal_clear();
    optimization.compute_optimal_borrow();
    EXPECT_EQ(modes(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(analysed_corners(), (std::vector<std::pair<std::string, int>>{{"2_slow_900mv_100c", STA_LONG_PATH},
                                                                               {"2_slow_900mv_0c", STA_LONG_PATH}}));
    EXPECT_FALSE(nothing_borrows());
    EXPECT_TRUE(printed("TBFF: Done calculating optimal borrow values"));

    optimization.keep_only_hold_only_models();
    optimization.compute_optimal_borrow();
    // With no setup model left the selection becomes empty; the two corners of the earlier call
    // must not linger.
    EXPECT_TRUE(analysed_corners().empty());
}

// One missing corner causes the whole model list to be annotated, not just the gap, and in list
// order: annotation i must name model i.
TEST_F(TavroTbffModes, MissingCornersAreAnnotatedTogetherWithTheWholeList) {
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}});
    open_run();
    build_timing_netlist();
    const std::vector<TDB_TIMING_MODEL> models = sta_get_default_timing_models(true, facade.get());
    TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->erase(models[1]);
    // Clears the journal after the corner is removed, so that the count below covers the
    // constructor's annotations alone.
    journal_clear();
    const TBFF_OPTIMIZATION_HV optimization(env());
    std::vector<JOURNAL_ENTRY> annotations = journal_entries_starting_with("PTI_DELAY_ANNOTATOR::start");
    ASSERT_EQ(annotations.size(), models.size());
    for (size_t i = 0; i < models.size(); ++i)
        EXPECT_NE(annotations[i].arguments.find(models[i].get_debug_string()), std::string::npos) << i;
    EXPECT_TRUE(printed("TBFF: Corner not found, will run DAT: " + models[1].get_debug_string()));
    EXPECT_TRUE(printed("TBFF: Analyzing " + std::to_string(models.size()) + " corners including hold-only corners"));
    EXPECT_EQ(optimization.timing_models(), models);

    // Removes the corner that the construction above restored, so the next one has to annotate
    // again. With the annotator scripted to fail, the corner stays missing and the constructor's
    // check on it must stop the run.
    TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->erase(models[1]);
    journal_script_failure("PTI_DELAY_ANNOTATOR::start");
    EXPECT_INTERNAL_ERROR(TBFF_OPTIMIZATION_HV{env()}, "m_corner_manager->has_corner(model)");
}

// One object can run once, and revert makes it ready for another run. The borrow databases are
// checked at every stage: filled after the first run, emptied by the undo, filled again by the
// second run.
TEST_F(TavroTbffModes, ASecondOptimizeIsAnInternalErrorUntilRevert) {
    open_analysed_run();
    TBFF_OPTIMIZATION_ANALYSIS_ONLY optimization(env(), false);
    optimization.optimize();
    EXPECT_INTERNAL_ERROR(optimization.optimize(), "!m_already_ran");
    // The refused call must also close any profile bin it opened, even though it leaves by an
    // error.
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    EXPECT_FALSE(nothing_borrows());
    optimization.revert();
    EXPECT_TRUE(nothing_borrows()) << "the analysis-only undo leaves nothing borrowing";
    EXPECT_TRUE(printed("TBFF: Undoing changes made in analysis-only mode"));
    optimization.optimize();
    EXPECT_FALSE(nothing_borrows());
}

// The borrowing is set up with one set of options and undone under another. The timing netlist
// survives the reload between them, so the revert works on borrow data left by an earlier call.
TEST_F(TavroTbffModes, RevertUndoesOnlyWhenTheBorrowRunIsPermitted) {
    // The first two rows both undo the borrowing, but with analysis mode off the undo goes through
    // another variant and does not print the analysis-only message. Without the permission, or
    // with the disabling option on, the borrow data must stay.
    const struct {
        const char* allowed;
        std::vector<std::pair<const char*, const char*>> ini;
        bool undone;
        bool analysis_only_undo;
    } cases[] = {
        {"", {}, true, true},
        {"", {{"tavro_tbff_analysis_mode_only", "off"}}, true, false},
        {"off", {}, false, false},
        {"off", {{"tavro_tbff_analysis_mode_only", "off"}}, false, false},
        {"", {{"tavro_disable_optimal_borrow", "on"}}, false, false},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.allowed) + (c.ini.empty() ? "" : c.ini[0].first);
        open_analysed_run();
        tavro_optimize_tbff(env());
        ASSERT_FALSE(nothing_borrows()) << label;
        // Drops the traces of the optimize call, so the profile check below sees the revert alone.
        journal_clear();
        GEN_PROFILE_BINS::reset();
        for (const auto& [name, value] : c.ini) cfg_set_value(name, value);
        reload_module_with({});
        cfg_set_value("sta_allow_bafmax", c.allowed);
        tavro_revert_tbff(env());
        EXPECT_EQ(nothing_borrows(), c.undone) << label;
        // The bin is opened just when the undo takes place, so a refused revert leaves no profile
        // trace either.
        EXPECT_EQ(profile_bin_opened("tavro_revert_tbff"), c.undone) << label;
        EXPECT_EQ(printed("TBFF: Undoing changes made in analysis-only mode"), c.analysis_only_undo) << label;
        TearDown();
    }
}

// The option is read at load, so it is set through a reload before the run is opened. Both entry
// points must then return before building an object, which shows as no profile event, no journal
// entry and no debug text.
TEST_F(TavroTbffModes, TheDisablingOptionBuildsNothing) {
    reload_module_with({{"tavro_disable_optimal_borrow", "on"}});
    open_analysed_run();
    tavro_optimize_tbff(env());
    tavro_revert_tbff(env());
    EXPECT_TRUE(GEN_PROFILE_BINS::events().empty());
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_EQ(debug_text(), "");
}

}  // namespace
