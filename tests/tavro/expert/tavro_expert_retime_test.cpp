// The retime stage: its skips by snapshot, family and retimer state; the choice between the timing
// netlist on disk and a rebuild; the retiming engine's run on a small zipi design with the taints
// and the ending rebuild; the early-analysis flow; the retimed view write.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "db/db_cut_dev.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// din -> r0 -> z (zipi) -> l1 -> l2 -> r2 on one clock: the path leaving z crosses two cells, the
// path into it none, so moving z across l1 shortens the worst path.
struct ZIPI_DESIGN {
    // Builds the chain from the clock outwards: reg() wires the output of clock into each
    // register, so clock has to be set before the first reg() call. The clock constraint refers to
    // the buffer by its atom id and therefore comes after the buffer is in the netlist.
    explicit ZIPI_DESIGN(CDB_ATOM_NETLIST& n) : netlist(n) {
        CDB_ATOM_NODE* clock_pin = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 0, "clk_pin");
        clock = add(CDB_ATOM_TYPE_CLKBUF, "clk");
        netlist.connect(clock->get_single_iterm(), clock_pin->get_single_oterm());
        CDB_ATOM_NODE* din = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 1, "din");
        r0 = reg("r0", din->get_single_oterm());
        z = reg("z", r0->get_single_oterm());
        z->add_setting(CDB_SETTING_REGISTER_ZIPI);
        l1 = lut("l1", z->get_single_oterm());
        l2 = lut("l2", l1->get_output_term_by_type(DB_OPORT_COMBOUT));
        r2 = reg("r2", l2->get_output_term_by_type(DB_OPORT_COMBOUT));
        CDB_ATOM_NODE* dout = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_OUT, 0, "dout");
        netlist.connect(dout->get_single_iterm(), r2->get_single_oterm());
        sta_set_clock_constraints({{"clk", clock->get_id(), 400}});
    }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const char* name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }
    // Creates a register on the shared clock with data on its D input. Tests call it after
    // construction too, to hang further registers on the same clock.
    CDB_ATOM_NODE* reg(const char* name, CDB_ATOM_OTERM* data) {
        CDB_ATOM_NODE* ff = add(CDB_ATOM_TYPE_FF, name);
        netlist.connect(ff->get_input_term_by_type(DB_PORT_D), data);
        netlist.connect(ff->get_input_term_by_type(DB_PORT_CLK), clock->get_single_oterm());
        return ff;
    }
    // Connects DATAA only; a test that needs a second input on the cell wires DATAB itself.
    CDB_ATOM_NODE* lut(const char* name, CDB_ATOM_OTERM* input) {
        CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB, name);
        netlist.connect(cell->get_input_term_by_type(DB_PORT_DATAA), input);
        return cell;
    }
    // The D input serves two checks: its source shows what feeds the register after a move, and
    // its slack is that of the path ending there.
    CDB_ATOM_ITERM* data(CDB_ATOM_NODE* ff) const { return ff->get_input_term_by_type(DB_PORT_D); }

    // Belongs to the facade, which outlives this struct. The atom pointers below are plain
    // references into it and go stale when their atom is deleted, as l2 does in the balanced
    // design.
    CDB_ATOM_NETLIST& netlist;
    CDB_ATOM_NODE *clock = nullptr, *r0 = nullptr, *z = nullptr, *l1 = nullptr, *l2 = nullptr, *r2 = nullptr;
};

struct TavroRetime : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    // The process id in the name keeps test processes running side by side from sharing a snapshot
    // file.
    const std::filesystem::path snapshot_file =
        std::filesystem::temp_directory_path() / ("tavro_retime_" + std::to_string(getpid()) + ".tdb");

    void SetUp() override { TDB_MANAGER::get()->set_snapshot_path(snapshot_file.string()); }
    // Makes the device and the snapshot current before the fitter is initialized, then empties the
    // journal and the message report, so a test sees only what happens after the opening. The
    // device is the OBDANA one even when a test has given the facade another family.
    void open_run(const char* snapshot) {
        cfg_set_on("debug_msg");
        make_small_device_current(DEV_FAMILY_OBDANA);
        create_design_at_snapshot(snapshot);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
        msg_get_default_report()->clear();
    }
    // Tests that loop over cases have already closed their last run by now, so closing has to work
    // with no run open. Removing the file is no error when none was written.
    void TearDown() override {
        tavro_close_run_and_reset_state();
        std::filesystem::remove(snapshot_file);
    }
    static FITCC_ENV* env() { return FITCC_ENV::get_env(); }
    // Gives the stage a timing netlist that matches the atoms. The request is journaled like the
    // stage's own, so tests that count or index such requests clear the journal after this call.
    static FITCC_TDC_UTILITY* build_timing_netlist() {
        return env()->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, false,
                                                             false, false, false, nullptr, false, false);
    }
};

