#pragma once
// Checks that no routing element drives more loads than its kind allows; true when no violation
// was found or the check was skipped. With assert_on_violation a violation is an internal error.
#include <cstdint>
#include <vector>

class FITCC_ENV;

// One routing element that drives more core-fabric elements than its kind's limit.
struct FANOUT_LIMIT_VIOLATION {
    uint32_t gid = 0;
    uint16_t element_kind = 0;
    int limit = 0;
    int used = 0;
    bool operator==(const FANOUT_LIMIT_VIOLATION&) const = default;
};

bool tavro_check_fanout_limits(FITCC_ENV* env, bool assert_on_violation);

// The violations of the chip entry's routing, in node order; none when the router loads the limits
// itself (INI vpr_fanout_limit_loading).
std::vector<FANOUT_LIMIT_VIOLATION> tavro_find_fanout_limit_violations(FITCC_ENV* env);

// Prints one violation as a debug line; the print's result.
bool tavro_print_fanout_violation(uint32_t gid, int used, int limit, const char* element_kind_name);
