/*
 * Builds one FIT::STATE by hand, with a separate builder function for each of its members. The
 * builders share no variables, but they agree on numbers: node ids 0 to 7, the type and port ids
 * set by the symbol table, and the constraint and macro ids set by position. fixture_state() calls
 * the builders and assigns the results, and netlist() takes its hierarchy from hierarchy(). A
 * change to an id or to the order of a list has to be carried through the other builders by hand.
 */
#include "fit_state_fixture.h"

#include "ktl_tie_containers.h"

#include <cfloat>

using namespace FIT;

namespace {

NODE_ID node(unsigned id) { return NODE_ID(id); }
OTERM oterm(unsigned n, unsigned short type, unsigned short bit) { return {node(n), {OPORT_TYPE_ID(type), bit}}; }
ITERM iterm(unsigned n, unsigned short type, unsigned short bit) { return {node(n), {IPORT_TYPE_ID(type), bit}}; }
BOX box(short x0, short y0, short x1, short y1) { return {{x0, y0}, {x1, y1}}; }
// T is deduced from the braced list, so small({box(0, 0, 1, 1)}) gives a vector of BOX without
// naming the type.
template <typename T>
KTL_SMALL_VECTOR<T> small(std::initializer_list<T> elements) {
    KTL_SMALL_VECTOR<T> v;
    v.append_range(elements.begin(), elements.end());
    return v;
}
// Ids go in as listed: node_set({5, 4}) and node_set({4, 5}) hold the same nodes but are filled in
// a different order.
NODE_SET node_set(std::initializer_list<unsigned> ids) {
    NODE_SET set;
    for (unsigned id : ids) set.insert(node(id));
    return set;
}

// The position in each name list is the id: type 0 is LUT, 1 is FF and 2 is RAM, output port 1 is
// Q, input port 2 is CLK. Reordering a list changes the meaning of ids in the other builders.
SYMBOL_TABLE symbol_table() {
    SYMBOL_TABLE t;
    t.node_types = KTL::STRONG_ID_VALUE_MAP<TYPE_ID, std::string>({"LUT", "FF", "RAM"});
    t.oport_types = KTL::STRONG_ID_VALUE_MAP<OPORT_TYPE_ID, std::string>({"COMBOUT", "Q"});
    t.iport_types = KTL::STRONG_ID_VALUE_MAP<IPORT_TYPE_ID, std::string>({"DATAA", "D", "CLK"});
    // One parameter table per node type, so the size must match node_types and be set before the
    // tables are indexed below.
    t.parameters.resize(3);
    STRING_PARAM_DEFINITION mask{"string", "FFFF", {}, std::nullopt};
    mask.legal_values.insert(std::string("FFFF"));
    mask.legal_values.insert(std::string("0000"));
    t.parameters[0].insert(std::string("mask"), PARAM_DEFINITION(mask));
    t.parameters[0].insert(std::string("lut_size"), PARAM_DEFINITION(INT_PARAM_DEFINITION{"int", 4, {}, std::pair(1, 6)}));
    BOOL_PARAM_DEFINITION power_up{"bool", std::nullopt, {}, std::pair(false, true)};
    power_up.legal_values.insert(true);
    power_up.legal_values.insert(false);
    t.parameters[1].insert(std::string("power_up"), PARAM_DEFINITION(power_up));
    // This value fills all 32 bits and would turn negative in a signed int. The legal values are
    // inserted out of numeric order, 7 before 5.
    UNSIGNED_PARAM_DEFINITION depth{"unsigned", 0xffffffffu, {}, std::nullopt};
    depth.legal_values.insert(7u);
    depth.legal_values.insert(5u);
    t.parameters[2].insert(std::string("depth"), PARAM_DEFINITION(depth));
    // The outer position is the node type. The FF row, for example, has output Q and inputs D and
    // CLK.
    t.node_oports = {{OPORT_TYPE_ID(0)}, {OPORT_TYPE_ID(1)}, {OPORT_TYPE_ID(0)}};
    t.node_iports = {{IPORT_TYPE_ID(0)}, {IPORT_TYPE_ID(1), IPORT_TYPE_ID(2)}, {IPORT_TYPE_ID(0), IPORT_TYPE_ID(2)}};
    // Widths are keyed by the pair of node type and port type. RAM goes in before LUT, so
    // insertion does not follow id order, and the FF has no entry.
    t.oport_bus_width.insert(std::pair(TYPE_ID(2), OPORT_TYPE_ID(0)), uint16_t(8));
    t.oport_bus_width.insert(std::pair(TYPE_ID(0), OPORT_TYPE_ID(0)), uint16_t(1));
    t.iport_bus_width.insert(std::pair(TYPE_ID(2), IPORT_TYPE_ID(0)), uint16_t(8));
    // Repeats by role what the lists above say by position, so both must change together:
    // data_in_type 1 is "D" and comb_out_type 0 is "COMBOUT".
    t.cache.core_node_types = {CORE_NODE_TYPE::LUT, CORE_NODE_TYPE::FF, CORE_NODE_TYPE::RAM};
    t.cache.lut_type = TYPE_ID(0);
    t.cache.ff_type = TYPE_ID(1);
    t.cache.ram_type = TYPE_ID(2);
    t.cache.data_in_type = IPORT_TYPE_ID(1);
    t.cache.comb_out_type = OPORT_TYPE_ID(0);
    return t;
}

DEVICE device() {
    DEVICE d;
    d.nx = 4;
    d.ny = 3;
    d.resource_count = {2, 0, 1};
    d.virtual_resource_count = {};
    // phys_loc has two entries. The indexes below name the first twice and the second once, and -1
    // matches neither.
    d.phys_loc = {{{TYPE_ID(0), TYPE_ID(1)}}, {{TYPE_ID(2)}}};
    d.phys_loc_index = {0, 0, 1, -1};
    // The dimensions are 2 by 3, so the cell (0, 2) is in range; with the dimensions swapped it
    // would not be.
    KTL_2D_ARRAY<int> supply(2, 3);
    supply(0, 2) = 1;
    supply(1, 1) = 2;
    d.supply_down_left = {supply};
    d.demand = {{TYPE_ID(0)}, {TYPE_ID(1)}, {TYPE_ID(2), TYPE_ID(0)}};
    // The first region reaches the last column and row of the 4 by 3 grid; the second has no boxes
    // at all.
    d.regions = {{box(0, 0, 3, 2)}, {}};
    d.extents = {{3, -1}};
    return d;
}

// top (slot 0) with children p, a partition (slot 1) holding node entry a (slot 2), and b (slot 3);
// slot 4 was released.
HIERARCHY_FOREST hierarchy() {
    HIERARCHY_FOREST f;
    const int top = f.allocate_node({"top", PLAIN_INSTANCE{}});
    // allocate_node leaves the forest's root links to the caller, and a single root is both the
    // first and the last.
    f.first_root = f.last_root = top;
    const int p = f.append_child(top, {"p", PARTITION{true, false, false}});
    f.append_child(p, {"a", node(7)});
    f.append_child(top, {"b", PLAIN_INSTANCE{}});
    // The released slot is made by hand: it is allocated after the linked nodes, so their slots
    // stay 0 to 3, and then entered as the head of a free list of length one.
    const int released = f.allocate_node({"gone", PLAIN_INSTANCE{}});
    f.free_head = released;
    f.free_count = 1;
    return f;
}

// Position equals node id in the node, type and graph lists. By type, nodes 0, 1, 4 and 5 are
// LUTs, nodes 2, 3 and 7 are FFs and node 6 is the RAM.
NETLIST netlist() {
    NETLIST n;
    for (unsigned id = 0; id < 8; ++id) n.nodes.push_back(node(id));
    n.types = {TYPE_ID(0), TYPE_ID(0), TYPE_ID(1), TYPE_ID(1), TYPE_ID(0), TYPE_ID(0), TYPE_ID(2), TYPE_ID(1)};
    n.graph.node_data.resize(8);
    // One net is recorded from both ends: COMBOUT of node 0 drives D of node 2 and DATAA of node
    // 6. The fanout list, both fanin lists, oterm_fanout and oterm_fanin must agree, and the pair
    // (0, 2) fits the two fanout entries that start at 0.
    n.graph.node_data[0].oports = {{OPORT_TYPE_ID(0), 0}};
    n.graph.node_data[0].fanout = {iterm(2, 1, 0), iterm(6, 0, 0)};
    n.graph.node_data[2].fanin = {{{IPORT_TYPE_ID(1), 0}, oterm(0, 0, 0)}};
    n.graph.node_data[6].fanin = {{{IPORT_TYPE_ID(0), 0}, oterm(0, 0, 0)}};
    n.graph.oterm_fanout.insert(oterm(0, 0, 0), std::pair<uint32_t, uint32_t>(0, 2));
    n.graph.oterm_fanin.insert(iterm(2, 1, 0), oterm(0, 0, 0));
    n.graph.oterm_fanin.insert(iterm(6, 0, 0), oterm(0, 0, 0));
    n.iterm_data.insert(iterm(2, 1, 0), ITERM_DATA{true, false});
    // Port type 2 is CLK, so the three FFs each carry a different edge state.
    n.global_edges.insert(iterm(2, 2, 0), GLOBAL_EDGE_STATE::On);
    n.global_edges.insert(iterm(3, 2, 0), GLOBAL_EDGE_STATE::Off);
    n.global_edges.insert(iterm(7, 2, 0), GLOBAL_EDGE_STATE::Deferred);
    n.parameters.names = KTL::STRONG_ID_VALUE_MAP<PARAM_NAME_ID, std::string>({"lut_size", "mask", "FFFF"});
    // The values take three forms: a number, a name id and a boolean. The mask's value is the id
    // of "FFFF" in the names above, so that list holds value text as well as parameter names.
    n.parameters.table.entries = {{PARAM_NAME_ID(0), 4}, {PARAM_NAME_ID(1), PARAM_NAME_ID(2)}, {PARAM_NAME_ID(0), true}};
    n.parameters.table.entry_index = {0, 2, 3};
    n.hierarchy.forest = hierarchy();
    // One past the highest id in use.
    n.next_id = node(8);
    return n;
}

CONSTRAINTS constraints() {
    // The push order gives the ids: constraint 0 is the exact location and constraint 1 the
    // region. Names, node lists and the maps below rely on it.
    CONSTRAINTS c;
    c.constraints.push_back({EXACT_CONSTRAINT_DATA{{1, 2, 0}}, {}});
    c.constraints.push_back({REGION_CONSTRAINT_DATA{small({box(0, 0, 1, 1), box(2, 0, 3, 2)}), ZORVEL_ID(0)},
                             small({CONSTRAINT_ID(0)})});
    c.constraint_names = {"locked", "region0"};
    // The key is a whole list of boxes, one with negative coordinates, and the value repeats id 1
    // on both sides of id 0.
    c.region_to_constraints.insert(small({box(0, 0, 1, 1), box(2, 0, 3, 2), box(-1, 0, 0, 0)}),
                                   small({CONSTRAINT_ID(1), CONSTRAINT_ID(0), CONSTRAINT_ID(1)}));
    c.exact_to_constraint.insert(LOC_BASE<short>{1, 2, 0}, small({CONSTRAINT_ID(0)}));
    // Indexed by node id, with a default id for a node without a constraint. It mirrors
    // constraint_to_nodes below: node 3 has constraint 0, nodes 4 and 5 have constraint 1.
    c.node_to_constraint = {CONSTRAINT_ID(), CONSTRAINT_ID(), CONSTRAINT_ID(), CONSTRAINT_ID(0),
                            CONSTRAINT_ID(1), CONSTRAINT_ID(1), CONSTRAINT_ID(), CONSTRAINT_ID()};
    c.constraint_to_nodes.push_back(node_set({3}));
    c.constraint_to_nodes.push_back(node_set({5, 4}));
    c.node_to_zorvel.insert(node(4), ZORVEL_ID(0));
    // Node 6 goes in between the two lasting entries and is erased afterwards, which leaves a gap
    // among the live ones. zorvel_to_nodes therefore lists just 4 and 5.
    c.node_to_zorvel.insert(node(6), ZORVEL_ID(0));
    c.node_to_zorvel.insert(node(5), ZORVEL_ID(0));
    c.node_to_zorvel.erase(node(6));
    c.zorvel_to_nodes.insert(ZORVEL_ID(0), node_set({4, 5}));
    c.node_to_fzorvel.insert(node(4), FZORVEL_ID(1));
    c.fzorvel_to_nodes.insert(FZORVEL_ID(1), node_set({4}));
    c.chip_bboxes = small({box(0, 0, 3, 2)});
    return c;
}

RAW_CONSTRAINTS raw_constraints() {
    RAW_CONSTRAINTS r;
    // The ids are those constraints() uses, and each is given twice, as the map key and inside the
    // value.
    r.zorvels.insert(ZORVEL_ID(0), ZORVEL_DATA{ZORVEL_ID(0), "region0", small({box(0, 0, 1, 1)}), {}});
    r.fzorvels.insert(FZORVEL_ID(1), FZORVEL_DATA{FZORVEL_ID(1), "f1"});
    return r;
}

// Nodes 5 and 6 share cell (2, 1) in slots 0 and 3; node 7 is unplaced.
PLACEMENT placement() {
    PLACEMENT p;
    // Indexed by node id, as is the list in float_placement().
    p.locations = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {3, 2, 1}, {0, 1, 0}, {2, 1, 0}, {2, 1, 3}, {UNPLACED, UNPLACED, 0}};
    p.z_indexed = true;
    p.enable_xy_map(4, 3);
    return p;
}

