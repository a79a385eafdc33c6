/*
 * Turns a change manager result code into readable text by indexing a fixed table, with the plain
 * number as the fallback.
 */
#include "hold_repair/tavro_vcm_status.h"

#include <iterator>

namespace {

// The position is the code, so entries must not be reordered or merged, even where texts repeat: 2
// and 21 both read "ALM legality failure".
constexpr const char* STATUS_TEXTS[] = {
    "rowclock overuse or Surge-register clock overuse or outside of clock region",
    "illegal location",
    "ALM legality failure",
    "LAB legality failure (likely due to control signal legality)",
    "the Incremental Router does not support this type of route",
    "no-route",
    "non-global Surge-register clock not supported",
    "global source was not routed on the clock network",
    "failure to place Surge-register on existing routing",
    "incremental timing don't touch on an affected node",
    "incremental timing don't touch on affected routing",
    "only connection changes are supported for periphery nodes",
    "incomplete placement",
    "success!",
    "node having dedicated wiring",
    "conflict with location or Zorvel constraint",
    "clock legality failure",
    "unsupported node type",
    "non-LAB location for a LAB node",
    "mixing nodes in a LAB from different partitions",
    "no empty location found",
    "ALM legality failure",
    "illegal operation",
    "Success!",
};

}  // namespace

// Both bounds are tested before indexing: 5 gives "no-route", while 24 and -1 come back as "24"
// and "-1".
std::string tavro_vcm_status_text(int status) {
    if (status >= 0 && status < static_cast<int>(std::size(STATUS_TEXTS))) return STATUS_TEXTS[status];
    return std::to_string(status);
}
