// The prefit operations: their steps per family and switch, the failure of each step, the MAC
// gate, the raw IOPLL check and the end of the fitter preparation.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_tst.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_mac.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_prefit_ops.h"
#include "frame/tavro_messages.h"
#include "tavro_place_fixture.h"
#include "test_support.h"

namespace {

// The MAC merge as the journal shows it: its merge utility opens the report table of merges with
// reason 1 (the retimer's depopulation opens one with another reason).
const std::string kMacMerge = "MAC merge";

// A filter, not a sequence: calls_among takes the order from the journal. Steps outside the list
// are ignored by the baseline comparison, so a new prefit step goes unnoticed by it until it is
// added. The MAC merge stands under kMacMerge, because its journal entry differs from that of
// other tables only by the argument.
const std::vector<std::string> kPrefitSteps = {
    "PCC_PERIPH_FLOW::early_place_load",
    "FITCC_PDC_UTILITY::load_signal_activity_data",
    "FSAC_DELAY_CHAIN_UTIL_BODY::FSAC_DELAY_CHAIN_UTIL_BODY",  // the delay-chain operation
    "FITCC_PLL_DELAY_CHAINS_OP::work",
    "HSSI_HV_TX_DESKEW_OP::init",
    "HSSI_HV_TX_DESKEW_OP::work",
    "HSSI_PK_TX_DESKEW_OP::init",
    "FITCC_ENV::get_tdc_utility_or_create_if_necessary",
    "HSSI_PK_TX_DESKEW_OP::work",
    "FITCC_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit",
    kMacMerge,
    "cut_add_observable_oterms",
    "FITCC_MAC_LOCATION_CHECK::work",
    "FSAC_NETLIST_CHECK_OP::netlist_is_ok",
    "FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks",
    "FITCC_INCREMENTAL_UTILITY::create_postfit_rcf",
    "FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work",
    "FSAC_RAM_DUP_DATA_OP::work",
    "MEM_MANAGER::check_memory_guards",
    "CUT_UTIL::validate_location_assignments",
    "RTM_UTILITY::early_retime",
    "RTM_UTILITY::depopulate",
    "FIT::TRACE::phase",  // resynthesis names its phase first
    "FITCC_DESIGN::write_user_location_constraints_to_db",
    "FITCC_ATOM_MOD_DRC::write_cached_atom_mod_info",
    "gen_log_cookie",
    "FITCC_DESIGN::dump_user_location_constraints",
};

using OPTIONS = std::vector<std::pair<std::string, std::string>>;

// Most tests set switches or script a failure, call place_pre_vpr or one of its parts on the
// expert, and then count or order the journal entries. SetUp opens a CORVANE run; tests of other
// families close it with TearDown and start again. The option interface, the retiming environment
// and the MAC belong to the fixture and are reached through pointers, so they must outlive the
// run.
struct TavroPrefit : TAVRO_PLACE_FIXTURE {
    void SetUp() override {
        // The facade gets the options before the run starts; the values themselves are added
        // afterwards through the same object.
        facade.set_option_interface(&options);
        start(DEV_FAMILY_CORVANE);
        cfg_set_value("debug_msg", "on");
        // The retimer, its early retiming and its depopulation, so that the engine's runs show.
        options.set_option(ACF_ZIPI_RETIMER, "on");
        options.set_option(ACF_ZIPI_EARLY_RETIMING, "on");
        options.set_option(ACF_ZIPI_DEPOPULATION, "on");
        // Gives the run a retiming environment, so that the rows which switch early retiming on
        // get as far as the engine's journal entries.
        FITCC_ENV::get_env()->set_rtm_env(&rtm_env);
        mac = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, true);  // the sign extension records each MAC
        mac->set_instance_name("mac");
        // The netlist needs at least one MAC, otherwise the sign extension would have nothing to
        // record and the MAC rows could not tell a skipped step from an idle one.
        facade.netlist.add_node(mac);
    }
    // The journal's operations, the MAC merge named by kMacMerge.
    static std::vector<std::string> operations() {
        std::vector<std::string> found;
        // An entry is renamed only when both operation and reason match. Tables opened for another
        // reason keep their name and so are not taken for a MAC merge.
        for (const JOURNAL_ENTRY& entry : journal_entries())
            found.push_back(entry.operation == "FITCC_RDB_TABLE::push_reason" && entry.arguments == "1" ? kMacMerge : entry.operation);
        return found;
    }
    static std::vector<std::string> calls_among(const std::vector<std::string>& wanted) {
        std::vector<std::string> found = operations();
        // Removes what is not wanted and leaves the rest in journal order, repeats included, so
        // the result can be compared as a sequence.
        std::erase_if(found, [&](const std::string& operation) { return std::find(wanted.begin(), wanted.end(), operation) == wanted.end(); });
        return found;
    }
    static int calls_of(const std::string& operation) {
        // Counts after the renaming, so kMacMerge can be asked for like a real operation.
        const std::vector<std::string> all = operations();
        return int(std::count(all.begin(), all.end(), operation));
    }
    static std::vector<std::string> prefit_steps() { return calls_among(kPrefitSteps); }
    static std::vector<std::string> without(std::vector<std::string> steps, const std::vector<std::string>& left_out) {
        // Drops all occurrences of the named steps, not just the first. Two sequences can thus be
        // compared apart from those steps, whose number is then checked separately.
        std::erase_if(steps, [&](const std::string& step) {
            return std::find(left_out.begin(), left_out.end(), step) != left_out.end();
        });
        return steps;
    }
    // The progress values reported, in order.
    static std::vector<std::string> progress() {
        std::vector<std::string> found;
        // Collects the argument text, for instance "60, 0" followed by "100, 0" for one
        // preparation.
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("FITCC_ENV::report_fitter_status"))
            found.push_back(entry.arguments);
        return found;
    }
    HDB_OPTION_INTERFACE options;
    TAVRO_RTM_ENV rtm_env;
    // Made anew for each test in SetUp; tests use it to lock its location or to change its ports.
    CDB_ATOM_NODE* mac = nullptr;
};

