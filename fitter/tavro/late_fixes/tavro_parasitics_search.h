#pragma once
// The parallel search for hold failures of one corner: the timing netlist's node storage is cut
// into slices of equal numbers of used nodes, each slice walks its nodes' fan-out edges with its
// own local routing annotator, and the failures that may be fixed are appended to one list.
#include "late_fixes/tavro_parasitics_options.h"
#include "late_fixes/tavro_parasitics_types.h"
#include "tsm/tsm_tdb.h"

#include <cstdint>
#include <utility>
#include <vector>

class CDB_RE_ROUTING;
class DYGR_ROUTE_INFO;
struct thr_mutex;

// Slice number and its annotator.
using TAVRO_SEARCH_TASK = std::pair<int, PTI_LOCAL_ROUTING_ANNOTATOR>;

struct TAVRO_HOLD_SEARCH_CONTEXT {
    TDB_NETLIST* netlist;
    const CDB_RE_ROUTING* routing;
    const DYGR_ROUTE_INFO* route_info;
    const TAVRO_GID_INDEX& gid_index;
    const TAVRO_PARASITICS_OPTIONS& options;
    int slices;
    thr_mutex* mutex;
    TAVRO_PARASITICS_FLAGS& flags;
    std::vector<TAVRO_HOLD_FAILURE>& failures;
};

// The node storage positions where the slices start, and the storage's end last (slices + 1
// values): with c = slot count / slices, slice t starts at the used node of rank t·c (the end when
// there is none); the last slice runs to the end. Found in one pass over the netlist's live-node
// counts per page, looking inside only the pages where a slice starts.
std::vector<uint32_t> tavro_slice_bounds(const TDB_NETLIST& netlist, int slices);

// Runs the slices over oneTBB (grain one) and returns when all are done. The failures arrive in
// no particular order; the flags say whether a failure was left unfixed and whether the cap was
// passed.
void tavro_search_hold_failures(std::vector<TAVRO_SEARCH_TASK>& tasks, const TAVRO_HOLD_SEARCH_CONTEXT& context);
