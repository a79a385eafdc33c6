/*
 * Stores tools under a namespace's name and a category number and reads them back. The store is
 * shared: the static set_tool fills it, a TSET_UTIL made for a namespace looks things up in it,
 * and reset() empties it. A lookup that finds nothing gives a tool with an empty directory and no
 * netlist type.
 */
#include "tpi/tpi_tset.h"

#include "db/db_hdb_namespace.h"

#include <gtest/gtest.h>

namespace {

TEST(TpiTset, ToolsAreKeptByNamespaceNameAndCategory) {
    HDB_NAMESPACE top("top");
    HDB_NAMESPACE other("other");
    TSET_UTIL::set_tool(top, 2, TSET_TOOL("/out/eda", ETI_EDA_NETLIST_TYPE_VHDL));
    TSET_UTIL::set_tool(top, 2, TSET_TOOL("/out/eda2", ETI_EDA_NETLIST_TYPE_VERILOG));  // replaces
    struct CASE {
        const HDB_NAMESPACE* ns;
        int category;
        const char* output_dir;
        ETI_EDA_NETLIST_TYPE type;
    };
    // A second object with the same name finds the same tool.
    const HDB_NAMESPACE again("top");
    const CASE cases[] = {
        {&top, 2, "/out/eda2", ETI_EDA_NETLIST_TYPE_VERILOG},
        {&again, 2, "/out/eda2", ETI_EDA_NETLIST_TYPE_VERILOG},
        {&top, 3, "", ETI_EDA_NETLIST_TYPE_NONE},
        {&other, 2, "", ETI_EDA_NETLIST_TYPE_NONE},
        {nullptr, 2, "", ETI_EDA_NETLIST_TYPE_NONE},
    };
    for (const CASE& c : cases) {
        const TSET_TOOL tool = TSET_UTIL(c.ns).get_tool(c.category);
        EXPECT_EQ(tool.output_dir(), c.output_dir);
        EXPECT_EQ(tool.get_eda_netlist_type(), c.type);
    }
    TSET_UTIL::reset();
    EXPECT_EQ(TSET_UTIL(&top).get_tool(2).output_dir(), "");
}

}  // namespace
