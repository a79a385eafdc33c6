// The part nodes of a partitioner run: FIT nodes that move together. Macros become one part node
// (or, for carry chains, one per location), DSP chains are cut into chunks of one part's DSP
// capacity, each global net gets a virtual node of its sinks, every other node one of its own.
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "partitioner/tavro_part_netlist_queries.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace {

using MACROS = FIT::MACROS;

// Picks the part node kind from the macro's type, its z mode and the ALE options. The kind later
// decides whether a macro without z offsets still counts as one ALE.
int part_node_kind_of_macro(const MACROS::MACRO_DATA& macro, const TAVRO_PART_OPTIONS& options) {
    switch (macro.type) {
        case MACROS::TYPE::Default:
        case MACROS::TYPE::Small_RAM:
        case MACROS::TYPE::Medium_RAM:
        case MACROS::TYPE::Large_RAM: return TAVRO_PART::PART_NODE_NORMAL;
        case MACROS::TYPE::LUTRAM: return TAVRO_PART::PART_NODE_FULL_LAB;
        case MACROS::TYPE::Clique:
            // A clique with physical z positions takes the full-LAB kind; with another z mode it
            // follows the TRP rule below.
            if (macro.zmode == MACROS::ZMODE::Physical) return TAVRO_PART::PART_NODE_FULL_LAB;
            [[fallthrough]];
        case MACROS::TYPE::TRP:
            // Both options are needed: with treat_trp_as_ale set but observe_ales off, the result
            // is still PART_NODE_MACRO.
            return options.treat_trp_as_ale && options.observe_ales ? TAVRO_PART::PART_NODE_ALE_MACRO
                                                                    : TAVRO_PART::PART_NODE_MACRO;
        case MACROS::TYPE::ALM:
            return options.observe_ales ? TAVRO_PART::PART_NODE_ALE_MACRO : TAVRO_PART::PART_NODE_MACRO;
    }
    if (options.debug > 0) tavro_debug("Unrecognized FIT macro type! %d", int(macro.type));
    return TAVRO_PART::PART_NODE_NORMAL;
}

// The ALE slots the members take: distinct z offsets modulo the slots of one ALE; 0 when the
// macro ignores z.
int ale_count(const MACROS::MACRO_DATA& macro, const std::vector<size_t>& members, const TAVRO_PART_OPTIONS& options) {
    if (macro.zmode == MACROS::ZMODE::Ignored) return 0;
    const int slots = options.num_ff_per_ale + options.num_lut_per_ale;
    std::set<int> slots_used;
    for (size_t member : members)
        if (const int z = macro.offsets[member].z; z >= 0) slots_used.insert(z % slots);
    return int(slots_used.size());
}

}  // namespace

// All part nodes are created here, which keeps ids, m_nodes and m_node_map in step. An empty list
// creates nothing and returns null. The returned pointer stays valid while m_nodes grows, because
// the list holds the part nodes through unique pointers.
TAVRO_PART::PART_NODE* TAVRO_PART::build_netlist_nodes_push(std::vector<uint32_t>& gathered, int kind) {
    if (kind < PART_NODE_NORMAL || kind > PART_NODE_ALE_MACRO) TAVRO_INTERNAL_ERROR("false");
    if (gathered.empty()) return nullptr;
    auto part_node = std::make_unique<PART_NODE>();
    // The id is the position the part node is about to take in m_nodes, so it must be read before
    // the push_back.
    part_node->id = int(m_nodes.size());
    part_node->kind = kind;
    part_node->nodes = gathered;
    // The sinks of a global net must not be marked as taken: they still need part nodes of their
    // own, and the last loop of build_netlist_nodes skips marked nodes.
    if (kind != PART_NODE_GLOBAL_NET) {
        for (uint32_t node : gathered) {
            if (!(node < m_node_map.size()))
                TAVRO_INTERNAL_ERROR("cur_fnd_idx >= 0 && cur_fnd_idx < (int) m_node_map.size()");
            m_node_map[node] = part_node->id;
        }
    }
    // Callers rely on getting the vector back empty, as they go on filling it for the next part
    // node.
    gathered.clear();
    m_nodes.push_back(std::move(part_node));
    return m_nodes.back().get();
}

