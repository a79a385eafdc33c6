// The recording stand-ins of the fitter libraries: what they write to the call journal and how
// their scripted answers come back.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fitter_bsyn.h"
#include "fitter/fitter_ffv.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

namespace {

class FitterRecorders : public ::testing::Test {
protected:
    // The journal and the settings outlast a single test, so entries, scripts or values left by
    // one would show up in the next. The journal is cleared on both sides because tests outside
    // this fixture may use it too.
    void SetUp() override { journal_clear(); }
    void TearDown() override {
        journal_clear();
        cfg_clear_values();
    }
};

TEST_F(FitterRecorders, BsynRecordsStrategyOptionsAndSettings) {
    cfg_set_value("bsyn_irtm", "off");
    cfg_set_value("bsyn_remove_wirelut_hold_guard", "30");
    BSYN_OPTIONS options;
    // Index 5 is the sixth value, which appears as the final 1 in options=0,0,0,0,0,1.
    options.values[5] = 1;
    EXPECT_TRUE(bsyn(BSYN_STRATEGY_POST_ROUTE, options));
    // The whole text is compared, so the order of the settings counts, and one that was not set
    // still appears with nothing after its equals sign.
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
    // The number counts calls from one: the first bsyn call succeeds and the second fails.
    journal_script_failure("bsyn", 2);
    journal_script_throw("bsyn_racad");
    EXPECT_TRUE(bsyn(BSYN_STRATEGY_WIRELUT_ONLY, {}));
    EXPECT_FALSE(bsyn(BSYN_STRATEGY_WIRELUT_ONLY, {}));
    EXPECT_THROW(bsyn_racad(), JOURNAL_SCRIPTED_ERROR);
}

TEST_F(FitterRecorders, SubstageVerifierRecordsItsScope) {
    // The verifier closes when the inner block ends. The checks after it are reached only if the
    // scripted throw does not leave that block, and the close must be recorded all the same.
    journal_script_throw("FITTER_SUBSTAGE_VERIFIER::close");
    {
        FITTER::FFV::FITTER_SUBSTAGE_VERIFIER verifier("early_retime_packing", "plan", 1);
        journal_record("packing");
    }
    EXPECT_EQ(journal_operations(),
              (std::vector<std::string>{"FITTER_SUBSTAGE_VERIFIER::open", "packing", "FITTER_SUBSTAGE_VERIFIER::close"}));
    EXPECT_EQ(journal_entries().front().arguments, "early_retime_packing, plan, 1");
}

}  // namespace
