// The recording stand-ins of the fitter libraries: what they write to the call journal and how
// their scripted answers come back.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fit/fitter_flabs.h"
#include "fitter/fitcc/fitter_bsyn.h"
#include "fitter/fitcc/fitter_ffv.h"
#include "fitter/fitcc/fitter_fitcc_design_hash.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_incremental_utility.h"
#include "fitter/fitcc/fitter_fitcc_utilities.h"
#include "fitter/fitcc/fitter_frams.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class FitterRecorders : public ::testing::Test {
protected:
    void SetUp() override { journal_clear(); }
    void TearDown() override {
        journal_clear();
        // Configuration values set by one test would otherwise appear in the arguments that `bsyn`
        // records in the next.
        cfg_clear_values();
    }
};

TEST_F(FitterRecorders, BsynRecordsStrategyOptionsAndSettings) {
    cfg_set_value("bsyn_irtm", "off");
    cfg_set_value("bsyn_remove_wirelut_hold_guard", "30");
    BSYN_OPTIONS options;
    // The last of the six option values, so the recorded list ends in 1 and shows the order in
    // which they are written.
    options.values[5] = 1;
    EXPECT_TRUE(bsyn(BSYN_STRATEGY_POST_ROUTE, options));
    // Keys without a value are still listed, with nothing after the equals sign. Setting the hold
    // guard itself leaves its separate `set_` key empty.
    EXPECT_EQ(journal_entries(),
              (std::vector<JOURNAL_ENTRY>{{"bsyn",
                                           "strategy=32 options=0,0,0,0,0,1 bsyn_irtm=off bsyn_lut_rot= bsyn_pr_resyn= "
                                           "bsyn_wirelut_removal= bsyn_post_route_zipi_tricks= "
                                           "bsyn_run_post_route_skewopt= bsyn_post_route_max_iteration= "
                                           "bsyn_run_post_route_zipi_flow= set_bsyn_remove_wirelut_setup_guard= "
                                           "bsyn_remove_wirelut_setup_guard= set_bsyn_remove_wirelut_hold_guard= "
                                           "bsyn_remove_wirelut_hold_guard=30"}}));
}

TEST_F(FitterRecorders, BsynAnswersFromItsScript) {
    // The count is per operation: the first `bsyn` call succeeds and the second fails, while the
    // throw waits for `bsyn_racad`.
    journal_script_failure("bsyn", 2);
    journal_script_throw("bsyn_racad");
    EXPECT_TRUE(bsyn(BSYN_STRATEGY_WIRELUT_ONLY, {}));
    EXPECT_FALSE(bsyn(BSYN_STRATEGY_WIRELUT_ONLY, {}));
    EXPECT_THROW(bsyn_racad(), JOURNAL_SCRIPTED_ERROR);
}

TEST_F(FitterRecorders, SubstageVerifierRecordsItsScope) {
    // The close is recorded from the destructor. The scripted throw must not escape from there,
    // yet the entry must still be written.
    journal_script_throw("FITTER_SUBSTAGE_VERIFIER::close");
    {
        FITTER::FFV::FITTER_SUBSTAGE_VERIFIER verifier("early_retime_packing", "plan", 1);
        // A marker between construction and destruction, which shows that the open and the close
        // enclose the work done in the scope.
        journal_record("packing");
    }
    EXPECT_EQ(journal_operations(),
              (std::vector<std::string>{"FITTER_SUBSTAGE_VERIFIER::open", "packing", "FITTER_SUBSTAGE_VERIFIER::close"}));
    EXPECT_EQ(journal_entries().front().arguments, "early_retime_packing, plan, 1");
}

TEST_F(FitterRecorders, ClusteringRecordsTheStateSizeAndOptions) {
    FIT::STATE state;
    // The ids have a gap on purpose: the entry must report three nodes, the size of the list, and
    // not a figure taken from the highest id, 4.
    state.netlist.nodes = {FIT::NODE_ID(0), FIT::NODE_ID(1), FIT::NODE_ID(4)};
    FIT::MACROS macros;
    macros.macros.resize(2);
    // The six flags are recorded in declaration order as digits, here 110110.
    const FLABS_OPTS options{true, true, false, true, true, false};
    // Scripted for `flabs_clustering` alone, so the `flabs_run` call made before it still
    // succeeds. The failed call is journaled like the other.
    journal_script_failure("flabs_clustering");
    EXPECT_TRUE(flabs_run(state, macros, options));
    EXPECT_FALSE(flabs_clustering(state, macros, {}));
    EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{"flabs_run", "nodes=3 macros=2 options=110110"},
                                                             {"flabs_clustering", "nodes=3 macros=2"}}));
}

