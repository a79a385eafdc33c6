/*
 * Checks a store of texts filed under a section and a key, with shortcuts for the general section,
 * and a regression-mode flag that starts off.
 */
#include "ccl/ccl_tst.h"

#include <gtest/gtest.h>

namespace {

TEST(Tst, ValuesAreKeptPerSectionAndKey) {
    tst_set_general_value("KFIT_PREP_STATUS", "ON");
    tst_set_value("Other Section", "KFIT_PREP_STATUS", "OFF");
    tst_set_value("General Section", "KFIT_VPR_STATUS", "ON");
    // The shortcut and the section name "General Section" reach the same entry, so SUCCESS
    // replaces the ON set above.
    tst_set_general_value("KFIT_VPR_STATUS", "SUCCESS");
    struct CASE {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    };
    // The last row differs only in the case of the section name and must miss.
    const CASE cases[] = {
        {"General Section", "KFIT_PREP_STATUS", true, "ON"},
        {"Other Section", "KFIT_PREP_STATUS", true, "OFF"},
        {"General Section", "KFIT_VPR_STATUS", true, "SUCCESS"},
        {"General Section", "KFIT_OTHER", false, "unchanged"},
        {"general section", "KFIT_PREP_STATUS", false, "unchanged"},
    };
    for (const CASE& c : cases) {
        // A miss returns false and leaves the caller's string as it was, which the preset text
        // shows.
        std::string value = "unchanged";
        EXPECT_EQ(tst_get_value(c.section, c.key, value), c.found) << c.section << " / " << c.key;
        EXPECT_EQ(value, c.value);
    }
    std::string general;
    EXPECT_TRUE(tst_get_general_value("KFIT_PREP_STATUS", general));
    EXPECT_EQ(general, "ON");
}

TEST(Tst, RegressionModeIsOffUntilTheHostSetsIt) {
    EXPECT_FALSE(tst_is_regtest_mode());
    tst_set_regtest_mode(true);
    EXPECT_TRUE(tst_is_regtest_mode());
}

}  // namespace
