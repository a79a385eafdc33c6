#pragma once
// The clock constraints of the design (the timing analyser's constraint record): each clock has
// a name, the atom whose output drives it and a period. Clock ids are positions in the list.
// The host loads them from the project; the analyser reads them at every full update.
#include <cstdint>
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
