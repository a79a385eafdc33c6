// The resynthesis entries: one post-route fix-up iteration (its preparation per family and flag,
// the auto tainter switched off for it and the user's setting kept) and one BLE synthesis step.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_rapid.h"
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

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Calls the two resynthesis entries on a small-device run and checks which recorded operations
// they caused and in which order. The journal records far more than matters here, so the names
// listed below act as a filter on it. Failures are scripted by operation name before the call. The
// fix-up tests open and close a run for each case, while the BLE step test keeps one run and
// clears the journal between cases.
const std::vector<std::string> kFixupSteps = {
    "RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current", "lchip_unroute_rowclocks", "PCC_PERIPH_FLOW::late_place_load",
    "FITCC_ENV::run_u2b2", "FITCC_KHD_WIRELUT::constrain_wireluts", "FMAIN_VPR_FACADE::run_post_route_fixup_iteration",
    "FITCC_INCREMENTAL_UTILITY::show_locked_nodes", "FIT::TRACE::phase", "FMAIN_VPR_FACADE::run_ble_synthesis_step"};

// Keeps the journal's order and any repeats, so a step that runs twice or too early shows up. The
// arguments are kept for show_locked_nodes alone, because its first one tells a good fix-up
// iteration from a failed one.
std::vector<std::string> fixup_steps() {
    std::vector<std::string> found;
    for (const JOURNAL_ENTRY& entry : journal_entries())
        if (std::find(kFixupSteps.begin(), kFixupSteps.end(), entry.operation) != kFixupSteps.end())
            found.push_back(entry.operation == "FITCC_INCREMENTAL_UTILITY::show_locked_nodes"
                                ? entry.operation + " " + entry.arguments
                                : entry.operation);
    return found;
}

struct TavroResynthesis : TAVRO_SMALL_DEVICE_RUN {};

// Goes through nine combinations: three states of the user's setting times three of the option
// that turns the tainter off. Afterwards the setting must be as before, which for an unset one
// means unset again and not "off".
TEST_F(TavroResynthesis, TheFixupIterationKeepsTheUsersAutoTainterSetting) {
    struct CASE {
        std::optional<std::string> tainter_before;  // nullopt: unset
        const char* turn_off_for_fixup;             // "": unset (default on)
    };
    for (const char* turn_off : {"", "on", "off"})
        for (const std::optional<std::string>& before : {std::optional<std::string>{}, std::optional<std::string>{"on"},
                                                        std::optional<std::string>{"off"}}) {
            SCOPED_TRACE(testing::Message() << "before " << before.value_or("unset") << ", turn off " << turn_off);
            open_run(DEV_FAMILY_CORVANE);
            cfg_set_value("tdc_turn_off_auto_tainter_for_bsyn_fixup", turn_off);
            if (before) cfg_set_value("tdc_use_auto_tainter", *before);
            bool out1 = true, out2 = true;
            EXPECT_TRUE(tavro_bsyn_post_route_fixup_iter(true, false, out1, out2));
            // An unset option reads as an empty value, so the value alone would not prove that
            // nothing was left behind.
            EXPECT_EQ(cfg_is_set("tdc_use_auto_tainter"), before.has_value());
            EXPECT_EQ(cfg_get_value("tdc_use_auto_tainter"), before.value_or(""));
            // Closes this case's run before the next one is opened. The framework calls TearDown
            // again after the test, so it has to cope with being called when the run is already
            // closed.
            TearDown();
        }
}

