#pragma once
// The operations run once after the suite's plan step and before placement (the body of the
// export tavro_post_plan_ops), and the functions that exist only for them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CDB_ATOM_NODE;
class FITCC_ENV;

// The whole sequence; write_flag is passed on as the forced-write flag of the timing-netlist
// write. Under INI test_fit it writes the state dumps and ends the run ("Dying...").
bool tavro_run_post_plan_ops(bool write_flag);

// The wire-LUT insertion of the first packing chain.
bool tavro_insert_wireluts();
// Wire-LUTs on ports connected to zipi LUTRAM (base family 50 only).
bool tavro_insert_wireluts_for_zipi_lutram();
// Applies the LCELL_AS_VIO assignment (project option 1239 on a modifiable logic cell's instance
// name): a cell dangling on one side gets the VIO bit, and its instance name the flag of its
// dangling side (8 output, 4 input); always true.
bool tavro_process_lcell_as_vio(FITCC_ENV* env);
// Sources the script named by INI tavro_post_plan_ops_tcl, when set. The path is passed to
// "source" as one word of data; a failing (or missing) script is reported on a debug line and as
// a warning naming the file, and its effects stand. A path that names a folder, a pipe or a device
// is not sourced: the warning "Tcl script <path> is not sourced: <reason>" is posted.
void tavro_source_post_plan_script();
void tavro_debug_skip_post_plan_tdb_write(bool pti_use_dem, bool write_after_plan);

// Network-on-chip initiators: 1,000,000 divided by each clock period, in order; a period of 0 or
// less gives no frequency.
std::vector<double> tavro_noc_frequencies_of_periods(std::span<const int64_t> periods);
// The value stamped on an initiator: the largest frequency (0 for none) truncated toward zero and
// clamped to the unsigned 32-bit range.
uint32_t tavro_noc_derived_request_clock_frequency(std::span<const double> frequencies);
// Stamps each modifiable initiator of the top partition's netlist with the derived request-clock
// frequency (parameter NOC_INIU_TIMING_DERIVED_REQUEST_CLK_FREQ).
void tavro_set_noc_request_clock_frequencies();
// The frequencies of the clocks reaching the initiator's request-clock input in the timing
// netlist; none without a timing netlist or a timing node. Internal error
// "request_clk_iterm != nullptr" for an initiator without that input.
std::vector<double> tavro_get_noc_request_clock_frequencies(const CDB_ATOM_NODE* atom);