// A run without extra switches gives the baseline. Each row then has to equal that baseline apart
// from its own steps, so a switch with a side effect on some other listed step fails.
TEST_F(TavroPrefit, EachSwitchAddsOrSkipsExactlyItsSteps) {
    // Runs first because the baseline is read from its journal entries.
    EXPECT_TRUE(expert()->place_pre_vpr());
    const std::vector<std::string> baseline = prefit_steps();
    EXPECT_EQ(progress(), (std::vector<std::string>{"60, 0", "100, 0"}));
    struct CASE {
        OPTIONS options;
        // An empty list means that the switches must change nothing: skip_early_depop "off" has no
        // effect as long as early retiming is not switched on.
        std::vector<std::string> steps;  // the calls the switches add or skip, each as often as made
        bool added;
    };
    const CASE cases[] = {
        {{{"enable_prefit_legality_checks", "on"}}, {"FITCC_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit"}, true},
        {{{"enable_prefit_legality_checks", "on"}, {"fitcc_skip_prefit_ale_check", "on"}}, {}, true},
        {{{"enable_pk_prefit_netlist_check", "on"}},
         {"FSAC_NETLIST_CHECK_OP::netlist_is_ok", "FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks"},
         true},
        {{{"fitcc_mac_merge_skip", "on"}}, {kMacMerge}, false},
        {{{"fsac_mac_width_adjust_skip", "on"}}, {"cut_add_observable_oterms"}, false},
        {{{"fitcc_mac_location_check_skip", "on"}}, {"FITCC_MAC_LOCATION_CHECK::work"}, false},
        {{{"fitcc_add_ground_address_lines_to_ram_op", "off"}}, {"FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work"}, false},
        {{{"fitcc_disable_data_demux", "on"}}, {"FSAC_RAM_DUP_DATA_OP::work"}, false},
        {{{"fitcc_pll_delay_chain_opt_post_fpp", "off"}}, {"FITCC_PLL_DELAY_CHAINS_OP::work"}, false},
        {{{"early_retiming_in_place_pre_vpr", "on"}},
         {"FITCC_ENV::get_tdc_utility_or_create_if_necessary", "RTM_UTILITY::early_retime"},
         true},
        {{{"early_retiming_in_place_pre_vpr", "on"}, {"skip_early_depop", "off"}},
         {"FITCC_ENV::get_tdc_utility_or_create_if_necessary", "RTM_UTILITY::early_retime",
          "FITCC_ENV::get_tdc_utility_or_create_if_necessary", "RTM_UTILITY::depopulate"},
         true},
        {{{"skip_early_depop", "off"}}, {}, true},
        {{{"fitcc_dump_pre_fit_user_location_constraints", "on"}}, {"FITCC_DESIGN::dump_user_location_constraints"}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.options.front().first + "=" + c.options.front().second);
        // All rows reuse one run, so the journal is emptied here and the switches are unset at the
        // end of the row.
        journal_clear();
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        EXPECT_TRUE(expert()->place_pre_vpr());
        const std::vector<std::string> found = prefit_steps();
        // Compares order and number of all steps the row does not name. The named ones are removed
        // from both sides first.
        EXPECT_EQ(without(found, c.steps), without(baseline, c.steps));
        // For added steps the count must equal how often the row lists them: early retiming with
        // depopulation lists the timing request twice, so two are expected. For skipped steps the
        // expected count is 0.
        for (const std::string& step : c.steps)
            EXPECT_EQ(std::count(found.begin(), found.end(), step),
                      c.added ? std::count(c.steps.begin(), c.steps.end(), step) : 0)
                << step;
        for (const auto& option : c.options) cfg_set_value(option.first, "");
    }
}

