// The plan operations: their order and short paths (through the call journal), the user script,
// and the request-clock frequency stamped on network-on-chip initiators.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_dev.h"
#include "db/db_hdb_option.h"
#include "db/db_u2b2_cdb.h"
#include "plan/tavro_plan_ops.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

struct TavroPlanOps : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    U2B2_PORT_MAP_DB port_maps;

    // A run on a loaded device of the family (the periphery-core step needs its chip data).
    void open_run(DEV_FAMILY_ENUM family) {
        cfg_set_on("debug_msg");
        facade.set_device_family(family);
        // A failed assertion here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        create_design_at_snapshot("planned");
        make_small_device_current(DEV_FAMILY_OBDANA);
        load_chip_bundle(&facade.netlist, &port_maps);
        // Cleared as the last step, so that the calls made while opening the run stay out of the
        // lists the tests compare.
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

// The steps of a full run before the user script, for a family whose optional steps are off.
const std::vector<std::string> PACKING_CHAIN = {
    "FITCC_KHD_WIRELUT::insert_wireluts",
    "FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design",
    "FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design",
    "FITCC_KHD_WIRELUT::insert_wirelut_for_dangling_virtual_connections_in_design",
    "FITCC_KHD_WIRELUT::constrain_wireluts",
};
// Opportunistic register packing; a family whose listener asks the chip packer's model sets it up.
std::vector<std::string> opportunistic_packing(bool chip_packer_model) {
    // The order shows the lifetimes: the IO packer is created and destroyed while the register
    // packer is alive, and the permanent data is freed only after the register packer is gone.
    std::vector<std::string> calls = {
        "PCC_PERIPH_FLOW::pre_regpack",
        "FSAC_FF_REGISTER_PACKER_OP::FSAC_FF_REGISTER_PACKER_OP",
        "FSAC_FF_REGISTER_PACKER_OP::perform_timing_analysis",
        "FSAC_ZAVAR_IO_REGISTER_PACKER_OP::FSAC_ZAVAR_IO_REGISTER_PACKER_OP",
        "LCHIP_MANAGER::initialize_devices",
        "FSAC_ZAVAR_IO_REGISTER_PACKER_OP::~FSAC_ZAVAR_IO_REGISTER_PACKER_OP",
        "FSAC_FF_REGISTER_PACKER_OP::pack_registers_opportunistically",
        "FSAC_FF_REGISTER_PACKER_OP::~FSAC_FF_REGISTER_PACKER_OP",
        "FSAC_FF_REGISTER_PACKER_OP::free_permanent_data",
    };
    // The full list is written once and the one optional call is taken out, so both variants keep
    // the same order.
    if (!chip_packer_model) std::erase(calls, "LCHIP_MANAGER::initialize_devices");
    return calls;
}
// The simplified packing of one type.
const std::vector<std::string> SIMPLIFIED_PACKING = {
    "PCC_PERIPH_FLOW::pre_regpack",
    "FSAC_FF_REGISTER_PACKER_OP::FSAC_FF_REGISTER_PACKER_OP",
    "FSAC::pack_registers_opportunistically_simplified",
    "FSAC_FF_REGISTER_PACKER_OP::~FSAC_FF_REGISTER_PACKER_OP",
};
// These are two separate steps that share a list for full runs. When register packing fails, only
// the second is expected.
const std::vector<std::string> RBLK_PIPELINE = {"FRAMS::perform_ram_packing", "FRAMS::pipeline_rblk_ce_synchronizer_path"};
// Forced depopulation and the dedicated repopulation take their metadata interface and find
// nothing to hand to the engine in an empty netlist.
const std::vector<std::string> ZIPI_CHAIN = {
    "A2C_INTERFACE::get_or_create_instance",
    "FITCC_USER_ATOM_DUP::work",
    // the restriction report is off by default
    "A2C_INTERFACE::get_or_create_instance",
    // periphery-core placement, after its U2B2 model; an empty netlist gives it nothing to solve
    "lale_initialize_threads",
    "lab_dummy",
    "FITCC_ENV::run_u2b2_prefit",
};

// Joins the lists in the order given and keeps repeats: early retiming passes the four calls of
// the simplified packing twice and gets eight entries.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Whole journals are compared, so a call that is added, lost or moved fails the case. When a step
// gains or loses an engine call, change the shared chain it belongs to, and check the other tests
// that use that chain.
TEST_F(TavroPlanOps, JournalFollowsTheOrderOfTheOperationsAndTheirShortPaths) {
    // Early retiming runs the engine where the family has a retiming environment, then packs.
    const std::vector<std::string> early_retiming_zipi = concat(
        {{"FITCC_ENV::get_tdc_utility_or_create_if_necessary", "FITCC_TDC_UTILITY::request", "rtm_utility_factory",
          "FITCC_DESIGN::reset_new_atom_list", "FITTER_SUBSTAGE_VERIFIER::open", "RTM_UTILITY::early_retime",
          "FITCC_DESIGN::update_atom_info_for_early_retime", "FITTER_SUBSTAGE_VERIFIER::close",
          "FITCC_ENV::indicate_that_atom_netlist_is_modified", "FITTER_SUBSTAGE_VERIFIER::open"},
         SIMPLIFIED_PACKING, SIMPLIFIED_PACKING, {"FITTER_SUBSTAGE_VERIFIER::close"}});
    // Base family 29 optimises RAM power after the conversion.
    const std::vector<std::string> lutram_obdana = {"FRAMS::perform_lutram_conversion", "FRAMS::perform_ram_power_opt"};
    // These two calls do not always go together: with every partition preserved, only the second
    // is made.
    const std::vector<std::string> tail = {"CIO::translate_current_strengths",
                                           "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl"};
    // No timing-driven-compile utility reflects the netlist at plan: the U2B2 model is rebuilt.
    const std::vector<std::string> noc = {"NCT::create_noc_sim_sv_file", "NCT::create_noc_sim_h_file",
                                          "lale_initialize_threads", "lab_dummy", "FITCC_ENV::run_u2b2_prefit"};
    // With every partition preserved the two simulation files are still created, but atom
    // locations are set in place of the model rebuild.
    const std::vector<std::string> noc_preserved = {"NCT::create_noc_sim_sv_file", "NCT::create_noc_sim_h_file",
                                                    "U2B2_CONFIG_CREATOR_MODULE::set_atom_locations"};
    const struct {
        const char* name;
        DEV_FAMILY_ENUM family;
        bool all_preserved;
        std::vector<std::string> journal;
    } cases[] = {
        {"zipi family", DEV_FAMILY_OBDANA, false,
         concat({{"FITCC_ENV::set_re_crpr_status"}, PACKING_CHAIN, opportunistic_packing(true), lutram_obdana, RBLK_PIPELINE,
                 ZIPI_CHAIN, early_retiming_zipi, tail, noc})},
        // The timing netlist is written after plan by default for base family 15 (the forced
        // write goes through without intermediate snapshots).
        {"non-zipi family", DEV_FAMILY_CORVANE, false,
         concat({{"FITCC_ENV::set_re_crpr_status"}, PACKING_CHAIN, opportunistic_packing(false), {"FRAMS::perform_lutram_conversion"},
                 RBLK_PIPELINE, ZIPI_CHAIN, tail, {"FITCC_ENV::write_out_tdb_netlist"}, noc})},
        {"every partition preserved", DEV_FAMILY_OBDANA, true,
         concat({{"FITCC_ENV::set_re_crpr_status", "A2C_INTERFACE::get_or_create_instance",
                  "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl"},
                 noc_preserved})},
    };
    for (const auto& c : cases) {
        open_run(c.family);
        // The option is on in every case, yet only the first list holds the retiming calls. The
        // Corvane case so shows that the family decides too, and the preserved case that the short
        // path leaves retiming out.
        facade.project_options.set_option(ACF_ZIPI_EARLY_RETIMING, "ON");
        // This entry is what makes the case count as fully preserved. The expected journal then
        // shrinks to six calls: three of the common steps and the three of noc_preserved.
        if (c.all_preserved) rapid_recompile_settings().skippable_snapshots.insert(12);
        EXPECT_TRUE(tavro_post_plan_ops(true)) << c.name;
        EXPECT_EQ(journal_operations(), c.journal) << c.name;
        tavro_close_run_and_reset_state();
    }
}

// A register on a LUTRAM's data input is forced into a zipi register before the user-logic
// duplication; when the engine refuses, the steps that wait on it do not run.
TEST_F(TavroPlanOps, ForcedDepopulationGatesTheZipiChain) {
    // Both outcomes use the same netlist, so the scripted refusal is the only difference between
    // the two runs.
    for (const bool engine_fails : {false, true}) {
        open_run(DEV_FAMILY_OBDANA);
        cfg_set_on("tavro_depop_lutram_port_a_data_in_register");
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        reg->set_instance_name("din_reg");
        facade.netlist.add_node(reg);
        CDB_ATOM_NODE* lutram = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LUTRAM, true);
        lutram->set_instance_name("lutram");
        facade.netlist.add_node(lutram);
        // This connection makes din_reg the register on the LUTRAM's data input. In an empty
        // netlist the step finds nothing to hand to the engine, and the call looked for below
        // would be absent.
        facade.netlist.connect(lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN), reg->get_preferred_oterm());
        if (engine_fails) journal_script_failure("RTM_UTILITY::force_depopulate");
        EXPECT_EQ(tavro_post_plan_ops(false), !engine_fails);
        const std::vector<std::string> operations = journal_operations();
        const auto forced = std::find(operations.begin(), operations.end(), "RTM_UTILITY::force_depopulate");
        const auto duplication = std::find(operations.begin(), operations.end(), "FITCC_USER_ATOM_DUP::work");
        // The engine has to be reached in both runs, including the one where it refuses. The order
        // check below also needs a real position to compare.
        ASSERT_NE(forced, operations.end()) << engine_fails;
        if (engine_fails) EXPECT_EQ(duplication, operations.end());
        else EXPECT_LT(forced, duplication);
        tavro_close_run_and_reset_state();
    }
}