// No fixture and no open_run here: both exports must stop on the check that a run exists.
TEST(TavroRetimeExports, RetimingWithoutARunIsTheInternalErrorOfTheStageDriver) {
    EXPECT_INTERNAL_ERROR(tavro_retime(), "exists()");
    EXPECT_INTERNAL_ERROR(tavro_fastforward(), "exists()");
}

// The result separates two kinds of skip: an unsupported family gives false, while a disabled
// retimer or fast-forward emulation gives true with at most a warning. At the final snapshot the
// first two skips are silent, but emulation still warns.
TEST_F(TavroRetime, SkipsByFamilyRetimerStateAndFastForwardEmulation) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* snapshot;
        int retimer_state;  // 1: disabled
        bool emulate;       // fast-forward emulation
        bool result;
        std::vector<std::string> messages;
    } cases[] = {
        {DEV_FAMILY_CORVANE, "retimed", 0, false, false, {"ETAVRO_TAVRO_SURGE_RETIMER_UNSUPPORTED_DEVICE"}},
        {DEV_FAMILY_CORVANE, "fastforward", 0, false, false, {"ETAVRO_TAVRO_SURGE_FASTFORWARD_UNSUPPORTED_DEVICE"}},
        {DEV_FAMILY_CORVANE, "final", 0, false, false, {}},
        {DEV_FAMILY_OBDANA, "retimed", 1, false, true, {"WTAVRO_TAVRO_SURGE_RETIMER_NOT_ENABLED"}},
        {DEV_FAMILY_OBDANA, "fastforward", 1, false, true, {"WTAVRO_TAVRO_FASTFORWARD_NOT_ENABLED"}},
        {DEV_FAMILY_OBDANA, "final", 1, false, true, {}},
        {DEV_FAMILY_OBDANA, "retimed", 0, true, true, {"WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_RETIME"}},
        {DEV_FAMILY_OBDANA, "final", 0, true, true, {"WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_RETIME"}},
    };
    for (const auto& c : cases) {
        // The family has to be on the facade before open_run initializes the fitter with it,
        // whereas the retimer option and the emulation flag are set on the opened run.
        facade.set_device_family(c.family);
        open_run(c.snapshot);
        facade.project_options.set_option(ACF_ZIPI_RETIMER, c.retimer_state == 0 ? "ON" : "OFF");
        cut_dev_zipi_settings().fast_forward_emulate = c.emulate;
        EXPECT_EQ(tavro_retime(), c.result) << c.family << " " << c.snapshot;
        EXPECT_EQ(posted_message_ids(), c.messages) << c.family << " " << c.snapshot;
        // Holds for the rows that return true as well: success here means skipped, not retimed.
        EXPECT_TRUE(journal_entries_starting_with("RTM_UTILITY::retime").empty());
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroRetime, TheBackgroundLoadTakesItsCornerFromTheFastModel) {
    open_run("retimed");
    journal_clear();
    // The result is left unchecked, since only the model load that the stage starts matters here.
    tavro_retime();
    const TDB_TIMING_MODEL slow = TDB_TIMING_MODEL::create_default_timing_model(&facade, 0);
    const TDB_TIMING_MODEL fast = TDB_TIMING_MODEL::create_default_timing_model(&facade, 1);
    // Without two different corners the comparison at the end could not tell the fast model from
    // the slow one.
    ASSERT_NE(slow.get_corner(), fast.get_corner());
    const std::vector<JOURNAL_ENTRY> loads = journal_entries_starting_with("FDI_TIMING_MODEL::get_timing_model_async");
    ASSERT_FALSE(loads.empty());
    // device, kind, corner, two flags
    std::vector<std::string> fields;
    std::istringstream arguments(loads[0].arguments);
    // Splits at bare commas and trims nothing, so the comparisons below also rely on these
    // arguments being written without spaces.
    for (std::string field; std::getline(arguments, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[1], "0");
    EXPECT_EQ(fields[2], std::to_string(int(fast.get_corner())));
}

TEST_F(TavroRetime, RetimesTheZipiDesignTaintsTheMovedRegistersAndRebuildsTheTimingNetlist) {
    ZIPI_DESIGN design(facade.netlist);
    open_run("retimed");
    FITCC_TDC_UTILITY* before = build_timing_netlist();
    ASSERT_NE(before, nullptr);
    // The slacks are copied out now because the stage deletes this timing utility and builds
    // another; the pointer before must not be used after tavro_retime().
    const int slack_into_r2 = before->get_slack_of_iterm(design.data(design.r2));
    const int slack_into_z = before->get_slack_of_iterm(design.data(design.z));
    // Building the timing netlist has left entries of its own, which would upset the exact counts
    // below.
    journal_clear();

    EXPECT_TRUE(tavro_retime());

    // The engine moved z across l1: r0 -> l1 -> z -> l2.
    const auto runs = journal_entries_starting_with("RTM_UTILITY::retime");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, "options 110; moved z");
    EXPECT_EQ(design.data(design.z)->get_source()->get_my_node(), design.l1);
    EXPECT_EQ(design.l2->get_input_term_by_type(DB_PORT_DATAA)->get_source()->get_my_node(), design.z);
    EXPECT_EQ(design.l1->get_input_term_by_type(DB_PORT_DATAA)->get_source()->get_my_node(), design.r0);
    // The retimed register is tainted, then the whole netlist, and the timing netlist is rebuilt.
    const std::vector<JOURNAL_ENTRY> taints =
        journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified");
    ASSERT_EQ(taints.size(), 3u);  // the rebuild decision's global taint, z, the global taint after the commit
    // The entry in the middle names z by its id; r0, l1 and l2 get none of their own although
    // their connections changed.
    EXPECT_EQ(taints[1].arguments, std::to_string(design.z->get_id()) + ", false, false");
    EXPECT_EQ(taints[2].arguments, "all");
    EXPECT_EQ(journal_entries_starting_with("LCHIP_ZIPI_MANAGER::commit_clock_routing").size(), 1u);
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::delete_tdc_utility_completely").size(), 1u);
    // Fetched anew, since the deletion just checked ended the life of the earlier utility.
    FITCC_TDC_UTILITY* after = env()->get_tdc_utility_ptr();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(env()->tdc_utility_reflects_atom_netlist_exactly());
    const TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist();
    ASSERT_NE(timing, nullptr);
    // Looks at the rebuilt timing netlist itself: the edge into the D input of z must start at l1,
    // which shows that it was made from the moved connections and not from the old ones.
    const TDB_EDGE* into_z = timing->get_ic_edge_to_iterm(design.data(design.z));
    ASSERT_NE(into_z, nullptr);
    EXPECT_EQ(timing->get_cell_from_tdb_node(into_z->get_src_node()), design.l1);
    // The worst of the two paths got better; the path into r2 lost a cell.
    ASSERT_TRUE(after->perform_quick_timing_analysis());
    const int new_into_r2 = after->get_slack_of_iterm(design.data(design.r2));
    const int new_into_z = after->get_slack_of_iterm(design.data(design.z));
    EXPECT_GT(new_into_r2, slack_into_r2);
    // The move trades one path against the other: cells before and after z go from 0 and 2 to 1
    // and 1. The path into z may lose slack, so only the smaller of the two slacks is required to
    // grow.
    EXPECT_GT(std::min(new_into_r2, new_into_z), std::min(slack_into_r2, slack_into_z));
    EXPECT_TRUE(env()->is_zipi_netlist());
}

