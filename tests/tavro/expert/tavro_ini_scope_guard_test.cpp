/*
 * Checks that a scope guard overrides an option while it lives and puts back the earlier state
 * when it is destroyed. That state includes whether the option was set at all, and nested guards
 * restore one level at a time.
 */
#include "expert/tavro_ini_scope_guard.h"

#include <gtest/gtest.h>

namespace {

struct GuardCase {
    const char* before;  // nullptr: the option is unset
    const char* override_value;
};

TEST(TavroIniScopeGuard, OverridesInsideTheScopeAndRestoresTheEarlierStateAfter) {
    const GuardCase cases[] = {
        {nullptr, "on"},   // unset stays unset, so the option's default still applies
        {"off", "on"},     // a user's "off" survives an "on" override
        {"on", "off"},
        {"7", "3"},
    };
    for (const GuardCase& c : cases) {
        cfg_clear_values();
        if (c.before) cfg_set_value("guard_test_option", c.before);
        {
            TAVRO_INI_SCOPE_GUARD guard("guard_test_option", c.override_value);
            EXPECT_EQ(cfg_get_value("guard_test_option"), c.override_value);
        }
        // The value alone can't tell an unset option from one set to "", so both are checked.
        EXPECT_EQ(cfg_is_set("guard_test_option"), c.before != nullptr) << c.override_value;
        EXPECT_EQ(cfg_get_value("guard_test_option"), c.before ? c.before : "");
    }
}

TEST(TavroIniScopeGuard, NestedGuardsUnwindInOrder) {
    cfg_clear_values();
    cfg_set_value("guard_test_option", "1");
    {
        TAVRO_INI_SCOPE_GUARD outer("guard_test_option", "2");
        {
            TAVRO_INI_SCOPE_GUARD inner("guard_test_option", "3");
        }
        // The inner guard restores "2", the value it found, and not the original "1".
        EXPECT_EQ(cfg_get_value("guard_test_option"), "2");
    }
    EXPECT_EQ(cfg_get_value("guard_test_option"), "1");
}

}  // namespace
