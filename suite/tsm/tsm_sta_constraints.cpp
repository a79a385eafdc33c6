/*
 * Holds one process-wide record of clocks and I/O delays behind free functions. Accepted changes
 * raise a shared generation count, even when the new values equal the old.
 */
#include "tsm/tsm_sta_constraints.h"

#include <algorithm>

namespace {
struct RECORD {
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
    std::vector<STA_IO_DELAY> io_delays;
    uint64_t generation = 0;
};
RECORD& record() {
    static RECORD r;
    return r;
}
}  // namespace

bool sta_set_clock_constraints(std::vector<STA_CLOCK_CONSTRAINT> clocks) {
    // Checked before anything is stored, so one bad period leaves the old list whole; an empty
    // list passes and clears the clocks.
    if (std::any_of(clocks.begin(), clocks.end(), [](const STA_CLOCK_CONSTRAINT& c) { return c.period_ps <= 0; }))
        return false;
    record().clocks = std::move(clocks);
    ++record().generation;
    return true;
}

const std::vector<STA_CLOCK_CONSTRAINT>& sta_get_clock_constraints() { return record().clocks; }
uint64_t sta_clock_constraints_generation() { return record().generation; }

void sta_set_io_delay(const STA_IO_DELAY& delay) {
    std::vector<STA_IO_DELAY>& delays = record().io_delays;
    auto same = std::find_if(delays.begin(), delays.end(), [&](const STA_IO_DELAY& d) {
        return d.port_atom_id == delay.port_atom_id && d.input == delay.input && d.clock == delay.clock;
    });
    // Inserting may move the elements, so the iterator is taken anew. A maximum of 300 followed by
    // a minimum of 50 for the same key ends as one record holding both.
    if (same == delays.end()) same = delays.insert(delays.end(), STA_IO_DELAY{delay.port_atom_id, delay.input, delay.clock, {}, {}});
    if (delay.max_ps) same->max_ps = delay.max_ps;
    if (delay.min_ps) same->min_ps = delay.min_ps;
    ++record().generation;
}

const std::vector<STA_IO_DELAY>& sta_get_io_delays() { return record().io_delays; }

