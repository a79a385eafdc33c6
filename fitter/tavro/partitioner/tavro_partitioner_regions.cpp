/*
 * Turns the leaf buckets of a partitioner hierarchy into placed regions of the netlist. Regions of
 * the same kind are cleared before the first one is added, so a repeated run does not pile them
 * up.
 */
#include "partitioner/tavro_partitioner_regions.h"

#include "frame/tavro_debug.h"

#include <vector>

namespace {

constexpr int32_t kPrintedRegions = 21;

}  // namespace

void print_partitioner_region(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    tavro_debug("FIT partitioner - region: (%d, %d) --> (%d,%d)", x0, y0, x1, y1);
}

int32_t tavro_record_partitioner_regions(CDB_ATOM_NETLIST& netlist, const PARTITIONER::SOLVE::HIERARCHY& hierarchy) {
    netlist.clear_compiler_placed_regions(TAVRO_PARTITIONER_REGION_KIND);
    std::vector<int32_t> leaves;
    hierarchy.gather_leaf_buckets(leaves);
    int32_t count = 0;
    for (int32_t leaf : leaves) {
        const auto [x_low, x_end, y_low, y_end] = hierarchy.get_bucket(leaf).get_bbox();
        // Bucket boxes are half-open and region corners inclusive: x from 0 to 10 becomes x0 = 0,
        // x1 = 9.
        const CDB_ATOM_REGION region{TAVRO_ROOT_INSTANCE_ID, x_low, y_low, x_end - 1, y_end - 1,
                                     TAVRO_PARTITIONER_REGION_KIND};
        netlist.add_compiler_placed_region(region);
        if (count < kPrintedRegions) print_partitioner_region(region.x0, region.y0, region.x1, region.y1);
        ++count;
    }
    return count;
}
