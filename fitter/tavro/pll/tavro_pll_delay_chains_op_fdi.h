#pragma once
// FDI cell delays of the PLL delay chains: the average delay of a chain's cell in the device's
// FDI timing model. INI fitcc_iopll_use_fdi_cell_delays (read at load, default on) switches them
// on; INI fitcc_fdi_cell_delay_debug_msg (read at load, default off) prints each cell delay to
// standard output and its average as a debug line.
#include "ddb/ddb_fdi_data.h"

#include <memory>
#include <string>

// The timing model of the kind (fast or slow) loaded for the device. None for family 52, with the
// cell delays switched off, or when no model of the kind is loaded (reported as an internal error
// that lets the caller go on).
std::shared_ptr<const FDI_TIMING_MODEL> get_fdi_timing_model(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device,
                                                            DEV_DAT_TIMING_MODEL kind);

// The cell code of a counter setting ("n_fine" 218 ... "m_buf" 223, exact names); 234 for any other
// name.
unsigned counter_setting_to_fdi_element(const std::string& name);

// The absolute value of the average of the eight delays (edges 0-3 at points 0 and 1) of the
// chain's cell, in the model's unit; 0 without a model.
float init_fdi_cell_delay(std::shared_ptr<const FDI_TIMING_MODEL> model, const std::string& name);