// One preparation step comes first and depends on the flag and, for the first iteration, on the
// family. The shared steps follow it unless the preparation fails.
TEST_F(TavroResynthesis, TheFixupIterationPreparesPerFlagAndFamilyThenRunsThePostRouteOperations) {
    struct CASE {
        const char* what;
        DEV_FAMILY_ENUM family;
        bool first;
        const char* failing;  // nullptr: none
        bool result;
        std::vector<std::string> steps;
    };
    const std::vector<std::string> iteration = {"FITCC_ENV::run_u2b2", "FITCC_KHD_WIRELUT::constrain_wireluts",
                                                "FMAIN_VPR_FACADE::run_post_route_fixup_iteration",
                                                "FITCC_INCREMENTAL_UTILITY::show_locked_nodes true, false",
                                                "FIT::TRACE::phase"};
    // Puts the one step that differs between the good cases in front of the steps they share.
    auto after = [&iteration](const std::string& preparation) {
        std::vector<std::string> steps{preparation};
        steps.insert(steps.end(), iteration.begin(), iteration.end());
        return steps;
    };
    // The two failures stop at different points. A failed late place load goes straight to the
    // closing trace phase, while a failed facade iteration still shows the locked nodes, with
    // false as the first argument.
    const std::vector<CASE> cases = {
        {"a later iteration", DEV_FAMILY_CORVANE, false, nullptr, true,
         after("RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current")},
        {"the first, zipi family", DEV_FAMILY_OBDANA, true, nullptr, true, after("lchip_unroute_rowclocks")},
        {"the first, other family", DEV_FAMILY_CORVANE, true, nullptr, true, after("PCC_PERIPH_FLOW::late_place_load")},
        {"a failed late place load", DEV_FAMILY_CORVANE, true, "PCC_PERIPH_FLOW::late_place_load", false,
         {"PCC_PERIPH_FLOW::late_place_load", "FIT::TRACE::phase"}},
        {"a failed facade iteration", DEV_FAMILY_CORVANE, false, "FMAIN_VPR_FACADE::run_post_route_fixup_iteration", false,
         {"RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current", "FITCC_ENV::run_u2b2",
          "FITCC_KHD_WIRELUT::constrain_wireluts", "FMAIN_VPR_FACADE::run_post_route_fixup_iteration",
          "FITCC_INCREMENTAL_UTILITY::show_locked_nodes false, false", "FIT::TRACE::phase"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        open_run(c.family);
        if (c.failing) journal_script_failure(c.failing);
        // Both start as true, so finding them false proves that the call wrote them, on the
        // failing paths too.
        bool out1 = true, out2 = true;
        EXPECT_EQ(TAVRO_EXPERT::get()->bsyn_post_route_fixup_iter(c.first, true, out1, out2), c.result);
        EXPECT_FALSE(out1 || out2);
        EXPECT_EQ(fixup_steps(), c.steps);
        const auto& records = msg_get_default_report()->records();
        // The end message is due exactly once, also after a failure. The count works only because
        // each case starts with a report that holds no such message from the case before.
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [](const MSG_RECORD& r) { return r.id_name == "ITAVRO_FITTER_ROUTING_END"; }),
                  1);
        TearDown();
    }
}

// The step name alone decides whether the postlude runs: "vpr_postlude" brings it even after the
// facade has failed, and "pre_route" does not bring it in either case. The entry returns true in
// all four cases, so a facade failure does not show in its result.
TEST_F(TavroResynthesis, TheBleStepForwardsItsNameAndOnlyThePostludeStepRunsThePostlude) {
    struct CASE {
        const char* step;
        bool facade_fails;
        std::vector<std::string> steps;
    };
    const std::string postlude = "FITCC_INCREMENTAL_UTILITY::show_locked_nodes true, false";
    const CASE cases[] = {
        {"vpr_postlude", false, {"FMAIN_VPR_FACADE::run_ble_synthesis_step", postlude}},
        {"vpr_postlude", true, {"FMAIN_VPR_FACADE::run_ble_synthesis_step", postlude}},
        {"pre_route", false, {"FMAIN_VPR_FACADE::run_ble_synthesis_step"}},
        {"pre_route", true, {"FMAIN_VPR_FACADE::run_ble_synthesis_step"}},
    };
    open_run(DEV_FAMILY_CORVANE);
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << (c.facade_fails ? ", facade fails" : ""));
        // All the cases share one run, so the steps of the previous case have to be dropped first.
        journal_clear();
        if (c.facade_fails) journal_script_failure("FMAIN_VPR_FACADE::run_ble_synthesis_step");
        EXPECT_TRUE(tavro_bsyn(c.step));
        EXPECT_EQ(fixup_steps(), c.steps);
        EXPECT_EQ(journal_entries_starting_with("FMAIN_VPR_FACADE::run_ble_synthesis_step").at(0).arguments, c.step);
    }
}

TEST_F(TavroResynthesis, TheBleStepIsAnInternalErrorWhenTheChangeRunSkipsThePlacerAndRouter) {
    open_run(DEV_FAMILY_CORVANE);
    // The expert is taken down and created again after the flags are set, so that the skip flag it
    // holds itself can reflect them.
    TAVRO_EXPERT::destroy();
    FITCC_ENV* env = FITCC_ENV::get_env();
    env->get_eco()->set_eco_compile(true);
    env->get_eco()->set_eco_skip_vpr(true);
    TAVRO_EXPERT::create(facade.get(), env);
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->bsyn("vpr_postlude"), "!m_skip_vpr");
    journal_clear();
    EXPECT_TRUE(TAVRO_EXPERT::get()->run_vpr(true, false, false, 1)) << "the change run posts its message instead";
    // With the flag set, run_vpr still returns true but does not get as far as this call.
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::set_re_crpr_status").empty());
    const auto& records = msg_get_default_report()->records();
    // Calling back() on an empty list is undefined, so the test has to stop here if nothing was
    // posted.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().id_name, "ITAVRO_FITCC_ECO_SKIP_VPR_ON");
}

}  // namespace
