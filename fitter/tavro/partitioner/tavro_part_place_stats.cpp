// How the placed FIT nodes fall into the grid parts after a run: the place rate, node classes,
// external inputs by port class, external outputs, utilisation of the part capacities and, on
// request, LAB cluster estimates.
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <cfloat>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

namespace {

using TERM_KEY = std::tuple<uint32_t, uint16_t, uint16_t>;  // node, port type, bit

// The largest utilisation and the capacity sum of one resource kind over the parts.
struct KIND_UTIL {
    // Kept as a fraction, so 1.0 means a full part and larger values mean an overfilled one.
    double max_util = 0.0;
    int64_t capacity = 0;
    void add(int count, int capacity_of_part) {
        // The divisor is at least 1, so 5 nodes in a part without capacity give 5.0 instead of a
        // division by zero. The sum below still adds the true capacity of 0.
        max_util = std::max(max_util, double(count) / std::max(capacity_of_part, 1));
        capacity += capacity_of_part;
    }
};

}  // namespace

// Adds one part's figures to stats without resetting it, so the caller passes a fresh struct for
// each part. An empty part returns false before anything is counted, which keeps it out of
// num_parts and of the averages built on it.
bool TAVRO_PART::print_stats(const std::vector<uint32_t>& nodes, FIT_PRINT_STATS& stats) const {
    if (nodes.empty()) return false;
    // Membership is tested for the far end of the connections below, so a hash set replaces a
    // search of the vector each time.
    const std::unordered_set<uint32_t> in_part(nodes.begin(), nodes.end());
    for (uint32_t node : nodes) {
        switch (tavro_part_core_class(m_state, node)) {
            case FIT::CORE_NODE_TYPE::FF: ++stats.num_ff; break;
            case FIT::CORE_NODE_TYPE::LUT: ++stats.num_lut; break;
            case FIT::CORE_NODE_TYPE::RAM:
            case FIT::CORE_NODE_TYPE::RAM_SLICE: ++stats.num_ram; break;
            case FIT::CORE_NODE_TYPE::MAC:
            case FIT::CORE_NODE_TYPE::FP_MAC:
            case FIT::CORE_NODE_TYPE::DSP_PRIME: ++stats.num_dsp; break;
            default: ++stats.num_other; break;
        }
    }
    ++stats.num_parts;

    const FIT::NETLIST& netlist = m_state.netlist;
    // Sets of driving outputs, so a signal counts once per part however many pins it feeds: one
    // outside clock driving 8 flip-flops adds 1 to all and 1 to clock. A signal used both as clock
    // and as data is in both of those sets, and one on a port of no listed class is in all alone,
    // so the class counts need not add up to the total.
    std::set<TERM_KEY> all, clock, clear, enable, data;
    for (uint32_t node : nodes) {
        for (const auto& [port, source] : netlist.graph.node_data[node].fanin) {
            const FIT::ITERM sink{FIT::NODE_ID(node), port};
            // A tied-off input brings no signal into the part, so it is passed over before its
            // driver is looked up.
            if (const auto entry = netlist.iterm_data.find(sink); entry != netlist.iterm_data.end() && entry->value.tied_off)
                continue;
            const auto driver = netlist.graph.oterm_fanin.find(sink);
            if (driver == netlist.graph.oterm_fanin.end()) continue;
            const FIT::OTERM& from = driver->value;
            if (in_part.count(from.node.value)) continue;
            // The key names the driver's output and not the sink pin; this is what merges several
            // sinks of one signal.
            const TERM_KEY key{from.node.value, from.port.port_type.value, from.port.index};
            all.insert(key);
            // The class comes from the port type at the receiving end. The tests run in order, so
            // a type listed in two port sets counts for the first one.
            const uint16_t type = port.port_type.value;
            if (m_lab_clock_ports.count(type)) clock.insert(key);
            else if (m_lab_clear_ports.count(type)) clear.insert(key);
            else if (m_lab_enable_ports.count(type)) enable.insert(key);
            else if (m_lab_data_ports.count(type)) data.insert(key);
        }
        for (const FIT::OPORT& port : netlist.graph.node_data[node].oports) {
            const auto sinks = tavro_part_fanout(netlist, FIT::OTERM{FIT::NODE_ID(node), port});
            // An output counts once as soon as one sink lies outside the part, whatever the number
            // of such sinks. An output without sinks does not count.
            if (std::any_of(sinks.begin(), sinks.end(), [&](const FIT::ITERM& s) { return !in_part.count(s.node.value); }))
                ++stats.ext_output;
        }
    }
    stats.ext_input_all += int32_t(all.size());
    stats.ext_input_clk += int32_t(clock.size());
    stats.ext_input_clr += int32_t(clear.size());
    stats.ext_input_en += int32_t(enable.size());
    stats.ext_input_data += int32_t(data.size());
    // The cluster estimate is made when the print_stats option is above 1; at the default of 1 the
    // total stays 0.
    if (m_opts.print_stats > 1) stats.cluster_estimate += estimate_num_clusters(nodes);
    return true;
}

