// The fast-forward stage: the optional U2B2 rebuild in front of the retime stage body, which tells
// the stage by the "fastforward" snapshot.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_acf.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

TEST(TavroFastforward, RebuildsU2B2FirstUnlessSwitchedOffThenRunsTheRetimeBody) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* pre_u2b2;  // tavro_pre_fastforward_u2b2
        bool zipi_netlist;
        size_t u2b2_runs;
        bool result;
        const char* message;  // the retime body's message for the fast-forward snapshot
    } cases[] = {
        // The project switches the retimer off.
        {DEV_FAMILY_OBDANA, "", true, 1, true, "WTAVRO_TAVRO_FASTFORWARD_NOT_ENABLED"},
        {DEV_FAMILY_CORVANE, "", false, 1, false, "ETAVRO_TAVRO_SURGE_FASTFORWARD_UNSUPPORTED_DEVICE"},
        {DEV_FAMILY_OBDANA, "off", false, 0, true, "WTAVRO_TAVRO_FASTFORWARD_NOT_ENABLED"},
    };
    for (const auto& c : cases) {
        TEST_CMP_FACADE facade{c.family};
        facade.project_options.set_option(ACF_ZIPI_RETIMER, "OFF");
        cfg_set_value("tavro_pre_fastforward_u2b2", c.pre_u2b2);
        create_design_at_snapshot("fastforward");
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
        msg_get_default_report()->clear();
        EXPECT_EQ(tavro_fastforward(), c.result) << c.family << " " << c.pre_u2b2;
        EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::run_u2b2").size(), c.u2b2_runs) << c.family;
        EXPECT_EQ(FITCC_ENV::get_env()->is_zipi_netlist(), c.zipi_netlist) << c.family << " " << c.pre_u2b2;
        EXPECT_EQ(posted_message_ids(), std::vector<std::string>{c.message}) << c.family << " " << c.pre_u2b2;
        tavro_close_run_and_reset_state();
    }
}

}  // namespace
