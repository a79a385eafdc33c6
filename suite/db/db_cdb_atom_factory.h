#pragma once
// Creation of atoms. The factory makes an atom of a type with a fresh id, outside any netlist;
// with its standard terminals it is ready to connect. Ports and blackboxes are made in place,
// since their terminals follow the netlist they belong to.
#include "db/db_cdb_atom.h"

#include <string>

class CDB_ATOM_FACTORY {
public:
    // Standard terminals by type: a LUT has inputs DATAA..DATAF and COMBOUT; a register D, CLK,
    // ENA, ACLR and REGOUT; LUTRAMs data, address, write enable, clock and data out; block RAMs
    // the same and a read enable; a
    // MAC two operands, a clock and a result; I/O buffers and clock buffers one input and one
    // output; a clock gate a clock and an enable in, a gated clock out; a PLL a reference clock
    // in and one clock out; GND and VCC one output. Ports and blackboxes get none here. A
    // register's default device element is the core register site (DEV_ELEMENT_FF).
    static CDB_ATOM_NODE* create_node(CDB_ATOM_TYPE type, bool with_standard_terminals);
};

// An input or output port atom of the netlist with the given port number, added to it.
CDB_ATOM_NODE* cdb_create_port(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE port_type, uint32_t number,
                               std::string name);
// A blackbox in the parent netlist instantiating the child, with one boundary input per input
// port of the child and one boundary output per output port (terminal i in slot i).
CDB_ATOM_BLACKBOX* cdb_create_blackbox(CDB_ATOM_NETLIST* parent, CDB_ATOM_NETLIST* child, std::string name);