// CORVANE and PELKOR use the PK deskew, HALVIK the HV one and OBDANA neither. Ground address lines
// are added to RAMs on CORVANE and OBDANA but not on HALVIK, and of the four families PELKOR alone
// translates ports in this phase.
TEST_F(TavroPrefit, FamiliesDifferInDeskewRamAddressLinesAndWherePortsAreTranslated) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        bool translates;
    };
    const CASE cases[] = {
        {DEV_FAMILY_CORVANE,
         {"HSSI_PK_TX_DESKEW_OP::init", "FITCC_ENV::get_tdc_utility_or_create_if_necessary", "HSSI_PK_TX_DESKEW_OP::work",
          "FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work"},
         {"HSSI_HV_TX_DESKEW_OP::init"},
         false},
        {DEV_FAMILY_HALVIK,
         {"HSSI_HV_TX_DESKEW_OP::init", "HSSI_HV_TX_DESKEW_OP::work"},
         {"HSSI_PK_TX_DESKEW_OP::init", "FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work"},
         false},
        {DEV_FAMILY_OBDANA, {"FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work"}, {"HSSI_HV_TX_DESKEW_OP::init", "HSSI_PK_TX_DESKEW_OP::init"}, false},
        {DEV_FAMILY_PELKOR, {"HSSI_PK_TX_DESKEW_OP::init"}, {"HSSI_HV_TX_DESKEW_OP::init"}, true},
    };
    cfg_set_value("tavro_verbose_port_translation", "on");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.family);
        // SetUp has already opened a CORVANE run, so it is closed before the run of the row's
        // family starts; the same call closes the previous row's run.
        TearDown();
        start(c.family);
        cfg_set_value("debug_msg", "on");
        // Set again although it was set before the loop, because the close and start in between
        // may have dropped it.
        cfg_set_value("tavro_verbose_port_translation", "on");
        msg_clear_debug_lines();
        // Both queries are scripted in all rows, so a deskew that stays away does so because of
        // the family and not because the design has nothing to deskew.
        for (const char* init : {"HSSI_PK_TX_DESKEW_OP::init", "HSSI_HV_TX_DESKEW_OP::init"})
            journal_script_value(init, "true");  // the design has transceivers to deskew
        EXPECT_TRUE(expert()->place_pre_vpr());
        // Exactly one call, so a step repeated by mistake fails as well.
        for (const std::string& step : c.present) EXPECT_EQ(calls_of(step), 1) << step;
        for (const std::string& step : c.absent) EXPECT_EQ(calls_of(step), 0) << step;
        EXPECT_EQ(debug_text().find("Port translation begins") != std::string::npos, c.translates);
    }
}