FLOAT_PLACEMENT float_placement() {
    FLOAT_PLACEMENT p;
    // 1/3 and 2.9 have no exact float form, so text with too few digits would not restore them.
    // Node 3 has FLT_MAX in both coordinates, node 7 in x alone.
    p.locations = {{0.5f, 0.25f, 0}, {2.9f, 1.2f, 0}, {1.0f / 3.0f, 2.75f, 1}, {FLT_MAX, FLT_MAX, 0},
                   {3.5f, 0.0f, 0},  {0.0f, 0.0f, 0}, {1.5f, 1.5f, 2},         {FLT_MAX, 1.0f, 0}};
    p.enable_xy_map(4, 3);
    return p;
}

ROUTING routing() {
    ROUTING r;
    // The tree uses four kinds of entry: an output terminal as root, a device element below it, an
    // input terminal as that element's child, and a ROUTE_REQ directly under the root.
    const int root = r.forest.allocate_node(oterm(0, 0, 0));
    r.forest.first_root = r.forest.last_root = root;
    const int wire = r.forest.append_child(root, DEVICE_RE_ID(100));
    r.forest.append_child(wire, iterm(2, 1, 0));
    r.forest.append_child(root, ROUTE_REQ{});
    r.node_map.insert(0, node(0));
    // Negative keys are stored next to positive ones, here and in id_set.
    r.node_map.insert(-5, node(6));
    r.id_set.insert(3);
    r.id_set.insert(-1);
    return r;
}

MACROS macros() {
    MACROS m;
    m.macros.push_back(MACROS::MACRO_DATA{{node(2), node(3)},
                                          {{0, 0, 0}, {0, 1, 0}},
                                          MACROS::HEAD_INDEX(0),
                                          1,
                                          2,
                                          MACROS::ZMODE::Physical,
                                          MACROS::TYPE::ALM});
    // The empty optional still takes up macro id 1, while macro_for_node refers to macro 0 alone,
    // from its members 2 and 3.
    m.macros.push_back(std::nullopt);
    m.macro_for_node = {MACRO_ID(), MACRO_ID(), MACRO_ID(0), MACRO_ID(0), MACRO_ID(), MACRO_ID(), MACRO_ID(), MACRO_ID()};
    return m;
}

}  // namespace

STATE fixture_state() {
    // No builder reads this state, so the order of the assignments is free.
    STATE s;
    s.symbol_table = symbol_table();
    s.device = device();
    s.netlist = netlist();
    s.constraints = constraints();
    s.raw_constraints = raw_constraints();
    s.placement = placement();
    s.routing = routing();
    s.float_placement = float_placement();
    s.macros = macros();
    return s;
}
