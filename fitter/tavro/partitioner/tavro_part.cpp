// The partitioner object: construction, one run (problem, netlist, constraints, solve,
// write-back, result hierarchy, reports), clean-up, the capacity test and the shared look-ups.
#include "partitioner/tavro_part.h"

#include "fitter/fit/fit_state.h"
#include "fitter/fit/fit_timing.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_fti_lifetime_handle.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "fitter/fit/fit_trace.h"
#include "partitioner/tavro_part_callback.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <cstdlib>
#include <string>

// The options and net weights are read first because setup runs on the settled values.
TAVRO_PART::TAVRO_PART(FIT::STATE& state) : m_state(state) {
    tavro_part_read_options(m_opts, m_net_weights);
    // With a weight of 0, timing edges could not influence the cut, so timing is switched off as a
    // whole.
    if (m_opts.use_timing && m_net_weights[EDGE_TIMING] == 0) m_opts.use_timing = 0;
    setup();
}

// The timing-netlist hold is given back here only: a later go still times on the same netlist.
TAVRO_PART::~TAVRO_PART() {
    // The order matters: the timing engine goes while the netlist hold is still in place. Left to
    // the implicit destruction, which runs against declaration order, the hold would be given back
    // before the engine.
    cleanup();
    m_hierarchy.reset();
    m_timing_engine.reset();
    m_fti_hold.reset();
}

namespace {

void flush_started_trace() {
    FIT::TRACE* trace = FIT::get_trace_singleton();
    if (trace->enabled() && trace->started()) trace->flush();
}

// Why a run found no placement, posted as the error of the failed run.
constexpr const char* FAILED_RUN = "The FIT partitioner found no placement: {}";
constexpr const char* NO_PROBLEM = "no partitioning problem could be built over the device's sectors";
constexpr const char* NO_CONSTRAINTS = "the capacities and constraints of the parts could not be built";
constexpr const char* OVER_CAPACITY = "the design needs more resources than the device's sectors hold";
constexpr const char* NO_SOLUTION = "the solver found no partition within the parts' capacities";

}  // namespace

// A run without a netlist is not a failure: if the problem was built but no node can move or no
// resource needs balancing, go returns true with an empty hierarchy and leaves the placement
// alone. Only a missing problem, failed constraints, too little capacity or an unsuccessful solve
// return false, and each of them sets the reason that is posted at the end.
bool TAVRO_PART::go(const CUT_LIST& cuts) {
    if (m_opts.debug > 0) {
        tavro_debug_text("Beginning FIT <=> Partitioner integration");
        print_fit();
    }
    m_hierarchy.reset();
    GEN_PROFILE_BINS::open_with_tag(TAVRO_MODULE_TAG, "TAVRO_PART", 0x7fffffff, nullptr);

    std::unique_ptr<PARTITIONER::PROBLEM> problem = build_problem_initial(cuts);
    bool result = problem != nullptr;
    const char* failure = result ? nullptr : NO_PROBLEM;
    std::unique_ptr<PARTITIONER::NETLIST> netlist;
    if (problem && build_netlist_nodes(*problem) >= 1) {
        build_netlist_edges();
        // Passing true numbers the resource dimensions afresh and gives each node its demand; the
        // capacity test below relies on that numbering.
        std::unique_ptr<PARTITIONER::NBUILDER> builder(build_netlist_helper(true));
        if (!builder) {
            if (m_opts.debug > 0) tavro_debug_text("Empty netlist builder");
        } else {
            netlist = builder->create_netlist(true);
            builder.reset();
            if (!netlist) {
                if (m_opts.debug > 0) tavro_debug_text("No netlist allocated");
            } else {
                netlist->rand_seed(m_seed);
                if (netlist->get_num_node_occs() < 1) TAVRO_INTERNAL_ERROR("false");
                if (netlist->get_node_occ_dim() == 0) {
                    // No node needs a resource the partitioner balances (a design whose registers
                    // all sit in I/O cells): nothing to partition, as when no node can move.
                    if (m_opts.debug > 0) tavro_debug_text("No resource to partition");
                    netlist.reset();
                } else if (m_opts.debug > 0) {
                    tavro_debug("Created PART netlist with: %s", netlist->print(true).c_str());
                }
            }
        }
    }
    if (netlist && !(result = build_constraints(*netlist, *problem))) failure = NO_CONSTRAINTS;
    // The capacities come from the constraints step, so this test has to follow it. It rejects a
    // design that is too large before a solve is started.
    if (result && netlist) {
        sanity(*netlist, *problem);
        if (!(result = can_fit_capacity(*netlist, *problem))) failure = OVER_CAPACITY;
    }
    std::unique_ptr<SOLVE_CALLBACK> callback;
    if (result && netlist) {
        if (m_opts.debug > 0) tavro_debug_text("TAVRO_PART: Starting solve ...");
        write_trace_start();
        callback = std::make_unique<SOLVE_CALLBACK>(*this, *netlist, *problem, m_user_x_cost, m_user_y_cost);
        PARTITIONER::SOLVE solve(*netlist, *problem, *callback);
        result = solve.go();
        // The solver's hierarchy is converted while the solver still exists; the converted one
        // belongs to this object and outlives the block.
        if (result) m_hierarchy = convert_hierarchy(*netlist, *problem, solve.get_hierarchy());
        else failure = NO_SOLUTION;
    }
    // Covers failed runs as well as runs with nothing to solve, so get_hierarchy has a result
    // after either.
    if (!m_hierarchy) m_hierarchy = create_empty_hierarchy();
    if (result && netlist) update_placement(*netlist, *problem);

    if (m_opts.debug > 0) {
        tavro_debug("FIT <=> Partitioner integration: %s", result ? "SUCCESS" : "FAIL");
        if (m_opts.print_hier) print_hierarchy();
        if (result && problem && m_opts.print_stats) print_stats(*problem);
    }
    netlist.reset();
    problem.reset();
    callback.reset();
    // The part nodes and edges are freed only now, after the placement update and the reports.
    // This also gives back the run's INI setting.
    cleanup();
    GEN_PROFILE_BINS::close("TAVRO_PART");

    // A failed run is the caller's to handle, with its reason posted; only the test switch ends
    // the process.
    if (failure) msg_post_text(MSG_SEVERITY::ERROR, tavro_format_braces(FAILED_RUN, failure));
    // The flush comes before the exit below, since std::exit does not destroy local objects and
    // ends the process even after a successful run.
    if (m_opts.exit_at_end || !result) flush_started_trace();
    if (m_opts.exit_at_end) {
        tavro_debug_printf(MSG_D_LEVEL_2, "Purposefully exiting (result: %d) ...", int(result));
        std::exit(1);
    }
    return result;
}

