// The logical RAM of a RAM atom: the atom's name up to its first '~', under its netlist's
// hierarchy, as an instance name of the current design.
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_ram.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"

#include <gtest/gtest.h>

namespace {

// Places RAM atoms at the top level and inside a boxed child netlist, then asks for the logical
// name of each. Slices whose names differ only after the first '~' must share one instance name
// object, which is created in the current design's namespace on the first request and found again
// afterwards. The lookup depends on a process-wide design, so the order of the steps matters.
CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const char* name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, false);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

TEST(DbCutRamLogicalName, NameUpToTheFirstTildeUnderTheHierarchy) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NETLIST* child = netlist.create_owned_netlist("child");
    const CDB_ATOM_NODE* inner = add_atom(*child, CDB_ATOM_TYPE_RAM, "mem~0~a");
    // The box's instance name supplies the hierarchy level, so the inner RAM becomes "box|mem" and
    // not "child|mem".
    cdb_create_blackbox(&netlist, child, "box");
    const CDB_ATOM_NODE* top_a = add_atom(netlist, CDB_ATOM_TYPE_RAM, "mem~0");
    const CDB_ATOM_NODE* top_b = add_atom(netlist, CDB_ATOM_TYPE_RAM, "mem~1");
    const CDB_ATOM_NODE* plain = add_atom(netlist, CDB_ATOM_TYPE_RAM, "whole");
    const CDB_ATOM_NODE* lutram = add_atom(netlist, CDB_ATOM_TYPE_LUTRAM, "mem~2");

    // This has to come before create_design, as a lookup without a design must return null.
    EXPECT_EQ(CUT_RAM_UTIL::get_logical_name(top_a), nullptr) << "no current design";
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    // Taken as a baseline because only the growth matters: two lookups for "mem" may add one name.
    const size_t names_before = design->get_namespace().num_instance_names();

    HDB_INSTANCE_NAME* top = CUT_RAM_UTIL::get_logical_name(top_a);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->get_short_hpath(), "mem");
    EXPECT_EQ(CUT_RAM_UTIL::get_logical_name(top_b), top) << "one logical RAM, one name";
    EXPECT_EQ(design->get_namespace().num_instance_names(), names_before + 1) << "made once";
    const HDB_INSTANCE_NAME* nested = CUT_RAM_UTIL::get_logical_name(inner);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->get_short_hpath(), "box|mem");
    EXPECT_NE(nested, top);
    EXPECT_EQ(CUT_RAM_UTIL::get_logical_name(plain)->get_short_hpath(), "whole");
    EXPECT_EQ(CUT_RAM_UTIL::get_logical_name(lutram), nullptr) << "not a RAM";
    EXPECT_EQ(CUT_RAM_UTIL::get_logical_name(nullptr), nullptr);
    // The root is shared by the process, so the design is dropped for the tests that follow.
    KHD_ROOT::get()->reset();
}

}  // namespace
