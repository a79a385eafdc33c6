// Names of atom terminals: the port types' WYSIWYG names and symbols, and the instance-name
// objects of atoms and output terminals.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_hdb_namespace.h"
#include "db/db_port_type_symbols.h"
#include "project/project_netlist_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(DbCdbAtomNames, PortTypesHaveOneWysiwygNameAndSymbolEach) {
    CDB_ATOM_NETLIST netlist("top");
    PROJECT_NETLIST_BUILDER b(&netlist);
    CDB_ATOM_NODE* r = b.reg("r", nullptr, nullptr);
    // The literal 0x2 is only a mask for the cell; the checks below look at its terminals and not
    // at its function.
    CDB_ATOM_NODE* l = b.lut("l", std::vector<CDB_ATOM_OTERM*>{out(r)}, 0x2);
    EXPECT_STREQ(r->get_input_term_by_type(DB_PORT_D)->get_wysiwyg_port_name(), "d");
    EXPECT_STREQ(r->get_input_term_by_type(DB_PORT_CLK)->get_wysiwyg_port_name(), "clk");
    EXPECT_STREQ(out(r)->get_wysiwyg_port_name(), "q");
    EXPECT_STREQ(l->get_input_term_by_type(DB_PORT_DATAA)->get_wysiwyg_port_name(), "dataa");
    EXPECT_STREQ(out(l)->get_wysiwyg_port_name(), "combout");
    EXPECT_STREQ(dsym_enum_to_string(DB_PORT_DATAA), "DB_IPORT_DATAA");
    EXPECT_STREQ(dsym_enum_to_string(DB_OPORT_REGOUT), "DB_OPORT_REGOUT");
    // A value outside the enumeration gives an empty string and not a null pointer, since
    // EXPECT_STREQ with "" fails on null. Callers can therefore print the result for an unknown
    // type.
    EXPECT_STREQ(dsym_enum_to_string(static_cast<DB_INPUT_PORT_TYPE>(12345)), "");
    EXPECT_STREQ(db_input_port_wysiwyg_name(static_cast<DB_INPUT_PORT_TYPE>(12345)), "");

    // insert().second is false for a name already in the set, so two types sharing one name fail
    // here. Inputs and outputs have separate sets because one name may serve on both sides.
    std::set<std::string> inputs, outputs;
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<DB_INPUT_PORT_TYPE>::entries()) {
        const auto type = static_cast<DB_INPUT_PORT_TYPE>(entry.value);
        EXPECT_TRUE(inputs.insert(db_input_port_wysiwyg_name(type)).second) << entry.name;
        // The round trip through the symbol must give back the same type, which would fail if two
        // types shared a symbol.
        EXPECT_EQ(dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(dsym_enum_to_symbol(type)), type) << entry.name;
    }
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<DB_OUTPUT_PORT_TYPE>::entries()) {
        const auto type = static_cast<DB_OUTPUT_PORT_TYPE>(entry.value);
        EXPECT_TRUE(outputs.insert(db_output_port_wysiwyg_name(type)).second) << entry.name;
        EXPECT_EQ(dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(dsym_enum_to_symbol(type)), type) << entry.name;
    }
    // The empty name is the answer for an unknown value, so finding it here would mean a listed
    // type without a name.
    EXPECT_EQ(inputs.count(""), 0u);
    EXPECT_EQ(outputs.count(""), 0u);
}

TEST(DbCdbAtomNames, InstanceNameObjectsFollowTheAtomsHierarchy) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NETLIST* child = netlist.create_owned_netlist("child");
    CDB_ATOM_NODE* inner = PROJECT_NETLIST_BUILDER(child).reg("r", nullptr, nullptr);
    // The blackbox places child inside top, which is what puts "box" before "r" in the path
    // expected below.
    cdb_create_blackbox(&netlist, child, "box");
    CDB_ATOM_NODE* top_reg = PROJECT_NETLIST_BUILDER(&netlist).reg("t", nullptr, nullptr);
    HDB_NAMESPACE names("compile");

    EXPECT_EQ(cdb_find_instance_name(&names, inner), nullptr) << "nothing made by a search";
    EXPECT_EQ(names.num_instance_names(), 0u);
    HDB_INSTANCE_NAME* name = cdb_get_or_create_instance_name(&names, inner);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->get_short_hpath(), "box|r");
    EXPECT_EQ(name->get_short_hpath(), inner->get_string_hpath());
    EXPECT_EQ(name->get_parent()->get_name(), "box");
    EXPECT_EQ(cdb_get_or_create_instance_name(&names, inner), name) << "made once";
    EXPECT_EQ(cdb_find_instance_name(&names, inner), name);
    EXPECT_EQ(cdb_get_or_create_instance_name(&names, out(inner)), name) << "an output is named by its atom";
    EXPECT_EQ(cdb_find_instance_name(&names, out(inner)), name);
    // Two objects exist after one request: "box|r" and its parent "box", made on the way. The
    // repeated requests and the output terminal added none.
    EXPECT_EQ(names.num_instance_names(), 2u);

    EXPECT_EQ(cdb_find_instance_name(&names, top_reg), nullptr);
    EXPECT_EQ(cdb_get_or_create_instance_name(&names, top_reg)->get_short_hpath(), "t");
    EXPECT_EQ(cdb_get_or_create_instance_name(nullptr, top_reg), nullptr);
    // The cast picks the overload for output terminals; a bare nullptr would not say whether an
    // atom or a terminal is meant.
    EXPECT_EQ(cdb_find_instance_name(&names, static_cast<const CDB_ATOM_OTERM*>(nullptr)), nullptr);
}

}  // namespace