void TAVRO_PART::check_ale_limit(int ales) const {
    // The limit itself is allowed: with 10 ALEs per LAB, 10 passes and 11 stops.
    if (ales <= m_opts.num_ale_per_lab) return;
    tavro_debug("%d ALEs calculated (versus max: %d)", ales, m_opts.num_ale_per_lab);
    TAVRO_INTERNAL_ERROR("false");
}

void TAVRO_PART::build_macro_part_nodes() {
    const MACROS& macros = m_state.macros;
    for (FIT::MACRO_ID id : FIT::macro_ids(macros)) {
        const MACROS::MACRO_DATA& macro = FIT::macro(macros, id);
        const int kind = part_node_kind_of_macro(macro, m_opts);
        std::vector<uint32_t> gathered;
        // Unmerged carry chains are split by x and y offset, with z left out of the key. Members
        // at (0,0), (0,0) and (0,1) give two part nodes, of two nodes and one node. The ordered
        // map makes the part node ids follow the location order.
        if (macro.type == MACROS::TYPE::Clique && !m_opts.merge_carry_chains) {
            std::map<std::pair<short, short>, std::vector<size_t>> by_location;  // x, then y ascending
            for (size_t m = 0; m < macro.nodes.size(); ++m)
                by_location[{macro.offsets[m].x, macro.offsets[m].y}].push_back(m);
            for (const auto& [location, members] : by_location) {
                const int ales = ale_count(macro, members, m_opts);
                if (m_opts.observe_ales) check_ale_limit(ales);
                for (size_t m : members) gathered.push_back(macro.nodes[m].value);
                PART_NODE* part_node = build_netlist_nodes_push(gathered, kind);
                if (part_node && m_opts.observe_ales) part_node->num_ales = ales;
            }
            continue;
        }
        if (kind == PART_NODE_GLOBAL_NET || kind > PART_NODE_ALE_MACRO) TAVRO_INTERNAL_ERROR("false");
        std::vector<size_t> members(macro.nodes.size());
        // ale_count takes positions within the macro, not node ids, because the offsets are stored
        // in parallel with the macro's nodes. Here that is the whole macro.
        for (size_t m = 0; m < members.size(); ++m) members[m] = m;
        int ales = ale_count(macro, members, m_opts);
        // A macro that ignores z counts as 0, but an ALE macro still takes up at least one ALE.
        if (ales == 0) ales = kind == PART_NODE_ALE_MACRO ? 1 : 0;
        if (m_opts.observe_ales) check_ale_limit(ales);
        for (FIT::NODE_ID node : macro.nodes) gathered.push_back(node.value);
        PART_NODE* part_node = build_netlist_nodes_push(gathered, kind);
        // The pointer is null for a macro without nodes.
        if (part_node && m_opts.observe_ales) part_node->num_ales = ales;
    }
}

// A node id beyond the map counts as taken, so the DSP chain walk leaves it alone.
bool TAVRO_PART::has_part_node(uint32_t node) const { return node >= m_node_map.size() || m_node_map[node] != -1; }

