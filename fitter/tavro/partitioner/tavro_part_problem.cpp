// The problem grid of a partitioner run: the sector grid (device cells grouped by the sector
// divisors), its cut lines, and optionally a coarser grid whose boundaries are the cut lines of
// high priority; the tables from device cells to parts and back; the capacities per part.
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <cmath>
#include <set>

namespace {

using PROBLEM = PARTITIONER::PROBLEM;

// The number of sectors of `cells` cells `divisor` wide; 0 for a divisor below 1.
int sector_count(int cells, int divisor) {
    if (divisor < 1 || cells < 1) return 0;
    return int(std::ceil(double(cells) / double(divisor)));
}

// Per sector, the chunk it falls into: a new chunk starts at each sector holding a cut line of the
// axis with at least the priority. A cut at 0 leaves chunk 0 empty.
std::vector<int> chunks_of_sectors(const PROBLEM::CUT_TABLE& cuts, int sectors, int axis, int min_priority,
                                   int& chunk_count) {
    std::vector<int> chunk(size_t(sectors), 0);
    int counter = 1;
    for (int s = 0; s < sectors; ++s) {
        const auto cut = cuts.find(PROBLEM::CUT{s, axis});
        if (cut != cuts.end() && cut->second.priority >= min_priority) ++counter;
        chunk[size_t(s)] = counter - 1;
    }
    chunk_count = counter;
    return chunk;
}

// Every device cell (x, y) joins the part at (column_of[x], row_of[y]); each part's rectangle
// grows to hold its cells.
void lay_problem_grid(PROBLEM& problem, const FIT::DEVICE& device, const std::vector<int>& column_of,
                             const std::vector<int>& row_of, const char* outside_grid,
                             std::vector<std::array<int32_t, 4>>& rects, std::vector<int32_t>& cell_to_part) {
    rects.assign(size_t(problem.get_num_parts()), {-1, -1, -1, -1});
    cell_to_part.assign(size_t(device.nx) * size_t(device.ny), -1);
    for (int y = 0; y < device.ny; ++y) {
        for (int x = 0; x < device.nx; ++x) {
            const int column = column_of[size_t(x)], row = row_of[size_t(y)];
            if (!(column < problem.get_max_x() && row < problem.get_max_y())) TAVRO_INTERNAL_ERROR(outside_grid);
            const int32_t id = problem.get_part(column, row).get_id();
            const size_t idx = size_t(x) + size_t(y) * size_t(device.nx);
            cell_to_part[idx] = id;
            std::array<int32_t, 4>& rect = rects[size_t(id)];
            if (rect[1] == -1) {
                rect = {x, x, y, y};
                continue;
            }
            rect[0] = std::min(rect[0], x);
            rect[1] = std::max(rect[1], x);
            rect[2] = std::min(rect[2], y);
            rect[3] = std::max(rect[3], y);
        }
    }
}

// Per cell, its sector.
std::vector<int> sector_of_cell(int cells, int divisor) {
    std::vector<int> sector(static_cast<size_t>(cells));
    for (int c = 0; c < cells; ++c) sector[size_t(c)] = c / divisor;
    return sector;
}

}  // namespace

