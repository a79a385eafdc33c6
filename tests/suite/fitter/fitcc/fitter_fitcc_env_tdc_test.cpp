// The fitter environment's timing-driven-compile utility: made on the first request and served
// again after, in line with the taints, read from the snapshot, marked in retimer mode, deleted
// completely, and the timing-netlist write.
#include "tsm_fixture.h"

#include "comp/comp_facade.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <unistd.h>

#include <filesystem>

namespace {

// Exercises the life of the environment's timing utility and of the timing netlist behind it, from
// the first request through taints, deletion, snapshot write and read-back to scripted failures.
// Each test starts from a small atom netlist and a new environment, and makes its requests through
// one helper that varies only the request type. The timing database manager, the taint manager and
// the journal are reached through global accessors, so the setup points the manager at the test's
// own snapshot path and clears the other two before a test runs.
class FitccEnvTdc : public TSM_FIXTURE {
protected:
    struct FACADE : CMP_FACADE {};

    void SetUp() override {
        TSM_FIXTURE::SetUp();
        r1 = reg("r1", nullptr);
        // Gives the timing netlist a register-to-register path, r1 through the lookup table l to
        // r2.
        r2 = reg("r2", out(lut("l", {out(r1)})));
        facade.set_atom_netlist(&netlist);
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        TDB_MANAGER::get()->set_snapshot_path(snapshot.string());
        tdc_get_atom_netlist_taint_manager()->clear_tainted_atom_ids();
        // Comes last, so that the journal holds only what the test body itself causes.
        journal_clear();
    }
    void TearDown() override {
        // The environment goes first, while the facade and netlist it was built on still exist.
        env.reset();
        // Tests that never write a snapshot are fine here, since removing a missing file only
        // returns false.
        std::filesystem::remove(snapshot);
        TSM_FIXTURE::TearDown();
    }
    FITCC_TDC_UTILITY* request(FITCC_ENV::TDC_REQUEST_TYPE type) {
        return env->get_tdc_utility_or_create_if_necessary(type, 3, 5, false, false, true, true, nullptr, false, false);
    }

    // The process id keeps test processes that run at the same time from sharing a snapshot.
    const std::filesystem::path snapshot =
        std::filesystem::temp_directory_path() / ("fitcc_env_tdc_" + std::to_string(getpid()) + ".tdb");
    FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    CDB_ATOM_NODE *r1 = nullptr, *r2 = nullptr;
};

TEST_F(FitccEnvTdc, TheUtilityIsMadeOnceAndReflectsTheNetlistUntilAnAtomIsTainted) {
    EXPECT_EQ(env->get_tdc_utility_ptr(), nullptr);
    EXPECT_FALSE(env->tdc_utility_reflects_atom_netlist_exactly());
    FITCC_TDC_UTILITY* utility = request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES);
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(env->get_tdc_utility_ptr(), utility);
    EXPECT_TRUE(env->tdc_utility_reflects_atom_netlist_exactly());
    ASSERT_NE(TDB_MANAGER::get()->get_tdb_netlist(), nullptr);

    // A tainted atom makes the next request bring the timing netlist in line, on the same utility.
    CDB_ATOM_NODE* r3 = reg("r3", out(r2));
    // The new register alone is not what is checked here; this call reports its id, after which
    // the utility no longer counts as exact.
    env->indicate_that_atom_netlist_is_modified(r3->get_id(), false, false);
    EXPECT_FALSE(env->tdc_utility_reflects_atom_netlist_exactly());
    // The pointer is unchanged, so holders of the utility stay valid while the timing netlist
    // beneath it gains a node for r3.
    EXPECT_EQ(request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES), utility);
    EXPECT_NE(node_of(r3), nullptr);
    EXPECT_TRUE(env->tdc_utility_reflects_atom_netlist_exactly());

    // A global taint does the same without an atom id.
    env->indicate_that_atom_netlist_is_modified();
    EXPECT_FALSE(env->tdc_utility_reflects_atom_netlist_exactly());
    // Both forms of the call write to the journal under one name: the first with the atom id and
    // its two flags, the second with just "all".
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified"),
              (std::vector<JOURNAL_ENTRY>{
                  {"FITCC_ENV::indicate_that_atom_netlist_is_modified", std::to_string(r3->get_id()) + ", false, false"},
                  {"FITCC_ENV::indicate_that_atom_netlist_is_modified", "all"}}));
}

