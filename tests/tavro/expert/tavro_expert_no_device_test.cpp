// The preparation before a device is chosen: the initial checks, the device-independent changes in
// their order with their switches, the error-count gate, and the grounding of blackbox inputs that
// nothing drives.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_rapid.h"
#include "db/db_cdb_atom_factory.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>
#include <set>

namespace {

// Tests compare this list by equality, so a journalled call added between these checks, or a
// change in their order, has to be made here too.
const std::vector<std::string> kChecks = {"gen_log_cookie", "cut_sanity_check_latch_info",
                                          "CUT_UTIL::report_migration_io_info"};
// The delay-chain operation of steps 0 and 2 shows in its utility body's life and its refresh of
// the atom-modification checker.
const std::vector<std::string> kChanges = {"FSAC_FF_POWER_UP_OP::work",
                                           "FSAC_PRE_FIT_NETLIST_ADJUST_OP::work",
                                           "FSAC_DELAY_CHAIN_UTIL_BODY::FSAC_DELAY_CHAIN_UTIL_BODY",
                                           "FITCC_ATOM_MOD_DRC::refresh_if_necessary",
                                           "FSAC_DELAY_CHAIN_UTIL_BODY::~FSAC_DELAY_CHAIN_UTIL_BODY",
                                           "FSAC_METASTABLE_FF_CONVERSION_OP::work",
                                           "FSAC_CHAIN_LOC_PROPAGATE_OP::work"};

// Runs are opened by each test rather than in SetUp, because tests choose the family, and the
// table tests open and shut down several runs within one body.
struct TavroDesignWithoutDevice : testing::Test {
    TEST_CMP_FACADE facade;

