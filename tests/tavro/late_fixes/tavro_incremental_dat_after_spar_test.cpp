// The incremental delay annotation after the route fix-up: which atoms are declared changed, the
// taint rebuild, the timing update or the constraint re-read, and the option the re-read forces.
#include "tavro_small_device_run.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_rapid.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_node.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace tavro_incremental_dat_test {

struct TavroIncrementalDatAfterSpar : TAVRO_SMALL_DEVICE_RUN {
    void SetUp() override {
        open_run(DEV_FAMILY_OBDANA);
        // Set for every test because run() does nothing while it is off, as the second half of the
        // first test shows.
        rapid_recompile_settings().post_spar_incremental_dat = true;
        journal_clear();
    }
    // Adds a register carrying the ZIPI setting to the facade's netlist and returns it so that a
    // test can use its id. A location of -1 is used for a register without a place.
    CDB_ATOM_NODE* zipi_register(const std::string& name, int32_t location) {
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        reg->set_instance_name(name);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        reg->set_location_index(location);
        facade->netlist.add_node(reg);
        return reg;
    }
    static void run() { TAVRO_FINALIZE_PARASITICS::run_incremental_dat_after_spar(FITCC_ENV::get_env()); }
    // Gives the recorded arguments in journal order, so a comparison with a list also checks the
    // order of the declarations.
    static std::vector<std::string> modified_arguments() {
        std::vector<std::string> arguments;
        for (const JOURNAL_ENTRY& e : journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified"))
            arguments.push_back(e.arguments);
        return arguments;
    }
    static std::vector<std::string> updates() {
        std::vector<std::string> arguments;
        for (const JOURNAL_ENTRY& e : journal_entries_starting_with("TDC_ACCESSORIES::update_from_atom_netlist"))
            arguments.push_back(e.arguments);
        return arguments;
    }
};

TEST_F(TavroIncrementalDatAfterSpar, NothingModifiedAndNoRereadDoesNothingFurther) {
    run();
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::").empty());
    EXPECT_TRUE(updates().empty());
    // With the option off, a pending atom must neither be declared nor dropped: the journal stays
    // empty and atom 7 stays in the list.
    rapid_recompile_settings().post_spar_incremental_dat = false;
    rapid_recompile_settings().spar_modified_atom_ids = {7};
    journal_clear();
    run();
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_EQ(rapid_recompile_settings().spar_modified_atom_ids, std::vector<unsigned>{7});
}

TEST_F(TavroIncrementalDatAfterSpar, DeclaresModifiedAndMovedAtomsThenUpdatesTheTiming) {
    CDB_ATOM_NODE* moved = zipi_register("moved", 12);
    CDB_ATOM_NODE* kept = zipi_register("kept", 13);
    zipi_register("unplaced", -1);
    // Maps a location to the atom id placed there before. Location 12 holds an id 100 higher than
    // that of the register now there, so this one counts as moved; location 13 holds the matching
    // id, so "kept" is not declared. The unplaced register has no entry and is not declared
    // either.
    rapid_recompile_settings().placed_zipi_atoms = {{12, moved->get_id() + 100}, {13, kept->get_id()}};
    rapid_recompile_settings().spar_modified_atom_ids = {4, 9};
    cfg_set_on("debug_msg");
    run();
    EXPECT_EQ(modified_arguments(),
              (std::vector<std::string>{"4, false, true", "9, false, true", std::to_string(moved->get_id()) + ", false, false"}));
    // The list is used up by the run, so a later run does not declare the same atoms again.
    EXPECT_TRUE(rapid_recompile_settings().spar_modified_atom_ids.empty());
    EXPECT_TRUE(FITCC_ENV::get_env()->is_zipi_netlist());
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::incremental_taint_rebuild").size(), 1u);
    ASSERT_EQ(updates().size(), 1u);
    // Eleven characters cover just the first two arguments, "1000,false,"; the rest is left
    // unchecked.
    EXPECT_EQ(updates()[0].substr(0, 11), "1000,false,");
    // Level 3 debug output is off: no atom is named.
    EXPECT_EQ(debug_text().find("SPAR found modified ZIPI atom id"), std::string::npos);
}

// The re-read has to happen whatever the option held before, even "off", and afterwards the option
// must be as it was found. An option that was not set must end up not set, rather than set to some
// value.
TEST_F(TavroIncrementalDatAfterSpar, ARereadForcesTheConstraintsReadAndRestoresTheOption) {
    const char* option = "internal_tdc_disable_skipping_of_read_sdc_dont_cache";
    for (const char* before : {"", "on", "off"}) {
        cfg_set_value(option, before);
        journal_clear();
        // The scripted result sends run() down the re-read path. It is scripted anew in each
        // round, after the journal is cleared, so updates() holds the entry of this round alone.
        journal_script_value("sta_get_incremental_updatability", "4");
        run();
        ASSERT_EQ(updates().size(), 1u) << before;
        // Both checks are needed: the first shows that the constraints were read, the second that
        // no cached copy was used.
        EXPECT_NE(updates()[0].find("read_sdc"), std::string::npos) << before;
        EXPECT_EQ(updates()[0].find("cached_sdc"), std::string::npos) << before;
        EXPECT_EQ(cfg_is_set(option), std::string(before) != "") << before;
        if (cfg_is_set(option)) {
            EXPECT_EQ(cfg_get_value(option), before);
        }
    }
}

}  // namespace tavro_incremental_dat_test