// Walks each chain from its head along the chain outputs and cuts it into part nodes of at most
// one part's DSP capacity. It must run after the macros, whose nodes it leaves out, and before the
// single nodes are made.
void TAVRO_PART::build_dsp_chain_part_nodes() {
    if (!m_opts.merge_dsp_chains || m_dsp_chain_ports.empty()) return;
    const FIT::SYMBOL_TABLE_CACHE& cache = m_state.symbol_table.cache;
    const auto capacity = [this](FIT::TYPE_ID type) {
        const auto found = m_part_capacity.find({type.value, -1, DETAIL_FIT_TYPE});
        // A type without a capacity entry counts as 0, which can switch the merging off below.
        return found == m_part_capacity.end() ? 0 : found->second;
    };
    int chunk = capacity(cache.mac_type);
    // The larger capacity sets the chunk for both types: 4 and 6 give chunks of 6.
    if (cache.fp_mac_type.is_valid()) chunk = std::max(chunk, capacity(cache.fp_mac_type));
    // Chunks of one node would merge nothing; these nodes get single part nodes later.
    if (chunk <= 1) return;

    int chains = 0, merged = 0;
    for (FIT::NODE_ID head : m_state.netlist.nodes) {
        if (has_part_node(head.value) || !is_dsp_head(head.value)) continue;
        // Counts heads, not part nodes: a chain of 10 adds 1 here and 10 to the merged total.
        ++chains;
        std::deque<uint32_t> queue{head.value};
        std::vector<uint32_t> gathered;
        // Queued nodes get their m_node_map entry only when a chunk is pushed, so this set marks
        // the sinks found since the last push.
        std::set<uint32_t> seen;
        while (!queue.empty()) {
            const uint32_t taken = queue.front();
            queue.pop_front();
            gathered.push_back(taken);
            ++merged;
            // With a chunk of 4, a plain chain of 10 is pushed as 4, 4 and 2; the last 2 are
            // pushed after the loop.
            if (int(gathered.size()) == chunk) {
                build_netlist_nodes_push(gathered, PART_NODE_NORMAL);
                if (!gathered.empty()) TAVRO_INTERNAL_ERROR("cur_nodes.empty()");
                seen.clear();
            }
            for (const auto& [chain_in, chain_out] : m_dsp_chain_ports) {
                for (const FIT::ITERM& sink : tavro_part_fanout(m_state.netlist, tavro_part_oterm(taken, FIT::OPORT_TYPE_ID(chain_out)))) {
                    if (has_part_node(sink.node.value) || !seen.insert(sink.node.value).second) continue;
                    queue.push_back(sink.node.value);
                    // At most one new sink is followed for each port pair of a node; further sinks
                    // on the same output are not queued from here.
                    break;
                }
            }
        }
        // Pushes the rest of the chain. When the length is a multiple of the chunk, the list is
        // empty and no part node is made.
        build_netlist_nodes_push(gathered, PART_NODE_NORMAL);
    }
    if (m_opts.debug > 0)
        tavro_debug("TAVRO_PART: #Merged DSPs created: %d, with total nodes merged: %d", chains, merged);
}

void TAVRO_PART::build_global_net_part_nodes() {
    // The virtual nodes are the drivers of clock edges, so a weight of zero or less leaves them
    // out.
    if (m_net_weights[EDGE_CLK_LOGIC] <= 0) return;
    const FIT::NETLIST& netlist = m_state.netlist;
    for (FIT::NODE_ID driver : netlist.nodes) {
        for (const FIT::OPORT& port : netlist.graph.node_data[driver.value].oports) {
            std::vector<uint32_t> sinks;
            // A node that the net enters through several global inputs is listed once; the vector
            // keeps the fanout order.
            std::set<uint32_t> collected;
            for (const FIT::ITERM& sink : tavro_part_fanout(netlist, FIT::OTERM{driver, port}))
                if (tavro_part_is_global(netlist, sink) && collected.insert(sink.node.value).second)
                    sinks.push_back(sink.node.value);
            // Without this, the trace below would report nets that have no global sink.
            if (sinks.empty()) continue;
            if (m_opts.debug > 0) tavro_debug("Got global net: %d sinks", int(sinks.size()));
            build_netlist_nodes_push(sinks, PART_NODE_GLOBAL_NET);
        }
    }
}

// Rebuilds m_nodes and m_node_map from scratch and returns how many of the nodes left on their own
// are not fixed. Nodes in macros and DSP chains are not part of that number.
int TAVRO_PART::build_netlist_nodes(const PARTITIONER::PROBLEM& /*problem*/) {
    cleanup_nodes();
    const std::vector<FIT::NODE_ID>& nodes = m_state.netlist.nodes;
    m_nodes.reserve(nodes.size());
    if (m_opts.debug > 0) tavro_debug_text("TAVRO_PART: Building netlist nodes ...");
    size_t map_size = 0;
    // The map is indexed by node id, so its size follows the highest id and not the node count:
    // ids 2, 5 and 9 need 10 entries.
    for (FIT::NODE_ID node : nodes) map_size = std::max(map_size, size_t(node.value) + 1);
    m_node_map.assign(map_size, -1);
    m_timing_crit_history.clear();
    if (m_opts.use_timing) m_timing_crit_history.resize(map_size);

    // The order matters: macros claim their nodes first, chains take from what is left, and the
    // loop below gives the remaining nodes a part node each. Global nets claim nothing in the map.
    build_macro_part_nodes();
    build_dsp_chain_part_nodes();
    build_global_net_part_nodes();

    int movable = 0;
    for (FIT::NODE_ID node : nodes) {
        if (m_node_map[node.value] != -1) continue;
        std::vector<uint32_t> single{node.value};
        build_netlist_nodes_push(single, PART_NODE_NORMAL);
        int x, y;
        if (!is_fixed(node.value, x, y)) ++movable;
    }

    if (m_opts.debug > 0) tavro_debug("# of nodes planned: %d", int(m_nodes.size()));
    if (m_opts.debug > 3 && tavro_debug_enabled(MSG_D_LEVEL_2)) {
        for (const auto& part_node : m_nodes) {
            tavro_debug("Part node %d, #contained nodes: %d ...", part_node->id, int(part_node->nodes.size()));
            for (uint32_t node : part_node->nodes)
                tavro_debug("   Cell %s, type: %s", node_text(FIT::NODE_ID(node)).c_str(),
                            tavro_part_node_type_name(m_state.symbol_table, m_state.netlist.types[node]).c_str());
        }
    }
    return movable;
}

