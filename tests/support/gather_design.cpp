/*
 * Builds the child netlist with its ports and register first, because the blackbox at the top is
 * created from it, then wires the top level and places two of the atoms by the block ids that the
 * place-info builder hands out.
 */
#include "gather_design.h"

#include "db/db_cdb_atom_factory.h"

namespace {

CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type, const char* name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist->add_node(atom);
    return atom;
}

}  // namespace

GATHER_DESIGN::GATHER_DESIGN() {
    CDB_ATOM_NETLIST* child = top.create_owned_netlist("child");
    CDB_ATOM_NODE* port_in = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "d");
    CDB_ATOM_NODE* port_out = cdb_create_port(child, CDB_ATOM_TYPE_PORT_OUT, 0, "q");
    reg = add_atom(child, CDB_ATOM_TYPE_FF, "reg");
    // connect takes the reading input first and the driving output second.
    child->connect(reg->get_input_term_by_type(DB_PORT_D), port_in->get_single_oterm());
    child->connect(port_out->get_single_iterm(), reg->get_single_oterm());

    lut = add_atom(&top, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    box = cdb_create_blackbox(&top, child, "box");
    sink = add_atom(&top, CDB_ATOM_TYPE_FF, "sink");
    top.connect(box->get_single_iterm(), lut->get_single_oterm());
    top.connect(sink->get_input_term_by_type(DB_PORT_D), box->get_single_oterm());
    sink->get_input_term_by_type(DB_PORT_D)->set_inverted(true);
    // The ground output comes from the top netlist itself; its node is kept in gnd so that a test
    // can name the driver of the enable.
    CDB_ATOM_OTERM* ground = top.get_gnd_oterm();
    top.connect(sink->get_input_term_by_type(DB_PORT_ENA), ground);
    gnd = ground->get_my_node();

    DYGR_PLACE_INFO_BUILDER builder(3, 2);
    // An atom's location index is the id of a place block, so the ids of the first and third
    // blocks are kept for the LUT and the inner register.
    const DEV_GID first = builder.add_block(DEV_ELEMENT_LCELL_COMB, 0, 0, 0, 0);
    builder.add_block(DEV_ELEMENT_LCELL_COMB, 1, 0, 0, 0);
    const DEV_GID third = builder.add_block(DEV_ELEMENT_LCELL_COMB, 1, 0, 1, 0);
    grid = builder.build();
    lut->set_location_index(int32_t(first));
    reg->set_location_index(int32_t(third));
}