TEST_F(FitterRecorders, RamOperationsRecordThemselvesAndAnswerFromTheScript) {
    FIT::STATE state;
    FIT::MACROS macros;
    struct CASE {
        const char* operation;
        // A plain function pointer is enough because none of the lambdas captures anything; each
        // drops the parameters its operation does not take. Null environments are passed
        // throughout, since the recorders only note the call.
        bool (*call)(FIT::STATE&, FIT::MACROS&);
    };
    const CASE cases[] = {
        {"FRAMS::perform_ram_packing", [](FIT::STATE& s, FIT::MACROS& m) { return FRAMS::perform_ram_packing(s, nullptr, m); }},
        {"FRAMS::perform_lutram_conversion", [](FIT::STATE&, FIT::MACROS&) { return FRAMS::perform_lutram_conversion(nullptr); }},
        {"FRAMS::perform_ram_power_opt", [](FIT::STATE&, FIT::MACROS&) { return FRAMS::perform_ram_power_opt(nullptr); }},
        {"FRAMS::insert_ob_rblk_ce_synchronizer_chain",
         [](FIT::STATE&, FIT::MACROS&) { return FRAMS::insert_ob_rblk_ce_synchronizer_chain(nullptr, nullptr); }},
        {"FRAMS::pipeline_rblk_ce_synchronizer_path",
         [](FIT::STATE&, FIT::MACROS&) { return FRAMS::pipeline_rblk_ce_synchronizer_path(nullptr, nullptr, {{7}, {9}}); }},
        {"FRAMS::check_ob_rblk_ce_synchronizer_chain",
         [](FIT::STATE&, FIT::MACROS&) { return FRAMS::check_ob_rblk_ce_synchronizer_chain(nullptr, nullptr); }},
        {"FRAMS::create_pre_place_unoc_constraints",
         [](FIT::STATE& s, FIT::MACROS&) { return FRAMS::create_pre_place_unoc_constraints(s, nullptr); }},
        {"FRAMS::create_unoc_macros", [](FIT::STATE& s, FIT::MACROS&) { return FRAMS::create_unoc_macros(s, nullptr); }},
        {"FRAMS::place_unocs", [](FIT::STATE& s, FIT::MACROS&) { return FRAMS::place_unocs(s, nullptr); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.operation);
        // Removes the previous case's entries, so that exactly two operations are expected below.
        journal_clear();
        EXPECT_TRUE(c.call(state, macros));
        // The script counts from the moment it is set: the call already made does not count, and
        // the next one fails.
        journal_script_failure(c.operation);
        EXPECT_FALSE(c.call(state, macros));
        EXPECT_EQ(journal_operations(), (std::vector<std::string>{c.operation, c.operation}));
    }
    // The last case records the size of its state, which is empty here.
    EXPECT_EQ(journal_entries().back().arguments, "nodes=0");
}

// The fitter core's steps of the finalize stage: recorded with their arguments, answers scripted.
TEST_F(FitterRecorders, FitterCoreStepsOfTheFinalizeStageRecordThemselves) {
    FITCC_ENV env(nullptr, 0, nullptr);
    struct CASE {
        const char* operation;
        const char* arguments;
        // A std::function is needed here, unlike the function pointer above, because several of
        // the calls capture `env`.
        std::function<bool()> call;
        // Steps that return nothing have a lambda that reports true by itself; this flag stays
        // false for them so that the scripted answer is not expected of them.
        bool answers = false;  // the call returns the scripted answer
    };
    const CASE cases[] = {
        {"FITCC_ENV::run_u2b2_postfit", "", [&] { return env.run_u2b2_postfit(); }, true},
        {"FITCC_DESIGN::load_basic_atom_information", "", [&] { return env.get_design()->load_basic_atom_information(); }, true},
        {"FITCC_INCREMENTAL_UTILITY::set_has_unrouted_postfit_veskal_connections", "true",
         [&] {
             env.get_netlist_reuse_utility()->set_has_unrouted_postfit_veskal_connections(true);
             return true;
         }},
        {"FITCC_DESIGN::set_post_fit_atom_bit_info", "",
         [&] {
             env.get_design()->set_post_fit_atom_bit_info();
             return true;
         }},
        {"FITCC_DESIGN_HASH_UTILITY::apply_design_hash", "",
         [] {
             FITCC_DESIGN_HASH_UTILITY::apply_design_hash();
             return true;
         }},
        {"FITCC_ATOM_MOD_DRC::verify_dont_touch", "",
         [&] {
             env.get_atom_mod_drc()->verify_dont_touch();
             return true;
         }},
        {"FITCC_UNLOAD_WRAPPER::FITCC_UNLOAD_WRAPPER", "2",
         [] {
             // The constructor is what gets recorded, with the wrapper's argument. The object is
             // destroyed as soon as the lambda returns.
             FITCC_UNLOAD_WRAPPER unloaded(2);
             return true;
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.operation);
        journal_clear();
        // The second call is scripted to fail, so one setup covers both answers: success first,
        // failure next.
        journal_script_failure(c.operation, 2);
        const bool first = c.call();
        const bool second = c.call();
        // Only the first entry is compared, so whatever a step records after it does not affect
        // the case.
        EXPECT_EQ(journal_entries().front(), (JOURNAL_ENTRY{c.operation, c.arguments}));
        if (c.answers) {
            EXPECT_TRUE(first);
            EXPECT_FALSE(second);
        }
    }
    // This environment was built over a null facade, so there is no compile for which a retiming
    // environment could be available.
    EXPECT_EQ(env.get_rtm_env(), nullptr) << "no retiming environment unless one is set";
}

}  // namespace