// Reports a lock only for a position inside the device grid. x and y are set to -1 first, so a
// node without a locked position fails the range test. For a lock outside the grid they hold its
// coordinates although the result is false.
bool TAVRO_PART::is_fixed(uint32_t node, int& x, int& y) const {
    x = y = -1;
    const FIT::CONSTRAINT_ID id = FIT::get_constraint(m_state.constraints, FIT::NODE_ID(node));
    if (FIT::is_registered(m_state.constraints, id)) {
        const FIT::CONSTRAINT_DATA& data = FIT::get_data(m_state.constraints, id);
        if (const auto point = FIT::locked_xy(data)) {
            x = point->x;
            // A lock on x and y alone is tried first; a full location is the fallback, with its z
            // dropped.
            y = point->y;
        } else if (const auto location = FIT::locked_xyz(data)) {
            x = location->x;
            y = location->y;
        }
    }
    // With nx = 10, x from 0 to 9 is inside.
    return x >= 0 && x < m_state.device.nx && y >= 0 && y < m_state.device.ny;
}

// A head drives a chain output while the matching chain input has no driver. A block in the middle
// fails on its driven input and the last one on its unused output. A block linked to nothing is no
// head either and is left to the single nodes. With several port pairs, one that fits is enough.
bool TAVRO_PART::is_dsp_head(uint32_t node) const {
    const FIT::CORE_NODE_TYPE core = tavro_part_core_class(m_state, node);
    if (core != FIT::CORE_NODE_TYPE::MAC && core != FIT::CORE_NODE_TYPE::FP_MAC && core != FIT::CORE_NODE_TYPE::DSP_PRIME)
        return false;
    const FIT::NETLIST& netlist = m_state.netlist;
    return std::any_of(m_dsp_chain_ports.begin(), m_dsp_chain_ports.end(), [&](const auto& ports) {
        return tavro_part_has_fanout(netlist, tavro_part_oterm(node, FIT::OPORT_TYPE_ID(ports.second))) &&
               !tavro_part_has_driver(netlist, tavro_part_iterm(node, FIT::IPORT_TYPE_ID(ports.first)));
    });
}

// One connected carry side is enough, because the first adder of a chain may lack a carry input
// and the last a carry output.
bool TAVRO_PART::is_adder(uint32_t node) const {
    if (tavro_part_core_class(m_state, node) != FIT::CORE_NODE_TYPE::LUT) return false;
    const FIT::SYMBOL_TABLE_CACHE& cache = m_state.symbol_table.cache;
    return tavro_part_has_driver(m_state.netlist, tavro_part_iterm(node, cache.carry_in_type)) ||
           tavro_part_has_fanout(m_state.netlist, tavro_part_oterm(node, cache.carry_out_type));
}

// Both conditions must hold, unlike in is_adder: in a chain of three linked adders all three are
// adders, but only the first, with no carry input driver, is the head.
bool TAVRO_PART::is_carry_head(uint32_t node) const {
    const FIT::SYMBOL_TABLE_CACHE& cache = m_state.symbol_table.cache;
    const FIT::TYPE_ID type = m_state.netlist.types[node];
    if (type != cache.lut_type && type != cache.logic_module_type) return false;
    return tavro_part_has_fanout(m_state.netlist, tavro_part_oterm(node, cache.carry_out_type)) &&
           !tavro_part_has_driver(m_state.netlist, tavro_part_iterm(node, cache.carry_in_type));
}
