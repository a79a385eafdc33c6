#pragma once
// Before the route fix-up of finalize: the finished routing becomes hard routing constraints and
// the routing that the fix-up may change is released.
#include "db/db_cdb_re.h"
#include "ktl_dense_hash_set.h"
#include "ktl_small_vector.h"

#include <cstdint>

class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING_MODIFIER;
class DYGR_ROUTE_INFO;

void spar_preamble();

// Wires (node ids, top bit clear) whose routes stay, and input terminals whose routing stays.
using TAVRO_SPAR_WIRE_SET = KTL::DENSE_HASH_SET<int32_t>;
using TAVRO_SPAR_ITERM_SET = KTL::DENSE_HASH_SET<const CDB_ATOM_ITERM*>;

// Releases the core-fabric routing of one source tree towards each unprotected sink: removed
// interior wires become placeholder nodes, consecutive placeholders merge, and the net is merged
// at each routing register the walk passes. Trees whose root has a parent or is a wire stay.
void spar_preamble_unroute_tree(CDB_RE_ROUTING_MODIFIER& modifier, int32_t root, const DYGR_ROUTE_INFO& route_info,
                                CDB_CHIP_DB_ENTRY& chip, const TAVRO_SPAR_ITERM_SET& protected_iterms);

// Whether a wire of the set lies on the path from start up to (not including) stop.
bool tavro_path_to_root_has_wire(const CDB_RE_ROUTING& routing, int32_t start, int32_t stop,
                                 const TAVRO_SPAR_WIRE_SET& wires);

// Appends first and its next siblings up to (not including) end.
void tavro_collect_sibling_chain(const CDB_RE_ROUTING& routing, KTL_SMALL_VECTOR<int32_t>& chain, int32_t first,
                                 int32_t end);
