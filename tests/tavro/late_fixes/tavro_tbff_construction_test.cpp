// Construction of the TBFF objects: the prerequisites, the roads to a timing netlist that reflects
// the atom netlist, the internal errors of missing objects, the workaround banner and the options
// read at load or at each construction.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ddb/ddb_dmgr.h"
#include "frame/tavro_workaround_notes.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_tbff_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>

namespace {

// These strings are compared with the operation names in the call journal, so they must match its
// spelling exactly.
constexpr const char* READ_FROM_DISK = "TDB_MANAGER::read_tdb_netlist_from_disk";
constexpr const char* RECREATE = "FITCC_ENV::get_tdc_utility_or_create_if_necessary";
// A build or rebuild at the final invoke mode for the utility's default models.
constexpr const char* RECREATE_FLAGS = "], false, false, true, true, null, false, false";

class TavroTbffConstruction : public TAVRO_TBFF_FIXTURE {
protected:
    // The timing-netlist roads taken, in call order; a re-creation must ask for a full build.
    static std::vector<std::string> netlist_road() {
        // Reads the journal since its last clearing, so a test clears it just before the
        // construction it wants to observe. The model list in the middle of the arguments is left
        // unchecked; the fixed head and tail around it are compared. A mismatch is reported but
        // the road is still returned.
        std::vector<std::string> road;
        for (const JOURNAL_ENTRY& entry : journal_entries()) {
            if (entry.operation == RECREATE) {
                EXPECT_TRUE(entry.arguments.starts_with("0, 3, [")) << entry.arguments;
                EXPECT_TRUE(entry.arguments.ends_with(RECREATE_FLAGS)) << entry.arguments;
            }
            if (entry.operation == READ_FROM_DISK || entry.operation == RECREATE) road.push_back(entry.operation);
        }
        return road;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    // The added newline ties the match to the end of a line, so a message that merely begins with
    // the text does not count. The start of the line is not tied.
    static bool printed(const std::string& line) { return debug_text().find(line + "\n") != std::string::npos; }
};

// Each row switches off one of three prerequisites and then calls both optimize and revert, which
// must do nothing: no timing netlist appears, the journal stays empty, and the skip message is
// printed instead of the start message.
TEST_F(TavroTbffConstruction, WithoutThePrerequisitesNothingIsTouchedAndNothingRuns) {
    const struct {
        const char* off;  // an INI option switched off, or "" to switch timing-driven compile off
    } cases[] = {{""}, {"tavro_finalize_spar_flow"}, {"fit_finalize_runs_parasitics_hold_fixing"}};
    for (const auto& c : cases) {
        open_run();
        if (*c.off) {
            cfg_set_off(c.off);
        } else {
            env()->set_tdc_off();
        }
        DMGR_UTILITY::set_current_device(nullptr);  // the family-50 object does not look for it
        // Starting the fitter and changing options may leave entries, and the check below wants
        // the journal empty.
        journal_clear();
        TBFF_OPTIMIZATION_HV optimization(env());
        EXPECT_FALSE(optimization.prerequisites_met()) << c.off;
        EXPECT_EQ(optimization.netlist(), nullptr) << c.off;
        optimization.optimize();
        optimization.revert();
        EXPECT_EQ(TDB_MANAGER::get()->get_tdb_netlist(), nullptr) << c.off;
        EXPECT_TRUE(journal_entries().empty()) << c.off;
        EXPECT_TRUE(printed("TBFF: Skipping TBFF optimization because prerequisites were not met")) << c.off;
        EXPECT_FALSE(printed("TBFF: Starting TBFF optimization")) << c.off;
        TearDown();
    }
}

TEST_F(TavroTbffConstruction, ATimingNetlistThatReflectsTheAtomNetlistIsFoundReadOrRecreated) {
    enum START { NO_NETLIST, REFLECTING, TAINTED };
    // Without a netlist the disk is tried first, then one creation call, even though two creation
    // messages are printed. A tainted netlist goes straight to re-creation. With the retimer
    // disabled even a reflecting netlist is recreated, unless the second option is off. The road
    // is compared in full, the lines just for their presence.
    const struct {
        START start;
        const char* no_retimer;  // force_disable_surge_retimer
        const char* recreate_without_retimer;  // tavro_tbff_recreate_netlist_when_no_retimer
        std::vector<std::string> road;
        std::vector<const char*> lines;
    } cases[] = {
        {NO_NETLIST, "", "", {READ_FROM_DISK, RECREATE},
         {"TAVRO_TBFF: No netlist for some reason, attempting to load from disk",
          "TAVRO_TBFF: Still no netlist, attempting to create",
          "TAVRO_TBFF: Timing netlist doesn't match atom netlist, attempting to recreate"}},
        {REFLECTING, "", "", {}, {}},
        {TAINTED, "", "", {RECREATE}, {"TAVRO_TBFF: Timing netlist doesn't match atom netlist, attempting to recreate"}},
        {REFLECTING, "on", "", {RECREATE}, {}},
        {REFLECTING, "on", "off", {}, {}},
        {NO_NETLIST, "on", "", {READ_FROM_DISK, RECREATE}, {"TAVRO_TBFF: Still no netlist, attempting to create"}},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.start) + " " + c.no_retimer + " " + c.recreate_without_retimer;
        open_run();
        // open_run leaves the atom netlist tainted, so it is this build that makes the reflecting
        // case reflect. The tainted case needs the same build first and is then marked stale
        // again; without it, it would be a second case with no netlist.
        if (c.start != NO_NETLIST) build_timing_netlist();
        if (c.start == TAINTED) tdc_get_atom_netlist_taint_manager()->taint_whole_netlist();
        cfg_set_value("force_disable_surge_retimer", c.no_retimer);
        cfg_set_value("tavro_tbff_recreate_netlist_when_no_retimer", c.recreate_without_retimer);
        const TBFF_OPTIMIZATION_ANALYSIS_ONLY optimization(env(), false);
        EXPECT_TRUE(optimization.prerequisites_met()) << label;
        // The object must use the manager's current netlist; after a re-creation, a pointer taken
        // earlier would fail here.
        EXPECT_EQ(optimization.netlist(), TDB_MANAGER::get()->get_tdb_netlist()) << label;
        EXPECT_NE(optimization.netlist(), nullptr) << label;
        EXPECT_EQ(netlist_road(), c.road) << label;
        for (const char* line : c.lines) EXPECT_TRUE(printed(line)) << label << ": " << line;
        TearDown();
    }
}

// Without the retimer the netlist is recreated at every construction, the banner printed once.
TEST_F(TavroTbffConstruction, WithoutTheRetimerEachConstructionRecreatesTheNetlist) {
    open_run();
    build_timing_netlist();
    cfg_set_on("force_disable_surge_retimer");
    for (int i = 0; i < 2; ++i) {
        // Cleared in every round, so that the second round proves a re-creation of its own rather
        // than seeing the first one's entry.
        journal_clear();
        TBFF_OPTIMIZATION_ANALYSIS_ONLY optimization(env(), false);
        EXPECT_EQ(netlist_road(), std::vector<std::string>{RECREATE}) << i;
    }
    const std::string text = debug_text();
    // The number in the banner comes from the table of workaround places, so the expected text
    // follows that table when an entry moves.
    EXPECT_NE(text.find("****** HACK WARNING ******\n"
                        "\tfitter/tavro/tavro_tbff_autoborrow(" +
                        std::to_string(tavro_workaround_places[int(TAVRO_WORKAROUND_NOTE::TBFF_RECREATE_NETLIST_WITHOUT_RETIMER)].line) +
                        ") contains a hack by fit_tbff and is tracked by case 14020\n"
                        "\tDescription: Re-creating netlist when retimer is disabled via INI, see case for context.\n"
                        "**** END HACK WARNING ****\n"),
              std::string::npos)
        << text;
    // Two constructions took the road, yet the debug text, which is not cleared between them,
    // holds one banner.
    EXPECT_EQ(count(text, "****** HACK WARNING ******"), 1u);
}

// The note counts as shown after its first use even when debug output was off at that moment, so
// turning the output on later does not bring the banner back.
TEST_F(TavroTbffConstruction, ABannerSkippedWithDebugOutputOffIsNotPrintedLater) {
    open_run();
    build_timing_netlist();
    cfg_set_on("force_disable_surge_retimer");
    cfg_set_off("debug_msg");
    { const TBFF_OPTIMIZATION_ANALYSIS_ONLY first(env(), false); }
    EXPECT_TRUE(tavro_workaround_note_shown(TAVRO_WORKAROUND_NOTE::TBFF_RECREATE_NETLIST_WITHOUT_RETIMER));
    cfg_set_on("debug_msg");
    journal_clear();
    const TBFF_OPTIMIZATION_ANALYSIS_ONLY second(env(), false);
    // Proves that the second construction did go through the workaround; otherwise the missing
    // banner below would mean nothing.
    EXPECT_EQ(netlist_road(), std::vector<std::string>{RECREATE});
    EXPECT_EQ(debug_text().find("HACK WARNING"), std::string::npos);
}

// Each check needs the earlier obstacles out of the way, so the order matters: no environment, no
// netlist, no device, no facade.
TEST_F(TavroTbffConstruction, MissingObjectsAreInternalErrors) {
    open_run();
    EXPECT_INTERNAL_ERROR(TBFF_OPTIMIZATION_ANALYSIS_ONLY(nullptr, false), "env");
    // With the creation call scripted to fail, every road to a netlist is used up and the
    // constructor stops at its own check on m_netlist.
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    EXPECT_INTERNAL_ERROR(TBFF_OPTIMIZATION_ANALYSIS_ONLY(env(), false), "m_netlist");
    journal_clear();
    // A valid timing netlist is needed here, or the next construction could stop at the netlist
    // instead of at the missing device.
    build_timing_netlist();
    DMGR_UTILITY::set_current_device(nullptr);
    // Braces are used because TBFF_OPTIMIZATION_HV(env()) standing alone as a statement would
    // declare a function named env rather than build an object.
    EXPECT_INTERNAL_ERROR(TBFF_OPTIMIZATION_HV{env()}, "current_device");
    // Last: an environment without a compiler facade leaves no current environment behind.
    FITCC_ENV without_facade(nullptr, 0, nullptr);
    EXPECT_INTERNAL_ERROR(TBFF_OPTIMIZATION_ANALYSIS_ONLY(&without_facade, false), "m_cmp_facade");
}

// The options read at load keep their values until the module is loaded again.
TEST_F(TavroTbffConstruction, OptionsReadAtLoadChangeOnlyWithTheNextLoad) {
    open_run();
    build_timing_netlist();
    // Set after the module was loaded, so the first call below still runs and opens its profile
    // bin.
    cfg_set_on("tavro_disable_optimal_borrow");
    tavro_optimize_tbff(env());
    EXPECT_TRUE(profile_bin_opened("tavro_optimize_tbff"));
    GEN_PROFILE_BINS::reset();
    // The empty list sets nothing new; the reload alone makes the module pick up the value set
    // above.
    reload_module_with({});
    tavro_optimize_tbff(env());
    tavro_revert_tbff(env());
    EXPECT_TRUE(GEN_PROFILE_BINS::events().empty());
    // The debug text covers both halves of the test, so a count of one shows that neither call
    // after the reload built an object.
    EXPECT_EQ(count(debug_text(), "TBFF: Initializing TBFF optimization"), 1u) << "only the first call built an object";
}

}  // namespace
