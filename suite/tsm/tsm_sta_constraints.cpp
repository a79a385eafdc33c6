#include "tsm/tsm_sta_constraints.h"

#include <algorithm>

namespace {
struct RECORD {
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
    uint64_t generation = 0;
};
RECORD& record() {
    static RECORD r;
    return r;
}
}  // namespace

bool sta_set_clock_constraints(std::vector<STA_CLOCK_CONSTRAINT> clocks) {
    if (std::any_of(clocks.begin(), clocks.end(), [](const STA_CLOCK_CONSTRAINT& c) { return c.period_ps <= 0; }))
        return false;
    record().clocks = std::move(clocks);
    ++record().generation;
    return true;
}

const std::vector<STA_CLOCK_CONSTRAINT>& sta_get_clock_constraints() { return record().clocks; }
uint64_t sta_clock_constraints_generation() { return record().generation; }
