/*
 * Lays out the grid of parts and answers range-checked lookups by id or by column and row. Ids run
 * row by row, and define_grid and part_index must keep using the same formula for both kinds of
 * lookup to agree.
 */
#include "fitter/part/fitter_part_problem.h"

#include "ccl/ccl_internal_error.h"

namespace PARTITIONER {

std::string PROBLEM::CUT::print() const {
    return (axis == CUT_AXIS_X ? "X=" : "Y=") + std::to_string(position);
}

int64_t PROBLEM::PART::get_cap(int32_t dimension) const {
    CCL_ASSERT("PART", dimension >= 0 && dimension < static_cast<int32_t>(m_cap.size()));
    return m_cap[dimension];
}

void PROBLEM::define_grid(int32_t columns, int32_t rows) {
    CCL_ASSERT("PART", columns > 0 && rows > 0);
    m_columns = columns;
    m_rows = rows;
    // The cast makes the product size_t arithmetic. Earlier parts are dropped along with their
    // capacities.
    m_parts.assign(static_cast<size_t>(columns) * rows, PART{});
    for (int32_t id = 0; id < get_num_parts(); ++id) {
        m_parts[id].m_id = id;
        // With 4 columns, id 6 becomes x 2, y 1, and part_index(2, 1) leads back to 6.
        m_parts[id].m_x = id % columns;
        m_parts[id].m_y = id / columns;
    }
}

int32_t PROBLEM::part_index(int32_t x, int32_t y) const {
    // Checking the id alone would not do: with 4 columns, x 4 in row 0 would land on part (0, 1).
    CCL_ASSERT("PART", x >= 0 && x < m_columns && y >= 0 && y < m_rows);
    return x + y * m_columns;
}

PROBLEM::PART& PROBLEM::get_part(int32_t id) {
    CCL_ASSERT("PART", id >= 0 && id < get_num_parts());
    return m_parts[id];
}

PROBLEM::PART& PROBLEM::get_part(int32_t x, int32_t y) { return m_parts[part_index(x, y)]; }

const PROBLEM::PART& PROBLEM::get_part_const(int32_t id) const {
    CCL_ASSERT("PART", id >= 0 && id < get_num_parts());
    return m_parts[id];
}

const PROBLEM::PART& PROBLEM::get_part_const(int32_t x, int32_t y) const { return m_parts[part_index(x, y)]; }

PROBLEM::AREA_HANDLING_TYPE PROBLEM::get_ah(int32_t dimension) const {
    CCL_ASSERT("PART", dimension >= 0);
    return dimension < static_cast<int32_t>(m_ah.size()) ? m_ah[dimension] : AH_SUM;
}

}  // namespace PARTITIONER
