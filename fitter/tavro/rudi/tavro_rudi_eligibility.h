#pragma once
// Which partitions partition blackboxing reduces, and whether the design allows it at all. A
// partition is recompiled when it has no netlist or its netlist is modifiable, preserved when its
// netlist is not modifiable.
#include "rudi/tavro_rudi_expansion.h"

class KHD_PARTITION;

// The requested partitions (INI khd_enable_rudi, read once per process, or a FAST_PRESERVE
// assignment AUTO) that pass is_rudi_eligible_partition, walked in design order.
RUDI_PARTITION_SET get_rudi_partitions();
// The instance's FAST_PRESERVE assignment decides when there is one (an instance OFF beats a
// global AUTO); otherwise the global one. True for the value AUTO in any case.
bool has_fast_preserve_assignment(const KHD_PARTITION& partition);
// The top needs tavro_rudi_support_root; a partition not preserved at the "final" snapshot needs
// tavro_rudi_support_any_preserved.
bool is_rudi_eligible_partition(const KHD_PARTITION& partition);
// Whether an earlier compile left the partition a result: its state had a snapshot. A partition
// compiled afresh has none, and blackboxing would leave its logic unfitted.
bool has_earlier_compile(const KHD_PARTITION& partition);
// The design refuses (with a warning posted) when its top partition is recompiled or missing, or
// when nothing is recompiled, unless the INI options allow it.
bool check_rudi_support();
