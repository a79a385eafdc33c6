// The post-route operations: their order per family, flag and option, the step shared with the
// post-finalize operations, the partial-reconfiguration fix-up of one family, and the one-shot
// timing-snapshot dump switch.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_cut_dev.h"
#include "db/db_hdb_option.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_small_device_run.h"
#include "tavro_test_run.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc_utility.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A filter for the journal: calls outside this list are ignored, so unrelated entries do not
// disturb the expected sequences. The order inside the list has no meaning, since post_route_steps
// takes the order from the journal. A new step has to be added here before a table row can expect
// it.
const std::vector<std::string> kPostRouteSteps = {
    "FITCC_ENV::indicate_that_atom_netlist_is_modified", "FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains",  // the optimiser asks the reuse utility
    "FITCC_ENV::run_u2b2_postfit",             "U2B2_CHECK_OP::work",
    "A2C_DIRECTIVE_GENERATOR::generate",       "TAVRO_EXPERT::get_retimer_timing_models",
    "FITCC_ENV::get_tdc_utility_or_create_if_necessary",
    "VCM::VCM",
    "bsyn",                                    "FITCC_KHD_WIRELUT::backannotate_wireluts",
    "FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation",
    "FITCC_ENV::delete_tdc_utility_completely",
};

// IRSPAR leaves no journal entry when the project does not ask for hold repair, only this line.
const std::string ROUTE_IRSPAR_SKIPPED = "Skipping IRSPAR since OPTIMIZE_HOLD_TIMING != ALL_PATHS";

// The steps in call order; the utility request with the timing models it names.
std::vector<std::string> post_route_steps() {
    std::vector<std::string> found;
    // Walks the journal once and keeps repeated calls, so a second timing request shows up as a
    // second step.
    for (const JOURNAL_ENTRY& entry : journal_entries()) {
        if (std::find(kPostRouteSteps.begin(), kPostRouteSteps.end(), entry.operation) == kPostRouteSteps.end()) continue;
        // Arguments are shortened to the part that tells cases apart. A request "0, 3, [], false,
        // false, ..." is cut at the first ", false" and becomes "tdc 0, 3, []". A bsyn call is cut
        // at the first space after "options", which keeps the strategy and the option values. A
        // repair keeps the text before ", hydra", which ends with its client's name.
        if (entry.operation == "FITCC_ENV::get_tdc_utility_or_create_if_necessary")
            found.push_back("tdc " + entry.arguments.substr(0, entry.arguments.find(", false")));
        else if (entry.operation == "bsyn")
            found.push_back("bsyn " + entry.arguments.substr(0, entry.arguments.find(" ", entry.arguments.find("options"))));
        else if (entry.operation == "VCM::VCM")  // the change manager of a repair, by its client's name
            found.push_back("VCM " + entry.arguments.substr(0, entry.arguments.find(", hydra")));
        else if (entry.operation == "FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation")
            found.push_back("cache " + entry.arguments);
        else
            found.push_back(entry.operation);
    }
    return found;
}

// How often the timing tamer's run opened inside the route stage's "IRTT" bin.
long irtt_run_bins() {
    long runs = 0;
    // Holds the name of the bin opened last. Closing events are skipped, so this is the true
    // parent only when the run's bin opens directly after "IRTT", and that is the one pattern
    // counted.
    std::string enclosing;
    for (const GEN_PROFILE_EVENT& event : GEN_PROFILE_BINS::events()) {
        if (event.kind != GEN_PROFILE_EVENT::OPEN) continue;
        // The comparison adds 0 or 1 and must come before the name is updated, otherwise an event
        // would be compared with itself.
        runs += enclosing == "IRTT" && event.name == "IRTT main run function";
        enclosing = event.name;
    }
    return runs;
}

// One row sets it to "on". The row after it uses the same switches without it and expects no bsyn
// call, so the pair shows that the project decides.
constexpr int POST_ROUTE_BSYN_OPTION = 738;  // the project's switch for post-route physical synthesis

// Adds nothing to the shared small-device run; the type is there because TEST_F needs a fixture
// name of its own for this suite.
struct TavroPostRouteOps : TAVRO_SMALL_DEVICE_RUN {};

