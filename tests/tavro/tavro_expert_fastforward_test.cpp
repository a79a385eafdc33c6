// The fast-forward stage: the optional U2B2 rebuild in front of the retime stage body.
#include "ccl/ccl_cfg_ini.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

// Runs the exported fast-forward stage once per case, each on a newly opened fitter run, and
// compares the whole call journal, so an extra, missing or reordered call fails the case. The
// option is set before the run opens, and the journal is cleared after opening so that calls made
// by the initialization do not count.
TEST(TavroFastforward, RebuildsU2B2FirstUnlessSwitchedOffThenRunsTheRetimeBody) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* pre_u2b2;  // tavro_pre_fastforward_u2b2
        std::vector<std::string> journal;
    } cases[] = {
        {DEV_FAMILY_OBDANA, "", {"FITCC_ENV::set_zipi_netlist_flag", "FITCC_ENV::run_u2b2", "TAVRO_EXPERT::retime"}},
        {DEV_FAMILY_CORVANE, "", {"FITCC_ENV::run_u2b2", "TAVRO_EXPERT::retime"}},
        {DEV_FAMILY_OBDANA, "off", {"TAVRO_EXPERT::retime"}},
    };
    for (const auto& c : cases) {
        TEST_CMP_FACADE facade{c.family};
        cfg_set_value("tavro_pre_fastforward_u2b2", c.pre_u2b2);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
        // The stage must hand on the retime body's result, so a scripted failure there has to come
        // back as false.
        journal_script_failure("TAVRO_EXPERT::retime");
        EXPECT_FALSE(tavro_fastforward()) << c.family << " " << c.pre_u2b2;  // the retime body's result
        EXPECT_EQ(journal_operations(), c.journal) << c.family << " " << c.pre_u2b2;
        tavro_shutdown_fitter();
    }
}

}  // namespace
