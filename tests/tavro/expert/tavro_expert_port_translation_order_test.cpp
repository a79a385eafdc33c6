// Where port translation runs for each base family and setting of the two switches.
#include "ccl/ccl_cfg_ini.h"
#include "expert/tavro_expert.h"
#include "tavro_exports.h"
#include "tavro_test_run.h"

#include <gtest/gtest.h>

namespace {

// With both switches unset family OBDANA gives 1, the setting under which the placer flow test
// sees the router called after PCA::run_pca. Turning the first switch on gives 0, and turning both
// off gives 2. HALVIK and PELKOR stay at 0 for the settings listed.
TEST(TavroPortTranslationOrder, FollowsTheBaseFamilyAndTheSwitches) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        const char* before_placement;  // "" = not set
        const char* post_pca;
        int order;
    };
    const CASE cases[] = {
        {DEV_FAMILY_OBDANA, "", "", 1},        {DEV_FAMILY_OBDANA, "on", "", 0},
        {DEV_FAMILY_OBDANA, "off", "off", 2},  {DEV_FAMILY_OBDANA, "", "on", 1},
        {DEV_FAMILY_CORVANE, "", "off", 2},    {DEV_FAMILY_HALVIK, "", "", 0},
        {DEV_FAMILY_HALVIK, "off", "off", 0},  {DEV_FAMILY_PELKOR, "off", "off", 0},
        {DEV_FAMILY_PELKOR, "", "", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << ", before placement '" << c.before_placement
                                        << "', post PCA '" << c.post_pca << "'");
        TEST_CMP_FACADE facade(c.family);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // The switches are set after the run is initialised, so the order must not be fixed at
        // initialisation.
        cfg_set_value("tavro_port_translation_before_placement", c.before_placement);
        cfg_set_value("tavro_port_translation_post_pca", c.post_pca);
        EXPECT_EQ(TAVRO_EXPERT::get()->get_port_translation_order(), c.order);
        // The run is shut down before the facade it was given goes out of scope, and the next case
        // starts afresh.
        tavro_shutdown_fitter();
    }
}

}  // namespace
