/*
 * Builds registers with hand-written clock routes and translates between atoms, routing-graph
 * nodes and routing-database nodes for the pulse-width tests. Elements are first looked up in the
 * device's routing graph, then zipi writes them as a route from the top clock buffer to a
 * register's clock input. The lookups go the other way, climbing from that input through parent
 * nodes. The routing, the atom data and the current device are shared with the code under test, so
 * a run must be open before these helpers are used.
 */
#include "tavro_tbff_pulse_fixture.h"

#include "atm/atm_cga.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/route/fitter_route_writer.h"
#include "project/project_netlist_builder.h"

std::vector<std::pair<std::string, int32_t>> TBFF_PULSE_PROBE::group(int32_t pmux) const {
    std::vector<std::pair<std::string, int32_t>> members;
    // An unknown pmux gives an empty list rather than a failure, so a comparison with the expected
    // members reports it.
    if (const auto found = m_pmux_groups.find(pmux); found != m_pmux_groups.end())
        for (const TBFF_REGISTER& reg : found->value) members.emplace_back(reg.m_atom->get_instance_name(), reg.m_pmux_id);
    return members;
}

// A second call for the same pmux appends to its group, and the level given last holds for the
// whole group.
void TBFF_PULSE_PROBE::add_group(int32_t pmux, CDB_ATOM_NODE* atom, int level, int32_t kind) {
    m_pmux_groups.insert(pmux, std::vector<TBFF_REGISTER>{}).first->value.emplace_back(atom, node_of(atom), kind, pmux);
    m_pmux_to_pw.insert(pmux, level).first->value = level;
}

TDB_NODE* TBFF_PULSE_PROBE::node_of(const CDB_ATOM_NODE* atom) const {
    return m_netlist->get_tdb_node_from_oterm(atom->get_output_term_by_type(DB_OPORT_REGOUT));
}

uint32_t TAVRO_TBFF_PULSE_FIXTURE::element(DEV_ELEMENT_ENUM kind, int x, int y, int index) {
    const DYGR_ROUTE_GRAPH* graph =
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_graph(0);
    const int64_t node = graph->find_node(DYGR_ROUTE_NODE(kind, x, y, index));
    // The expectation does not stop the test; a missing element comes back as a negative node cast
    // to unsigned.
    EXPECT_GE(node, 0) << kind << " at " << x << "," << y << "," << index;
    return uint32_t(node);
}

CDB_ATOM_NODE* TAVRO_TBFF_PULSE_FIXTURE::zipi(const std::string& name, int level, const std::vector<uint32_t>& clock_route,
                                              CDB_ATOM_NETLIST* netlist) {
    CDB_ATOM_NETLIST* home = netlist ? netlist : &facade->netlist;
    CDB_ATOM_OTERM* source = out(clock);
    // Relies on child_netlist creating the port before any register, so that it is the first raw
    // node.
    if (netlist) source = out(*netlist->begin_raw_node_list());  // the child's input port
    CDB_ATOM_NODE* reg = PROJECT_NETLIST_BUILDER(home).reg(name, source, source);
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    cga_current_interface()->set_time_data(reg, CGA_TIME_BORROW, 1);
    cga_current_interface()->set_enum_data(reg, TBFF_PULSE_WIDTH_PARAMETER, level);
    CDB_RE_ROUTING& routing = *env()->get_chip_db_entry()->get_routing();
    CDB_RE_ROUTING_MODIFIER modifier(&routing, "tbff");
    // The route starts at the top clock buffer even for a register in a child netlist, whose
    // logical source is the child's port.
    ROUTE_WRITER(modifier, routing).write(out(clock), clock_route, reg->get_input_term_by_type(DB_PORT_CLK));
    return reg;
}

CDB_ATOM_NETLIST* TAVRO_TBFF_PULSE_FIXTURE::child_netlist() {
    CDB_ATOM_NETLIST* child = facade->netlist.create_owned_netlist("frozen");
    cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "clk");
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&facade->netlist, child, "frozen_box");
    PROJECT_NETLIST_BUILDER(&facade->netlist).connect(box, DB_PORT_BOUNDARY_IN, out(clock));
    return child;
}

int32_t TAVRO_TBFF_PULSE_FIXTURE::clock_term_node(const CDB_ATOM_NODE* reg) const {
    return env()->get_chip_db_entry()->get_routing()->iterm_node(reg->get_input_term_by_type(DB_PORT_CLK));
}

int32_t TAVRO_TBFF_PULSE_FIXTURE::route_node_of(const CDB_ATOM_NODE* reg, uint32_t graph_node) const {
    const CDB_RE_ROUTING& routing = *env()->get_chip_db_entry()->get_routing();
    // Climbs towards the source, so the match nearest the register is returned, or CDB_RE_NONE if
    // the element is not on its route.
    for (int32_t node = clock_term_node(reg); node != CDB_RE_NONE; node = routing.parent_node(node))
        if (routing.nodes[size_t(node)].value == cdb_re_wire_element(graph_node)) return node;
    return CDB_RE_NONE;
}

int TAVRO_TBFF_PULSE_FIXTURE::level_of(const CDB_ATOM_NODE* atom) {
    int level = -1;
    cga_current_interface()->get_enum_data(atom, TBFF_PULSE_WIDTH_PARAMETER, &level);
    return level;
}
