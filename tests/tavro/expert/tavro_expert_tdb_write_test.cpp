// The timing-netlist write of a stage: which snapshots and options write, and the flag passed on.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cut_dev.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <string>
#include <vector>

namespace {

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count_occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// One call of the write with its surroundings. `ini` is dereferenced to test for an option, so it
// must be "" and not null when there is none. `journal` lists writes before deletes, in the order
// in which run_cases collects them.
struct TdbWriteCase {
    const char* snapshot;
    bool zipi_write;
    bool forced_write;
    const char* ini;  // an INI option switched on for the case, or ""
    bool fast_forward_emulate;
    bool already_written;  // has_written_out_tdb
    std::vector<JOURNAL_ENTRY> journal;  // the write and delete operations reached
};

struct TavroTdbWrite : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};

    // Each case runs on its own: the option every case of the list needs (or none) is set again.
    void run_cases(const std::vector<TdbWriteCase>& cases, const char* every_case_ini = nullptr) {
        for (const auto& c : cases) {
            if (every_case_ini) cfg_set_on(every_case_ini);
            KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
            // The snapshot name is what the write decides by, and it is set before the fitter is
            // opened on the design.
            design->get_state()->get_kdb_state().get_current_snapshot().m_name = c.snapshot;
            if (*c.ini) cfg_set_on(c.ini);
            // This setting and the flag below live outside the fixture. Both are assigned in every
            // case, also when false, so that no value carries over from the case before.
            cut_dev_zipi_settings().fast_forward_emulate = c.fast_forward_emulate;
            TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = c.already_written;
            ASSERT_TRUE(tavro_initialize_fitter(&facade));
            // Cleared after the opening, so that only entries made by the write itself are
            // compared.
            journal_clear();
            // True is expected in every case, also where nothing is written: skipping a write is
            // not a failure.
            EXPECT_TRUE(tavro_write_out_tdb_netlist(c.zipi_write, c.forced_write)) << c.snapshot << " " << c.ini;
            std::vector<JOURNAL_ENTRY> reached = journal_entries_starting_with("FITCC_ENV::write_out_tdb_netlist");
            const auto deleted = journal_entries_starting_with("TDB_MANAGER::delete_tdb_netlist_from_disk");
            // Appending the deletes loses their order relative to the writes. A case can show that
            // both happened, but not which came first.
            reached.insert(reached.end(), deleted.begin(), deleted.end());
            EXPECT_EQ(reached, c.journal) << c.snapshot << " " << c.ini;
            tavro_close_run_and_reset_state();
        }
    }
};

// The journal text is the zipi_write argument passed on: true gives this list, false gives
// WRITE_PLAIN.
const std::vector<JOURNAL_ENTRY> WRITE_ZIPI = {{"FITCC_ENV::write_out_tdb_netlist", "true"}};
const std::vector<JOURNAL_ENTRY> WRITE_PLAIN = {{"FITCC_ENV::write_out_tdb_netlist", "false"}};
const std::vector<JOURNAL_ENTRY> DELETE = {{"TDB_MANAGER::delete_tdb_netlist_from_disk", ""}};

// Intermediate snapshots are not committed (the default): only a forced write goes through.
TEST_F(TavroTdbWrite, WithoutIntermediateSnapshotsOnlyAForcedWriteWrites) {
    // A forced write still has exceptions. At "final" the report option turns it into a delete,
    // and an earlier write suppresses it. With fast_forward_emulate "retimed" writes nothing while
    // "routed" does, and "fastforward" needs its own option.
    run_cases({
        {"planned", true, false, "", false, false, {}},
        {"final", false, false, "", false, false, {}},
        {"planned", true, true, "", false, false, WRITE_ZIPI},
        {"planned", false, true, "", false, false, WRITE_PLAIN},
        {"final", true, true, "tavro_finalize_create_sta_reports", false, false, DELETE},
        {"final", true, true, "", false, true, {}},
        {"retimed", true, true, "", true, false, {}},
        {"routed", true, true, "", true, false, WRITE_ZIPI},
        {"fastforward", true, true, "", false, false, {}},
        {"fastforward", true, true, "fastforward_write_tdb_netlist_to_disk", false, false, WRITE_ZIPI},
    });
}

TEST_F(TavroTdbWrite, WithIntermediateSnapshotsEveryStageWrites) {
    // No case is forced here; the option set for every case takes that role. "final" with the
    // report option now writes instead of deleting, but a netlist already written is still not
    // written again.
    run_cases(
        {
            {"placed", true, false, "", false, false, WRITE_ZIPI},
            {"final", true, false, "tavro_finalize_create_sta_reports", false, false, WRITE_ZIPI},
            {"final", true, false, "", false, true, {}},
        },
        "fit2_force_intermediate_snapshot_write");
}

// At the fast-forward snapshot (early analysis) pending taints are listed up to the limit plus
// one line and accepted instead of rebuilt.
TEST_F(TavroTdbWrite, EarlyAnalysisListsAndAcceptsThePendingTaints) {
    // With 25 tainted atoms an unset limit gives 20 lines plus one, and "2" gives 2 plus one. "-1"
    // lifts the limit, so all 25 are listed and no extra line follows.
    const struct {
        const char* limit;  // fitcc_hv_taint_debug
        size_t lines;
    } cases[] = {{"", 21}, {"2", 3}, {"-1", 25}};
    for (const auto& c : cases) {
        create_design_at_snapshot("fastforward");
        cfg_set_on("fastforward_write_tdb_netlist_to_disk");
        cfg_set_on("debug_msg");
        cfg_set_value("fitcc_hv_taint_debug", c.limit);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
        // The ids 1000 to 1024 make 25 taints, more than the default limit, so the unset case
        // really reaches its cut-off.
        for (uint32_t id = 1000; id < 1025; ++id) taints->taint_atom(id);
        // The debug text may still hold lines of an earlier case, so the check takes the
        // difference between the counts before and after the write.
        const size_t printed_before = count_occurrences(debug_text(), "was tainted: unknown");
        EXPECT_TRUE(tavro_write_out_tdb_netlist(true, true));
        EXPECT_EQ(count_occurrences(debug_text(), "was tainted: unknown") - printed_before, c.lines) << c.limit;
        EXPECT_TRUE(taints->get_tainted_atom_ids().empty());
        // An empty taint list alone would not be enough: the manager must also report that the
        // timing data match the netlist again.
        EXPECT_TRUE(taints->tdc_reflects_atom_netlist_exactly());
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroTdbWrite, AnUnknownSnapshotNameIsAnInternalError) {
    // Differs from the accepted "final" only in its capital letter, which shows that snapshot
    // names are matched by case. The name passes the opening and is rejected at the write.
    create_design_at_snapshot("Final");
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    EXPECT_INTERNAL_ERROR(tavro_write_out_tdb_netlist(true, true), "Parse error: invalid enum string 'Final'.");
    tavro_shutdown_fitter();
}

}  // namespace