// Three situations must leave the preparation successful: the deskew is switched off, it has
// nothing to do, or its work fails.
TEST_F(TavroPrefit, DeskewThatIsNotReadyOrSwitchedOffDoesNotDecideTheResult) {
    cfg_set_value("tavro_enable_hssi_pk_tx_deskew_op_post_fpp", "off");  // read once per process
    // The design is said to have work for the deskew, so the switch alone explains that not even
    // init is called.
    journal_script_value("HSSI_PK_TX_DESKEW_OP::init", "true");
    EXPECT_TRUE(expert()->place_pre_vpr());
    EXPECT_EQ(calls_of("HSSI_PK_TX_DESKEW_OP::init"), 0);

    for (const DEV_FAMILY_ENUM family : {DEV_FAMILY_HALVIK, DEV_FAMILY_PELKOR}) {
        SCOPED_TRACE(family);
        TearDown();
        start(family);  // no transceivers: the deskew has nothing to do
        // Would show up if the work were called; as init does not answer true, it is not reached.
        journal_script_failure("HSSI_HV_TX_DESKEW_OP::work");
        EXPECT_TRUE(expert()->place_pre_vpr());
        // Neither count can be negative, so a sum of 0 means that both are 0. The timing request
        // is tied to the deskew and must stay away with it.
        EXPECT_EQ(calls_of("HSSI_HV_TX_DESKEW_OP::work") + calls_of("HSSI_PK_TX_DESKEW_OP::work"), 0);
        EXPECT_EQ(calls_of("FITCC_ENV::get_tdc_utility_or_create_if_necessary"), 0);
    }
    TearDown();
    start(DEV_FAMILY_HALVIK);
    journal_script_value("HSSI_HV_TX_DESKEW_OP::init", "true");
    journal_script_failure("HSSI_HV_TX_DESKEW_OP::work");
    // The work is called once and fails, yet the result is true: a failed deskew is not allowed to
    // end the preparation.
    EXPECT_TRUE(expert()->place_pre_vpr());
    EXPECT_EQ(calls_of("HSSI_HV_TX_DESKEW_OP::work"), 1);
}

