/*
 * Filters the delay table by device and setting in one pass; the shorter look-up only supplies the
 * loaded table and the part manager's base-device query.
 */
#include "pll/tavro_pll_counter_delays.h"

PLL_CORNER_DELAY_MAP get_pll_counter_delays_by_corner(DEV_DEVICE_ENUM device, const std::string& counter_setting) {
    const DEV_PART_MANAGER part_manager;
    return pll_counter_delays_by_corner(pll_counter_delay_table(), device, counter_setting,
                                        [&](DEV_DEVICE_ENUM row_device) {
                                            return part_manager.get_base_device_of(row_device);
                                        });
}

PLL_CORNER_DELAY_MAP pll_counter_delays_by_corner(const PLL_COUNTER_DELAY_TABLE& rows, DEV_DEVICE_ENUM device,
                                                  const std::string& counter_setting,
                                                  const PLL_BASE_DEVICE_QUERY& base_device_of) {
    PLL_CORNER_DELAY_MAP delays;
    for (const PLL_COUNTER_DELAY_ROW& row : rows) {
        const DEV_DEVICE_ENUM base = base_device_of(row.device);
        // A device with a base is matched only through it: if B is based on A, B's row counts for
        // A and not for B.
        if ((base != DEV_DEVICE_INVALID ? base : row.device) != device) continue;
        if (row.counter_setting != counter_setting) continue;
        // The insert keeps an existing entry, so the assignment does the replacing: delays 10 then
        // 12 leave 12.
        delays.insert(row.timing_corner, 0).first->value = row.step_delay;
    }
    return delays;
}
