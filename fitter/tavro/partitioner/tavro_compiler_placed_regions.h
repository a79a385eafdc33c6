#pragma once
// Which compiler-placed region (as a partitioner run records them) constrains an unplaced atom.
#include "db/db_cdb_atom.h"
#include "frame/tavro_box.h"

#include <cstdint>
#include <vector>

TAVRO_BOX tavro_region_box(const CDB_ATOM_REGION& region);
// Touching edges count as intersecting.
bool tavro_boxes_intersect(const TAVRO_BOX& a, const TAVRO_BOX& b);

// The region for an atom whose early placement is (x, y): the first region whose box holds the
// point. When the atom's location constraint names a Zorvel region (zorvel_boxes not null) and
// none of its boxes meets that region, the first region holding the lower-left corner of the
// Zorvel region's first box instead. Null when no region applies, and for a Zorvel region without
// any box.
const CDB_ATOM_REGION* tavro_compiler_placed_region_for(const std::vector<CDB_ATOM_REGION>& regions, int32_t x,
                                                        int32_t y, const std::vector<TAVRO_BOX>* zorvel_boxes);