// Each row fails one step and names later ones that must not run. The closing part (final progress
// value, cookie, status and balanced profile bins) is expected regardless of where the failure
// happened.
TEST_F(TavroPrefit, AFailingStepSkipsTheRestButThePreparationStillEnds) {
    struct CASE {
        const char* failing;
        // Chosen examples from after the failure, not a complete list of what is left out.
        std::vector<std::string> skipped;
        OPTIONS options;
    };
    const CASE cases[] = {
        {"PCC_PERIPH_FLOW::early_place_load",
         {"FSAC_DELAY_CHAIN_UTIL_BODY::FSAC_DELAY_CHAIN_UTIL_BODY", kMacMerge,
          "FSAC_RAM_DUP_DATA_OP::work", "CUT_UTIL::validate_location_assignments", "FIT::TRACE::phase"},
         {}},
        {"FITCC_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit",
         {kMacMerge},
         {{"enable_prefit_legality_checks", "on"}}},
        {"FITCC_MAC_LOCATION_CHECK::work", {"FSAC_RAM_DUP_DATA_OP::work"}, {}},
        {"FSAC_NETLIST_CHECK_OP::netlist_is_ok",
         {"FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks", "FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work"},
         {{"enable_pk_prefit_netlist_check", "on"}}},
        {"FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work", {"FSAC_RAM_DUP_DATA_OP::work"}, {}},
        {"FSAC_RAM_DUP_DATA_OP::work", {"MEM_MANAGER::check_memory_guards"}, {}},
        {"CUT_UTIL::validate_location_assignments", {"FIT::TRACE::phase"}, {}},
        {"RTM_UTILITY::early_retime",
         {"RTM_UTILITY::depopulate", "FIT::TRACE::phase"},
         {{"early_retiming_in_place_pre_vpr", "on"}, {"skip_early_depop", "off"}}},
        {"RTM_UTILITY::depopulate",
         {"FIT::TRACE::phase"},
         {{"early_retiming_in_place_pre_vpr", "on"}, {"skip_early_depop", "off"}}},
    };
    tst_set_regtest_mode(true);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.failing);
        journal_clear();
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        // Seeded in each row with a value that is neither outcome. Reading "FAILED" later then
        // proves that this row's preparation wrote it.
        tst_set_general_value("KFIT_PREP_STATUS", "ON");
        // Scripted after the journal is cleared. Failures must not carry over: if the first row's
        // early_place_load still failed, the second row would not reach its legality check.
        journal_script_failure(c.failing);
        EXPECT_FALSE(expert()->place_pre_vpr());
        // Shows that the failing step was really reached; otherwise an earlier failure could
        // produce the same false result and the same absent steps.
        EXPECT_EQ(calls_of(c.failing), 1);
        for (const std::string& step : c.skipped) EXPECT_EQ(calls_of(step), 0) << step;
        EXPECT_EQ(progress(), (std::vector<std::string>{"60, 0", "100, 0"}));
        EXPECT_EQ(calls_of("gen_log_cookie"), 1);
        std::string status;
        EXPECT_TRUE(tst_get_general_value("KFIT_PREP_STATUS", status));
        EXPECT_EQ(status, "FAILED");
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        // The options are unset by hand, because the run stays open for the next row.
        for (const auto& option : c.options) cfg_set_value(option.first, "");
    }
}

// The first call shows that the resynthesis works with timing available. The second fails the
// timing request: the phase is still named once, so the resynthesis did begin, but it ends before
// the netlist is exported.
TEST_F(TavroPrefit, AResynthesisWhoseTimingCannotBeMadeFailsThePreparation) {
    cfg_set_value("watm_resyn", "on");
    EXPECT_TRUE(expert()->place_pre_vpr());
    EXPECT_EQ(calls_of("WATM_ENV::export_netlist"), 1);
    journal_clear();
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    EXPECT_FALSE(expert()->place_pre_vpr());
    EXPECT_EQ(calls_of("FIT::TRACE::phase"), 1);
    EXPECT_EQ(calls_of("WATM_ENV::export_netlist"), 0);
}

TEST_F(TavroPrefit, AMacMergeThatCannotPlaceItsMacsSkipsSignExtensionAndTheLocationCheck) {
    // Locked to a tile without a DSP location: the merge finds the MAC no place and fails.
    FMAIN_LOCATION_CONSTRAINT constraint(FMAIN_LOCKED_CONSTRAINT::at(0, 0, 0), FMAIN_CONSTRAINT_SOURCE(8));
    constraint.add_locked_constraint(FMAIN_CONSTRAINT_SOURCE(14), FMAIN_LOCKED_CONSTRAINT::at(0, 0, 0));
    // The constraint is attached through the atom's id, so the MAC must already be in the netlist,
    // which SetUp has seen to.
    expert()->get_env()->get_design()->add_atom_location_constraint(mac->get_id(), constraint, FMAIN_CONSTRAINT_SOURCE(8));
    journal_clear();
    EXPECT_FALSE(expert()->run_mac_operations());
    // Opening the report table is what the journal shows of the merge, so it counts as called
    // although it fails afterwards.
    EXPECT_EQ(calls_of(kMacMerge), 1);
    EXPECT_EQ(calls_of("cut_add_observable_oterms"), 0);
    EXPECT_EQ(calls_of("FITCC_MAC_LOCATION_CHECK::work"), 0);
    int unplaced = 0;
    // Adds 1 for each record with this message id. The expected total of 1 means that the single
    // MAC is reported once.
    for (const MSG_RECORD& record : msg_get_default_report()->records()) unplaced += record.id == 184036;
    EXPECT_EQ(unplaced, 1);
}

