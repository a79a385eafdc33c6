// The checks and reports around a solve: the netlist's sanity and the one-dimension-per-class
// check, the leaf summary of the result hierarchy, and the per-part statistics of the placement.
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

// Adds field by field, the number of parts included, so a sum of several parts can itself be added
// to another sum. A new counter in the struct needs its own line here, or totals will leave it
// out.
TAVRO_PART::FIT_PRINT_STATS& TAVRO_PART::FIT_PRINT_STATS::operator+=(const FIT_PRINT_STATS& o) {
    ext_input_all += o.ext_input_all;
    ext_input_clk += o.ext_input_clk;
    ext_input_clr += o.ext_input_clr;
    ext_input_en += o.ext_input_en;
    ext_input_data += o.ext_input_data;
    ext_output += o.ext_output;
    num_parts += o.num_parts;
    num_ff += o.num_ff;
    num_lut += o.num_lut;
    num_ram += o.num_ram;
    num_dsp += o.num_dsp;
    num_other += o.num_other;
    cluster_estimate += o.cluster_estimate;
    return *this;
}

// Runs two checks of different strictness: a bad netlist is reported and tolerated, while two node
// classes sharing one dimension end in an internal error.
void TAVRO_PART::sanity(const PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem) const {
    // A netlist that fails its own check is reported and the run goes on.
    if (!netlist.sanity(problem, false)) {
        tavro_debug_text("ERROR while constructing netlist");
        MSG_INTERNAL_ERROR::report("false", TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, __LINE__);
    }
    std::set<int32_t> seen;
    for (const auto& [details, k] : m_node_type_map) {
        // The insertion fails when an earlier class already took the value k. With map values 0,
        // 1, 1 the third entry is the one reported.
        if (seen.insert(k).second) continue;
        tavro_debug_printf(MSG_D_LEVEL_2, "Type '%s' has repeated map value, %d", details.describe(m_state).c_str(), k);
        tavro_debug_text("Failing print-out ...");
        // The whole map is printed before the error is raised, so that the log shows every class
        // that shares the value and not just the second one.
        for (const auto& [each, value] : m_node_type_map)
            tavro_debug_printf(MSG_D_LEVEL_2, "Type '%s', map value, %d", each.describe(m_state).c_str(), value);
        TAVRO_INTERNAL_ERROR("false");
    }
}

namespace {

// A total of zero gives -1.0 instead of a division by zero. For example, 3 of 4 gives 75.0, while
// 3 of 0 gives -1.0 and still gets the warning below, because 3 exceeds 0.
double leaf_percent(int count, int total) { return total > 0 ? 100.0 * count / total : -1.0; }
const char* over_warning(int count, int total) { return count > total ? " <=== WARNING!" : ""; }

}  // namespace