// The journal stays empty, without even the set_re_crpr_status call that opens the other journals,
// so the dumps and the internal error come before the first operation.
TEST_F(TavroPlanOps, TestFitWritesTheStateDumpsAndDies) {
    open_run(DEV_FAMILY_OBDANA);
    cfg_set_on("test_fit");
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavro_plan_test_fit";
    std::filesystem::create_directories(folder);
    // The dumps are written to the current folder, so the test moves to a temporary one and goes
    // back once the error has been caught.
    std::filesystem::current_path(folder);
    EXPECT_INTERNAL_ERROR(tavro_post_plan_ops(false), "Dying...");
    std::filesystem::current_path(before);
    EXPECT_TRUE(journal_operations().empty());  // nothing but the dumps
    EXPECT_TRUE(std::filesystem::exists(folder / "fit_netlist.gz"));
    EXPECT_TRUE(std::filesystem::exists(folder / "fit_netlist_hierarchy.txt"));
}

// The failure does not end the packer's work at once: its timing analysis still runs, and it is
// destroyed and its permanent data freed. What drops out is the IO packer, the packing itself, the
// LUTRAM conversion, the RAM packing and the whole zipi chain. The pipelining and the check of
// preserved registers still run.
TEST_F(TavroPlanOps, AFailedStepSkipsTheStepsThatWaitOnItButNotTheOthers) {
    open_run(DEV_FAMILY_OBDANA);
    journal_script_failure("PCC_PERIPH_FLOW::pre_regpack");  // the periphery is not ready: packing fails
    EXPECT_FALSE(tavro_post_plan_ops(false));
    const std::vector<std::string> expected = concat({
        {"FITCC_ENV::set_re_crpr_status"},
        PACKING_CHAIN,
        {"PCC_PERIPH_FLOW::pre_regpack", "FSAC_FF_REGISTER_PACKER_OP::FSAC_FF_REGISTER_PACKER_OP",
         "FSAC_FF_REGISTER_PACKER_OP::perform_timing_analysis", "FSAC_FF_REGISTER_PACKER_OP::~FSAC_FF_REGISTER_PACKER_OP",
         "FSAC_FF_REGISTER_PACKER_OP::free_permanent_data"},
        // RAM packing waits on ok, the pipelining does not
        {"FRAMS::pipeline_rblk_ce_synchronizer_path", "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl"},
    });
    EXPECT_EQ(journal_operations(), expected);
    // The skipped write leaves no journal entry, so the debug text is searched. The message names
    // both settings that can cause the skip, not the one that did.
    EXPECT_NE(debug_text().find("Skipping post-plan TDB netlist write because pti_use_dem=1 or "
                                "khd_write_out_tdb_netlist_after_plan=0"),
              std::string::npos);
}

