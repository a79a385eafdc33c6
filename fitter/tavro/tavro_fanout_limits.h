#pragma once
// Checks that no routing element drives more loads than its kind allows; true when no violation
// was found or the check was skipped. With assert_on_violation a violation is an internal error.
class FITCC_ENV;
bool tavro_check_fanout_limits(FITCC_ENV* env, bool assert_on_violation);
