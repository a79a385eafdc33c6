// The solve callback: region legality by cut edges, the wire-cost model, the trace hooks and the
// timing refresh of a solve.
#include "partitioner/tavro_part_callback.h"

#include "fitter/fit/fit_trace.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <cmath>

// Answers the solver's questions about a candidate region of the part grid: whether it may be cut
// in a direction, and what a wire with a number of pins costs across it. Both answers take the
// region's device rectangle from region_extent, which reads the driver's m_part_rects by part id.
// Legality then weighs the cut edges of the whole netlist against that rectangle, while cost uses
// its width or height. Trace output and the timing refresh are passed on to the driver. The object
// keeps plain pointers to driver, netlist and problem, so all three must outlive it.
TAVRO_PART::SOLVE_CALLBACK::SOLVE_CALLBACK(TAVRO_PART& driver, PARTITIONER::NETLIST& netlist,
                                           const PARTITIONER::PROBLEM& problem, FMAIN_WIRE_COST_FUNCTION x_cost,
                                           FMAIN_WIRE_COST_FUNCTION y_cost)
    : m_pr(&problem), m_x_cost(x_cost), m_y_cost(y_cost), m_netlist(&netlist), m_driver(&driver) {
    using R = TAVRO_PART_OPTION_RANGE;
    m_debug = tavro_part_read_int("tavro_part_cb_debug", 0, R::ANY) > 0;
    m_est_vpins = tavro_part_read_int("tavro_part_cb_est_vpins", 100, R::NOT_NEGATIVE);
    m_min_cost = tavro_part_read_double("tavro_part_cb_min_cost", 0.0, R::NOT_NEGATIVE);
    m_y_scale = tavro_part_read_double("tavro_part_cb_y_scale", 1.65, R::ANY);
}

std::array<int32_t, 4> TAVRO_PART::SOLVE_CALLBACK::region_extent(int32_t part_xmin, int32_t part_xmax,
                                                                  int32_t part_ymin, int32_t part_ymax) const {
    // The maxima are exclusive, so the last part is tested: with get_max_x() at 4, a part_xmax of
    // 4 passes and 5 fails.
    if (!(part_xmin >= 0 && part_ymin >= 0 && part_xmax - 1 < m_pr->get_max_x() && part_ymax - 1 < m_pr->get_max_y()))
        TAVRO_INTERNAL_ERROR(
            "part_xmin >= 0 && part_ymin >= 0 && part_xmax < m_pr->get_max_x() && part_ymax < m_pr->get_max_y()");
    // At least one part is needed each way; part_xmin = part_xmax = 2 is an empty range and stops
    // here.
    if (!(part_xmax - 1 >= part_xmin && part_ymax - 1 >= part_ymin))
        TAVRO_INTERNAL_ERROR("part_xmax >= part_xmin && part_ymax >= part_ymin");
    // The two corner parts are enough because rectangles are taken to grow with the part
    // coordinates. Corners {0,9,0,7} and {10,19,8,15} give {0,19,0,15}, in the order x min, x max,
    // y min, y max.
    const auto& low = m_driver->m_part_rects[size_t(m_pr->get_part_const(part_xmin, part_ymin).get_id())];
    const auto& high = m_driver->m_part_rects[size_t(m_pr->get_part_const(part_xmax - 1, part_ymax - 1).get_id())];
    const std::array<int32_t, 4> extent{low[0], high[1], low[2], high[3]};
    if (!(extent[1] >= extent[0] && extent[3] >= extent[2]))
        TAVRO_INTERNAL_ERROR("fit_max_x >= fit_min_x && fit_max_y >= fit_min_y");
    return extent;
}

// The count depends only on the edges and the nodes' parts: it is kept while the netlists' change
// epoch stays (no part changed, no edges were rebuilt) and made again otherwise.
int64_t TAVRO_PART::SOLVE_CALLBACK::count_cut_edges(const PARTITIONER::NETLIST& netlist) {
    const uint64_t epoch = PARTITIONER::NETLIST::get_change_epoch();
    // The epoch is shared by the netlists, so the address must match too, or one netlist would get
    // another's count.
    if (m_counted_netlist == &netlist && m_counted_epoch == epoch) return m_counted;
    int64_t count = 0;
    for (int32_t e = 0; e < netlist.get_num_edges(); ++e) {
        const PARTITIONER::NETLIST::EDGE& edge = netlist.get_edge(e);
        if (!(edge.get_flags() & PARTITIONER::NETLIST::EDGE_FLAG_0)) continue;
        int32_t first_part = -1;
        for (int32_t pin = edge.get_first(); pin < edge.get_end(); ++pin) {
            const int32_t part = netlist.get_node(netlist.get_edge_pin(pin)).get_part();
            // A pin whose node has no part yet is passed over: parts -1, 3, 3 are no cut, but 3,
            // -1, 5 are.
            if (part < 0) continue;
            if (first_part < 0) {
                first_part = part;
            } else if (part != first_part) {
                ++count;
                // Stopping at the second part counts an edge once, however many parts it reaches.
                break;
            }
        }
    }
    m_counted_netlist = &netlist;
    m_counted_epoch = epoch;
    m_counted = count;
    return count;
}