// Sorts the placed nodes into parts by the device cell under their position, gathers figures per
// part through the other overload, then prints totals and averages. The cell-to-part map must
// belong to the problem passed in, since the ids it gives are looked up there.
void TAVRO_PART::print_stats(const PARTITIONER::PROBLEM& problem) const {
    const int nx = m_state.device.nx, ny = m_state.device.ny;
    const FIT::FLOAT_PLACEMENT& eplace = m_state.float_placement;
    std::vector<std::vector<uint32_t>> nodes_per_part(size_t(problem.get_num_parts()));
    int placed = 0, unplaced = 0;
    for (FIT::NODE_ID node : m_state.netlist.nodes) {
        // A node beyond the end of the location array has no position yet and is given the same
        // FLT_MAX mark as an unplaced one.
        const FIT::FLOAT_LOC at = node.value < eplace.locations.size() ? eplace.locations[node.value]
                                                                         : FIT::FLOAT_LOC{FLT_MAX, FLT_MAX, 0};
        // The FLT_MAX tests must precede the casts, because converting so large a float to int is
        // undefined. Positions are cut down to their cell, so x = 3.7 belongs to column 3, and x
        // equal to nx is already off the grid.
        const bool off = at.x == FLT_MAX || at.y == FLT_MAX || at.x < 0 || at.y < 0 || int(at.x) >= nx ||
                         int(at.y) >= ny;
        if (off) {
            ++unplaced;
            continue;
        }
        const PARTITIONER::PROBLEM::PART& part =
            problem.get_part_const(m_fitdev_to_part_map[size_t(get_fitdev_idx(int(at.x), int(at.y)))]);
        if (!(part.get_id() < int(nodes_per_part.size())))
            TAVRO_INTERNAL_ERROR("part.get_id() < (int) nodes_per_part.size()");
        nodes_per_part[size_t(part.get_id())].push_back(node.value);
        ++placed;
    }
    const int total = placed + unplaced;
    // The rate is a fraction between 0 and 1, and 0 for an empty netlist.
    tavro_debug("TAVRO_PART_PartPlaceRate: %8d/%8d placed in grid = %2.2f", placed, total,
                total > 0 ? double(placed) / total : 0.0);

    const FIT::SYMBOL_TABLE& symbols = m_state.symbol_table;
    // Gives the capacity index of a node type, or -1 when the type map has no entry for it;
    // callers then leave that capacity out.
    const auto dimension = [&](const char* name) -> int32_t {
        const auto entry = m_node_type_map.find(NODE_TYPE_DETAILS{tavro_part_node_type(symbols, name).value, -1,
                                                                  DETAIL_FIT_TYPE});
        return entry == m_node_type_map.end() ? -1 : entry->second;
    };
    const auto capacity = [](const PARTITIONER::PROBLEM::PART& part, int32_t k) {
        if (!(k >= 0 && k < int32_t(part.get_cap().size())))
            TAVRO_INTERNAL_ERROR("mapped_node_type >= 0 && mapped_node_type < (int) part.get_cap().size()");
        return int(part.get_cap(k));
    };
    FIT_PRINT_STATS totals;
    KIND_UTIL ff, lut, ram, dsp;
    // Capacity is summed over the parts that hold at least one node of the kind. With LUT capacity
    // 100 per part and 80, 20 and 0 LUTs in three parts, the maximum is 0.80 and the average is
    // 100 / 200 = 0.50, not 100 / 300.
    for (int32_t i = 0; i < problem.get_num_parts(); ++i) {
        FIT_PRINT_STATS stats;
        if (!print_stats(nodes_per_part[size_t(i)], stats)) continue;
        totals += stats;
        const PARTITIONER::PROBLEM::PART& part = problem.get_part_const(i);
        const std::tuple<int, const char*, KIND_UTIL*> kinds[] = {
            {stats.num_lut, "LCELL_COMB", &lut}, {stats.num_ff, "FF:LAB", &ff}, {stats.num_ram, "LUTRAM", &ram}};
        for (const auto& [count, name, util] : kinds) {
            if (count <= 0) continue;
            if (const int32_t k = dimension(name); k != -1) util->add(count, capacity(part, k));
        }
        // The DSP count covers several node classes at once, so it is set against the MAC and
        // FP_MAC capacities added together.
        if (stats.num_dsp > 0) {
            int c = 0;
            for (const char* name : {"MAC", "FP_MAC"})
                if (const int32_t k = dimension(name); k != -1) c += capacity(part, k);
            dsp.add(stats.num_dsp, c);
        }
    }
    // With no occupied part there is nothing to report, and the divisions by n below would divide
    // by zero.
    if (totals.num_parts <= 0) return;

    // Held as double so that the integer totals divide without truncation.
    const double n = totals.num_parts;
    const std::string rule(80, '~');
    const auto average = [](int count, int64_t capacity) { return double(count) / double(std::max<int64_t>(capacity, 1)); };
    tavro_debug_text(rule);
    tavro_debug("TAVRO_PART_PartStats: OccupiedUtil_FF Max/Avg:     %8.2f / %2.2f", ff.max_util, average(totals.num_ff, ff.capacity));
    tavro_debug("TAVRO_PART_PartStats: OccupiedUtil_LUT Max/Avg:    %8.2f / %2.2f", lut.max_util, average(totals.num_lut, lut.capacity));
    tavro_debug("TAVRO_PART_PartStats: OccupiedUtil_RAM Max/Avg:    %8.2f / %2.2f", ram.max_util, average(totals.num_ram, ram.capacity));
    tavro_debug("TAVRO_PART_PartStats: OccupiedUtil_DSP Max/Avg:    %8.2f / %2.2f", dsp.max_util, average(totals.num_dsp, dsp.capacity));
    tavro_debug_text(rule);
    // The last number is the cluster estimate per occupied part: 8 parts with an estimate of 24
    // print 3.00.
    tavro_debug("TAVRO_PART_PartStats: #Num_Buckets/ClusEst = val:  %8d / %d = %2.2f", totals.num_parts,
                totals.cluster_estimate, totals.cluster_estimate / n);
    // From here on the second number is the mean per occupied part, unlike the utilisation
    // averages above, which divide by capacity.
    tavro_debug("TAVRO_PART_PartStats: #Num_FF_Tot/Avg:             %8d / %2.2f", totals.num_ff, totals.num_ff / n);
    tavro_debug("TAVRO_PART_PartStats: #Num_LUT_Tot/Avg:            %8d / %2.2f", totals.num_lut, totals.num_lut / n);
    tavro_debug("TAVRO_PART_PartStats: #Num_RAM_Tot/Avg:            %8d / %2.2f", totals.num_ram, totals.num_ram / n);
    tavro_debug("TAVRO_PART_PartStats: #Num_DSP_Tot/Avg:            %8d / %2.2f", totals.num_dsp, totals.num_dsp / n);
    tavro_debug("TAVRO_PART_PartStats: #Num_Other_Tot/Avg:          %8d / %2.2f", totals.num_other, totals.num_other / n);
    tavro_debug_text(rule);
    // Both directions are summed part by part, so an output feeding three other parts adds 1 to
    // the external outputs and 3 to the external inputs.
    tavro_debug("TAVRO_PART_PartStats: #ExtOutput_Tot/Avg:          %8d / %2.2f", totals.ext_output, totals.ext_output / n);
    tavro_debug("TAVRO_PART_PartStats: #ExtInput_All_Tot/Avg:       %8d / %2.2f", totals.ext_input_all, totals.ext_input_all / n);
    tavro_debug("TAVRO_PART_PartStats: #ExtInput_Data_Tot/Avg:      %8d / %2.2f", totals.ext_input_data, totals.ext_input_data / n);
    tavro_debug("TAVRO_PART_PartStats: #ExtInput_Ctrl_Clk_Tot/Avg:  %8d / %2.2f", totals.ext_input_clk, totals.ext_input_clk / n);
    tavro_debug("TAVRO_PART_PartStats: #ExtInput_Ctrl_Clr_Tot/Avg:  %8d / %2.2f", totals.ext_input_clr, totals.ext_input_clr / n);
    tavro_debug("TAVRO_PART_PartStats: #ExtInput_Ctrl_En_Tot/Avg:   %8d / %2.2f", totals.ext_input_en, totals.ext_input_en / n);
}
