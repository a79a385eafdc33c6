#pragma once
// The min-cut solve: recursive bisection of the problem's grid down to single parts, each
// bisection a seeded greedy growth refined by gain-ordered moves under the capacities. The caller's
// callback judges regions, prices wires, refreshes timing and receives each level's buckets.
#include "fitter/part/fitter_part_hierarchy.h"
#include "fitter/part/fitter_part_netlist.h"
#include "fitter/part/fitter_part_problem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PARTITIONER {

class SOLVE {
public:
    using HIERARCHY = PARTITIONER::HIERARCHY;

    // What the solve asks of its caller; every slot has a default, so a caller answers only the
    // questions it has an opinion on. Regions are half-open part ranges [xmin, xmax) x [ymin, ymax).
    class SOLVE_CALLBACK {
    public:
        virtual ~SOLVE_CALLBACK() = default;
        // Whether a region just made by a cut along the direction (1: Y cut, 2: X cut) is usable.
        virtual bool is_legal_region(const NETLIST* netlist, const PROBLEM* problem, int32_t direction, int32_t part_xmin,
                                     int32_t part_xmax, int32_t part_ymin, int32_t part_ymax);
        virtual double get_cost_weight() { return 1.0; }
        // The wire cost of a net with this many pins across the region, horizontally and vertically.
        virtual double estimate_wire_cost_x(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin, int32_t part_ymax,
                                            int32_t pins, bool use_approx);
        virtual double estimate_wire_cost_y(int32_t part_xmin, int32_t part_xmax, int32_t part_ymin, int32_t part_ymax,
                                            int32_t pins, bool use_approx);
        virtual void set_debug(bool debug) { m_debug = debug; }
        virtual bool trace_enabled() { return false; }
        // Receives the buckets that a level of the solve has just made.
        virtual void write_trace_partition(const std::vector<HIERARCHY::BUCKET>& buckets);
        // Called once per level after the nodes took their new parts; may replace the netlist's
        // edges. False ends the solve unsuccessfully.
        virtual bool update_timing() { return true; }

    protected:
        bool m_debug = false;
    };

    // The figures of one solve. Cuts are summed over the bisections, before refinement (initial)
    // and after it (result); the load ratio is the largest load / capacity over parts and over
    // dimensions whose capacities add up.
    struct FIGURES {
        int64_t initial_cut_edges = 0;
        int64_t initial_cut_weight = 0;
        int64_t cut_edges = 0;
        int64_t cut_weight = 0;
        double max_load_ratio = 0.0;
        int32_t rejected_regions = 0;
        double seconds = 0.0;
        bool solved = false;  // what go returned; the figures of a failed solve stop where it did
        bool operator==(const FIGURES&) const = default;
    };

    // The netlist, problem and callback must outlive the solve.
    SOLVE(NETLIST& netlist, const PROBLEM& problem, SOLVE_CALLBACK& callback);
    ~SOLVE();
    SOLVE(const SOLVE&) = delete;
    SOLVE& operator=(const SOLVE&) = delete;

    // Gives every node a part and builds the hierarchy of the regions cut. False when a region's
    // load exceeds its capacity, no split of a region fits, a fixed node names no part or the
    // callback's timing update fails; the hierarchy built so far stays. May run again.
    bool go();
    // The hierarchy of the last go; null before the first.
    const HIERARCHY* get_hierarchy() const { return m_hierarchy.get(); }

    // The figures of the last go in this process (zeros before any).
    static FIGURES last_figures();

private:
    NETLIST& m_netlist;
    const PROBLEM& m_problem;
    SOLVE_CALLBACK& m_callback;
    std::unique_ptr<HIERARCHY> m_hierarchy;
};

}  // namespace PARTITIONER
