/*
 * Checks two static post-route operations without opening a run. One derives a yes or no from
 * three configuration values, and the other is expected to do nothing but forward to the suite,
 * which the journal shows.
 */
#include "postroute/tavro_postroute_ops.h"

#include "ccl/ccl_cfg_ini.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

namespace {

struct RepopCase {
    const char* constrained_repop;  // nullptr: unset
    const char* router_rtm_repop;
    const char* vcm_repop;
    bool enabled;
};

TEST(TavroPostrouteOps, ZipiRepopIsEnabledByTheRepopulationOptions) {
    // Constrained repopulation turns the result off by itself. Otherwise it is off only when the
    // router repopulation is on and the VCM one is off, as in the sixth row.
    const RepopCase cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"on", nullptr, nullptr, false},
        {"on", "on", "on", false},
        {nullptr, "off", "off", true},
        {nullptr, "on", nullptr, true},  // vpr_use_vcm_repop defaults to on
        {nullptr, "on", "off", false},
        {"off", "on", "on", true},
    };
    for (const RepopCase& c : cases) {
        // An unset option is left unwritten below, so values of the previous row must go first.
        cfg_clear_values();
        if (c.constrained_repop) cfg_set_value("rtm_use_constrained_repop", c.constrained_repop);
        if (c.router_rtm_repop) cfg_set_value("tavro_router_rtm_repop", c.router_rtm_repop);
        if (c.vcm_repop) cfg_set_value("vpr_use_vcm_repop", c.vcm_repop);
        EXPECT_EQ(TAVRO_POSTROUTE_OPS::is_vcm_zipi_repop_enabled(), c.enabled)
            << (c.constrained_repop ? c.constrained_repop : "-") << " " << (c.router_rtm_repop ? c.router_rtm_repop : "-")
            << " " << (c.vcm_repop ? c.vcm_repop : "-");
    }
}

TEST(TavroPostrouteOps, RecompileResetPassesToTheSuite) {
    journal_clear();
    TAVRO_POSTROUTE_OPS::reset_rapid_recompile_to_current();
    const auto entries = journal_entries();
    // A single entry proves that nothing else was called along the way.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].operation, "RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current");
}

}  // namespace
