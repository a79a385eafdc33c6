#pragma once
// The partitioner's answers during a solve: whether a region is legal (cut edges against the
// length of its cut line), what a wire costs across a region (the user's models when both exist,
// else a fitted approximation), whether the trace is on, and the timing refresh.
//
// The four tavro_part_cb_* options are read by the constructor; a value out of range (a NaN or
// infinite double, a negative pin estimate or minimum cost) gets a debug line and the default.
#include "fitter/part/fitter_part.h"
#include "partitioner/tavro_part.h"

#include <cstdint>
#include <vector>

class TAVRO_PART::SOLVE_CALLBACK : public PARTITIONER::SOLVE::SOLVE_CALLBACK {
public:
    SOLVE_CALLBACK(TAVRO_PART& driver, PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem,
                   FMAIN_WIRE_COST_FUNCTION x_cost, FMAIN_WIRE_COST_FUNCTION y_cost);

    // Direction 1 measures the region's width, 2 its height less 8; another is an internal error.
    bool is_legal_region(const PARTITIONER::NETLIST* netlist, const PARTITIONER::PROBLEM* unused, int32_t direction,
                         int32_t part_xmin, int32_t part_xmax, int32_t part_ymin, int32_t part_ymax) override;
    double get_cost_weight() override { return m_y_scale; }
    double estimate_wire_cost_x(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin, int32_t part_ymax,
                                int32_t pins, bool use_approx) override;
    double estimate_wire_cost_y(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin, int32_t part_ymax,
                                int32_t pins, bool use_approx) override;
    void set_debug(bool debug) override { m_debug = debug; }
    bool trace_enabled() override;
    void write_trace_partition(const std::vector<PARTITIONER::SOLVE::HIERARCHY::BUCKET>& buckets) override;
    bool update_timing() override;

    // The inclusive device rectangle of the half-open part range; a range off the grid, inverted,
    // or giving an inverted rectangle is an internal error.
    std::array<int32_t, 4> region_extent(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin,
                                         int32_t part_ymax) const;
    const PARTITIONER::PROBLEM* m_pr;

private:
    double compute_wire_cost(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin, int32_t part_ymax, int32_t pins,
                             bool is_x, bool use_approx) const;
    // Edges with flag 0x10 whose assigned pins lie in at least two parts.
    int64_t count_cut_edges(const PARTITIONER::NETLIST& netlist);

    FMAIN_WIRE_COST_FUNCTION m_x_cost;
    FMAIN_WIRE_COST_FUNCTION m_y_cost;
    int32_t m_est_vpins;
    double m_min_cost;
    double m_y_scale;
    PARTITIONER::NETLIST* m_netlist;
    TAVRO_PART* m_driver;
    // The last count, the netlist and the netlists' change epoch it was made for (null: none).
    const PARTITIONER::NETLIST* m_counted_netlist = nullptr;
    uint64_t m_counted_epoch = 0;
    int64_t m_counted = 0;
};
