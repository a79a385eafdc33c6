// The resynthesis exchange: the fit-information table with the user's don't-touch file, the
// deletion of the engine's removed atoms and the clean-up of LUTRAMs in ROM mode.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_amm.h"
#include "db/db_cut.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_resyn_fixture.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Tests the steps around the resynthesis engine: filling the fit-information table, deleting the
// atoms the engine removed and disconnecting the inputs of LUTRAMs that are not written. The steps
// are reached through TAVRO_RESYN_ACCESS, and their effects are read from the table, the netlist,
// the journal and the debug text. The base fixture opens the run, so the engine is created after
// it and destroyed before it closes.
struct TavroResynExchange : TAVRO_RESYN_FIXTURE {
    void SetUp() override {
        TAVRO_RESYN_FIXTURE::SetUp();
        // False leaves physical mode off; the coordinate test replaces this engine with one made
        // with true.
        resyn = std::make_unique<TAVRO_RESYN>(facade.get(), FITCC_ENV::get_env(), false);
    }
    void TearDown() override {
        resyn.reset();
        TAVRO_RESYN_FIXTURE::TearDown();
    }
    // The entry planted for the clock must be gone after the call, since the size checks would
    // count it. Without skews the registers get no entry for their skew.
    WATM_FIT_INFO_TABLE fit_info(const TAVRO_RESYN_SKEW_TABLE* skews = nullptr) {
        WATM_FIT_INFO_TABLE table;
        table.insert(clock, WATM_FIT_INFO{true, 0, -1, -1});  // refilled from scratch
        TAVRO_RESYN_ACCESS::get_atom_fit_info(*resyn, &table, skews);
        return table;
    }
    std::unique_ptr<TAVRO_RESYN> resyn;
};

TEST_F(TavroResynExchange, OnlyRestrictedCellsAndRegistersGetEntries) {
    FITCC_ENV::get_env()->get_atom_mod_drc()->set_operation_reasons(42, inner->get_id(), FITCC_ATOM_MOD_REASONS(1));
    TAVRO_RESYN_SKEW_TABLE skews;
    // Skews are keyed by the register's clock pin. Of the four numbers the first, -12, reaches the
    // table.
    skews.insert(sink->get_input_term_by_type(DB_PORT_CLK), TAVRO_RESYN_DELAY_STRUCT{-12, 1, 2, 3});
    source_a->set_eplace_coordinates(2, 3);  // no coordinates outside physical mode
    const WATM_FIT_INFO_TABLE table = fit_info(&skews);
    ASSERT_EQ(table.size(), 2u);
    // The -1, -1 pair means that no coordinates were handed over.
    EXPECT_EQ(table.at(inner), (WATM_FIT_INFO{true, 0, -1, -1}));
    EXPECT_EQ(table.at(sink), (WATM_FIT_INFO{false, -12, -1, -1}));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Found 2 restricted lcell combs. 0 from user file"));
}

TEST_F(TavroResynExchange, PhysicalModeHandsTheCoordinatesOver) {
    resyn = std::make_unique<TAVRO_RESYN>(facade.get(), FITCC_ENV::get_env(), true);
    source_a->set_eplace_coordinates(2.5f, 3);
    // A negative coordinate counts as no position, so outer gets no entry although its second
    // value is valid.
    outer->set_eplace_coordinates(-1, 3);
    const WATM_FIT_INFO_TABLE table = fit_info();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(source_a), (WATM_FIT_INFO{false, 0, 2.5f, 3}));
}

TEST_F(TavroResynExchange, ARegisterWithoutClockInputStopsWhileSkewsAreGiven) {
    sink->delete_iterm(sink->get_input_term_by_type(DB_PORT_CLK));
    // The table is empty but its address is passed, and that is enough to make the clock pin
    // required.
    const TAVRO_RESYN_SKEW_TABLE skews;
    WATM_FIT_INFO_TABLE table;
    EXPECT_INTERNAL_ERROR(TAVRO_RESYN_ACCESS::get_atom_fit_info(*resyn, &table, &skews), "iterm");
}

