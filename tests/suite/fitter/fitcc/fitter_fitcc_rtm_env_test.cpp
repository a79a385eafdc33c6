// The fitter environment's own retiming environment: held exactly when the retiming engine is
// available to the compile, and answering for the environment's design.
#include "comp/comp_facade.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tsm/tsm_rtm.h"

#include <gtest/gtest.h>

namespace {

// Builds a fitter environment for several pairs of device family and project setting, and checks
// whether it holds a retiming environment. The family must be right and the retimer not switched
// off; assigning it on does not help another family. Where one is held, it must point back to the
// same facade and netlist.
TEST(FitccRtmEnv, HeldForAZipiFamilyWhoseProjectEnablesTheRetimer) {
    struct FACADE : CMP_FACADE {};
    const struct {
        const char* name;
        DEV_FAMILY_ENUM family;
        const char* retimer;  // the project's ZIPI_RETIMER; null: not assigned
        bool held;
    } cases[] = {
        {"zipi family by default", DEV_FAMILY_OBDANA, nullptr, true},
        {"zipi family with the retimer off", DEV_FAMILY_HALVIK, "OFF", false},
        {"other family", DEV_FAMILY_PELKOR, nullptr, false},
        {"other family with the retimer assigned on", DEV_FAMILY_PELKOR, "ON", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NETLIST netlist("top");
        HDB_OPTION_INTERFACE options;
        // Leaving the option unassigned is a case of its own: the default then decides.
        if (c.retimer) {
            ASSERT_TRUE(options.set_option(ACF_ZIPI_RETIMER, c.retimer));
        }
        FACADE facade;
        facade.set_device_family(c.family);
        facade.set_atom_netlist(&netlist);
        facade.set_option_interface(&options);
        // Built last, once the facade is complete, and destroyed first, before the objects it
        // points to.
        FITCC_ENV env(&facade, 0, nullptr);
        RTM_ENV* rtm_env = env.get_rtm_env();
        ASSERT_EQ(rtm_env != nullptr, c.held);
        // Without a retiming environment there is nothing further to ask.
        if (!rtm_env) continue;
        EXPECT_EQ(rtm_env->get_cmp(), &facade);
        EXPECT_EQ(rtm_env->get_atom_netlist(), &netlist);
        EXPECT_NE(rtm_env->get_amu(), nullptr);
        for (int index = 0; index < 3; ++index) EXPECT_FALSE(rtm_env->is_option_set(index));
    }
}

}  // namespace
