// The routing dump file holds the routing's debug dump in the skip view.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_re_modifier.h"
#include "frame/tavro_routing_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(TavroRoutingDump, WritesTheDebugDumpOfTheSkipView) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    netlist.add_node(lut);
    CDB_RE_ROUTING routing;
    // The inner call inserts the source for the LUT output, and its result is the parent under
    // which the outer call appends 5.
    CDB_RE_ROUTING_MODIFIER(&routing, "test").append_child(
        CDB_RE_ROUTING_MODIFIER(&routing, "test").insert_source(lut->get_single_oterm()), 5);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tavro_routing_dump_test.echo";
    tavro_dump_re_routing(routing, file.string());

    std::ostringstream expected;
    // The expected text comes from a direct dump with the same view, so a change of the dump
    // format does not break this test, while a different view in the file writer does.
    routing.debug_dump(expected, CDB_RE_ROUTING_ZIPI_SKIP{});
    std::ifstream written(file);
    std::ostringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), expected.str());
    std::filesystem::remove(file);

    // Nothing is checked afterwards: the call passes by returning normally when the folder does
    // not exist.
    tavro_dump_re_routing(routing, "/nonexistent-folder/dump.echo");  // no file, no failure
}

}  // namespace