// Either source is enough on Obdana, and an option of "off" counts like an absent one. Halvik has
// both on and still gets no synchronizers, so the family is a condition of its own.
TEST_F(TavroPlanOps, RblkSynchronizersOnlyOnBaseFamily29WhenIniOrProjectOptionAsks) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* ini;
        const char* project_option;  // 1262; null: absent
        bool inserted;
    } cases[] = {
        {DEV_FAMILY_OBDANA, "", nullptr, false},   {DEV_FAMILY_OBDANA, "on", nullptr, true},
        {DEV_FAMILY_OBDANA, "", "on", true},       {DEV_FAMILY_OBDANA, "", "off", false},
        {DEV_FAMILY_HALVIK, "on", "on", false},
    };
    for (const auto& c : cases) {
        // The facade is given the address of this local object, so the pointer is set back to null
        // at the end of each pass, before the object goes out of scope.
        HDB_OPTION_INTERFACE options;
        if (c.project_option) options.set_option(1262, c.project_option);
        facade.set_option_interface(&options);
        open_run(c.family);
        cfg_set_value("tavro_ob_rblk_insert_ce_synchronizers", c.ini);
        tavro_post_plan_ops(false);
        // The search goes by the start of the name, so any operation with this prefix counts. One
        // entry is expected at most.
        EXPECT_EQ(journal_entries_starting_with("FRAMS::insert_ob_rblk").size(), c.inserted ? 1u : 0u) << c.family;
        tavro_close_run_and_reset_state();
        facade.set_option_interface(nullptr);
    }
}

