// The checked terminal of a routing's port-table entry.
#include "cdb_re_routing_detail_sys.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_re_modifier.h"
#include "internal_error_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// src.combout -> lut.dataa: port 0 the output, port 1 the input.
struct ONE_CONNECTION {
    // Declared first because add() uses it while src and lut are being initialised. It is also
    // destroyed last, after the routing that is attached to it.
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* src = add(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_RE_ROUTING routing;
    ONE_CONNECTION() {
        routing.attach_atom_netlist(&netlist);
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        // The inner call runs first, as its result is the parent of the sink. That order gives the
        // output port entry 0 and the input entry 1.
        modifier.insert_sink(modifier.insert_source(src->get_single_oterm()), lut->get_input_term_by_type(DB_PORT_DATAA));
    }
    // Runs from the member initialisers, so it may touch only members declared before src.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    }
};

TEST(CdbReRoutingDetail, PortEntriesGiveTheirTerminalOfTheAskedKind) {
    ONE_CONNECTION net;
    EXPECT_EQ(cdb_re_routing_output_port_of(net.routing, 0), net.src->get_single_oterm());
    EXPECT_EQ(cdb_re_routing_input_port_of(net.routing, 1), net.lut->get_input_term_by_type(DB_PORT_DATAA));
}

// The entries 7 and -3 lie outside the two-entry table, yet they are expected to fail the same
// kind condition as an entry of the wrong kind.
TEST(CdbReRoutingDetail, AWrongKindAMissingEntryOrUnequalTablesStop) {
    const struct {
        const char* name;
        bool input;
        int32_t port;
        bool shorten_terminal_table;
        const char* condition;
    } cases[] = {
        {"an output entry asked as input", true, 0, false, "port_info[port_id].is_input_atom_port()"},
        {"an input entry asked as output", false, 1, false, "port_info[port_id].is_output_atom_port()"},
        {"no such entry", true, 7, false, "port_info[port_id].is_input_atom_port()"},
        {"a negative entry", false, -3, false, "port_info[port_id].is_output_atom_port()"},
        {"tables of unequal length", true, 1, true, "ports.size() == port_info.size()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ONE_CONNECTION net;
        // Leaves one terminal against two port_info records. Entry 1 asked as input would
        // otherwise succeed, so only the length check can stop this case.
        if (c.shorten_terminal_table) net.routing.ports.pop_back();
        // Returns the error that was raised, so that its condition text and file can be compared.
        const MSG_INTERNAL_ERROR_ABORT error = internal_error_of([&] {
            if (c.input) cdb_re_routing_input_port_of(net.routing, c.port);
            else cdb_re_routing_output_port_of(net.routing, c.port);
        });
        EXPECT_EQ(error.condition, c.condition);
        EXPECT_EQ(error.file, "h/cdb_re_routing_detail_sys");
    }
}

}  // namespace
