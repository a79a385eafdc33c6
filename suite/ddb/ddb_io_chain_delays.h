#pragma once
// The delays of the I/O delay chains that the device data fixes, rather than the timing model's
// setting steps. On base families 29 and 50:
// - chains 430, 431 and 446 add s x A / M at setting s, where A is their FDI delay cell's delay
//   (cells 209, 211, 207) averaged over its two sampling points and M the chain's maximum setting
//   (0 when M is 0), in single precision, rounded half away from zero to picoseconds;
// - chain 448 adds s x 3.298 ps x f truncated, f the part's speed factor (speed 6: 1.14, 12: 1.23,
//   else 1) in slow corners and 0.76 in fast ones.
// Slow corners read the loaded slow model, fast corners the loaded fast model (the corner's own
// model when none is loaded). The I/O delay cells do not depend on the transition, so a chain adds
// the same delay on every pad side and transition. The timing model's root node answers these
// values by setting, and the timing analysis adds them to the arcs the chains delay.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_timing_model.h"

#include <optional>

// The fixed delay of a chain type at a setting on the current device in a corner of that kind;
// none for another chain, family or device, or a negative setting.
std::optional<int> ddb_fixed_io_chain_delay_ps(DEV_DAT_TIMING_MODEL kind, DEV_TIMING_MODEL_ENUM corner_model, int type,
                                               int setting);
