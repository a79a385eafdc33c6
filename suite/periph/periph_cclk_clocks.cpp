// The periphery clock model: distinct clocks per clock region of the I/O register sites.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "db/db_cdb_atom.h"
#include "periph/periph_place_steps.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Region -> its clocks, in the order they were first used.
std::map<int, std::vector<const CDB_ATOM_OTERM*>>& clocks_in_use() {
    // One table for the whole process: what use_clocks adds stays visible to later checks until
    // clear_clock_use empties it.
    static std::map<int, std::vector<const CDB_ATOM_OTERM*>> regions;
    return regions;
}

int region_of(DEV_GID site) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_PLACE_INFO* place = die ? die->get_dygr_die_info()->get_place_info() : nullptr;
    // Without a device, die or place info the region is -1, and such sites then share the table
    // entry of key -1.
    return place ? place->get_attribute(site, DYGR_PLACE_ATTRIBUTE_CLOCK_REGION) : -1;
}

// Null for a null register, for one without a clock input and for one whose clock input has no
// source.
const CDB_ATOM_OTERM* clock_of(const CDB_ATOM_NODE* reg) {
    const CDB_ATOM_ITERM* clk = reg ? reg->get_input_term_by_type(DB_PORT_CLK) : nullptr;
    return clk ? clk->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
}

std::string clock_name(const CDB_ATOM_OTERM* clock) { return clock ? clock->get_my_node()->get_instance_name() : "(none)"; }

}  // namespace

bool CCLK::can_use_clocks(const CDB_ATOM_NODE* reg, DEV_GID target, const CDB_ATOM_NODE* io,
                          std::vector<std::string>& messages) {
    const CDB_ATOM_OTERM* clock = clock_of(reg);
    const int region = region_of(target);
    // Indexing creates an empty entry for a region not seen before, which counts as no clocks
    // used.
    const std::vector<const CDB_ATOM_OTERM*>& used = clocks_in_use()[region];
    // A register passes when it has no clock, when its clock is already in the region or when a
    // slot is left. If the limit were 2 with clocks A and B in use, a register on A would pass and
    // one on C would get three messages: the refusal and one for each clock in use.
    if (!clock || std::find(used.begin(), used.end(), clock) != used.end() || int(used.size()) < CLOCKS_PER_REGION)
        return true;
    messages.push_back("Clock " + clock_name(clock) + " of register " + reg->get_instance_name() + " cannot reach I/O " +
                       (io ? io->get_instance_name() : std::string("(none)")) + ": clock region " + std::to_string(region) +
                       " already uses " + std::to_string(used.size()) + " clocks");
    for (const CDB_ATOM_OTERM* in_use : used)
        messages.push_back("Clock region " + std::to_string(region) + " uses clock " + clock_name(in_use));
    return false;
}

// Does not test the limit itself, so callers ask can_use_clocks first. Unlike there, the register
// must not be null.
void CCLK::use_clocks(const CDB_ATOM_NODE* reg, DEV_GID target) {
    const CDB_ATOM_OTERM* clock = clock_of(reg);
    const int region = region_of(target);
    journal_record("CCLK::use_clocks", reg->get_instance_name() + ", " + std::to_string(target));
    std::vector<const CDB_ATOM_OTERM*>& used = clocks_in_use()[region];
    // Adding a clock only once keeps the list's size equal to the number of distinct clocks, which
    // the limit check relies on.
    if (clock && std::find(used.begin(), used.end(), clock) == used.end()) used.push_back(clock);
}

void CCLK::clear_clock_use() { clocks_in_use().clear(); }
