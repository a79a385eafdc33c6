#pragma once
// The parallel part of the selection by criticality: every timing edge's candidate test on the
// oneTBB pool, each thread into its own record, then one merge on the calling thread.
#include "setup_repair/tavro_irtt_external.h"
#include "setup_repair/tavro_irtt_records.h"

#include <oneapi/tbb/cache_aligned_allocator.h>
#include <oneapi/tbb/enumerable_thread_specific.h>

#include <vector>

class TDB_NETLIST;

using IRTT_PER_THREAD = tbb::enumerable_thread_specific<IRTT_THREAD_DATA, tbb::cache_aligned_allocator<IRTT_THREAD_DATA>>;
using IRTT_DOMAIN_ARCS = KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<IRTT_ARC_ENTRY>>;

// Records every candidate edge with its criticality (from its slack ratio, or from the external
// slacks when `external` is given and covers it) in the record of the thread that meets it. The
// netlist, the utilities and the external tables are only read.
void irtt_collect_by_criticality(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils,
                                 const IRTT_EXTERNAL_INPUTS* external, IRTT_PER_THREAD& per_thread);

// The threads' records joined: every candidate's slack per domain (ascending), its entry per
// domain (in logical-port order), and every criticality. Arc records and criticalities go into
// the two tables (present keys overwritten); the threads' records are cleared.
struct IRTT_MERGED_CANDIDATES {
    IRTT_SLACK_LISTS slack_lists;
    IRTT_DOMAIN_ARCS candidates;
    std::vector<float> criticalities;
};
IRTT_MERGED_CANDIDATES irtt_merge_thread_data(IRTT_PER_THREAD& per_thread,
                                              KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO>& arc_info,
                                              KTL::DENSE_HASH<CDB_ATOM_ITERM*, float>& criticality_per_iterm);