// z and z2 both feed l1: they move as one register after it, and z2 goes.
TEST_F(TavroRetime, RegistersFeedingOneCellBecomeOneRegisterAfterIt) {
    ZIPI_DESIGN design(facade.netlist);
    // Fed by r0 just like z, so a single register after l1 can take the place of both.
    CDB_ATOM_NODE* z2 = design.reg("z2", design.r0->get_single_oterm());
    z2->add_setting(CDB_SETTING_REGISTER_ZIPI);
    design.netlist.connect(design.l1->get_input_term_by_type(DB_PORT_DATAB), z2->get_single_oterm());
    // The id is kept because retiming deletes z2; afterwards the atom can be looked up only by id,
    // not through the pointer.
    const uint32_t z2_id = z2->get_id();
    open_run("retimed");
    build_timing_netlist();
    EXPECT_TRUE(tavro_retime());
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::retime")[0].arguments, "options 110; moved z z2");
    EXPECT_EQ(design.netlist.get_atom_by_id(z2_id), nullptr);
    // With both registers gone from its inputs, l1 must read r0 on DATAA and DATAB alike.
    for (DB_INPUT_PORT_TYPE port : {DB_PORT_DATAA, DB_PORT_DATAB})
        EXPECT_EQ(design.l1->get_input_term_by_type(port)->get_source()->get_my_node(), design.r0);
    EXPECT_EQ(design.data(design.z)->get_source()->get_my_node(), design.l1);
    EXPECT_EQ(design.l2->get_input_term_by_type(DB_PORT_DATAA)->get_source()->get_my_node(), design.z);
    EXPECT_TRUE(env()->tdc_utility_reflects_atom_netlist_exactly());
}