// The counterpart of the failure table: same seeded status, but the result must be "SUCCESS", and
// the logged cookie must be that of the finished netlist.
TEST_F(TavroPrefit, ThePreparationSucceedsWithItsStatusCookieAndLogicCellCount) {
    tst_set_regtest_mode(true);
    tst_set_general_value("KFIT_PREP_STATUS", "ON");
    EXPECT_TRUE(expert()->place_pre_vpr());
    // Read after the preparation, because changes to the netlist during it could change the
    // cookie.
    const std::string cookie = std::to_string(expert()->get_design()->get_cookie());
    std::string status;
    EXPECT_TRUE(tst_get_general_value("KFIT_PREP_STATUS", status));
    EXPECT_EQ(status, "SUCCESS");
    const std::vector<JOURNAL_ENTRY> cookies = journal_entries_starting_with("gen_log_cookie");
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].arguments, "Atom Netlist (Post Pre-Fitter), " + cookie);
    const std::string debug = debug_text();
    // The line break is part of the searched text, so a count of 3 is not matched by 30 or 31.
    for (const char* line : {"num_lcells_after_prefit= 3\n", "num_lcell_combs_after_prefit= 3\n",
                             "Finished fitter preparation.\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line;
    EXPECT_NE(debug.find("Final fitcc prefit netlist cookie: " + cookie + "\n"), std::string::npos);
}

// The switch ends the preparation with false although no step failed. The memory check still runs,
// and the location check that would follow does not.
TEST_F(TavroPrefit, StoppingAfterPrefitFailsThePreparationAfterTheMemoryCheck) {
    cfg_set_value("debug_stop_after_prefit", "on");
    EXPECT_FALSE(expert()->place_pre_vpr());
    EXPECT_EQ(calls_of("MEM_MANAGER::check_memory_guards"), 1);
    EXPECT_EQ(calls_of("CUT_UTIL::validate_location_assignments"), 0);
    EXPECT_NE(debug_text().find("****** Stopping after prefit as per INI config *******"), std::string::npos);
}

TEST_F(TavroPrefit, ErrorsPostedDuringThePreparationFailIt) {
    // Posted before the call, with no step failing. The preparation has to find the error in the
    // default report by itself and turn its result to false.
    msg_post_and_delete(ETAVRO_TAVRO_APL_NOT_ENABLED(), msg_get_default_report());
    EXPECT_FALSE(expert()->place_pre_vpr());
    const std::string debug = debug_text();
    EXPECT_NE(debug.find("BAD: error messages were issued but fitter flow control was not updated!"), std::string::npos);
    EXPECT_NE(debug.find("TDB netlist builds catch read_sdc errors"), std::string::npos);
}

// The sign extension is entered and then fails, so its journal entry is present while the location
// check and the RAM step behind it are not.
TEST_F(TavroPrefit, AMacThatCannotBeSignExtendedFailsThePreparationBeforeTheLocationCheck) {
    CUT_MAC_UNIFIED_UTIL(nullptr).set_signed_input_port(mac, DB_PORT_MAC_AX, true);
    // The port is declared signed and 18 bits wide, bits 0 to 17, so bit 17 is the sign bit. With
    // nothing connected to it there is no signal to extend from.
    CUT_MAC_UNIFIED_UTIL(nullptr).set_input_port_width(mac, DB_PORT_MAC_AX, 18);  // bit 17 unconnected
    journal_clear();
    EXPECT_FALSE(expert()->place_pre_vpr());
    EXPECT_EQ(calls_of("cut_add_observable_oterms"), 1);
    EXPECT_EQ(calls_of("FITCC_MAC_LOCATION_CHECK::work"), 0);
    EXPECT_EQ(calls_of("FSAC_RAM_DUP_DATA_OP::work"), 0);
    int errors = 0;
    // Counts the records with the message id of this error; one MAC with one bad port gives one
    // message.
    for (const MSG_RECORD& record : msg_get_default_report()->records()) errors += record.id == 12475;
    EXPECT_EQ(errors, 1);
}

// Without option 873 or with "3" all three steps run in this order. With "2" the sign extension
// alone remains, and the operations still succeed, so a closed gate is not a failure.
TEST_F(TavroPrefit, TheMacGateSkipsMergeAndLocationCheckButNotSignExtension) {
    const std::vector<std::string> mac_steps = {kMacMerge, "cut_add_observable_oterms",
                                                "FITCC_MAC_LOCATION_CHECK::work"};
    struct CASE {
        const char* value;  // null: no option
        std::vector<std::string> expected;
    };
    const CASE cases[] = {{nullptr, mac_steps}, {"3", mac_steps}, {"2", {"cut_add_observable_oterms"}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "none");
        journal_clear();
        // Removed first so that the row without a value really runs without the option and no
        // earlier value stays behind.
        options.remove_option(873);
        if (c.value) {
            ASSERT_TRUE(options.set_option(873, c.value));
        }
        EXPECT_TRUE(expert()->run_mac_operations());
        EXPECT_EQ(calls_among(mac_steps), c.expected);
    }
}

// The step reports its outcome through the return value and the debug text. A null utility is
// allowed and counts as success, since there is then no file to write.
TEST_F(TavroPrefit, ANetlistReuseUtilityWritesThePostFitConstraintFile) {
    FITCC_INCREMENTAL_UTILITY netlist_reuse;
    expert()->get_env()->set_netlist_reuse_utility(&netlist_reuse);
    EXPECT_TRUE(expert()->prepare_kic());
    journal_script_failure("FITCC_INCREMENTAL_UTILITY::create_postfit_rcf");
    EXPECT_FALSE(expert()->prepare_kic());
    // Both lines are searched as one string, so they must be adjacent and in this order: the
    // success before the scripted failure.
    EXPECT_NE(debug_text().find("prepare_kic passed\nprepare_kic failed\n"), std::string::npos);
    // The utility is a local object and is destroyed when the test body ends, before TearDown
    // closes the run. The environment must not keep its address.
    expert()->get_env()->set_netlist_reuse_utility(nullptr);
    EXPECT_TRUE(expert()->prepare_kic());
}

// The query is scripted to true because the activity data is loaded on its answer; the count shows
// that this happens once per preparation.
TEST_F(TavroPrefit, ExtraEffortPowerAnalysisLoadsSignalActivity) {
    journal_script_value("FITCC_PDC_UTILITY::extra_effort_pdc_is_on", "true");
    EXPECT_TRUE(expert()->place_pre_vpr());
    EXPECT_EQ(calls_of("FITCC_PDC_UTILITY::load_signal_activity_data"), 1);
}

// The atom is refused when all conditions meet: PELKOR, option 645 on, no INI permission and
// unconnected inputs. The first row has them all, and each later row changes exactly one and is
// accepted.
TEST_F(TavroPrefit, RawIopllAtomsAreRefusedOnFamily52WhenTheProjectAsks) {
    CDB_ATOM_NODE* iopll = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IOPLL, true);
    iopll->set_instance_name("pll_raw");
    facade.netlist.add_node(iopll);
    // Serves as the driver for the checked inputs in the connected row.
    CDB_ATOM_NODE* clock = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_IBUF, true);
    facade.netlist.add_node(clock);
    struct CASE {
        const char* name;
        DEV_FAMILY_ENUM family;
        const char* check_option;  // project option 645; null: none
        bool allowed;               // INI allow_raw_iopll_wysiwyg
        bool connected;             // both checked inputs driven
        bool accepted;
    };
    const CASE cases[] = {
        {"raw", DEV_FAMILY_PELKOR, "on", false, false, false},
        {"allowed by INI", DEV_FAMILY_PELKOR, "on", true, false, true},
        {"connected", DEV_FAMILY_PELKOR, "on", false, true, true},
        {"option off", DEV_FAMILY_PELKOR, "off", false, false, true},
        {"no option", DEV_FAMILY_PELKOR, nullptr, false, false, true},
        {"other family", DEV_FAMILY_OBDANA, "on", false, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        start(c.family);
        // The number of messages is compared exactly, so those of the previous row have to go
        // first.
        msg_get_default_report()->clear();
        options.remove_option(645);
        if (c.check_option) {
            ASSERT_TRUE(options.set_option(645, c.check_option));
        }
        cfg_set_value("allow_raw_iopll_wysiwyg", c.allowed ? "on" : "off");
        for (DB_INPUT_PORT_TYPE port : {DB_INPUT_PORT_TYPE(3396), DB_INPUT_PORT_TYPE(3397)}) {
            // Looks the input up before adding it: the same atom is used in all rows, so after the
            // first one the terminals exist. Disconnecting in the other branch matters too, as the
            // connected row leaves both inputs driven.
            CDB_ATOM_ITERM* iterm = iopll->get_input_term_by_type(port, 0);
            if (!iterm) iterm = iopll->add_iterm(port, 0);
            if (c.connected)
                facade.netlist.connect(iterm, clock->get_single_oterm());
            else
                facade.netlist.disconnect(iterm);
        }
        EXPECT_EQ(expert()->check_raw_iopll(), c.accepted);
        const std::vector<MSG_RECORD> posted = msg_get_default_report()->records();
        // An accepted atom must leave no message at all, not even a warning; a refused one gives a
        // single error that names the atom.
        if (c.accepted) {
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].id_name, "ETAVRO_TAVRO_ILLEGAL_RAW_IOPLL");
            EXPECT_NE(posted[0].text.find("pll_raw"), std::string::npos);
        }
    }
}

}  // namespace