void TAVRO_PART::cleanup() {
    cleanup_nodes();
    cleanup_edges();
    m_drop_cut_prio.reset();
}

void TAVRO_PART::cleanup_nodes() { m_nodes.clear(); }

void TAVRO_PART::cleanup_edges() { m_edges.clear(); }

// Cells are numbered row by row: with nx 10, (3, 2) gives 3 + 2 * 10 = 23. The check covers the
// index only, so x must already be below nx; (12, 0) and (2, 1) both give 12.
int TAVRO_PART::get_fitdev_idx(int x, int y) const {
    const int idx = x + y * m_state.device.nx;
    if (!(idx >= 0 && idx < (int)m_fitdev_to_part_map.size()))
        TAVRO_INTERNAL_ERROR("idx >= 0 && idx < (int)m_fitdev_to_part_map.size()");
    return idx;
}

// The name table is built on the first request and then kept across runs, as cleanup does not drop
// it.
std::string TAVRO_PART::node_text(FIT::NODE_ID node) const {
    if (!m_node_names) m_node_names = std::make_unique<TAVRO_PART_NODE_NAMES>(m_state.netlist.hierarchy);
    return m_node_names->text(node);
}

// Adds up the demand of all nodes and the capacity of all parts per dimension, then compares the
// totals. Parts of 40 and 60 in a summed dimension take a demand of 90, since 100 >= 90. Passing
// does not prove that a partition exists, because the totals ignore how demand spreads over the
// parts.
bool TAVRO_PART::can_fit_capacity(const PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem) const {
    const int32_t dimensions = netlist.get_node_occ_dim();
    std::vector<int64_t> occupancy(size_t(dimensions), 0);
    std::vector<int64_t> capacity(size_t(dimensions), 0);
    for (int32_t i = 0; i < netlist.get_num_nodes(); ++i) {
        const std::vector<int64_t>& occ = netlist.get_node_occ(netlist.get_node(i).get_occ_idx());
        // An occupancy record may be shorter than the number of dimensions; the missing entries
        // count as zero.
        for (int32_t k = 0; k < dimensions && k < int32_t(occ.size()); ++k) occupancy[size_t(k)] += occ[size_t(k)];
    }
    for (int32_t part = 0; part < problem.get_num_parts(); ++part) {
        const PARTITIONER::PROBLEM::PART& p = problem.get_part_const(part);
        for (int32_t k = 0; k < dimensions; ++k) {
            switch (problem.get_ah(k)) {
                case PARTITIONER::PROBLEM::AH_SUM: capacity[size_t(k)] += p.get_cap(k); break;
                // The largest single part is kept for the debug table only, as the test below
                // skips dimensions of this kind.
                case PARTITIONER::PROBLEM::AH_MAX: capacity[size_t(k)] = std::max(capacity[size_t(k)], p.get_cap(k)); break;
                default: TAVRO_INTERNAL_ERROR("false");
            }
        }
    }
    bool fits = true;
    for (const auto& [details, k] : m_node_type_map) {
        // The range check has to come before k is used as an index into the two totals.
        if (k < 0 || k >= dimensions) TAVRO_INTERNAL_ERROR("mapped_node_type >= 0 && mapped_node_type < occ_dim");
        if (problem.get_ah(k) == PARTITIONER::PROBLEM::AH_SUM && capacity[size_t(k)] < occupancy[size_t(k)])
            fits = false;
    }
    if (m_opts.debug > 0 && tavro_debug_enabled(MSG_D_LEVEL_2)) {
        // Inverts the map to print by dimension number. Unused numbers stay null and are skipped,
        // and an empty map leaves largest at -1, which gives an empty table.
        int32_t largest = -1;
        for (const auto& entry : m_node_type_map) largest = std::max(largest, entry.second);
        std::vector<const NODE_TYPE_DETAILS*> by_dimension(size_t(largest + 1), nullptr);
        for (const auto& [details, k] : m_node_type_map) by_dimension[size_t(k)] = &details;
        for (int32_t k = 0; k <= largest; ++k) {
            if (!by_dimension[size_t(k)]) continue;
            tavro_debug("PART Type: %3d (%s), occupancy: %8ld, capacity: %8ld", k,
                        by_dimension[size_t(k)]->describe(m_state).c_str(), long(occupancy[size_t(k)]),
                        long(capacity[size_t(k)]));
        }
    }
    return fits;
}