TEST_F(FitccEnvTdc, DeletingCompletelyDropsTheUtilityAndTheTimingNetlist) {
    request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES);
    // Drops the timing netlist as well as the utility, so the next request has to build both
    // again.
    env->delete_tdc_utility_completely();
    EXPECT_EQ(env->get_tdc_utility_ptr(), nullptr);
    EXPECT_EQ(TDB_MANAGER::get()->get_tdb_netlist(), nullptr);
    EXPECT_FALSE(env->tdc_utility_reflects_atom_netlist_exactly());
    ASSERT_NE(request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES), nullptr);  // made again
    EXPECT_NE(TDB_MANAGER::get()->get_tdb_netlist(), nullptr);
}

TEST_F(FitccEnvTdc, TheRetimerModeTravelsWithTheSnapshotThatARequestReadsBack) {
    {
        // The mode lasts as long as this object. The inner scope ends it right after the request,
        // so the checks below show that the mark stays on the timing netlist itself.
        FITCC_TDC_RETIMER_MODE retimer_mode;
        request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES);
    }
    EXPECT_TRUE(TDB_MANAGER::get()->get_tdb_netlist()->is_retimer_mode());
    ASSERT_TRUE(env->write_out_tdb_netlist(true));
    // Clears the copy in memory, so the retimer mark seen after the next request can only have
    // come from the snapshot.
    env->delete_tdc_utility_completely();
    ASSERT_NE(request(FITCC_ENV::READ_FROM_DISK), nullptr);
    ASSERT_NE(TDB_MANAGER::get()->get_tdb_netlist(), nullptr);
    EXPECT_TRUE(TDB_MANAGER::get()->get_tdb_netlist()->is_retimer_mode());
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::write_out_tdb_netlist")[0].arguments, "true");
}

TEST_F(FitccEnvTdc, AReadWithNothingOnDiskBuildsTheTimingNetlistFromTheAtoms) {
    // Guards the premise: a leftover snapshot would let the read succeed and hide the fallback to
    // the atoms.
    ASSERT_FALSE(std::filesystem::exists(snapshot));
    ASSERT_NE(request(FITCC_ENV::READ_FROM_DISK), nullptr);
    EXPECT_TRUE(env->tdc_utility_reflects_atom_netlist_exactly());
    EXPECT_NE(node_of(r2), nullptr);
}

TEST_F(FitccEnvTdc, WritingWithoutATimingNetlistHasNothingToDoAndAScriptedFailureFails) {
    // Having no timing netlist counts as success, yet no file appears, so a true result alone does
    // not prove that a snapshot exists.
    EXPECT_TRUE(env->write_out_tdb_netlist(false));
    EXPECT_FALSE(std::filesystem::exists(snapshot));
    request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES);
    // Scripted only after the request, so a timing netlist is present and the false result comes
    // from the script. The failed write leaves no file either.
    journal_script_failure("FITCC_ENV::write_out_tdb_netlist");
    EXPECT_FALSE(env->write_out_tdb_netlist(false));
    EXPECT_FALSE(std::filesystem::exists(snapshot));
}

TEST_F(FitccEnvTdc, ARequestTheScriptFailsMakesNoUtility) {
    // The failure is keyed by the journal name of the call. The request then returns null and the
    // environment keeps no half-made utility.
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    EXPECT_EQ(request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES), nullptr);
    EXPECT_EQ(env->get_tdc_utility_ptr(), nullptr);
}

}  // namespace
