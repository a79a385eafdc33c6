#pragma once
// The clock and I/O-delay constraints of the design (the timing analyser's constraint record):
// each clock has a name, the atom whose output drives it and a period; clock ids are positions in
// the list. An I/O delay times a top-level port against a clock: an input port's data arrives the
// delay after the clock's edge, an output port's data is required the maximum delay before the
// capturing edge (setup) and the minimum delay after the hold edge (hold). The host loads them
// from the project; the analyser reads them at every full update.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct STA_CLOCK_CONSTRAINT {
    std::string name;
    uint32_t driver_atom_id = 0;
    int32_t period_ps = 0;
    bool operator==(const STA_CLOCK_CONSTRAINT&) const = default;
};

// Replaces the clocks; a clock without a positive period is refused (false, nothing changes).
bool sta_set_clock_constraints(std::vector<STA_CLOCK_CONSTRAINT> clocks);
const std::vector<STA_CLOCK_CONSTRAINT>& sta_get_clock_constraints();
// Counts the changes of the record, so cached readers know when to read it again.
uint64_t sta_clock_constraints_generation();

struct STA_IO_DELAY {
    uint32_t port_atom_id = 0;
    bool input = true;  // an input delay, else an output delay
    std::string clock;  // the clock's name
    std::optional<int32_t> max_ps, min_ps;
    bool operator==(const STA_IO_DELAY&) const = default;
};

// Sets the maximum and minimum delays given of the port's delay of that kind and clock (a new
// record when there is none); the other value is kept.
void sta_set_io_delay(const STA_IO_DELAY& delay);
const std::vector<STA_IO_DELAY>& sta_get_io_delays();