std::unique_ptr<PROBLEM> TAVRO_PART::build_problem_initial(const CUT_LIST& cuts) {
    if (m_opts.debug >= 1) tavro_debug("TAVRO_PART: Building initial problem ...");
    copy_fit_placement();

    const FIT::DEVICE& device = m_state.device;
    const int dx = m_opts.sector_x_divisor, dy = m_opts.sector_y_divisor;
    const int columns = sector_count(device.nx, dx), rows = sector_count(device.ny, dy);
    if (columns < 1 || rows < 1) {
        tavro_debug("FIT DEVICE cannot be divided in (%d,%d)", columns, rows);
        return nullptr;
    }
    if (m_opts.debug >= 2) tavro_debug("Max PART sector_x: %d, max_sector_y: %d", columns, rows);

    auto problem = std::make_unique<PROBLEM>();
    problem->define_grid(columns, rows);
    const std::vector<int> sector_x = sector_of_cell(device.nx, dx), sector_y = sector_of_cell(device.ny, dy);
    lay_problem_grid(*problem, device, sector_x, sector_y, "sector_x < pr->get_max_x() && sector_y < pr->get_max_y()",
                     m_part_rects, m_fitdev_to_part_map);
    compute_capacities(*problem, m_cell_capacity);

    PROBLEM::CUT_TABLE& table = problem->get_cuts();
    if (m_opts.load_spine_regions != 0) {
        std::set<int> xs, ys;
        for (const FIT::BOX& box : FIT::spine_clock_regions(device)) {
            xs.insert(box.m_min_point.x);
            ys.insert(box.m_min_point.y);
        }
        const PROBLEM::CUT_DETAILS details{-1, 0, 0.0, m_opts.load_spine_regions, true};
        for (const auto& [values, axis] : {std::pair{&xs, PROBLEM::CUT_AXIS_X}, std::pair{&ys, PROBLEM::CUT_AXIS_Y}}) {
            for (int value : *values) {
                const PROBLEM::CUT cut{value, axis};
                table[cut] = details;
                if (m_opts.debug >= 1) tavro_debug("Sector-level cut at %s", cut.print().c_str());
            }
        }
    }
    if (!cuts.empty()) {
        for (const auto& [cut, details] : cuts) table.emplace(cut, details);
    } else if (!m_opts.cuts_file.empty()) {
        load_cuts_file(*problem);
    }

    const int min_priority = m_opts.chunk_by_cut_priority;
    if (min_priority <= 0 || table.empty()) {
        m_part_capacity = m_cell_capacity;
        return problem;
    }
    // The engine must keep every cut line: the coarse grid's boundaries are the cuts it would drop.
    m_drop_cut_prio.emplace("part_solve_drop_cut_prio_below", "-1");
    int chunk_columns = 0, chunk_rows = 0;
    const std::vector<int> row_chunk = chunks_of_sectors(table, rows, PROBLEM::CUT_AXIS_Y, min_priority, chunk_rows);
    const std::vector<int> column_chunk =
        chunks_of_sectors(table, columns, PROBLEM::CUT_AXIS_X, min_priority, chunk_columns);

    problem = std::make_unique<PROBLEM>();
    problem->define_grid(chunk_columns, chunk_rows);
    std::vector<int> chunk_x(sector_x.size()), chunk_y(sector_y.size());
    for (size_t x = 0; x < sector_x.size(); ++x) chunk_x[x] = column_chunk[size_t(sector_x[x])];
    for (size_t y = 0; y < sector_y.size(); ++y) chunk_y[y] = row_chunk[size_t(sector_y[y])];
    lay_problem_grid(*problem, device, chunk_x, chunk_y, "mapped_x < pr->get_max_x() && mapped_y < pr->get_max_y()",
                     m_part_rects, m_fitdev_to_part_map);
    if (m_opts.debug >= 1)
        tavro_debug("TAVRO_PART: Created new coarsened problem grid: %d x %d (#parts = %d)", problem->get_max_x(),
                    problem->get_max_y(), problem->get_num_parts());
    compute_capacities(*problem, m_part_capacity);
    return problem;
}

// A part without cells holds no resources and leaves the capacities alone.
void TAVRO_PART::compute_capacities(const PROBLEM& problem, NODE_TYPE_MAP& capacities) const {
    capacities.clear();
    const FIT::DEVICE& device = m_state.device;
    const int types = int(m_state.symbol_table.node_types.size());
    for (int32_t i = 0; i < problem.get_num_parts(); ++i) {
        const std::array<int32_t, 4>& rect = m_part_rects[size_t(problem.get_part_const(i).get_id())];
        if (rect[1] == -1) continue;
        NODE_TYPE_MAP part;
        for (int y = rect[2]; y <= rect[3]; ++y)
            for (int x = rect[0]; x <= rect[1]; ++x)
                for (int t = 0; t < types; ++t)
                    if (const int count = FIT::resource_count(device, FIT::TYPE_ID(uint16_t(t)), x, y); count > 0)
                        part[{uint16_t(t), -1, DETAIL_FIT_TYPE}] += count;
        for (const auto& [key, total] : part) {
            int32_t& stored = capacities[key];
            if (total > 0 && (stored == 0 || stored > total)) stored = total;
        }
    }
    if (m_opts.debug < 1 || !tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    tavro_debug_text("Max resource counts per partition area:");
    for (const auto& [key, value] : capacities)
        tavro_debug("    Resource[%s]: %d", tavro_part_node_type_name(m_state.symbol_table, FIT::TYPE_ID(key.type)).c_str(),
                    value);
}