TEST_F(TavroResynExchange, TheDontTouchFileFixesTheCellsItNames) {
    const std::string long_name(1000, 'n');
    CDB_ATOM_NODE* long_cell = lut(long_name, {out(source_a)}, 0x1);
    CDB_ATOM_NODE* longer_cell = lut(long_name + "x", {out(source_a)}, 0x1);
    struct CASE {
        const char* name;
        const char* content;  // null: no file; "/": a directory of that name
        // The first number counts the names read from the file, the second the cells found for
        // them. "clk" gives 1 and 0 because it names no cell.
        int names, restricted;
    };
    // The pieces read are inner, the long name, the long name again and x. That makes 3 different
    // names, of which inner and long_cell match, so 2 cells are restricted.
    const std::string with_long = "inner\n" + long_name + "\n" + long_name + "x\n";
    const CASE cases[] = {
        {"missing", nullptr, 0, 0},
        {"empty", "", 0, 0},
        {"line ends and tabs", "inner\r\n\touter\r\n", 2, 2},
        // The 1001 characters are read as two pieces: the 1000 of the other name and "x".
        {"long names", with_long.c_str(), 3, 2},
        {"other letter case", "INNER Outer", 2, 0},
        {"a directory", "/", 0, 0},
        {"not a cell", "clk", 1, 0},
    };
    cfg_set_on("tavro_read_dont_touch_atom_names");
    const std::filesystem::path before = std::filesystem::current_path();
    // The file is looked up by a relative name, so the test works in the temporary folder and
    // returns to the old one at the end.
    std::filesystem::current_path(test_temp_folder());
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears either a file or a directory left by the case before, and does nothing if neither
        // exists.
        std::filesystem::remove_all("dont_touch.txt");
        if (c.content && std::string(c.content) == "/") std::filesystem::create_directory("dont_touch.txt");
        else if (c.content) std::ofstream("dont_touch.txt", std::ios::binary) << c.content;
        msg_clear_debug_lines();
        const WATM_FIT_INFO_TABLE table = fit_info();
        EXPECT_TRUE(resyn_text_has(debug_text(), "Found " + std::to_string(c.names) + " don't touch names"));
        EXPECT_TRUE(resyn_text_has(debug_text(), "Found " + std::to_string(c.restricted) + " restricted lcell combs. " +
                                          std::to_string(c.restricted) + " from user file"));
        // An empty file is still announced; a missing one and a directory are not.
        EXPECT_EQ(resyn_text_has(debug_text(), "Reading don't touch atoms from file dont_touch.txt"),
                  c.content && std::string(c.content) != "/");
        // Compares pointers, not text, which singles out the one case that uses with_long.
        EXPECT_EQ(table.contains(long_cell), c.content == with_long.c_str());
        EXPECT_FALSE(table.contains(longer_cell));
    }
    std::filesystem::remove_all("dont_touch.txt");
    std::filesystem::current_path(before);
}

TEST_F(TavroResynExchange, DeletionTellsTheModificationUtilityInOrder) {
    journal_clear();
    // The expected entries follow the order of this list: inner, then outer.
    TAVRO_RESYN_ACCESS::delete_atoms(*resyn, {inner, outer});
    EXPECT_EQ(journal_entries_starting_with("FITCC_DESIGN::delete_atom_no_free"),
              (std::vector<JOURNAL_ENTRY>{
                  {"FITCC_DESIGN::delete_atom_no_free", std::to_string(inner->get_id()) + ", false, true"},
                  {"FITCC_DESIGN::delete_atom_no_free", std::to_string(outer->get_id()) + ", false, true"}}));
    // Deletion takes the atom out of the netlist without freeing it, so it can still be read here.
    EXPECT_EQ(inner->get_parent_netlist(), nullptr);
    EXPECT_FALSE(out(source_a)->has_fanout() && out(source_a)->begin_raw_iterm_fanout()->get_my_node() == inner);
    AMM_ATOM_MOD_UTILITY* amu = FITCC_ENV::get_env()->get_algorithm_independent_amu();
    // One modification is recorded for each deleted atom.
    EXPECT_EQ(amu->get_num_modifications(), 2u);
    EXPECT_TRUE(resyn_text_has(debug_text(), "Deleted 2 existing lcells"));
}

