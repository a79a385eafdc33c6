// The legality check of the user's MAC and RAM location constraints.
#include "ccl/ccl_gen.h"
#include "expert/tavro_expert.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_test_run.h"
#include "test_support.h"

namespace {

// Runs the constraint check three times on one initialised fitter: with no failure, with a failing
// MAC check and with a failing RAM check. Each time the whole journal is compared, so the order is
// fixed as well. A failing MAC check ends the call before the RAM check, which leaves its journal
// one entry shorter. Journal and profile bins are cleared before each case, since the cases share
// them.
TEST(TavroConstraintLegality, ReportsProgressThenChecksMacsAndThenRamsInsideItsBin) {
    TEST_CMP_FACADE facade;
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    const JOURNAL_ENTRY progress{"FITCC_ENV::report_fitter_status", "5, 0"};
    const JOURNAL_ENTRY macs{"FITCC_MAC_LOCATION_CHECK::check_legality", "first, false"};
    const JOURNAL_ENTRY rams{"FSAC_RAM_LOCATION_CHECK::check_legality", "false"};
    struct CASE {
        const char* failing;  // the check scripted to fail, or null
        bool result;
        std::vector<JOURNAL_ENTRY> journal;
    };
    const CASE cases[] = {
        {nullptr, true, {progress, macs, rams}},
        {"FITCC_MAC_LOCATION_CHECK::check_legality", false, {progress, macs}},
        {"FSAC_RAM_LOCATION_CHECK::check_legality", false, {progress, macs, rams}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.failing ? c.failing : "none fails");
        journal_clear();
        GEN_PROFILE_BINS::reset();
        if (c.failing) journal_script_failure(c.failing);
        EXPECT_EQ(TAVRO_EXPERT::get()->check_constraint_legality(), c.result);
        EXPECT_EQ(journal_entries(), c.journal);
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        // front() needs at least one event, and the first must belong to the bin of the check
        // itself, so nothing may open a bin before it.
        ASSERT_FALSE(GEN_PROFILE_BINS::events().empty());
        EXPECT_EQ(GEN_PROFILE_BINS::events().front().name, "TAVRO_EXPERT::check_constraint_legality");
        EXPECT_EQ(GEN_PROFILE_BINS::events().front().category, "Prefit - Other");
    }
    tavro_shutdown_fitter();
}

}  // namespace