// The journal entry carries an argument besides its name: two RAMs go into the netlist, and
// "rams=2" shows that both reach the pipelining step.
TEST_F(TavroPlanOps, TheSynchronizerPathIsPipelinedWithTheRamsThePackingLeft) {
    for (int i = 0; i < 2; ++i) facade.netlist.add_node(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_RAM, true));
    open_run(DEV_FAMILY_OBDANA);
    tavro_post_plan_ops(false);
    EXPECT_EQ(journal_entries_starting_with("FRAMS::pipeline_rblk_ce_synchronizer_path"),
              (std::vector<JOURNAL_ENTRY>{{"FRAMS::pipeline_rblk_ce_synchronizer_path", "rams=2"}}));
}

// The first two rows rebuild through the U2B2 prefit, so its failure fails the run. In the third
// row the prefit is scripted to fail as well, but the rebuild goes through the
// timing-driven-compile utility and the run must still succeed.
TEST_F(TavroPlanOps, TimingSideRebuildAfterPlanFollowsTheOptions) {
    const struct {
        const char* rebuild_tdc;  // tavro_rebuild_tdc_post_plan
        bool u2b2_fails;
        bool result;
        const char* reached;
    } cases[] = {
        {"", false, true, "FITCC_ENV::run_u2b2_prefit"},
        {"", true, false, "FITCC_ENV::run_u2b2_prefit"},
        {"on", true, true, "FITCC_ENV::get_tdc_utility_or_create_if_necessary"},
    };
    for (const auto& c : cases) {
        open_run(DEV_FAMILY_OBDANA);
        cfg_set_value("tavro_rebuild_tdc_post_plan", c.rebuild_tdc);
        // By default this family writes no timing netlist after plan. Forcing the write gives each
        // run a last call whose presence or absence shows whether the rebuild passed.
        cfg_set_on("tvaro_force_write_tdb_netlist_post_plan");
        if (c.u2b2_fails) journal_script_failure("FITCC_ENV::run_u2b2_prefit");
        EXPECT_EQ(tavro_post_plan_ops(false), c.result) << c.reached;
        const std::vector<std::string> ops = journal_operations();
        // The search for the rebuild starts at this call because periphery-core placement runs a
        // U2B2 prefit earlier in the flow. A search from the beginning could find that one
        // instead.
        const auto noc_files = std::find(ops.begin(), ops.end(), "NCT::create_noc_sim_h_file");
        EXPECT_NE(std::find(noc_files, ops.end(), c.reached), ops.end()) << c.reached;
        // A failed rebuild suppresses the forced write.
        EXPECT_EQ(journal_entries_starting_with("TDB_MANAGER::write_tdb_netlist_to_disk").size(),
                  c.result ? 1u : 0u);
        EXPECT_EQ(journal_operations().back(), c.result ? "TDB_MANAGER::write_tdb_netlist_to_disk"
                                                        : "FITCC_ENV::run_u2b2_prefit");
        tavro_close_run_and_reset_state();
    }
}

