#pragma once
// Routed delays of the connections of a re-route forest: for each leaf, one (min, max) pair per
// segment from the root down, each the sum of the delays of the routing elements between the
// segment's sink and the terminal its routing hangs from.
#include "db/db_cdb_re.h"
#include "fitter/hydra/fitter_hydra_records.h"
#include "fitter/vcm/fitter_vcm_forest.h"
#include "ktl_dense_hash.h"

#include <cstdint>
#include <functional>
#include <vector>

using VCM_ELEMENT_DELAY = std::function<HYDRA::DELAY_BUDGET(uint32_t node_id)>;

// Fills the table for every leaf whose segments are all routed; false when some leaf is not.
bool vcm_current_delays(const VCM_ITERM_FOREST& forest, const CDB_RE_ROUTING& routing, const VCM_ELEMENT_DELAY& element_delay,
                        KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>& delays);
