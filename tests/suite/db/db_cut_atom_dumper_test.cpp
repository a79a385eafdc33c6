// The atom-netlist text dump: one line per atom sorted by id, child netlists included, with the
// location of a placed atom and each connected input's driver; both suite entries write it.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut_atom_dumper.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Builds a small two-level netlist by hand, has each of the two dump entries write it to a file of
// its own, and compares each file's whole text with one expected string. Line order and driver
// numbers both rest on atom ids, so the order in which the test creates its atoms is part of the
// expected text.
std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

TEST(CutAtomDumper, BothEntriesWriteTheNetlistSortedWithLocationsAndDrivers) {
    // The literal ids 1 to 4 below hold only if counting starts here, whatever atoms earlier tests
    // in the process created.
    CDB_ATOM_NODE::reset_id_counter(1);
    CDB_ATOM_NETLIST top{"top"};
    CDB_ATOM_NETLIST* child = top.create_owned_netlist("child");
    CDB_ATOM_NODE* in = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "in");  // id 1
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);  // id 2
    reg->set_instance_name("reg");
    child->add_node(reg);
    child->connect(reg->get_input_term_by_type(DB_PORT_D), in->get_single_oterm());
    reg->set_location_index(42);
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);  // id 3
    lut->set_instance_name("lut");
    top.add_node(lut);
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&top, child, "sub");  // id 4
    top.connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0), lut->get_single_oterm());
    // Atoms of the child carry the box's instance name, "sub", not the netlist name "child".
    // "20[0]=1" is an input port and bit, then the driving atom's id.
    const std::string expected = "1 PORT_IN sub|in\n2 FF sub|reg @42 20[0]=1\n3 LCELL_COMB lut\n4 BLACKBOX sub 9000[0]=3\n";

    CDB_CHIP_DB_ENTRY chip{29};
    chip.set_atom_netlist(&top);
    const std::filesystem::path current = test_temp_folder() / "current.echo", given = test_temp_folder() / "given.echo";
    CUT_ATOM_DUMPER(&chip).dump_current_atom_netlist(FIO_PATH(current.string()), true, true);
    cut_dump_atom_netlist(FIO_PATH(given.string()), &top, true, true);
    EXPECT_EQ(text_of(current), expected);
    EXPECT_EQ(text_of(given), expected);
}

}  // namespace
