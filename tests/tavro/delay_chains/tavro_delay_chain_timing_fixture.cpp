/*
 * Builds a small timing netlist over the test environment's atom netlist, so that a case can lay
 * out exactly the atoms, nodes and edges it needs. open_timing comes first: it opens the device
 * and hands a new timing netlist to the process-wide manager. The add_ methods then create atoms
 * or terminals and connect them, and node and edge turn these into timing structure through m_tdb.
 * The manager owns that netlist; m_tdb only borrows it until TearDown.
 */
#include "tavro_delay_chain_timing_fixture.h"

#include "db/db_cut_register_kind.h"

#include <memory>

// The timing netlist was built over the environment's atom netlist, so it is deleted before the
// base class teardown runs.
void TAVRO_DELAY_CHAIN_TIMING_FIXTURE::TearDown() {
    TDB_MANAGER::get()->delete_tdb_netlist();
    m_tdb = nullptr;
    TAVRO_DELAY_CHAIN_FIXTURE::TearDown();
}

void TAVRO_DELAY_CHAIN_TIMING_FIXTURE::open_timing(DEV_FAMILY_ENUM family,
                                                   std::initializer_list<std::pair<int, bool>> booleans) {
    std::vector<std::pair<int, bool>> all = {{53, true}};
    // Each listed chain type is switched on through device boolean 1000 + type, so type 12 becomes
    // 1012.
    for (int type : {12, 13, 14, 15, 16, 144, 145, 146, 147, 294, 296, 430, 431, 446, 447, 448, 449}) all.emplace_back(1000 + type, true);
    all.insert(all.end(), booleans.begin(), booleans.end());
    open_with_device_booleans(family, all);
    auto netlist = std::make_unique<TDB_NETLIST>(env()->get_atom_netlist());
    // The raw pointer is taken before the move, which leaves the unique_ptr empty.
    m_tdb = netlist.get();
    TDB_MANAGER::get()->set_tdb_netlist(std::move(netlist));
}

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_TIMING_FIXTURE::add_atom(CDB_ATOM_TYPE type) {
    auto* atom = new CDB_ATOM_NODE(type, CDB_ATOM_NODE::get_next_id());
    atom->set_instance_name("a" + std::to_string(atom->get_id()));
    env()->get_atom_netlist()->add_node(atom);
    return atom;
}

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_TIMING_FIXTURE::add_register(CDB_ATOM_OTERM* data, int kind) {
    CDB_ATOM_NODE* reg = add_atom(CDB_ATOM_TYPE_FF);
    reg->add_oterm(DB_OPORT_REGOUT);
    env()->get_atom_netlist()->connect(reg->add_iterm(DB_PORT_D), data);
    if (kind != 0) CUT_REGISTER_UTIL::set_register_kind(reg, CUT_REGISTER_KIND(kind));
    return reg;
}

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_TIMING_FIXTURE::add_lcell(CDB_ATOM_OTERM* data) {
    CDB_ATOM_NODE* cell = add_atom(CDB_ATOM_TYPE_LCELL_COMB);
    cell->add_oterm(DB_OPORT_COMBOUT);
    env()->get_atom_netlist()->connect(cell->add_iterm(DB_PORT_DATAA), data);
    return cell;
}

CDB_ATOM_ITERM* TAVRO_DELAY_CHAIN_TIMING_FIXTURE::add_output_enable(CDB_ATOM_NODE* obuf, CDB_ATOM_OTERM* source) {
    CDB_ATOM_ITERM* enable = obuf->add_iterm(DB_PORT_OE);
    env()->get_atom_netlist()->connect(enable, source);
    return enable;
}

int32_t TAVRO_DELAY_CHAIN_TIMING_FIXTURE::node(uint32_t flags, TDB_STA_NODE_TYPE type, CDB_ATOM_ITERM* iterm,
                                               CDB_ATOM_OTERM* oterm) {
    return m_tdb->add_node(flags, type, iterm, oterm);
}

int32_t TAVRO_DELAY_CHAIN_TIMING_FIXTURE::register_node(CDB_ATOM_NODE* reg) {
    return node(TDB_NODE_REGISTER, TDB_STA_OUTPUT, reg->get_input_term_by_type(DB_PORT_D),
                reg->get_output_term_by_type(DB_OPORT_REGOUT));
}

TDB_EDGE* TAVRO_DELAY_CHAIN_TIMING_FIXTURE::edge(int32_t src, int32_t dst, int32_t slack) {
    const int32_t id = m_tdb->add_edge(TDB_EDGE_KIND_DATA, src, dst, nullptr);
    m_tdb->finish_structure();
    TDB_EDGE* added = m_tdb->get_edge(id);
    // The slack goes on the edge fetched by id after the structure was finished with that edge in
    // it.
    added->set_slack(slack);
    return added;
}
