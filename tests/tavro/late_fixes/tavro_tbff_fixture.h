#pragma once
// A fitter run on a small device of family 50 with a design of one time-borrowing register between
// two registers on one clock, and no timing netlist yet; the module's options are read again
// (reloaded) when a test sets them and when it ends.
#include "db/db_u2b2_cdb.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tavro_test_run.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

class TAVRO_TBFF_FIXTURE : public testing::Test {
protected:
    static constexpr int32_t PERIOD_PS = 2000;

    // r1 -> two logic cells -> borrower (time borrowing, widest pulse) -> a logic cell -> r3. The
    // call journal, the debug lines and the profile bins start empty; the timing netlist, when
    // there is one, no longer reflects the atom netlist.
    void open_run(DEV_FAMILY_ENUM family = DEV_FAMILY_HALVIK);
    void TearDown() override;

    // Sets the INI values and reloads the module, so that the options read at load see them.
    static void reload_module_with(std::initializer_list<std::pair<const char*, const char*>> values);
    // Builds the timing netlist through the timing-driven-compile utility with every default corner
    // loaded, as the stages leave it.
    void build_timing_netlist() const;

    FITCC_ENV* env() const { return FITCC_ENV::get_env(); }
    // True when no loaded corner's borrow database holds a register (nothing borrows).
    static bool nothing_borrows();
    // The analyser's selected corners (by model) with their path types.
    static std::vector<std::pair<std::string, int>> analysed_corners();

    std::unique_ptr<TEST_CMP_FACADE> facade;
    U2B2_PORT_MAP_DB port_maps;
    CDB_ATOM_NODE* clock = nullptr;
    CDB_ATOM_NODE* borrower = nullptr;
};
