/*
 * Builds by hand the small FIT state that the partitioner tests run on. The constructor fills the
 * symbol table and an empty device grid, after which cells and nodes are added in place.
 * Connections are only queued until finish() turns them into the graph's fanin and fanout, so
 * finish() has to follow the last node and connection. Node ids, constraint ids and type ids are
 * plain positions in parallel arrays, which is why each step grows its arrays together.
 */
#include "tavro_part_fixture.h"

#include "ccl/ccl_cfg_ini.h"

#include <algorithm>
#include <map>

namespace {

template <class ID>
KTL::STRONG_ID_VALUE_MAP<ID, std::string> names(std::initializer_list<const char*> list) {
    // A name's position in the list becomes its id, so each list has to keep the order of the
    // matching enum in the header. The strings are copied here because the list holds only
    // pointers.
    std::vector<std::string> values(list.begin(), list.end());
    return KTL::STRONG_ID_VALUE_MAP<ID, std::string>(std::move(values));
}

}  // namespace

PART_STATE::PART_STATE(int nx, int ny) {
    FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    symbols.node_types =
        names<FIT::TYPE_ID>({"LCELL_COMB", "LOGIC_MODULE", "FF:LAB", "FF:ZIPI", "LUTRAM", "RAM", "MAC", "FP_MAC"});
    symbols.iport_types = names<FIT::IPORT_TYPE_ID>(
        {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF", "CLK", "ENA", "ACLR", "CIN", "CHAIN_IN"});
    symbols.oport_types = names<FIT::OPORT_TYPE_ID>({"COMBOUT", "COUT", "Q", "CHAINOUT"});
    using C = FIT::CORE_NODE_TYPE;
    // Indexed by type id like node_types: both FF:LAB and FF:ZIPI map to FF, hence the repeated
    // entry.
    symbols.cache.core_node_types = {C::LUT, C::LOGIC_MODULE, C::FF, C::FF, C::MLUT, C::RAM, C::MAC, C::FP_MAC};
    symbols.cache.lut_type = FIT::TYPE_ID(LCELL);
    symbols.cache.logic_module_type = FIT::TYPE_ID(LOGIC_MODULE);
    symbols.cache.ff_type = FIT::TYPE_ID(FF_LAB);
    symbols.cache.mac_type = FIT::TYPE_ID(MAC);
    symbols.cache.fp_mac_type = FIT::TYPE_ID(FP_MAC);
    symbols.cache.carry_in_type = FIT::IPORT_TYPE_ID(CIN);
    symbols.cache.carry_out_type = FIT::OPORT_TYPE_ID(COUT);
    // Every type and port pair gets width 1, which matches the bus index 0 that finish() puts in
    // each port.
    for (uint16_t type = 0; type < TYPE_COUNT; ++type) {
        for (uint16_t port = 0; port < IPORT_COUNT; ++port)
            symbols.iport_bus_width.insert(std::pair{FIT::TYPE_ID(type), FIT::IPORT_TYPE_ID(port)}, uint16_t(1));
        for (uint16_t port = 0; port < OPORT_COUNT; ++port)
            symbols.oport_bus_width.insert(std::pair{FIT::TYPE_ID(type), FIT::OPORT_TYPE_ID(port)}, uint16_t(1));
    }

    FIT::DEVICE& device = state.device;
    device.nx = nx;
    device.ny = ny;
    // -1 marks a cell without a resource record until set_cell() gives it one.
    device.phys_loc_index.assign(size_t(nx) * size_t(ny), -1);
    device.demand.resize(TYPE_COUNT);
    for (uint16_t type = 0; type < TYPE_COUNT; ++type) device.demand[type] = {FIT::TYPE_ID(type)};
}

// Needs 0 <= x < nx and 0 <= y < ny. A second call for a cell appends a new record and repoints
// the index: after fill_cells() on a 2 x 2 device, set_cell(1, 1, {}) adds record 4 and stores it
// at index 1 + 1 * 2 = 3.
void PART_STATE::set_cell(int x, int y, std::initializer_list<PART_FIXTURE_TYPE> types) {
    FIT::DEVICE_PHYS_LOC_INFO info;
    for (PART_FIXTURE_TYPE type : types) info.types.emplace_back(type);
    state.device.phys_loc.push_back(info);
    state.device.phys_loc_index[size_t(x) + size_t(y) * size_t(state.device.nx)] = int(state.device.phys_loc.size() - 1);
}

void PART_STATE::fill_cells(std::initializer_list<PART_FIXTURE_TYPE> types) {
    for (int y = 0; y < state.device.ny; ++y)
        for (int x = 0; x < state.device.nx; ++x) set_cell(x, y, types);
}

uint32_t PART_STATE::add_node(PART_FIXTURE_TYPE type, const std::string& name) {
    FIT::NETLIST& netlist = state.netlist;
    // Taken before the arrays grow, so the first node is 0 and the id indexes types, node_data and
    // node_to_constraint alike.
    const uint32_t node = uint32_t(netlist.nodes.size());
    netlist.nodes.emplace_back(node);
    netlist.types.emplace_back(type);
    netlist.graph.node_data.emplace_back();
    netlist.next_id = FIT::NODE_ID(node + 1);
    state.constraints.node_to_constraint.emplace_back();
    // An unnamed node gets no entry in the hierarchy forest.
    if (!name.empty()) {
        FIT::HIERARCHY_FOREST& forest = netlist.hierarchy.forest;
        forest.allocate_node(FIT::INAME_DATA{name, FIT::NODE_ID(node)});
    }
    return node;
}

void PART_STATE::connect(uint32_t driver, PART_FIXTURE_OPORT out, uint32_t sink, PART_FIXTURE_IPORT in) {
    m_connections.push_back({driver, out, sink, in});
}

// Call it once: the queue is not emptied, so a second call would append the same connections
// again.
void PART_STATE::finish() {
    FIT::NETLIST_GRAPH& graph = state.netlist.graph;
    std::map<std::pair<uint32_t, uint16_t>, std::vector<FIT::ITERM>> fanout;
    for (const CONNECTION& c : m_connections) {
        const FIT::OTERM driver{FIT::NODE_ID(c.driver), FIT::OPORT{FIT::OPORT_TYPE_ID(c.out), 0}};
        const FIT::ITERM sink{FIT::NODE_ID(c.sink), FIT::IPORT{FIT::IPORT_TYPE_ID(c.in), 0}};
        fanout[{c.driver, c.out}].push_back(sink);
        graph.node_data[c.sink].fanin.emplace_back(sink.port, driver);
        graph.oterm_fanin.insert(sink, driver);
    }
    // Sinks were grouped by driver and port so that each port's sinks lie side by side in the
    // node's fanout. The stored pair is a half-open index range: with two sinks on COMBOUT and one
    // on Q, the ranges are {0, 2} and {2, 3}.
    for (const auto& [key, sinks] : fanout) {
        FIT::NODE_DATA& data = graph.node_data[key.first];
        const FIT::OPORT port{FIT::OPORT_TYPE_ID(key.second), 0};
        data.oports.push_back(port);
        const uint32_t first = uint32_t(data.fanout.size());
        data.fanout.insert(data.fanout.end(), sinks.begin(), sinks.end());
        graph.oterm_fanout.insert(FIT::OTERM{FIT::NODE_ID(key.first), port}, std::pair{first, uint32_t(data.fanout.size())});
    }
}

// The nodes must already exist. Constraining a node again overwrites its constraint id, but the
// earlier constraint still lists it.
int32_t PART_STATE::constrain(std::initializer_list<uint32_t> nodes, bool region, short x, short y, short z) {
    FIT::CONSTRAINTS& constraints = state.constraints;
    const int32_t id = int32_t(constraints.constraints.size());
    FIT::CONSTRAINT_DATA data;
    if (region) {
        // Both corners are (x, y), and z plays no part in a region.
        const FIT::BOX box{{x, y}, {x, y}};
        FIT::BOX_LIST boxes;
        boxes.append_range(&box, &box + 1);
        data.constraint = FIT::REGION_CONSTRAINT_DATA{boxes, FIT::ZORVEL_ID()};
    } else {
        data.constraint = FIT::EXACT_CONSTRAINT_DATA{{x, y, z}};
    }
    constraints.constraints.push_back(data);
    constraints.constraint_names.push_back("region_" + std::to_string(id));
    constraints.constraint_to_nodes.emplace_back();
    for (uint32_t node : nodes) {
        constraints.node_to_constraint[node] = FIT::CONSTRAINT_ID(id);
        constraints.constraint_to_nodes.back().insert(FIT::NODE_ID(node));
    }
    return id;
}

void PART_TEST::SetUp() {
    // Clearing comes first, or it would drop the debug switch as well.
    cfg_clear_values();
    cfg_set_on("debug_msg");
}

void PART_TEST::TearDown() { cfg_clear_values(); }