// Prints a summary over the leaf buckets and then, at debug level 2 or higher, a table per leaf
// with the totals. Without a hierarchy it prints nothing.
void TAVRO_PART::print_hierarchy() const {
    if (!m_hierarchy) return;
    std::vector<int32_t> leaves;
    m_hierarchy->gather_leaf_buckets(leaves);
    // The minimums start at INT_MAX and the maximums at 0, so the first leaf replaces the minimums
    // whatever its values are.
    int min_depth = INT_MAX, max_depth = 0, min_nodes = INT_MAX, max_nodes = 0, sum_nodes = 0;
    for (int32_t leaf : leaves) {
        const PARTITIONER::SOLVE::HIERARCHY::BUCKET& bucket = m_hierarchy->get_bucket(leaf);
        const int nodes = int(bucket.get_nodes().size());
        min_depth = std::min(min_depth, bucket.get_depth());
        max_depth = std::max(max_depth, bucket.get_depth());
        min_nodes = std::min(min_nodes, nodes);
        max_nodes = std::max(max_nodes, nodes);
        sum_nodes += nodes;
    }
    tavro_debug_text("FIT Hierarchy tree leaf bucket statistics:");
    tavro_debug("   %3d leaf buckets, min/max depth: %2d/%2d, min/max #nodes: %6d/%6d, sum #nodes across leafs: %6d",
                int(leaves.size()), min_depth, max_depth, min_nodes, max_nodes, sum_nodes);
    // The detailed table is limited to 2 to 63 leaves: a single leaf has no split to compare, and
    // a larger number would flood the log. The loop below also visits each grid cell of each leaf,
    // which is work worth skipping.
    if (m_opts.debug < 2 || leaves.size() < 2 || leaves.size() >= 64) return;

    const FIT::SYMBOL_TABLE_CACHE& cache = m_state.symbol_table.cache;
    int total_estimate = 0, total_labs = 0, oversubscribed = 0;
    for (int32_t leaf : leaves) {
        const PARTITIONER::SOLVE::HIERARCHY::BUCKET& bucket = m_hierarchy->get_bucket(leaf);
        // The box comes as both x bounds and then both y bounds, with the upper bounds exclusive.
        // A box of 0, 4, 0, 2 covers 4 * 2 = 8 cells. The report line below prints it as corner
        // points instead, (0,0) --> (4,2).
        const auto [xl, xh, yl, yh] = bucket.get_bbox();
        int luts = 0, ffs = 0, rams = 0, dsps = 0, labs = 0;
        for (int y = yl; y < yh; ++y)
            for (int x = xl; x < xh; ++x) {
                const int lut_sites = FIT::resource_count(m_state.device, cache.lut_type, x, y);
                const int ff_sites = FIT::resource_count(m_state.device, cache.ff_type, x, y);
                luts += lut_sites;
                ffs += ff_sites;
                rams += FIT::resource_count(m_state.device, cache.ram_type, x, y);
                dsps += FIT::resource_count(m_state.device, cache.mac_type, x, y);
                // A cell counts as one LAB when it offers both LUT and FF sites, however many of
                // each it has.
                if (lut_sites > 0 && ff_sites > 0) ++labs;
            }
        const int est = estimate_num_clusters(bucket);
        int num_ff = 0, num_lut = 0, num_ram = 0, num_dsp = 0;
        for (int32_t node : bucket.get_nodes()) {
            switch (tavro_part_core_class(m_state, uint32_t(node))) {
                case FIT::CORE_NODE_TYPE::FF: ++num_ff; break;
                case FIT::CORE_NODE_TYPE::LUT: ++num_lut; break;
                case FIT::CORE_NODE_TYPE::RAM: ++num_ram; break;
                case FIT::CORE_NODE_TYPE::MAC:
                case FIT::CORE_NODE_TYPE::FP_MAC:
                case FIT::CORE_NODE_TYPE::DSP_PRIME: ++num_dsp; break;
                default: break;
            }
        }
        // The totals are taken before the skip below, so a leaf without content still adds its
        // capacity. An empty leaf with 10 LABs gets no line of its own but raises the total by 10.
        total_estimate += est;
        total_labs += labs;
        // A leaf is oversubscribed when its cluster estimate exceeds its LABs; an exact fit, such
        // as 10 of 10, is not.
        if (est > labs) ++oversubscribed;
        if (est <= 0 && num_dsp <= 0 && num_ff <= 0 && num_lut <= 0 && num_ram <= 0) continue;
        tavro_debug("Leaf bucket (id:%6d): (%3d,%3d) --> (%3d,%3d), # LABs/total = %6d / %6d = %2.1f%%%s",
                    bucket.get_id(), xl, yl, xh, yh, est, labs, leaf_percent(est, labs), over_warning(est, labs));
        // The four formats take the same arguments in the same order, which lets one loop print
        // them. The leading %50s receives an empty string and just indents the line by 50 columns.
        const std::tuple<const char*, int, int> lines[] = {{"%50s# DSPs/total = %6d / %6d = %2.1f%%%s", num_dsp, dsps},
                                                           {"%50s# RAMs/total = %6d / %6d = %2.1f%%%s", num_ram, rams},
                                                           {"%50s# LUTs/total = %6d / %6d = %2.1f%%%s", num_lut, luts},
                                                           {"%50s#  FFs/total = %6d / %6d = %2.1f%%%s", num_ff, ffs}};
        for (const auto& [format, count, total] : lines)
            tavro_debug(format, "", count, total, leaf_percent(count, total), over_warning(count, total));
    }
    tavro_debug("Total #LABs/total: %d / %d = %.1f%%", total_estimate, total_labs, leaf_percent(total_estimate, total_labs));
    // The early return above guarantees at least two leaves here, so this division needs no test
    // for zero.
    tavro_debug("#Oversubscribed Buckets = %d / %d = %.1f%%", oversubscribed, int(leaves.size()),
                100.0 * oversubscribed / double(leaves.size()));
}
