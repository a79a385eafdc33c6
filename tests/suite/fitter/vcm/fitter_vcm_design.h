#pragma once
// The smallest design with every routing shape the change manager handles: a LUT drives
// register c through wire 11 and a zipi register through wire 10; the zipi register sits on the
// routing and drives registers a and b below wire 20 (a register pair in the routing tree).
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"

#include <gtest/gtest.h>

// The design on a netlist and a routing attached to it (made by the caller).
struct VCM_TEST_SHAPES {
    static constexpr uint32_t WIRE_TO_ZIPI = 10;
    static constexpr uint32_t WIRE_TO_C = 11;
    static constexpr uint32_t WIRE_FROM_ZIPI = 20;

    CDB_ATOM_NETLIST& netlist;
    CDB_RE_ROUTING& routing;
    CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* zipi = add(CDB_ATOM_TYPE_FF, "zipi");
    CDB_ATOM_NODE* a = add(CDB_ATOM_TYPE_FF, "a");
    CDB_ATOM_NODE* b = add(CDB_ATOM_TYPE_FF, "b");
    CDB_ATOM_NODE* c = add(CDB_ATOM_TYPE_FF, "c");

    VCM_TEST_SHAPES(CDB_ATOM_NETLIST& design_netlist, CDB_RE_ROUTING& design_routing)
        : netlist(design_netlist), routing(design_routing) {
        zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
        zipi->set_location_index(static_cast<int32_t>(WIRE_TO_ZIPI | CDB_RE_WIRE_BIT));
        netlist.connect(d(zipi), out(lut));
        netlist.connect(d(c), out(lut));
        netlist.connect(d(a), out(zipi));
        netlist.connect(d(b), out(zipi));

        CDB_RE_ROUTING_MODIFIER m(&routing, "fixture");
        const int32_t source = m.insert_source(out(lut));
        m.insert_sink(m.append_child(source, WIRE_TO_ZIPI), d(zipi));
        m.insert_sink(m.append_child(source, WIRE_TO_C), d(c));
        const int32_t zipi_out = m.insert_source(out(zipi));
        const int32_t w20 = m.append_child(zipi_out, WIRE_FROM_ZIPI);
        m.insert_sink(w20, d(a));
        m.insert_sink(w20, d(b));
        EXPECT_TRUE(m.merge_at_routing_register(zipi));
    }

    static CDB_ATOM_ITERM* d(const CDB_ATOM_NODE* reg) { return reg->get_input_term_by_type(DB_PORT_D); }
    static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* atom) {
        return atom->is_lcell() ? atom->get_output_term_by_type(DB_OPORT_COMBOUT) : atom->get_output_term_by_type(DB_OPORT_REGOUT);
    }

private:
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const char* name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }
};

// The same on a netlist and chip entry of its own.
struct VCM_TEST_CHIP {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_CHIP_DB_ENTRY chip{29};
    VCM_TEST_CHIP() { chip.set_atom_netlist(&netlist); }
};
struct VCM_TEST_DESIGN : VCM_TEST_CHIP, VCM_TEST_SHAPES {
    VCM_TEST_DESIGN() : VCM_TEST_SHAPES(VCM_TEST_CHIP::netlist, *chip.get_routing()) {}
    using VCM_TEST_SHAPES::netlist;
};
