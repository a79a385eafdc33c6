#pragma once
// Look-up of the PLL counter delay table: the step delays of one counter setting on one device,
// as a map from timing-corner name to step delay (picoseconds). A row counts for the device
// asked for when its device's base device is that device, or, for a device without a base
// device, when its device is that device; the setting name must match exactly. Rows are taken in
// table order and a later row for a corner replaces an earlier one, also across the devices that
// share a base device. No row matching gives an empty map. Nothing is cached: every call walks
// the whole table and builds a fresh map for the caller.
#include "fitter/fitcc/fitter_fitcc_delay_chain.h"
#include "pll/tavro_pll_counter_delay_table.h"

#include <functional>
#include <string>

using PLL_CORNER_DELAY_MAP = FITCC_CORNER_DELAY_MAP;
// The base device of a device, 0 when it has none.
using PLL_BASE_DEVICE_QUERY = std::function<DEV_DEVICE_ENUM(DEV_DEVICE_ENUM)>;

// Over the module's table, with the suite's part manager answering the base devices.
PLL_CORNER_DELAY_MAP get_pll_counter_delays_by_corner(DEV_DEVICE_ENUM device, const std::string& counter_setting);

// Over the given rows, asking base_device_of once for every row.
PLL_CORNER_DELAY_MAP pll_counter_delays_by_corner(const PLL_COUNTER_DELAY_TABLE& rows, DEV_DEVICE_ENUM device,
                                                  const std::string& counter_setting,
                                                  const PLL_BASE_DEVICE_QUERY& base_device_of);
