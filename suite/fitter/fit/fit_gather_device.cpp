/*
 * Fills the device from the placement grid: it lists the site types of each cell, folds equal
 * lists into shared entries while counting resources, then derives demand and copies the sector
 * boxes. Scanning the blocks can add node types to the symbol table, so the vectors kept by type
 * are sized only after it.
 */
#include "ddb/ddb_dygr_place.h"
#include "fitter/fit/fit_gather_parts.h"

#include <map>

namespace FIT::KI {
namespace {

// The node types whose nodes a site of the kind takes; none for kinds no node is placed on.
std::vector<const char*> site_types(DEV_ELEMENT_ENUM kind) {
    // A DSP site is listed under two types and so counts as a resource of both, while input and
    // output registers share one type.
    switch (kind) {
        case DEV_ELEMENT_LCELL_COMB: return {"LCELL_COMB"};
        case DEV_ELEMENT_FF: return {"FF:LAB"};
        case DEV_ELEMENT_LUTRAM: return {"LUTRAM"};
        case DEV_ELEMENT_RAM: return {"RAM"};
        case DEV_ELEMENT_DSP: return {"MAC", "FP_MAC"};
        case DEV_ELEMENT_IO_PAD: return {"IO_PAD"};
        case DEV_ELEMENT_IO_IBUF: return {"IO_IBUF"};
        case DEV_ELEMENT_IO_OBUF: return {"IO_OBUF"};
        case DEV_ELEMENT_IO_IREG:
        case DEV_ELEMENT_IO_OREG: return {"FF:IO"};
        default: return {};
    }
}

}  // namespace

void gather_device(const DYGR_PLACE_INFO& grid, SYMBOL_TABLE& symbols, DEVICE& device) {
    device.nx = grid.get_num_cols();
    device.ny = grid.get_num_rows();
    // Each cell's site types in block order; cells with the same list share one entry.
    std::vector<std::vector<TYPE_ID>> cells(size_t(device.nx) * size_t(device.ny));
    for (const DYGR_PLACE_BLOCK& block : grid.get_place_blocks()) {
        if (block.get_x() < 0 || block.get_x() >= device.nx || block.get_y() < 0 || block.get_y() >= device.ny) continue;
        // Cells are stored row by row: on a grid 10 wide, x 3 and y 2 give cell 23. The range
        // check above keeps this index valid.
        std::vector<TYPE_ID>& cell = cells[size_t(block.get_x()) + size_t(block.get_y()) * size_t(device.nx)];
        for (const char* name : site_types(block.get_element_enum())) cell.push_back(add_node_type(symbols, name));
    }
    device.resource_count.assign(symbols.node_types.size(), 0);
    device.phys_loc_index.assign(cells.size(), -1);
    std::map<std::vector<TYPE_ID>, int> entries;
    for (size_t cell = 0; cell < cells.size(); ++cell) {
        // An empty cell keeps index -1 and gets no entry.
        if (cells[cell].empty()) continue;
        for (TYPE_ID type : cells[cell]) ++device.resource_count[type.value];
        // The key is the ordered list, so cells with the same types in a different block order get
        // separate entries.
        const auto [entry, added] = entries.emplace(cells[cell], int(device.phys_loc.size()));
        if (added) device.phys_loc.push_back({cells[cell]});
        device.phys_loc_index[cell] = entry->second;
    }
    device.demand.assign(symbols.node_types.size(), {});
    // A type with at least one site demands just itself; the others keep an empty set.
    for (size_t type = 0; type < device.demand.size(); ++type)
        if (device.resource_count[type] > 0) device.demand[type].insert(TYPE_ID(uint16_t(type)));
    for (const DYGR_CLOCK_REGION& region :
         grid.get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR)) {
        const DYGR_XY low = region.get_lower_left_corner(), high = region.get_upper_right_corner();
        device.regions.push_back({BOX{{short(low.x), short(low.y)}, {short(high.x), short(high.y)}}});
    }
}

}  // namespace FIT::KI