// A script that defines a marker proc; "exit" is replaced so that an injected exit is seen
// rather than ending the test.
TEST(TavroPlanUserScript, OnlyTheNamedFileIsSourced) {
    // The folder name has spaces too, so each path tests that it reaches Tcl as one word.
    const std::filesystem::path folder = test_temp_folder() / "tavro plan script";
    std::filesystem::create_directories(folder);
    // The names hold characters that Tcl acts on. If a path were evaluated as script text, "x;exit
    // 3" and "[exit 3]" would call exit and set the injected flag, and "$env(HOME)" would be
    // replaced by the variable's value and name another file.
    const struct {
        std::string file;  // created with the marker unless empty
        std::string path;
        bool sourced;
    } cases[] = {
        {"with space.tcl", "with space.tcl", true},
        {"x;exit 3", "x;exit 3", true},
        {"[exit 3]", "[exit 3]", true},
        {"$env(HOME)", "$env(HOME)", true},
        {"", "missing.tcl", false},
    };
    cfg_set_on("debug_msg");
    for (const auto& c : cases) {
        // A new interpreter drops the marker proc and the flag of the previous case, which would
        // otherwise hide a script that was not sourced. The pointer is fetched after the reset for
        // the same reason.
        atcl_reset_interpreter();
        Tcl_Interp* interp = atcl_get_interpreter();
        ASSERT_EQ(atcl_tcl_eval(interp, "rename exit {}; proc exit {args} {set ::injected 1}", false), TCL_OK);
        // The stream is a temporary that is destroyed at the end of this statement, so the script
        // is flushed and closed before it is sourced.
        if (!c.file.empty()) std::ofstream(folder / c.file) << "proc plan_marker {} {return 1}\n";
        const std::string path = (folder / c.path).string();
        cfg_set_value("tavro_post_plan_ops_tcl", path);
        journal_clear();
        // The report keeps the records of earlier cases, so the count is taken as a difference: 0
        // when the script is sourced, 1 when it is missing.
        const size_t posted_before = msg_get_default_report()->records().size();
        tavro_source_post_plan_script();
        const auto records = msg_get_default_report()->records();
        ASSERT_EQ(records.size() - posted_before, c.sourced ? 0u : 1u) << c.path;
        if (!c.sourced) {
            EXPECT_EQ(records.back().severity, MSG_SEVERITY::WARNING);
            // With a start position of 0, rfind can match only at the beginning, so this is a
            // prefix test. The rest of Tcl's message is left open.
            EXPECT_EQ(records.back().text.rfind("The Tcl script " + path +
                                                    " named by INI tavro_post_plan_ops_tcl failed: couldn't read file",
                                                0),
                      0u)
                << records.back().text;
        }
        EXPECT_EQ(atcl_tcl_eval(interp, "info exists ::injected", false), TCL_OK);
        EXPECT_STREQ(Tcl_GetStringResult(interp), "0") << c.path;
        EXPECT_EQ(atcl_tcl_eval(interp, "llength [info procs plan_marker]", false), TCL_OK);
        EXPECT_STREQ(Tcl_GetStringResult(interp), c.sourced ? "1" : "0") << c.path;
        // This line is expected for the missing file too, so it reports the attempt and not its
        // success.
        EXPECT_NE(debug_text().find("Running TCL script: " + path), std::string::npos) << c.path;
        EXPECT_EQ(debug_text().find("TCL script " + path + " failed: couldn't read file") != std::string::npos,
                  !c.sourced)
            << c.path;
        // The cache is invalidated whether or not the script could be read.
        EXPECT_EQ(journal_operations(),
                  std::vector<std::string>{"LUTIL_ATOM::invalidate_partition_id_for_atom_id_cache"});
    }
    // Later tests must not inherit the interpreter whose exit command was replaced.
    atcl_reset_interpreter();
}