// r0 -> l0 -> z -> l1 -> r2: a cell on either side, nothing to gain.
TEST_F(TavroRetime, ABalancedPathIsLeftAlone) {
    ZIPI_DESIGN design(facade.netlist);
    // Moves r2 over to l1 first, so that l2 drives nothing when it is deleted. With l0 put in
    // front of z, each side has one cell, and moving z across l1 would make that 2 and 0.
    design.netlist.connect(design.data(design.r2), design.l1->get_output_term_by_type(DB_OPORT_COMBOUT));
    design.netlist.delete_node(design.l2);
    CDB_ATOM_NODE* l0 = design.lut("l0", design.r0->get_single_oterm());
    design.netlist.connect(design.data(design.z), l0->get_output_term_by_type(DB_OPORT_COMBOUT));
    open_run("retimed");
    build_timing_netlist();
    EXPECT_TRUE(tavro_retime());
    // The engine still runs, but its list of moved registers after the trailing space is empty.
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::retime")[0].arguments, "options 110; moved ");
    EXPECT_EQ(design.data(design.z)->get_source()->get_my_node(), l0);
}

TEST_F(TavroRetime, TheTimingNetlistOnDiskIsUsedOnlyWhenItIsInRetimerModeAndSafeToLoad) {
    const struct {
        const char* name;
        bool in_retimer_mode;  // of the timing netlist written to the snapshot
        bool unmodifiable_partition;
        const char* always_rebuild;  // fit_retime_always_rebuild_netlist
        const char* decision;
        int request_type;
        size_t written_back;
    } cases[] = {
        {"retimer mode", true, false, "", "always_rebuild: N; have_netlist: Y; have_netlist_in_retimer_mode: Y; safe_to_load: Y", 2, 0},
        {"not in retimer mode", false, false, "", "always_rebuild: N; have_netlist: Y; have_netlist_in_retimer_mode: N; safe_to_load: Y", 0, 1},
        {"unmodifiable partition", true, true, "", "always_rebuild: N; have_netlist: N; have_netlist_in_retimer_mode: N; safe_to_load: N", 0, 1},
        {"always rebuild", true, false, "on", "always_rebuild: Y; have_netlist: N; have_netlist_in_retimer_mode: N; safe_to_load: Y", 0, 1},
    };
    // Built once for all rows, so a later row starts from whatever netlist the earlier ones left.
    // The checks therefore read the decision and the journal, not the position of z.
    ZIPI_DESIGN design(facade.netlist);
    for (const auto& c : cases) {
        open_run("retimed");
        cfg_set_value("fit_retime_always_rebuild_netlist", c.always_rebuild);
        // With the ending rebuild off, the requests and writes counted below come from the opening
        // decision.
        cfg_set_off("fit_retime_ending_tdb_rebuild");
        build_timing_netlist();
        // The mode has to be set before the write, as the stage judges the copy on disk. The copy
        // in memory is then deleted, so the disk is the only place left to find a timing netlist.
        TDB_MANAGER::get()->get_tdb_netlist()->set_retimer_mode(c.in_retimer_mode);
        ASSERT_TRUE(TDB_MANAGER::get()->write_tdb_netlist_to_disk());
        TDB_MANAGER::get()->delete_tdb_netlist();
        KHD_DESIGN* khd = KHD_ROOT::get()->get_design("");
        khd->create_partition("root", nullptr, nullptr, new CDB_ATOM_NETLIST("root"));
        // An unmodifiable netlist in the top partition is what turns safe_to_load to N, even
        // though the file on disk is in retimer mode.
        if (c.unmodifiable_partition) khd->get_top_partition()->get_netlist()->set_modifiable(false);
        // The setup has itself requested a timing netlist and written one to disk; left in the
        // journal, they would be taken for the first request and a write by the stage.
        journal_clear();
        EXPECT_TRUE(tavro_retime()) << c.name;
        EXPECT_NE(debug_text().find(c.decision), std::string::npos) << c.name;
        const auto requests = journal_entries_starting_with("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
        ASSERT_FALSE(requests.empty()) << c.name;
        // Five characters cover the one-digit request type and the argument after it, as in "2,
        // 3,".
        EXPECT_EQ(requests[0].arguments.substr(0, 5), std::to_string(c.request_type) + ", 3,") << c.name;
        EXPECT_EQ(journal_entries_starting_with("TDB_MANAGER::delete_tdb_netlist_from_disk").size(),
                  c.request_type == 0 ? 1u : 0u)
            << c.name;
        EXPECT_EQ(journal_entries_starting_with("TDB_MANAGER::write_tdb_netlist_to_disk").size(), c.written_back)
            << c.name;
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroRetime, OptionalWritesToTheRoutedSnapshotAndThePostRetimeDump) {
    ZIPI_DESIGN design(facade.netlist);
    // The dump name is this base with a suffix added, so out/top becomes out/top.post_retime.atm.
    facade.set_dump_path_base("out/top");
    open_run("retimed");
    cfg_set_on("tavro_retimer_write_netlist_to_routed_snapshot");
    cfg_set_on("tavro_dump_post_retime_atmx");
    build_timing_netlist();
    journal_clear();
    EXPECT_TRUE(tavro_retime());
    // The current snapshot, then the routed one, whose record is made current only for the write.
    EXPECT_EQ(journal_entries_starting_with("TDB_MANAGER::write_tdb_netlist_to_disk").size(), 2u);
    EXPECT_NE(debug_text().find("Writing back tdb netlist to routed snapshot"), std::string::npos);
    // Writing to the routed snapshot must not leave it current: the run was opened at retimed and
    // has to be there again.
    EXPECT_EQ(KHD_ROOT::get()->get_design("")->get_state()->get_kdb_state().get_current_snapshot().m_name, "retimed");
    EXPECT_EQ(journal_entries_starting_with("FITCC_DESIGN::dump_current_atom_netlist_to_atm_file"),
              (std::vector<JOURNAL_ENTRY>{
                  {"FITCC_DESIGN::dump_current_atom_netlist_to_atm_file", "out/top.post_retime.atm"}}));
}

TEST_F(TavroRetime, TheEarlyAnalysisFlowKeepsTheRetimeResultAndSkipsTheCommitTaintsAndRebuild) {
    ZIPI_DESIGN design(facade.netlist);
    open_run("fastforward");  // early analysis by default at the fast-forward snapshot
    build_timing_netlist();
    journal_clear();
    // Makes the engine report failure, so the false result below shows that the early-analysis
    // flow passes the engine's answer on to its caller.
    journal_script_failure("RTM_UTILITY::retime");
    EXPECT_FALSE(tavro_fastforward());
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::retime").size(), 1u);
    EXPECT_TRUE(journal_entries_starting_with("LCHIP_ZIPI_MANAGER::commit_clock_routing").empty());
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::delete_tdc_utility_completely").empty());
    EXPECT_TRUE(journal_entries_starting_with("KHD_DESIGN::commit_design").empty());  // no retimed view
}

// The early analysis finds the move the retime stage makes but leaves the netlist as it is, so
// the stages after it, which rebuild nothing, find the timing netlist matching it.
TEST_F(TavroRetime, TheEarlyAnalysisMovesNothing) {
    ZIPI_DESIGN design(facade.netlist);
    open_run("fastforward");
    build_timing_netlist();
    journal_clear();
    EXPECT_TRUE(tavro_fastforward());
    // The text has to end right after "moved ", so a single register name in the list would fail
    // the check.
    EXPECT_TRUE(journal_entries_starting_with("RTM_UTILITY::retime").at(0).arguments.ends_with("; moved "));
    EXPECT_EQ(design.data(design.z)->get_source()->get_my_node(), design.r0);
    EXPECT_TRUE(env()->tdc_utility_reflects_atom_netlist_exactly());
    // The timing netlist must still be in memory after the analysis, since later stages use it as
    // it stands.
    EXPECT_NE(TDB_MANAGER::get()->get_tdb_netlist(), nullptr);
}

TEST_F(TavroRetime, TheDebuggingRacadRunsStandInForRetimingWithTheLastOneClosing) {
    const struct {
        // The number of runs on top of the first one: empty gives one run_racad, "2" gives three.
        // Setup happens once before the first run and finish once after the last, with a phase
        // report at the start and after each run.
        const char* additional;  // tavro_debug_run_additional_racad_calls
        std::vector<std::string> journal;
    } cases[] = {
        {"", {"TDC_ACCESSORIES::report_phase", "TDC_ACCESSORIES::setup_rtm_utility", "TDC_ACCESSORIES::run_racad",
              "TDC_ACCESSORIES::finish_racad", "TDC_ACCESSORIES::report_phase"}},
        {"2", {"TDC_ACCESSORIES::report_phase", "TDC_ACCESSORIES::setup_rtm_utility", "TDC_ACCESSORIES::run_racad",
               "TDC_ACCESSORIES::report_phase", "TDC_ACCESSORIES::run_racad", "TDC_ACCESSORIES::report_phase",
               "TDC_ACCESSORIES::run_racad", "TDC_ACCESSORIES::finish_racad", "TDC_ACCESSORIES::report_phase"}},
    };
    ZIPI_DESIGN design(facade.netlist);
    for (const auto& c : cases) {
        open_run("retimed");
        cfg_set_on("tavro_debug_run_racad_instead_of_retime");
        cfg_set_value("tavro_debug_run_additional_racad_calls", c.additional);
        build_timing_netlist();
        journal_clear();
        EXPECT_TRUE(tavro_retime());
        EXPECT_EQ(journal_entries_starting_with("TDC_ACCESSORIES::").size(), c.journal.size()) << c.additional;
        std::vector<std::string> accessories;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("TDC_ACCESSORIES::")) accessories.push_back(entry.operation);
        // The operations are compared in order, so a finish that came before the last run would
        // fail even with the right count.
        EXPECT_EQ(accessories, c.journal) << c.additional;
        // The closing report carries the number of the last additional run, here 2, or no number
        // when there was only the first run.
        EXPECT_EQ(journal_entries_starting_with("TDC_ACCESSORIES::report_phase").back().arguments,
                  *c.additional ? "DEBUG-RACAD-2" : "DEBUG-RACAD");
        EXPECT_TRUE(journal_entries_starting_with("RTM_UTILITY::retime").empty());
        cfg_set_value("tavro_debug_run_racad_instead_of_retime", "");
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroRetime, WritingTheRetimedViewRestoresTheUsersSkipCachedModelCopySetting) {
    // The empty string stands for a setting the user never made. It must come back as unset, while
    // "off" must come back as set, so restoring a mere on or off state would not be enough.
    for (const char* before : {"", "on", "off"}) {
        open_run("retimed");
        cfg_set_value("khd_skip_cached_model_copy", before);
        // Called directly and not through tavro_retime(), so the journal holds the snapshot
        // switches of the view write alone.
        TAVRO_EXPERT::get()->write_rtm_view_to_disk();
        EXPECT_EQ(cfg_is_set("khd_skip_cached_model_copy"), *before != '\0') << before;
        EXPECT_EQ(cfg_get_value("khd_skip_cached_model_copy"), before) << before;
        // The switches pass through routed and fastforward and end at retimed, the snapshot the
        // run was opened at. Order and flags must match exactly, whatever the user's setting was.
        const std::vector<JOURNAL_ENTRY> expected = {
            {"KHD_DATABASE_UTILS::set_current_snapshot", "routed false true"},
            {"KHD_DATABASE_UTILS::set_current_snapshot", "fastforward false false"},
            {"KHD_DATABASE_UTILS::set_current_snapshot", "routed false true"},
            {"KHD_DATABASE_UTILS::set_current_snapshot", "retimed false true"},
        };
        EXPECT_EQ(journal_entries_starting_with("KHD_DATABASE_UTILS::set_current_snapshot"), expected) << before;
        EXPECT_EQ(journal_entries_starting_with("KHD_DESIGN::commit_design").size(), 1u);
        tavro_close_run_and_reset_state();
    }
}

}  // namespace
