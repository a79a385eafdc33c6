#pragma once
// The partitioning problem: a grid of parts, each with a capacity per occupancy dimension, the
// area handling of every dimension, and the table of cut lines the solve may cut along.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PARTITIONER {

class PROBLEM {
public:
    // A cut line between grid rows (axis 1, a Y cut) or columns (axis 2, an X cut) at a position:
    // an X cut at p runs between columns p - 1 and p.
    struct CUT {
        int32_t position = 0;
        int32_t axis = 0;
        bool operator==(const CUT&) const = default;
        // The table order: by axis, then by position.
        bool operator<(const CUT& other) const {
            return axis != other.axis ? axis < other.axis : position < other.position;
        }
        // "X=120", "Y=40".
        std::string print() const;
    };
    static constexpr int32_t CUT_AXIS_Y = 1;
    static constexpr int32_t CUT_AXIS_X = 2;

    struct CUT_DETAILS {
        int32_t first = -1;
        int32_t second = 0;
        double weight = 0.0;
        int32_t priority = 1;
        bool enabled = true;
        bool operator==(const CUT_DETAILS&) const = default;
    };
    using CUT_TABLE = std::map<CUT, CUT_DETAILS>;

    // How the capacities of several parts combine for a region: they add up, or the largest counts.
    enum AREA_HANDLING_TYPE : int32_t { AH_SUM = 0, AH_MAX = 1 };

    class PART {
    public:
        int32_t get_id() const { return m_id; }
        int32_t get_x() const { return m_x; }
        int32_t get_y() const { return m_y; }
        void set_cap(std::vector<int64_t> capacity) { m_cap = std::move(capacity); }
        const std::vector<int64_t>& get_cap() const { return m_cap; }
        // The capacity in one dimension; a dimension beyond the vector is an internal error.
        int64_t get_cap(int32_t dimension) const;

    private:
        friend class PROBLEM;
        int32_t m_id = 0;
        int32_t m_x = 0;
        int32_t m_y = 0;
        std::vector<int64_t> m_cap;
    };

    // Lays out columns x rows parts with empty capacities; part (x, y) gets the id x + y * columns.
    // A grid without a column or a row is an internal error.
    void define_grid(int32_t columns, int32_t rows);
    int32_t get_num_parts() const { return static_cast<int32_t>(m_parts.size()); }
    int32_t get_max_x() const { return m_columns; }
    int32_t get_max_y() const { return m_rows; }
    // Parts by id or by column and row; outside the grid is an internal error.
    PART& get_part(int32_t id);
    PART& get_part(int32_t x, int32_t y);
    const PART& get_part_const(int32_t id) const;
    const PART& get_part_const(int32_t x, int32_t y) const;

    void set_ah(std::vector<AREA_HANDLING_TYPE> area_handling) { m_ah = std::move(area_handling); }
    const std::vector<AREA_HANDLING_TYPE>& get_ah() const { return m_ah; }
    // The area handling of one dimension; dimensions never set add up.
    AREA_HANDLING_TYPE get_ah(int32_t dimension) const;

    CUT_TABLE& get_cuts() { return m_cuts; }
    const CUT_TABLE& get_cuts() const { return m_cuts; }

private:
    int32_t part_index(int32_t x, int32_t y) const;

    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<PART> m_parts;
    std::vector<AREA_HANDLING_TYPE> m_ah;
    CUT_TABLE m_cuts;
};

}  // namespace PARTITIONER