    // Clearing comes after initialisation, so the journal and the profile bins hold only what the
    // call under test adds. Debug messages are switched on because many expectations read the
    // printed text.
    void open_run(DEV_FAMILY_ENUM family = DEV_FAMILY_CORVANE) {
        make_small_device_current(family);
        facade.set_device_family(family);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
        GEN_PROFILE_BINS::reset();
        cfg_set_on("debug_msg");
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    static TAVRO_EXPERT* expert() { return TAVRO_EXPERT::get(); }
    // The first list is taken by value, so it can be extended in place and returned, which lets
    // calls be nested.
    static std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(TavroDesignWithoutDevice, ChecksThenChangesTheNetlistInsideItsBinAndEndsWithThePreservedRegisterCheck) {
    open_run();
    EXPECT_TRUE(tavro_process_design_without_device());
    // The full journal is 13 names: the status report, three checks, the ECO query, seven change
    // operations and the preserved register check. The ECO query sits between the checks and the
    // changes because modify_design_without_device asks it while deciding on the delay chains.
    const std::vector<std::string> expected =
        concat(concat(concat({"FITCC_ENV::report_fitter_status"}, kChecks), concat({"FITCC_ECO::is_eco_compile"}, kChanges)),
               {"CUT_ATOM_UTIL::check_preserved_ffs_from_rtl"});
    EXPECT_EQ(journal_operations(), expected);
    const std::vector<JOURNAL_ENTRY> entries = journal_entries();
    EXPECT_EQ(entries.front(), (JOURNAL_ENTRY{"FITCC_ENV::report_fitter_status", "0, 0"}));
    EXPECT_EQ(entries.back(), (JOURNAL_ENTRY{"CUT_ATOM_UTIL::check_preserved_ffs_from_rtl", "Beginning of Fitter 0"}));
    // Each call's arguments end in a semicolon, so the comparisons below also fix the number of
    // calls: a second latch check would give "true;true;" and fail.
    const auto arguments_of = [](const char* operation) {
        std::string text;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with(operation)) text += entry.arguments + ";";
        return text;
    };
    // The cookie is read after the run but compared with the one logged during the checks, so the
    // test relies on the run leaving it unchanged.
    const std::string cookie = std::to_string(expert()->get_design()->get_cookie());
    EXPECT_EQ(arguments_of("gen_log_cookie"), "Atom Netlist (Initial fitcc), " + cookie + ";");
    EXPECT_EQ(arguments_of("cut_sanity_check_latch_info"), "true;");
    EXPECT_EQ(arguments_of("FSAC_FF_POWER_UP_OP::work"), "0;");
    const std::string text = debug_text();
    const size_t read = text.find("        performing:  Read User Info........\n            * SUCCESS *");
    ASSERT_NE(read, std::string::npos) << text;
    // The search starts at the position of the first step, so the chain validation has to be
    // printed after the user info step and not merely somewhere in the text.
    EXPECT_NE(text.find("        performing:  Validate Chain Info........\n            * SUCCESS *", read), std::string::npos);
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    // The bins were reset in open_run, so the first event belongs to the exported function, whose
    // bin has to open before any nested one.
    EXPECT_EQ(GEN_PROFILE_BINS::events().front().name, "TAVRO_EXPORT::process_design_without_device");
    EXPECT_NE(debug_text().find("Initial fitcc netlist cookie: " + cookie), std::string::npos);
}

TEST_F(TavroDesignWithoutDevice, AnErrorPostedSinceInitialisationFailsAtOnceButThePreservedRegisterCheckRuns) {
    open_run();
    // The error is posted after open_run, so it counts as new since initialisation. The exact
    // journal below shows that neither the checks nor the changes start, while the closing
    // register check still runs on this early return.
    MSG_E error(nullptr);
    error.post();
    EXPECT_FALSE(tavro_process_design_without_device());
    EXPECT_EQ(journal_operations(), (std::vector<std::string>{"FITCC_ENV::report_fitter_status",
                                                              "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl"}));
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

TEST_F(TavroDesignWithoutDevice, TheInitialChecksStopOnInsaneLatchesAndSetUpThePostFitCheckerOnlyWithTimingDrivenCompile) {
    open_run();
    journal_script_failure("cut_sanity_check_latch_info");
    EXPECT_INTERNAL_ERROR(expert()->check_design_without_device(),
                          "Circuit has insane latches at the beginning of the fitter");
    // The next call expects success, so the scripted latch failure must no longer be in force from
    // here on.
    journal_clear();
    cfg_set_on("amm_run_post_fit_check");
    EXPECT_TRUE(expert()->check_design_without_device());
    // Using at(0) makes a missing request throw and fail the test instead of reading past an empty
    // list. Only the start and the end of the arguments are compared; the bracketed part in
    // between is left open.
    const std::string request =
        journal_entries_starting_with("FITCC_ENV::get_tdc_utility_or_create_if_necessary").at(0).arguments;
    EXPECT_TRUE(request.starts_with("0, 2, [")) << request;
    EXPECT_TRUE(request.ends_with("], false, false, false, false, null, false, false")) << request;
    // The prefix picks out both checker operations and fixes their order: the refresh with the
    // timing utility comes before the verification sets are built.
    EXPECT_EQ(journal_entries_starting_with("FITCC_ATOM_MOD_DRC"),
              (std::vector<JOURNAL_ENTRY>{{"FITCC_ATOM_MOD_DRC::refresh_if_necessary", "utility"},
                                          {"FITCC_ATOM_MOD_DRC::build_dont_touch_verification_sets", ""}}));
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    EXPECT_INTERNAL_ERROR(expert()->check_design_without_device(), "tdc_utility");

    // The post-fit check switch stays on, so timing-driven compile is the only condition that
    // changes. The assertion after this line confirms the setup took effect before anything is
    // concluded from it. The journal then falls back to exactly kChecks, with a note in place of
    // the checker setup.
    expert()->get_env()->set_tdc_setting_at_start_of_stage(true, false);
    ASSERT_FALSE(expert()->get_env()->tdc_is_on());
    journal_clear();
    EXPECT_TRUE(expert()->check_design_without_device());
    EXPECT_EQ(journal_operations(), kChecks);
    EXPECT_NE(debug_text().find("The AMM post-fit checker will not run because TDC is off."), std::string::npos);
}

TEST_F(TavroDesignWithoutDevice, AFailedChangeSkipsTheLaterOnesAndThePropagation) {
    struct CASE {
        const char* name;
        DEV_FAMILY_ENUM family;
        const char* global_asgn;  // INI value, "" unset
        // Sets both ECO flags together, compile and skipped placement; a compile with only one of
        // them set is not covered by this table.
        bool eco_skip;
        const char* failing;  // scripted to fail, or null
        int failing_call;     // the n-th call of it (0: every call)
        bool result;
        // Expected operations once the ECO queries are removed. A failing operation is still
        // listed, since it is journalled when called; what must be absent is everything after it.
        std::vector<std::string> journal;
    };
    // These names are indices into kChanges, so reordering that list changes what each case
    // expects.
    const std::string power = kChanges[0], adjust = kChanges[1], body = kChanges[2], refresh = kChanges[3],
                      released = kChanges[4], meta = kChanges[5], propagate = kChanges[6],
                      global = "FSAC_GLOBAL_ASGN_OP::work";
    // Two cases go against the pattern. A failed power-up leaves all seven operations and a true
    // result, whereas a failed adjustment leaves only power-up and adjustment. The Pelkor family
    // runs the global assignments even with the switch "off", while Corvane needs it "on".
    const CASE cases[] = {
        {"all succeed", DEV_FAMILY_CORVANE, "", false, nullptr, 0, true, kChanges},
        {"power-up result is not read", DEV_FAMILY_CORVANE, "", false, "FSAC_FF_POWER_UP_OP::work", 0, true, kChanges},
        {"adjustment fails", DEV_FAMILY_CORVANE, "", false, "FSAC_PRE_FIT_NETLIST_ADJUST_OP::work", 0, false,
         {power, adjust}},
        {"global assignments on", DEV_FAMILY_CORVANE, "on", false, nullptr, 0, true,
         {power, adjust, global, body, refresh, released, meta, propagate}},
        {"global assignments fail", DEV_FAMILY_CORVANE, "on", false, "FSAC_GLOBAL_ASGN_OP::work", 0, false,
         {power, adjust, global}},
        {"base family 52 runs them whatever the switch", DEV_FAMILY_PELKOR, "off", false, nullptr, 0, true,
         {power, adjust, global, body, refresh, released, meta, propagate}},
        {"metastable conversion fails", DEV_FAMILY_CORVANE, "", false, "FSAC_METASTABLE_FF_CONVERSION_OP::work", 0,
         false, {power, adjust, body, refresh, released, meta}},
        {"propagation fails", DEV_FAMILY_CORVANE, "", false, "FSAC_CHAIN_LOC_PROPAGATE_OP::work", 0, false, kChanges},
        {"ECO compile without placement: no delay chains", DEV_FAMILY_CORVANE, "", true, nullptr, 0, true,
         {power, adjust, meta, propagate}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        open_run(c.family);
        // Written in every case, also when empty, so that an "on" from the case before does not
        // carry over.
        cfg_set_value("tavro_use_global_asgn_op", c.global_asgn);
        expert()->get_env()->get_eco()->set_eco_compile(c.eco_skip);
        expert()->get_env()->get_eco()->set_eco_skip_vpr(c.eco_skip);
        if (c.failing) journal_script_failure(c.failing, c.failing_call);
        EXPECT_EQ(expert()->modify_design_without_device(), c.result);
        std::vector<std::string> journal = journal_operations();
        // ECO queries are dropped because the table describes the change operations only; the
        // first test fixes where the query stands in the whole sequence.
        std::erase_if(journal, [](const std::string& name) { return name.starts_with("FITCC_ECO"); });
        EXPECT_EQ(journal, c.journal);
        tavro_shutdown_fitter();
    }
    // Checked after the loop although four more runs follow the failing one, so it relies on the
    // debug text accumulating across runs.
    EXPECT_NE(debug_text().find("Failed FSAC_GLOBAL_ASGN_OP"), std::string::npos);
}

TEST_F(TavroDesignWithoutDevice, AnIncrementalFlowThatSkipsToFinalizeSkipsTheChanges) {
    struct CASE {
        bool user_flow;
        std::set<int> skippable;
        bool skipped;
    };
    // Skipping needs the user flow and both snapshots 9 and 10. With {9} or {10} alone, or with
    // both but no user flow, the changes run as usual.
    const CASE cases[] = {{true, {9, 10}, true}, {true, {9}, false}, {true, {10}, false}, {false, {9, 10}, false}};
    for (const CASE& c : cases) {
        open_run();
        rapid_recompile_settings().user_flow = c.user_flow;
        rapid_recompile_settings().skippable_snapshots = c.skippable;
        EXPECT_TRUE(expert()->modify_design_without_device());
        // The result is true either way, so the journal tells the cases apart: a skipped call
        // records nothing at all, not even the ECO query.
        EXPECT_EQ(journal_operations().empty(), c.skipped);
        tavro_shutdown_fitter();
        // The settings are reached through a global accessor and not through the run, so they are
        // reset separately from the fitter in each case.
        rapid_recompile_reset();
    }
    EXPECT_NE(debug_text().find("RR skip-to-finalize flow is skipping TAVRO_EXPERT::modify_design_without_device!"),
              std::string::npos);
}

// A child netlist with four named input ports inside a blackbox "bb" of the top netlist.
struct BLACKBOX_FIXTURE {
    CDB_ATOM_BLACKBOX* blackbox;
    CDB_ATOM_NODE* driver;

    // Ports are created in number order, so input(n) is the terminal named "in" plus n, which the
    // message checks depend on. The driver is added to the netlist but left unconnected; a test
    // wires it up if it needs a real signal.
    explicit BLACKBOX_FIXTURE(CDB_ATOM_NETLIST& top) {
        CDB_ATOM_NETLIST* child = top.create_owned_netlist("child");
        for (uint32_t port = 0; port < 4; ++port)
            cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, port, "in" + std::to_string(port));
        blackbox = cdb_create_blackbox(&top, child, "bb");
        driver = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
        top.add_node(driver);
    }
    CDB_ATOM_ITERM* input(uint32_t port) const { return blackbox->iterm_slots()[port]; }
    // An input without a source counts as not grounded, so the function can also be asked about
    // unconnected terminals. Only a source in the same netlist is considered.
    static bool grounded(const CDB_ATOM_ITERM* iterm) {
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
        return source && source->get_my_node()->get_atom_type() == CDB_ATOM_TYPE_GND;
    }
};

TEST_F(TavroDesignWithoutDevice, BlackboxInputsThatNothingDrivesAreGroundedInTerminalOrder) {
    open_run();
    BLACKBOX_FIXTURE box(facade.netlist);
    CDB_ATOM_OTERM* signal = box.driver->oterm_slots()[0];
    facade.netlist.connect(box.input(1), signal);
    // Input 3 is already on ground, yet its note is expected below: a constant ground does not
    // count as a driver. Inputs 0 and 2 stay unconnected, so only input 1 keeps its source.
    facade.netlist.connect(box.input(3), facade.netlist.get_gnd_oterm());

    EXPECT_TRUE(expert()->ground_unsourced_blackbox_iterms());
    EXPECT_TRUE(box.grounded(box.input(0)));
    EXPECT_EQ(box.input(1)->get_source(CDB_TRAVERSE_THIS_NETLIST), signal);
    EXPECT_TRUE(box.grounded(box.input(2)));
    EXPECT_TRUE(box.grounded(box.input(3)));
    const std::string text = debug_text();
    const size_t header = text.find("Grounding unsourced iterms on blackbox bb");
    const size_t first = text.find("...Grounding iterm in0"), second = text.find("...Grounding iterm in2"),
                 third = text.find("...Grounding iterm in3");
    ASSERT_NE(header, std::string::npos);
    EXPECT_LT(header, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(text.find("...Grounding iterm in1"), std::string::npos);
    EXPECT_EQ(facade.netlist.sanity_check(), "");
}

TEST_F(TavroDesignWithoutDevice, ABlackboxInputTiedHighIsAnInternalError) {
    open_run();
    BLACKBOX_FIXTURE box(facade.netlist);
    // A constant is not a driver, as with the ground tie in the test above, but replacing a high
    // level by ground would change the logic, so this must stop with an error.
    facade.netlist.connect(box.input(2), facade.netlist.get_vcc_oterm());
    EXPECT_INTERNAL_ERROR(expert()->ground_unsourced_blackbox_iterms(),
                          "Port in2 on bb bb has no driver but is set to be driven high.");
}

TEST_F(TavroDesignWithoutDevice, ABlackboxThatMayNotBeChangedIsPassedOverWithItsNote) {
    open_run();
    CDB_ATOM_NETLIST* fixed = facade.netlist.create_owned_netlist("fixed");
    // The blackbox sits inside "fixed", which is itself placed in the top netlist as "outer",
    // hence the path outer|bb. The fixture adds ports and nodes, so the netlist is locked only
    // after it is built.
    BLACKBOX_FIXTURE box(*fixed);
    cdb_create_blackbox(&facade.netlist, fixed, "outer");
    fixed->set_modifiable(false);
    EXPECT_TRUE(expert()->ground_unsourced_blackbox_iterms());
    // The call reports success although this input stays unconnected: a locked netlist is no
    // failure, only a reason to leave its blackboxes alone.
    EXPECT_FALSE(box.grounded(box.input(0)));
    EXPECT_NE(debug_text().find("EMIF shouldn't create ungrounded unconnected ports"), std::string::npos);
    EXPECT_EQ(debug_text().find("Grounding unsourced iterms on blackbox outer|bb"), std::string::npos);
    fixed->set_modifiable(true);
}

}  // namespace