// A folder or a named pipe is not sourced (sourcing a pipe would block): a warning names it.
TEST(TavroPlanUserScript, WhatIsNoRegularFileIsNotSourced) {
    const std::filesystem::path pipe = test_temp_folder() / "script pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {{test_temp_folder(), "it is a folder"}, {pipe, "it is not a regular file"}};
    for (const auto& c : cases) {
        cfg_set_value("tavro_post_plan_ops_tcl", c.path.string());
        // Clearing the report for each path lets the checks below expect exactly one record and
        // read it by index.
        msg_get_default_report()->clear();
        journal_clear();
        tavro_source_post_plan_script();
        const std::vector<MSG_RECORD> posted = msg_get_default_report()->records();
        ASSERT_EQ(posted.size(), 1u) << c.path;
        EXPECT_EQ(posted[0].severity, MSG_SEVERITY::WARNING);
        EXPECT_EQ(posted[0].text, "Tcl script " + c.path.string() + " is not sourced: " + c.reason);
        // Unlike a missing file, these paths are turned away before the cache is invalidated, so
        // nothing at all is recorded.
        EXPECT_TRUE(journal_entries().empty()) << c.path;
    }
    msg_get_default_report()->clear();
    // Clears the script setting as well, since the next test expects that no script is named.
    cfg_clear_values();
}

// Without a named script even the cache invalidation is left out.
TEST(TavroPlanUserScript, NothingHappensWithoutAScript) {
    journal_clear();
    tavro_source_post_plan_script();
    EXPECT_TRUE(journal_entries().empty());
}

// Each positive period gives 1000000 divided by it, and the highest result is stored. For {1000,
// 0, 4, -1} the candidates are 1000 and 250000, so 250000 is stored; zero and negative periods add
// nothing. An empty list gives 0.
TEST(TavroPlanNoc, RequestClockFrequencyFromThePeriods) {
    const struct {
        std::vector<int64_t> periods;
        uint32_t stored;
    } cases[] = {
        {{0}, 0},
        {{-5}, 0},
        {{1}, 1000000},
        {{1000}, 1000},
        {{}, 0},
        {{3}, 333333},  // truncated toward zero
        {{1000, 0, 4, -1}, 250000},  // the highest frequency
    };
    for (const auto& c : cases) {
        const std::vector<double> frequencies = tavro_noc_frequencies_of_periods(c.periods);
        EXPECT_EQ(tavro_noc_derived_request_clock_frequency(frequencies), c.stored) << c.stored;
    }
}

// Whole periods give 1000000 at most, so the limit is reached only by passing frequencies
// directly. Both values lie above 4294967295, and converting such a double to uint32_t is
// undefined in C++, so the clamp has to come before the conversion.
TEST(TavroPlanNoc, AFrequencyBeyondTheUnsignedRangeIsClamped) {
    const std::vector<double> frequencies = {1e12, std::numeric_limits<double>::infinity()};
    EXPECT_EQ(tavro_noc_derived_request_clock_frequency(frequencies), std::numeric_limits<uint32_t>::max());
}

}  // namespace
