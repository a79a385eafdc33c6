// Expansion around kept registers: the drivers of their secondary signals and zipi connections,
// and one load of zipi, bypassed and clock-skew registers.
#include "rudi/tavro_rudi_expand_passes.h"
#include "rudi/tavro_rudi_keep_lookups.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "frame/tavro_debug.h"

namespace {

// A register's pulse-width level is held where other atoms hold their delay-chain setting.
constexpr CGA_ENUM_DATA_ENUM PULSE_WIDTH_LEVEL = CGA_UINT_DELAY_CHAIN_SETTING;

// Tallies of a single expand_ffs call. The driver and fanout counts cover only new finds and so
// shrink as sweeps settle, while clock_skew and zipis count matching kept registers again in every
// sweep.
struct FF_COUNTS {
    size_t secondary_drivers = 0;
    size_t zipi_drivers = 0;
    size_t zipi_register_drivers = 0;
    size_t clock_skew = 0;
    size_t zipis = 0;
    size_t fanouts = 0;
};

bool clock_skew_registers_switch() {
    static const bool on = cfg_is_on(RUDI_TEXT::EXPAND_CLOCK_SKEW_FFS_INI, true);
    return on;
}

// Every rule that matches a driver not yet kept inserts it and counts, so one driver can be
// counted twice.
void keep_register_drivers(const CDB_ATOM_NODE* reg, bool zipi_register, RUDI_NODE_SET& keep_set, FF_COUNTS& counts) {
    for (const CDB_ATOM_ITERM* iterm : reg->iterms()) {
        CDB_ATOM_NODE* driver = rudi_driver_of(iterm);
        // Tested once, ahead of the three rules: an unkept zipi-marked driver on the clock input
        // raises both secondary_drivers and zipi_drivers. A second input from the same driver is
        // then skipped, since the driver is now kept.
        if (driver == nullptr || keep_set.contains(driver)) continue;
        const bool data = iterm->get_port_type() == DB_PORT_D;
        if (iterm->is_used_as(DB_PORT_CLK) || iterm->is_used_as(DB_PORT_SECONDARY_SIGNAL)) {
            keep_set.insert(driver);
            ++counts.secondary_drivers;
        }
        if (!data && CUT_ATOM_UTIL::is_zipi_marked_reg(driver)) {
            keep_set.insert(driver);
            ++counts.zipi_drivers;
        }
        // The driver of the data input is wanted only for zipi or bypassed registers; an ordinary
        // register does not pull in the logic in front of it through this rule.
        if (data && zipi_register) {
            keep_set.insert(driver);
            ++counts.zipi_register_drivers;
        }
    }
}

}  // namespace

bool has_clock_skew_settings(const CDB_ATOM_NODE* atom) {
    static const int64_t borrow_threshold = cfg_get_int_value(RUDI_TEXT::TBFF_THRESHOLD_INI, 200);
    static const int64_t level_threshold = cfg_get_int_value(RUDI_TEXT::PULSE_WIDTH_THRESHOLD_INI, 2);
    static const bool debug = cfg_is_on(RUDI_TEXT::TBFF_DEBUG_INI, false);
    if (!atom->is_ff()) return false;
    const CGA_INTERFACE* cga = cga_current_interface();
    int level = -1;
    int64_t borrow = 0;
    // Both settings must be readable. If either is missing the register does not qualify, however
    // large the other value is.
    if (!cga->get_enum_data(atom, PULSE_WIDTH_LEVEL, &level) || !cga->get_time_data(atom, CGA_TIME_BORROW, &borrow)) return false;
    if (debug && (borrow > 0 || level > 0))
        tavro_debug(RUDI_TEXT::CLOCK_SKEW_SETTINGS, atom->get_id(), static_cast<long long>(borrow), static_cast<long long>(level));
    // Either setting is enough, and reaching the threshold counts. With the fallback thresholds of
    // 200 and 2, a borrow of 150 with level 2 qualifies, and the same borrow with level 1 does
    // not.
    return borrow >= borrow_threshold || level >= level_threshold;
}

void expand_ffs(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_FFS_INI, true)) return;
    FF_COUNTS counts;
    // A register kept as a driver during this walk gets its own drivers kept in the same walk only
    // if it comes later in netlist order; otherwise the next sweep handles it.
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (!atom->is_ff() || !keep_set.contains(atom)) continue;
        // From here on zipi covers bypassed registers as well as marked ones, in the rules and in
        // the counts.
        const bool zipi = CUT_ATOM_UTIL::is_zipi_marked_reg(atom) || CUT_ZIPI_UTIL::is_ff_bypassed(atom);
        keep_register_drivers(atom, zipi, keep_set, counts);
        // The switch comes first, so the settings are not read when it is off.
        const bool clock_skew = clock_skew_registers_switch() && has_clock_skew_settings(atom);
        counts.clock_skew += clock_skew;
        counts.zipis += zipi;
        // Ordinary registers are done once their drivers are kept; only the special ones also need
        // a load.
        if (!zipi && !clock_skew) continue;
        // Counts only loads newly added, so a register with a kept load, or without a primary
        // output, leaves the count alone.
        if (CDB_ATOM_OTERM* output = atom->get_primary_oterm(); output && keep_one_fanout(output, keep_set)) ++counts.fanouts;
    }
    tavro_debug(RUDI_TEXT::FFS_SECONDARY_DRIVERS, counts.secondary_drivers, counts.zipi_drivers);
    tavro_debug(RUDI_TEXT::FFS_FANOUTS, counts.fanouts, counts.clock_skew, counts.zipis);
    tavro_debug(RUDI_TEXT::FFS_ZIPI_DRIVERS, counts.zipi_register_drivers);
}