// Each row opens a run, turns on its options, calls fitter_post_operations and compares the
// filtered steps, the result and the state left behind. A failed routing still reaches the caching
// step, but with "cache false", and skips the directives and the wire LUTs.
TEST_F(TavroPostRouteOps, RunInTheirOrderPerFamilyFlagAndOption) {
    struct CASE {
        const char* what;
        DEV_FAMILY_ENUM family;
        bool ok;
        std::vector<const char*> options_on;
        bool result;
        std::vector<std::string> steps;
        // The two defaults let most rows leave out the last members; a row names them when its
        // timing netlist is made in the retimer mode or when it needs the project switch.
        bool retimer_mode_netlist = false;  // the rebuilt timing netlist was made in the retimer mode
        bool project_enables_physical_synthesis = false;
    };
    const std::string a2c = "A2C_DIRECTIVE_GENERATOR::generate";
    const std::string wirelut = "FITCC_KHD_WIRELUT::backannotate_wireluts";
    const std::string indicate = "FITCC_ENV::indicate_that_atom_netlist_is_modified";
    // The three named timing models are expected when IRSPAR or IRTT runs in the route stage. A
    // rebuild for other purposes uses the retimer's models and names none, which shows as "[]".
    const std::string sta_models = "tdc 0, 3, [2_slow_900mv_100c MIN_fast_900mv_0c 2_slow_900mv_0c]";
    // Neighbouring rows mostly differ by one switch. The last row turns on tavro_route_irspar
    // without the rebuild and gets the default steps, so the repair depends on the rebuild. With
    // IRTT the timing is requested again after the repairs, with IRSPAR alone it is not.
    const std::vector<CASE> cases = {
        {"defaults", DEV_FAMILY_CORVANE, true, {}, true, {a2c, wirelut, "cache true"}},
        {"failed routing", DEV_FAMILY_CORVANE, false, {}, false, {"cache false"}},
        // The retimer is on by default for zipi families: the timing netlist is rebuilt in its mode.
        {"zipi family", DEV_FAMILY_OBDANA, true, {}, true,
         {indicate, "FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains", a2c, "tdc 0, 3, []", wirelut, "cache true"}, true},
        {"zipi family, failed routing", DEV_FAMILY_OBDANA, false, {}, false, {indicate, "cache false"}},
        {"U2B2 post-fit model", DEV_FAMILY_CORVANE, true, {"tavro_fit_route_ending_run_u2b2_postfit"}, true,
         {"FITCC_ENV::run_u2b2_postfit", "U2B2_CHECK_OP::work", a2c, wirelut, "cache true"}},
        {"timing rebuild with the retimer's models (none: model value 5)", DEV_FAMILY_CORVANE, true,
         {"tavro_fit_route_ending_tdc_rebuild"}, true, {a2c, "tdc 0, 3, []", wirelut, "cache true"}, true},
        {"IRSPAR and IRTT in the route stage", DEV_FAMILY_CORVANE, true,
         {"tavro_fit_route_ending_tdc_rebuild", "tavro_route_irspar", "tavro_route_irtt",
          "delete_tdc_utility_after_post_route"},
         true,
         {a2c, sta_models, "VCM 3, true, irtt", "VCM 3, true, irspar", sta_models, wirelut, "cache true",
          "FITCC_ENV::delete_tdc_utility_completely"}},
        {"IRSPAR alone rebuilds outside the retimer mode", DEV_FAMILY_CORVANE, true,
         {"tavro_fit_route_ending_tdc_rebuild", "tavro_route_irspar"}, true,
         {a2c, sta_models, "VCM 3, true, irspar", wirelut, "cache true"}, false},
        {"physical synthesis in the route stage", DEV_FAMILY_CORVANE, true,
         {"tavro_fit_route_ending_tdc_rebuild", "bsyn_post_route_in_routed"}, true,
         {a2c, "tdc 0, 3, []", "bsyn strategy=128 options=0,0,0,0,0,1", "tdc 0, 3, []", wirelut, "cache true"}, true,
         true},
        {"physical synthesis the project allows only for wire LUTs stays out of the route stage", DEV_FAMILY_CORVANE,
         true, {"tavro_fit_route_ending_tdc_rebuild", "bsyn_post_route_in_routed"}, true,
         {a2c, "tdc 0, 3, []", wirelut, "cache true"}, true},
        {"IRSPAR switch without the rebuild", DEV_FAMILY_CORVANE, true, {"tavro_route_irspar"}, true,
         {a2c, wirelut, "cache true"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        open_run(c.family);
        // The facade is given the address of this local object, so it has to live until TearDown
        // at the end of the loop body has closed the run.
        HDB_OPTION_INTERFACE project_options;
        if (c.project_enables_physical_synthesis) project_options.set_option(POST_ROUTE_BSYN_OPTION, "on");
        facade->set_option_interface(&project_options);
        // Turned on after open_run and before the operations, which read the switches when they
        // are called.
        for (const char* option : c.options_on) cfg_set_on(option);
        cfg_set_on("debug_msg");
        // The search for the IRSPAR line below covers all recorded debug text, so lines from
        // opening the run are removed first.
        msg_clear_debug_lines();
        EXPECT_EQ(TAVRO_EXPERT::get()->fitter_post_operations(c.ok), c.result);
        EXPECT_EQ(post_route_steps(), c.steps);
        // IRSPAR runs after the timing rebuild only.
        const auto on = [&c](const std::string& option) {
            // Works because the searched value is a std::string: each element is compared by its
            // characters. Two plain char pointers would be compared by address.
            return std::find(c.options_on.begin(), c.options_on.end(), option) != c.options_on.end();
        };
        // IRSPAR must have been reached exactly when both switches are on. The line tells that it
        // was entered and declined, which its journal entry alone would not.
        EXPECT_EQ(debug_text().find(ROUTE_IRSPAR_SKIPPED) != std::string::npos,
                  on("tavro_route_irspar") && on("tavro_fit_route_ending_tdc_rebuild"));
        EXPECT_EQ(FITCC_ENV::get_env()->is_zipi_netlist(), c.family == DEV_FAMILY_OBDANA);
        // Rows without a rebuild may have no timing netlist. The null test comes first, so such a
        // row counts as "not in the retimer mode".
        const TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist();
        EXPECT_EQ(timing && timing->is_retimer_mode(), c.retimer_mode_netlist);
        // The mode may be active while the timing netlist is built but must be left again, or
        // later timing builds would be made in it too.
        EXPECT_FALSE(FITCC_TDC_RETIMER_MODE::is_active());
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        // The expected number is derived from the row's own steps: 1 for the row with "VCM 3,
        // true, irtt", 0 for the others. It ties the repair to its profile bin.
        EXPECT_EQ(irtt_run_bins(), std::count(c.steps.begin(), c.steps.end(), "VCM 3, true, irtt"));
        // Closes the run by hand for the next row. The framework calls it again after the last
        // one, so it has to tolerate that.
        TearDown();
    }
}

// Filters the journal to three operations, so the test fixes how they interleave: the phase is
// named before the first status, both memory checks lie between the progress values 0 and 95, and
// nothing of the kind follows the last status.
TEST_F(TavroPostRouteOps, TheStatusIsReportedAtTheStartAndTheEndAndTheMemoryGuardsChecked) {
    open_run(DEV_FAMILY_CORVANE);
    TAVRO_EXPERT::get()->fitter_post_operations(true);
    std::vector<std::string> found;
    for (const JOURNAL_ENTRY& entry : journal_entries())
        if (entry.operation == "FITCC_ENV::report_fitter_status" || entry.operation == "MEM_MANAGER::check_memory_guards" ||
            entry.operation == "FIT::TRACE::phase")
            found.push_back(entry.operation + " " + entry.arguments);
    EXPECT_EQ(found, (std::vector<std::string>{"FIT::TRACE::phase TAVRO Post Route Ops)", "FITCC_ENV::report_fitter_status 0, 2",
                                               "MEM_MANAGER::check_memory_guards ", "MEM_MANAGER::check_memory_guards ",
                                               "FITCC_ENV::report_fitter_status 95, 2"}));
}

// The failing script serves as the signal: a false result means that the fix-up was tried. OBDANA
// without the skip option gives false, OBDANA with it gives true, and CORVANE gives true although
// nothing is skipped, because the fix-up is not for that family.
TEST_F(TavroPostRouteOps, ThePartialReconfigurationFixupRunsOnlyForItsFamilyAndItsFailureFailsTheStage) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        bool skip_option;
        bool result;  // the eco package is not loaded here, so the fix-up's script fails
    };
    for (const CASE& c : {CASE{DEV_FAMILY_OBDANA, false, false}, CASE{DEV_FAMILY_OBDANA, true, true},
                          CASE{DEV_FAMILY_CORVANE, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.family << " skip " << c.skip_option);
        open_run(c.family);
        // Gives the design one partition marked for partial reconfiguration, the same in all rows,
        // so the result depends on family and option alone.
        KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
        design->create_partition("top", nullptr, nullptr, new CDB_ATOM_NETLIST("pr"))->set_pr_partition(true);
        cfg_set_on("tavro_fit_route_ending_tdc_rebuild");
        if (c.skip_option) cfg_set_on("tavro_skip_post_route_pr_rblk_eco_fixup");
        EXPECT_EQ(TAVRO_EXPERT::get()->fitter_post_operations(true), c.result);
        // The skip option is cleared explicitly, so the second row's value cannot be the reason
        // for the third row's success.
        cfg_set_value("tavro_skip_post_route_pr_rblk_eco_fixup", "");
        TearDown();
    }
}

// This step is called directly here, in one run for both stage results. Caching happens either way
// and receives the result as its argument.
TEST_F(TavroPostRouteOps, TheCommonStepBackAnnotatesWireLutsOnlyAfterSuccess) {
    open_run(DEV_FAMILY_CORVANE);
    for (bool ok : {true, false}) {
        // Empties the journal per pass, otherwise the failure pass would still find the wire LUT
        // entry of the success pass before it.
        journal_clear();
        TAVRO_EXPERT::get()->do_common_post_route_post_finalize_ops(ok);
        const std::vector<std::string> expected =
            ok ? std::vector<std::string>{"FITCC_KHD_WIRELUT::backannotate_wireluts", "cache true"}
               : std::vector<std::string>{"cache false"};
        EXPECT_EQ(post_route_steps(), expected);
    }
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

// The dump switch is turned on for one timing request and off afterwards. If it was on already, no
// request is made and it stays on, so a user's own setting is not lost. Without the generate
// switch nothing happens.
TEST_F(TavroPostRouteOps, TheSnapshotDumpSwitchIsOnOnlyAroundItsOneRequest) {
    struct CASE {
        const char* generate;  // "" unset
        const char* dump_before;
        bool requested;
        bool dump_on_after;
    };
    const CASE cases[] = {
        {"", "", false, false},
        {"on", "", true, false},
        {"on", "off", true, false},
        {"on", "on", false, true},
    };
    open_run(DEV_FAMILY_CORVANE);
    facade->set_tdc_request_flag(true);  // passed on as the request's first flag
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "generate " << c.generate << ", dump " << c.dump_before);
        journal_clear();
        // All rows share one run, so both switches are written in each of them; an empty value
        // removes what the previous row set.
        cfg_set_value("generate_single_pti_dump_design_snapshot", c.generate);
        cfg_set_value("pti_dump_design_snapshot", c.dump_before);
        TAVRO_EXPERT::get()->generate_single_pti_dump_design_snapshot();
        const auto requests = journal_entries_starting_with("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
        ASSERT_EQ(requests.size(), c.requested ? 1u : 0u);
        // Has no passes when no request is expected. Otherwise the fourth argument, true, is the
        // facade's request flag set before the loop.
        for (const JOURNAL_ENTRY& request : requests)
            EXPECT_EQ(request.arguments, "0, 3, [], true, false, true, false, null, false, false");
        EXPECT_EQ(cfg_is_on("pti_dump_design_snapshot"), c.dump_on_after);
    }
    cfg_set_on("generate_single_pti_dump_design_snapshot");
    // The last row left the dump switch on, which would suppress the request; it has to be unset
    // for the scripted failure to be met.
    cfg_set_value("pti_dump_design_snapshot", "");
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->generate_single_pti_dump_design_snapshot(), "tdc_utility != NULL");
}

TEST_F(TavroPostRouteOps, WithoutTheNetlistReuseUtilityTheyAreAnInternalError) {
    open_run(DEV_FAMILY_CORVANE);
    // Taken away after open_run, so the error comes from the operations and not from opening the
    // run.
    FITCC_ENV::get_env()->set_netlist_reuse_utility(nullptr);
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->fitter_post_operations(true), "incremental_utility != 0");
}

TEST_F(TavroPostRouteOps, WithoutTheChipBundleTheDirectivesAreAnInternalError) {
    open_run(DEV_FAMILY_CORVANE);
    // The default steps include generating the directives, so no option is needed to reach the
    // place where the bundle is required.
    DBCM_BUNDLE_SINGLETON::unload_bundle();
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->fitter_post_operations(true), "bundle != NULL");
}

}  // namespace