bool TAVRO_PART::SOLVE_CALLBACK::is_legal_region(const PARTITIONER::NETLIST* netlist, const PARTITIONER::PROBLEM*,
                                                 int32_t direction, int32_t part_xmin, int32_t part_xmax,
                                                 int32_t part_ymin, int32_t part_ymax) {
    const std::array<int32_t, 4> extent = region_extent(part_xmin, part_xmax, part_ymin, part_ymax);
    int64_t length = 0;
    switch (direction) {
        case 1: length = int64_t(extent[1]) - extent[0]; break;
        case 2: length = int64_t(extent[3]) - extent[2] - 8; break;
        default: TAVRO_INTERNAL_ERROR("false");
    }
    // The floor of 1 keeps a short region from getting a zero or negative limit: rows 0 to 7 give
    // 7 - 8 = -1, which becomes 1, so 100 cut edges are allowed at the default estimate.
    const int64_t limit = std::max<int64_t>(length, 1) * m_est_vpins;
    return count_cut_edges(netlist ? *netlist : *m_netlist) <= limit;
}

double TAVRO_PART::SOLVE_CALLBACK::compute_wire_cost(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin,
                                                     int32_t part_ymax, int32_t pins, bool is_x,
                                                     bool use_approx) const {
    const double scale = is_x ? 1.0 : m_y_scale;
    // This returns before region_extent, so the range is not checked for such a wire.
    if (pins < 2) return scale;
    const std::array<int32_t, 4> extent = region_extent(part_xmin, part_xmax, part_ymin, part_ymax);
    const int32_t width = extent[1] - extent[0] + 1, height = extent[3] - extent[2] + 1;
    // One missing model switches both directions to the approximation, so x and y costs stay
    // comparable.
    if (!m_x_cost || !m_y_cost) use_approx = true;
    if (m_debug)
        tavro_debug("FIT width: %d, height: %d, num_pins: %d, is_x: %d, use_approx: %d", width, height, pins,
                    int(is_x), int(use_approx));
    double cost = 0.0;
    if (use_approx) {
        // Only the extent along the asked direction matters here: width 20 with 4 pins gives about
        // 20 * 0.849 * 2.17 = 36.8.
        cost = is_x ? width * 0.849 * std::pow(double(pins), 0.558) : height * 0.696 * std::pow(double(pins), 0.566);
    } else {
        const double user = double((is_x ? m_x_cost : m_y_cost)(width, height, pins));
        // Written this way round, the comparison also turns a NaN from the user's model into
        // m_min_cost. The approximation has no such floor.
        cost = user > m_min_cost ? user : m_min_cost;
    }
    // Scaling comes after the floor, so the least y cost from a user's model is m_min_cost *
    // m_y_scale.
    cost *= scale;
    if (m_debug) tavro_debug("get_wire cost: %.2f", cost);
    return cost;
}

double TAVRO_PART::SOLVE_CALLBACK::estimate_wire_cost_x(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin,
                                                        int32_t part_ymax, int32_t pins, bool use_approx) {
    return compute_wire_cost(part_xmin, part_xmax, part_ymin, part_ymax, pins, true, use_approx);
}

double TAVRO_PART::SOLVE_CALLBACK::estimate_wire_cost_y(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin,
                                                        int32_t part_ymax, int32_t pins, bool use_approx) {
    return compute_wire_cost(part_xmin, part_xmax, part_ymin, part_ymax, pins, false, use_approx);
}

bool TAVRO_PART::SOLVE_CALLBACK::trace_enabled() {
    const FIT::TRACE* trace = FIT::get_trace_singleton();
    return trace->enabled() && trace->started();
}

void TAVRO_PART::SOLVE_CALLBACK::write_trace_partition(const std::vector<PARTITIONER::SOLVE::HIERARCHY::BUCKET>& buckets) {
    m_driver->write_trace_partition(this, buckets);
}

bool TAVRO_PART::SOLVE_CALLBACK::update_timing() {
    return m_driver->update_timing(*m_netlist, *m_pr);
}

bool TAVRO_PART::update_timing(PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem) {
    // True also means that there was nothing to refresh: an option is off, or update_placement
    // returned false. The edges are rebuilt only after the placement was updated.
    if (!m_opts.use_timing || !m_opts.update_placement || !update_placement(netlist, problem)) return true;
    if (m_opts.debug > 0) tavro_debug_text("TAVRO_PART: Updating timing");
    build_netlist_edges();
    const std::unique_ptr<PARTITIONER::NBUILDER> builder(build_netlist_helper(false));
    if (!builder) {
        if (m_opts.debug > 0) tavro_debug_text("Unable to create netlist builder");
        return false;
    }
    const bool result = builder->recreate_edges(netlist);
    if (!result && m_opts.debug > 0) tavro_debug_text("Recreate edges failed");
    return result;
}
