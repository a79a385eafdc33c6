/*
 * Turns short calls into atoms, terminals and nets of one netlist, which the builder reaches
 * through a plain pointer and does not delete. The step functions name an atom, put it in that
 * netlist and wire its inputs through connect(), so a driver has to exist before the call that
 * uses it, while a sink may stay open and be wired later. project_new_design() makes the empty
 * design whose netlist such a builder then fills.
 */
#include "project/project_netlist_builder.h"

#include "db/db_cdb_atom_factory.h"

CDB_ATOM_NODE* PROJECT_NETLIST_BUILDER::atom(CDB_ATOM_TYPE type, std::string name) {
    CDB_ATOM_NODE* created = CDB_ATOM_FACTORY::create_node(type, true);
    created->set_instance_name(std::move(name));
    m_netlist->add_node(created);
    return created;
}

CDB_ATOM_NODE* PROJECT_NETLIST_BUILDER::lut(std::string name, std::span<CDB_ATOM_OTERM* const> inputs, uint64_t mask,
                                            std::span<const DB_INPUT_PORT_TYPE> ports) {
    CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false);
    cell->set_instance_name(std::move(name));
    // Terminals are added one by one here, an input for each entry, null ones included. The ports
    // are indexed without a check, so there must be at least as many as inputs.
    for (size_t i = 0; i < inputs.size(); ++i) cell->add_iterm(ports[i]);
    cell->add_oterm(DB_OPORT_COMBOUT);
    m_netlist->add_node(cell);
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] != nullptr) connect(cell, ports[i], inputs[i]);
    }
    CDB_LUTMASK lut_mask;
    // Null entries count towards the input count too, so the mask covers the combinations of all
    // the ports: two inputs give four bits, 0 to 3.
    lut_mask.set_value(static_cast<uint32_t>(inputs.size()), mask);
    CDB_ATOM_DYNAMIC::set_lutmask(cell, lut_mask);
    return cell;
}

CDB_ATOM_NODE* PROJECT_NETLIST_BUILDER::reg(std::string name, CDB_ATOM_OTERM* data, CDB_ATOM_OTERM* clock) {
    CDB_ATOM_NODE* ff = atom(CDB_ATOM_TYPE_FF, std::move(name));
    // Null data leaves D open, so registers that form a loop can be made first and connected
    // afterwards.
    if (data != nullptr) connect(ff, DB_PORT_D, data);
    if (clock != nullptr) connect(ff, DB_PORT_CLK, clock);
    return ff;
}

CDB_ATOM_NODE* PROJECT_NETLIST_BUILDER::clock_buffer(std::string name, CDB_ATOM_OTERM* source) {
    CDB_ATOM_NODE* buffer = atom(CDB_ATOM_TYPE_CLKBUF, std::move(name));
    connect(buffer, DB_PORT_DATAA, source);
    return buffer;
}

void PROJECT_NETLIST_BUILDER::connect(CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, CDB_ATOM_OTERM* driver) {
    m_netlist->connect(sink->get_input_term_by_type(port), driver);
}

CDB_ATOM_NODE* PROJECT_NETLIST_BUILDER::input_pin(const std::string& name, uint32_t number) {
    CDB_ATOM_NODE* port = cdb_create_port(m_netlist, CDB_ATOM_TYPE_PORT_IN, number, name);
    // The port keeps the plain name; the suffixes keep the pad and buffer names apart from it.
    CDB_ATOM_NODE* pad = atom(CDB_ATOM_TYPE_IO_PAD, name + "~pad");
    connect(pad, DB_PORT_PAD_IN, out(port));
    CDB_ATOM_NODE* buffer = atom(CDB_ATOM_TYPE_IO_IBUF, name + "~ibuf");
    connect(buffer, DB_PORT_DATAA, out(pad));
    return buffer;
}

CDB_ATOM_NODE* PROJECT_NETLIST_BUILDER::output_pin(const std::string& name, uint32_t number, CDB_ATOM_OTERM* driver) {
    CDB_ATOM_NODE* buffer = atom(CDB_ATOM_TYPE_IO_OBUF, name + "~obuf");
    if (driver != nullptr) connect(buffer, DB_PORT_DATAA, driver);
    CDB_ATOM_NODE* pad = atom(CDB_ATOM_TYPE_IO_PAD, name + "~pad");
    connect(pad, DB_PORT_PAD_IN, out(buffer));
    CDB_ATOM_NODE* port = cdb_create_port(m_netlist, CDB_ATOM_TYPE_PORT_OUT, number, name);
    m_netlist->connect(port->get_single_iterm(), out(pad));
    return pad;
}

std::unique_ptr<PROJECT_DESIGN> project_new_design(const char* name, int base_family) {
    auto design = std::make_unique<PROJECT_DESIGN>();
    // Name "noc" with family 29 gives "noc_f29".
    design->name = std::string(name) + "_f" + std::to_string(base_family);
    design->base_family = base_family;
    design->netlist = std::make_unique<CDB_ATOM_NETLIST>("top");
    return design;
}
