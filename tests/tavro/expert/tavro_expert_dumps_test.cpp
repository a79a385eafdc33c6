// The netlist dumps: which files each dump writes under its option, and the JSON form.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "expert/tavro_expert.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Checks the netlist dumps of the expert through two kinds of evidence: the journal, which records
// the calls to the dump writers with their paths, and the JSON file, which is read back from disk.
// Each test has its own folder, and the facade's dump path base inside it is the prefix of the
// expected file names. The base is set before the run opens, and the journal is cleared afterwards
// so that it starts with the test's own calls.
struct TavroNetlistDumps : testing::Test {
    TEST_CMP_FACADE facade;
    std::filesystem::path folder;

    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = test_temp_folder() / test->name();
        // A file left by an earlier run would upset the check that no JSON was written, or be read
        // back in place of a new one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        facade.set_dump_path_base((folder / "top").string());
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    std::string base() const { return (folder / "top").string(); }
    // The dump writers called, with their paths.
    static std::vector<JOURNAL_ENTRY> writers() {
        std::vector<JOURNAL_ENTRY> found;
        for (const JOURNAL_ENTRY& entry : journal_entries())
            if (entry.operation.find("dump") != std::string::npos) found.push_back(entry);
        return found;
    }
    std::vector<JOURNAL_ENTRY> dump_of(const std::string& name) const {
        // One dump is two calls in this order. For the name post_place the paths end in
        // top.post_place and top.post_place.atm.
        return {{"CUT_ATOM_DUMPER::dump_current_atom_netlist", base() + "." + name + ", true, true"},
                {"FITCC_DESIGN::dump_current_atom_netlist_to_atm_file", base() + "." + name + ".atm"}};
    }
};

TEST_F(TavroNetlistDumps, WritesTheDumpOnlyUnderItsOption) {
    struct CASE {
        const char* name;
        const char* option;
        const char* value;  // of the option; "" = not set
        bool written;
    };
    for (const CASE& c : {CASE{"option on", "dump_lutrom_fixup", "on", true},
                          CASE{"option off", "dump_lutrom_fixup", "off", false},
                          CASE{"option not set", "dump_lutrom_fixup", "", false},
                          CASE{"no option", "", "", true}}) {
        SCOPED_TRACE(c.name);
        journal_clear();
        // Values outlast a case, since the state is reset only in the teardown. The third case
        // therefore writes an empty value over the off of the second. The last case has no option
        // name to set, and its dump is written unconditionally.
        if (*c.option) cfg_set_value(c.option, c.value);
        TAVRO_EXPERT::get()->dump_netlist(c.option, "pre_lutrom_fixup_netlist");
        EXPECT_EQ(writers(), c.written ? dump_of("pre_lutrom_fixup_netlist") : std::vector<JOURNAL_ENTRY>{});
    }
    // No case switched debug_dump_netlist_to_json on, so not even the cases that wrote the dump
    // may leave a JSON file.
    EXPECT_FALSE(std::filesystem::exists(base() + ".pre_lutrom_fixup_netlist.json"));
}

TEST_F(TavroNetlistDumps, TheJsonDumpHoldsEveryAtomAndIsWrittenWhateverTheOption) {
    // A register on top drives a logic cell inside the child partition through the blackbox.
    CDB_ATOM_NETLIST* child = facade.netlist.create_owned_netlist("child");
    CDB_ATOM_NODE* port = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "a");
    CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    cell->set_instance_name("cell");
    child->add_node(cell);
    // Inside the child the cell's direct driver is the port, yet the dump is expected to name the
    // register outside.
    child->connect(cell->get_input_term_by_type(DB_PORT_DATAA), port->get_single_oterm());
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    reg->set_instance_name("reg");
    // Only the register gets a location and the zipi setting, so the cell shows the values written
    // without them: -1 and false.
    reg->set_location_index(7);
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    facade.netlist.add_node(reg);
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&facade.netlist, child, "box");
    // Boundary input 0 corresponds to the child's port made with index 0, which completes the path
    // from the register to the cell.
    facade.netlist.connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0), reg->get_single_oterm());
    cfg_set_on("debug_dump_netlist_to_json");
    // With the dump's own option off, the JSON file can only come from the JSON switch.
    cfg_set_off("dump_lutrom_fixup");

    TAVRO_EXPERT::get()->dump_netlist("dump_lutrom_fixup", "post_lutrom_fixup_netlist");
    EXPECT_TRUE(writers().empty());
    std::ifstream in(base() + ".post_lutrom_fixup_netlist.json");
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // Parsing throws on malformed text, so the text is checked first and printed if it is broken.
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document["netlist"], "top");
    // the atom inside the blackbox counts and is written too; the blackbox and the boundary are neither
    EXPECT_EQ(document["selected"], 2);
    // Keyed by name, so the order of the nodes in the file does not matter. Two nodes of one name
    // would collapse into one entry, which the size check then catches.
    std::map<std::string, nlohmann::json> nodes;
    for (const nlohmann::json& node : document["nodes"]) nodes[node["name"]] = node;
    ASSERT_EQ(nodes.size(), 2u) << text;
    EXPECT_EQ(nodes["reg"]["type"], "FF");
    EXPECT_EQ(nodes["reg"]["location"], 7);
    EXPECT_EQ(nodes["reg"]["zipi"], true);
    EXPECT_EQ(nodes["box|cell"]["zipi"], false);
    EXPECT_TRUE(nodes["reg"]["inputs"].empty());
    EXPECT_EQ(nodes["box|cell"]["type"], "LCELL_COMB");
    EXPECT_EQ(nodes["box|cell"]["location"], -1);
    // The driver is the register's id, not that of the child's port, so the writer has to follow
    // the connection out through the blackbox.
    const nlohmann::json expected_input = {{"port", int(DB_PORT_DATAA)}, {"index", 0}, {"driver", reg->get_id()}};
    EXPECT_EQ(nodes["box|cell"]["inputs"], nlohmann::json::array({expected_input})) << "the driver across the boundary";
}

TEST_F(TavroNetlistDumps, TheFinalPlacementDumpRunsUnderEitherSwitch) {
    struct CASE {
        const char* name;
        const char* final_placement;
        const char* echo_files;
        bool written;
    };
    // Either switch is enough: the first case leaves the echo option empty, and the second has the
    // placement option off.
    for (const CASE& c : {CASE{"final placement on", "on", "", true}, CASE{"echo files on", "off", "on", true},
                          CASE{"both off", "off", "off", false}}) {
        SCOPED_TRACE(c.name);
        journal_clear();
        cfg_set_value("fitcc_dump_final_placement", c.final_placement);
        cfg_set_value("vpr_print_placement_echo_files", c.echo_files);
        TAVRO_EXPERT::get()->dump_final_placement();
        std::vector<JOURNAL_ENTRY> expected;
        if (c.written) {
            expected = dump_of("post_place");
            // The annotated locations must be written before the two netlist files, because the
            // lists are compared in order. Their file has a fixed name in the folder and does not
            // take the top prefix.
            expected.insert(expected.begin(),
                            {"FITCC_DESIGN::dump_locations_annotated_on_atoms",
                             (folder / "fitcc_final_placement.echo").string()});
        }
        EXPECT_EQ(writers(), expected);
    }
}

}  // namespace