// A LUTRAM with its write enable, a data input and an address input.
struct TavroResynLutram : TavroResynExchange {
    CDB_ATOM_NODE* lutram_with(CDB_ATOM_OTERM* write_enable, CDB_ATOM_OTERM* data, CDB_ATOM_OTERM* address) {
        CDB_ATOM_NODE* lutram = add(CDB_ATOM_TYPE_LUTRAM, "ram");
        // A write enable tied to ground means the LUTRAM is never written, which is the ROM mode
        // the clean-up looks for.
        netlist()->connect(lutram->get_input_term_by_type(DB_PORT_WE), write_enable);
        netlist()->connect(lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN), data);
        netlist()->connect(lutram->get_input_term_by_type(DB_PORT_RAM_ADDRESS), address);
        return lutram;
    }
    CDB_ATOM_NODE* zipi_register(const std::string& name) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return reg;
    }
};

TEST_F(TavroResynLutram, ARomLutramLosesItsInputsAndAFanoutFreeZipiRegisterGoes) {
    CDB_ATOM_NODE* lone = zipi_register("lone");
    CDB_ATOM_NODE* shared = zipi_register("shared");
    // outer also reads shared, so shared keeps a fanout after the LUTRAM lets go of it. lone feeds
    // the data input alone and is left with none.
    netlist()->connect(outer->get_input_term_by_type(DB_PORT_DATAB), out(shared));
    CDB_ATOM_NODE* lutram = lutram_with(netlist()->get_gnd_oterm(), out(lone), out(shared));
    journal_clear();
    TAVRO_RESYN_ACCESS::disconnect_rom_lutram_inputs(*resyn);
    EXPECT_FALSE(lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN)->is_connected());
    EXPECT_FALSE(lutram->get_input_term_by_type(DB_PORT_RAM_ADDRESS)->is_connected());
    EXPECT_TRUE(lutram->get_input_term_by_type(DB_PORT_WE)->is_connected());
    EXPECT_EQ(lone->get_parent_netlist(), nullptr);
    EXPECT_EQ(shared->get_parent_netlist(), netlist());
    // Two inputs are disconnected, but the LUTRAM is tagged once.
    EXPECT_EQ(journal_entries_starting_with("tag_coco_operation_internal"),
              (std::vector<JOURNAL_ENTRY>{{"tag_coco_operation_internal", "5, lutram_disconnect_inputs_if_rom_mode"}}));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Delete zipi "));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Disconnected data-in and address inputs on LUTRAM "));
}

TEST_F(TavroResynLutram, LutramsThatAreWrittenOrNotModifiableKeepTheirInputs) {
    for (const bool modifiable : {true, false}) {
        SCOPED_TRACE(modifiable);
        CDB_ATOM_NODE* written = lutram_with(out(source_a), out(source_b), out(source_b));
        CDB_ATOM_NODE* rom = lutram_with(netlist()->get_gnd_oterm(), out(source_b), out(source_b));
        // Switched off only after both LUTRAMs are wired, and on again before they are deleted.
        if (!modifiable) netlist()->set_modifiable(false);
        journal_clear();
        TAVRO_RESYN_ACCESS::disconnect_rom_lutram_inputs(*resyn);
        netlist()->set_modifiable(true);
        EXPECT_TRUE(written->get_input_term_by_type(DB_PORT_RAM_DATA_IN)->is_connected());
        // The ROM's input stays connected just in the pass where the netlist may not be modified.
        EXPECT_EQ(rom->get_input_term_by_type(DB_PORT_RAM_DATA_IN)->is_connected(), !modifiable);
        EXPECT_EQ(journal_entries_starting_with("tag_coco_operation_internal").size(), modifiable ? 1u : 0u);
        // Both go, so that the next pass counts tags for its own pair alone.
        netlist()->delete_node(written);
        netlist()->delete_node(rom);
    }
}

}  // namespace
