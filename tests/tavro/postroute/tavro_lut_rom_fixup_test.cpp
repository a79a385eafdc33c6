// The LUT-ROM fix-up: which LUTRAM cells it selects, what it disconnects and deletes, and the
// switches that keep it from running.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_expert.h"
#include "postroute/tavro_lut_rom_fixup.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

namespace {

// The option is registered, set and varied through this one constant, so the registration and the
// values stay on the same variable.
constexpr ACF_VARIABLE_TYPE_ENUM LUTROM_OPTION = 1233;
// A new LUTRAM atom is used as having no such input; a test that wants one adds it with add_iterm
// before connecting it.
constexpr DB_INPUT_PORT_TYPE PORT_35 = DB_INPUT_PORT_TYPE(35);

// The facade is given a pointer to the option interface, so whichever interface is set must stay
// alive while the fix-up can read it.
struct TavroLutRomFixup : testing::Test {
    TEST_CMP_FACADE facade;
    HDB_OPTION_INTERFACE options;

    void SetUp() override {
        ASSERT_TRUE(options.set_option(LUTROM_OPTION, "on"));
        facade.set_option_interface(&options);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // The atom belongs to the netlist once it is added. The returned pointer is a plain reference
    // to it, and is not usable after the fix-up deletes the atom.
    CDB_ATOM_NODE* add_atom(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        facade.netlist.add_node(atom);
        return atom;
    }
    // The setting is all that separates this register from an ordinary one made by add_atom with
    // the same type.
    CDB_ATOM_NODE* add_zipi_register(const std::string& name) {
        CDB_ATOM_NODE* reg = add_atom(CDB_ATOM_TYPE_FF, name);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return reg;
    }
    void connect(CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, CDB_ATOM_OTERM* source) {
        facade.netlist.connect(sink->get_input_term_by_type(port, 0), source);
    }
    static CDB_ATOM_OTERM* out(CDB_ATOM_NODE* atom) { return atom->oterm_slots()[0]; }
    // The terminal must exist, because the result of the lookup is dereferenced unchecked.
    static bool connected(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
        return atom->get_input_term_by_type(port, 0)->is_connected();
    }
    // Builds the argument text the journal records when the modification of this atom is reported,
    // for example "12, false, false" for id 12.
    static std::string modified(const CDB_ATOM_NODE* atom) { return std::to_string(atom->get_id()) + ", false, false"; }
};

// A cell must pass on type, name and idle select together. The first name has a "rom|" prefix, so
// the marker need not open the name; the logic cell carries the marker too and fails on its type
// alone.
TEST_F(TavroLutRomFixup, SelectsFitterCreatedLutramsWithAnIdleSelectInputAndDisconnectsTheirWriteSide) {
    CDB_ATOM_NODE* signal = add_atom(CDB_ATOM_TYPE_LCELL_COMB, "signal");
    // Selected: no input of port type 35. Its data comes from a zipi register with no other load,
    // its address from a zipi register that drives another atom too.
    CDB_ATOM_NODE* no_select = add_atom(CDB_ATOM_TYPE_LUTRAM, "rom|FITTER_CREATED_MLAB_CELL_0");
    CDB_ATOM_NODE* lone = add_zipi_register("lone");
    CDB_ATOM_NODE* shared = add_zipi_register("shared");
    connect(no_select, DB_PORT_RAM_DATA_IN, out(lone));
    connect(no_select, DB_PORT_RAM_ADDRESS, out(shared));
    connect(signal, DB_PORT_DATAA, out(shared));
    // Selected: port 35 driven, port 41 tied low; its data comes from an ordinary register.
    CDB_ATOM_NODE* tied_low = add_atom(CDB_ATOM_TYPE_LUTRAM, "FITTER_CREATED_MLAB_CELL_1");
    tied_low->add_iterm(PORT_35);
    connect(tied_low, PORT_35, out(signal));
    connect(tied_low, DB_PORT_WE, facade.netlist.get_gnd_oterm());
    CDB_ATOM_NODE* ordinary = add_atom(CDB_ATOM_TYPE_FF, "ordinary");
    connect(tied_low, DB_PORT_RAM_DATA_IN, out(ordinary));
    // Not selected: port 35 and port 41 driven by signals; a user LUTRAM; a logic cell.
    CDB_ATOM_NODE* driven = add_atom(CDB_ATOM_TYPE_LUTRAM, "FITTER_CREATED_MLAB_CELL_2");
    driven->add_iterm(PORT_35);
    connect(driven, PORT_35, out(signal));
    connect(driven, DB_PORT_WE, out(signal));
    connect(driven, DB_PORT_RAM_DATA_IN, out(ordinary));
    CDB_ATOM_NODE* user_ram = add_atom(CDB_ATOM_TYPE_LUTRAM, "user_ram");
    connect(user_ram, DB_PORT_RAM_DATA_IN, out(ordinary));
    add_atom(CDB_ATOM_TYPE_LCELL_COMB, "FITTER_CREATED_MLAB_CELL_3");

    std::vector<CDB_ATOM_NODE*> cells;
    // Selection is tried by itself first, on the netlist that the full fix-up then changes. The
    // comparison covers the order of the cells as well as their identity.
    collect_lutrom_fixup_cells(facade.netlist.modifiable_nodes(CDB_TRAVERSE_HIERARCHY), cells);
    EXPECT_EQ(cells, (std::vector<CDB_ATOM_NODE*>{no_select, tied_low}));

    // The fix-up deletes this register, so its id is taken while the pointer is still good and the
    // later lookup goes by id.
    const uint32_t lone_id = lone->get_id();
    // Building the netlist may have reported modifications of its own; only those of the fix-up
    // should be counted below.
    journal_clear();
    EXPECT_TRUE(TAVRO_EXPERT::get()->fix_up_lutroms());
    EXPECT_FALSE(connected(no_select, DB_PORT_RAM_DATA_IN));
    EXPECT_FALSE(connected(no_select, DB_PORT_RAM_ADDRESS));
    EXPECT_FALSE(connected(tied_low, DB_PORT_RAM_DATA_IN));
    // The tie to ground stays: data and address inputs are cut, but not the write enable that
    // helped to select the cell.
    EXPECT_TRUE(connected(tied_low, DB_PORT_WE));
    EXPECT_TRUE(connected(driven, DB_PORT_RAM_DATA_IN));
    EXPECT_TRUE(connected(user_ram, DB_PORT_RAM_DATA_IN));
    // The lone register lost its last load and is gone. The shared one still drives the signal
    // cell, and the ordinary one still feeds the two LUTRAMs that were not selected.
    EXPECT_EQ(facade.netlist.get_atom_by_id(lone_id), nullptr);
    EXPECT_EQ(facade.netlist.get_atom_by_id(shared->get_id()), shared);
    EXPECT_EQ(facade.netlist.get_atom_by_id(ordinary->get_id()), ordinary);
    std::vector<std::string> reported;
    for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified"))
        reported.push_back(entry.arguments);
    // The order matters: the deleted register is reported first, then the two cells in the order
    // they were selected.
    EXPECT_EQ(reported, (std::vector<std::string>{std::to_string(lone_id) + ", false, false", modified(no_select),
                                                  modified(tied_low)}));
    EXPECT_EQ(facade.netlist.sanity_check(), "");
}

TEST_F(TavroLutRomFixup, RunsOnlyOnItsFamiliesWithTheProjectOptionAndTheConversionSwitchOnAndDumpsUnderItsOption) {
    struct CASE {
        const char* name;
        bool family_included;
        const char* option;  // project option value, null: not set
        const char* conversion;
        bool runs;
    };
    // Each row after the first turns one condition away from the row that runs, so a failure
    // points at the condition that was ignored.
    const CASE cases[] = {
        {"every switch on", true, "on", "", true},
        {"family outside the option", false, "on", "", false},
        {"project option off", true, "off", "", false},
        {"project option not set", true, nullptr, "", false},
        {"conversion at plan off", true, "on", "off", false},
    };
    // Dumping stays on for every row, so a row without dumps shows that the fix-up did not run,
    // not that dumping was off.
    cfg_set_on("dump_lutrom_fixup");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Cells from earlier rows remain in the netlist under the same name, so each row checks
        // the pointer to its own cell.
        CDB_ATOM_NODE* cell = add_atom(CDB_ATOM_TYPE_LUTRAM, "FITTER_CREATED_MLAB_CELL");
        connect(cell, DB_PORT_RAM_DATA_IN, out(add_atom(CDB_ATOM_TYPE_FF, "data")));
        // The option is registered again for a single family in each row; with the other family it
        // does not apply to the current device, even though its value is on.
        acf_register_variable(LUTROM_OPTION, ACF_VALUE_TYPE_BOOLEAN,
                              {c.family_included ? int(DEV_FAMILY_CORVANE) : int(DEV_FAMILY_PELKOR)});
        // A new interface for each row keeps a value set by an earlier row from leaking into the
        // one that leaves the option unset.
        HDB_OPTION_INTERFACE case_options;
        if (c.option) {
            ASSERT_TRUE(case_options.set_option(LUTROM_OPTION, c.option));
        }
        facade.set_option_interface(&case_options);
        cfg_set_value("tavro_perform_lutram_conversion_at_plan", c.conversion);
        journal_clear();
        EXPECT_TRUE(TAVRO_EXPERT::get()->fix_up_lutroms());
        EXPECT_EQ(connected(cell, DB_PORT_RAM_DATA_IN), !c.runs);
        const auto dumps = journal_entries_starting_with("CUT_ATOM_DUMPER::dump_current_atom_netlist");
        // One dump comes before the change and one after it. The assertion also guards the two
        // index accesses below.
        ASSERT_EQ(dumps.size(), c.runs ? 2u : 0u);
        if (c.runs) {
            EXPECT_NE(dumps[0].arguments.find("pre_lutrom_fixup_netlist"), std::string::npos);
            EXPECT_NE(dumps[1].arguments.find("post_lutrom_fixup_netlist"), std::string::npos);
        }
        // The interface of this row is destroyed at the end of the pass, so the facade is pointed
        // back to the one that lives as long as the fixture.
        facade.set_option_interface(&options);
    }
}

}  // namespace