namespace {

// The message belongs to a phase and not to a call: a preparation without an opened phase posts
// none, one inside a phase posts it even on failure, and a further one posts no second message.
TEST_F(TavroPrefit, ThePreparationEndMessageShowsTheElapsedTimeOncePerPhase) {
    double now = 1000;
    // The clock reads the local variable by reference, so assigning to now moves the time without
    // waiting.
    gen_set_clock([&now] { return now; });
    EXPECT_TRUE(expert()->place_pre_vpr());  // no phase opened: no message
    EXPECT_FALSE(was_posted("ITAVRO_FITTER_PREPARATION_END"));

    // Opens the phase while the clock stands at 1000. Asserted, because without it the message
    // expected below could not appear.
    ASSERT_TRUE(expert()->process_design_without_device());
    // 65 seconds after the start, which the message has to show as 00:01:05, one minute and five
    // seconds.
    now = 1065;
    journal_script_failure("PCC_PERIPH_FLOW::early_place_load");  // posted on failure too
    EXPECT_FALSE(expert()->place_pre_vpr());
    std::vector<std::string> texts;
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        if (record.id_name == "ITAVRO_FITTER_PREPARATION_END") texts.push_back(record.text);
    // Comparing the whole list checks the wording and that there is exactly one such message.
    EXPECT_EQ(texts, std::vector<std::string>{"Fitter preparation operations ending: elapsed time is 00:01:05"});

    journal_clear();
    EXPECT_TRUE(expert()->place_pre_vpr());
    // The report was not cleared, so this counts over all three preparations. The total of 1 means
    // that the successful last call added none, because the phase had already ended.
    int posted = 0;
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        posted += record.id_name == "ITAVRO_FITTER_PREPARATION_END";
    EXPECT_EQ(posted, 1);
    // The installed clock refers to a local variable of this test, so it is replaced before the
    // variable goes out of scope; later tests would otherwise read a dead reference.
    gen_set_clock({});
}

}  // namespace
