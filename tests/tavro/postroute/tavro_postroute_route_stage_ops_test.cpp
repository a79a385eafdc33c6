// The host's route-stage operations: their order with and without the options that switch steps,
// and the result, which only the repopulation for retiming decides.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_rapid.h"
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "postroute/tavro_postroute_ops.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_small_device_run.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

// The operations of interest in call order, with their arguments where they tell a step apart.
std::vector<std::string> route_stage_steps() {
    // Keeps the journal entries that mark a step and drops the rest, so the expected lists stay
    // short. A name that starts with HSSI_ is kept whatever follows, which makes an unexpected
    // deskew visible. The text is the operation, then a space and its arguments if it has any, as
    // in "FSAC_FF_POWER_UP_OP::work 1"; RTM_UTILITY operations appear without theirs.
    std::vector<std::string> found;
    for (const JOURNAL_ENTRY& entry : journal_entries()) {
        const std::string& op = entry.operation;
        if (op == "rtm_utility_factory" || op == "RTM_UTILITY::apply_constraint_overrides" ||
            op == "A2C_INTERFACE::get_or_create_instance" || op == "RTM_UTILITY::repopulate" ||
            op.rfind("HSSI_", 0) == 0 || op == "FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains" ||
            op == "FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work" || op == "FSAC_FF_POWER_UP_OP::work" ||
            op == "FITCC_PLL_DELAY_CHAINS_OP::work" || op == "CIO::translate_current_strengths" ||
            op == "FITCC_ENV::get_tdc_utility_or_create_if_necessary")
            found.push_back(entry.arguments.empty() || op.rfind("RTM_UTILITY::", 0) == 0 ? op : op + " " + entry.arguments);
    }
    return found;
}

struct TavroRouteStageOps : TAVRO_SMALL_DEVICE_RUN {
    // The design has transmit channels for both kinds of deskew.
    static void script_transmit_channels() {
        // Both kinds are scripted, whatever the family, so a test need not know which one its
        // device uses. Where init does not report true, the work step is not expected.
        for (const char* init : {"HSSI_PK_TX_DESKEW_OP::init", "HSSI_HV_TX_DESKEW_OP::init"}) journal_script_value(init, "true");
    }
    // A run whose retiming operations reach the engine (a retiming environment where the family
    // has none) on a netlist with an unplaced zipi register behind a placed logic cell.
    void open_retiming_run(DEV_FAMILY_ENUM family) {
        open_run(family);
        // An environment the family brought itself is kept. The substitute is a member of the
        // fixture, so it is still there when the run is closed.
        if (!FITCC_ENV::get_env()->get_rtm_env()) FITCC_ENV::get_env()->set_rtm_env(&rtm_env);
        CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        facade->netlist.add_node(cell);
        facade->netlist.add_node(reg);
        // Any valid location would do to make the cell placed; the first place block of the
        // current device is sure to belong to that device.
        cell->set_location_index(int32_t(DMGR_UTILITY::get_current_device()
                                             ->get_die_info()
                                             ->get_dygr_die_info()
                                             ->get_place_info()
                                             ->get_place_blocks()
                                             .front()
                                             .get_gid()));
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        // A location of -1 leaves the register unplaced, which gives the repopulation something to
        // do.
        reg->set_location_index(-1);
        facade->netlist.connect(reg->get_input_term_by_type(DB_PORT_D), cell->get_preferred_oterm());
        // Forgets the opening of the run and the netlist building, so the step list begins with
        // the route stage.
        journal_clear();
    }
    TAVRO_RTM_ENV rtm_env;
};

// Each case joins a head, which depends on the flag and the options, to a tail that varies mainly
// with the family. The joined list must equal the recorded steps exactly, so order, omissions and
// extra steps are all covered.
TEST_F(TavroRouteStageOps, RunInOrderAsTheOptionsSay) {
    struct CASE {
        const char* what;
        DEV_FAMILY_ENUM family;
        // When set, the constraint overrides and the repopulation are left out; when clear, the
        // overrides come first even if no repopulation is wanted.
        bool flag;
        std::vector<const char*> options_on;
        std::vector<std::string> head;  // the steps before the common tail
        std::vector<std::string> tail;
        // Stands last with a default, so rows can omit it; only the final row sets it to false.
        bool channels_to_deskew = true;  // the design has transmit channels
    };
    const std::string cio = "CIO::translate_current_strengths true", pll = "FITCC_PLL_DELAY_CHAINS_OP::work 0",
                      power_up = "FSAC_FF_POWER_UP_OP::work 1";
    // The timing utility is requested between init and work, with the arguments and the operating
    // corner spelled out, so a changed request fails even if the order is right.
    const std::vector<std::string> pk_deskew = {
        "HSSI_PK_TX_DESKEW_OP::init",
        "FITCC_ENV::get_tdc_utility_or_create_if_necessary 0, 3, [2_slow_900mv_100c], false, false, false, false, null, false, false",
        "HSSI_PK_TX_DESKEW_OP::work"};
    const std::vector<std::string> overrides = {"rtm_utility_factory", "RTM_UTILITY::apply_constraint_overrides"};
    const std::vector<std::string> merge = {"A2C_INTERFACE::get_or_create_instance"};
    // Joins the parts in the order given, so a head can be written as the phases that make it up.
    auto concat = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Places the family's deskew steps after the three common ones; an empty list means that no
    // deskew is expected.
    auto tail = [&](std::vector<std::string> deskew) {
        std::vector<std::string> steps{cio, pll, power_up};
        steps.insert(steps.end(), deskew.begin(), deskew.end());
        return steps;
    };
    // The clock skew rows show a priority through the argument of the work step: the plain
    // delay-chain option gives 0 even with the KSF one on, KSF gives 1 even with the optimisation
    // on, and the optimisation alone gives 3. In the repopulation rows the utility factory appears
    // twice, once for the overrides and once for the repopulation. The router fix-up row writes
    // out its tail because the PLL step is missing from the middle.
    const std::vector<CASE> cases = {
        {"flag set", DEV_FAMILY_CORVANE, true, {}, {}, tail(pk_deskew)},
        {"flag clear, no repopulation wanted", DEV_FAMILY_CORVANE, false, {}, overrides, tail(pk_deskew)},
        // The merge reads the atom metadata; the repopulation makes a utility, which places the
        // register on a zipi family.
        {"constrained repopulation on a zipi family merges first", DEV_FAMILY_OBDANA, false, {"rtm_use_constrained_repop"},
         concat({overrides, merge, {"rtm_utility_factory", "RTM_UTILITY::repopulate"}}), tail({})},
        {"router repopulation outside zipi families does not merge", DEV_FAMILY_CORVANE, false, {"tavro_router_rtm_repop"},
         concat({overrides, {"rtm_utility_factory"}}), tail(pk_deskew)},
        {"forced user depopulation", DEV_FAMILY_CORVANE, false, {"rtm_depopulate_force_user_depop", "tavro_router_repop"},
         concat({overrides, merge, {"rtm_utility_factory"}}), tail(pk_deskew)},
        {"clock delay-chain settings", DEV_FAMILY_CORVANE, true,
         {"tavro_post_fit_apply_clk_delay_chain_settings", "tavro_post_fit_apply_ksf_clk_delay_chain_settings"},
         {"FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work 0"}, tail(pk_deskew)},
        {"KSF clock delay-chain settings", DEV_FAMILY_CORVANE, true,
         {"tavro_post_fit_apply_ksf_clk_delay_chain_settings", "tavro_run_prog_clk_skew_optimization"},
         {"FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work 1"}, tail(pk_deskew)},
        {"clock skew optimisation", DEV_FAMILY_CORVANE, true, {"tavro_run_prog_clk_skew_optimization"},
         {"FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work 3"}, tail(pk_deskew)},
        {"automatic delay chains", DEV_FAMILY_CORVANE, true, {"fitcc_run_auto_delay_chain"},
         {"FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains"}, tail(pk_deskew)},
        {"router fix-up compile skips the PLL delay chains", DEV_FAMILY_CORVANE, true,
         {"kormund_compile_with_router_fixup"}, {}, {cio, power_up, pk_deskew[0], pk_deskew[1], pk_deskew[2]}},
        {"Halvik deskew", DEV_FAMILY_HALVIK, true, {}, {},
         tail({"HSSI_HV_TX_DESKEW_OP::init", "HSSI_HV_TX_DESKEW_OP::work"})},
        {"Obdana has no deskew", DEV_FAMILY_OBDANA, true, {}, {}, tail({})},
        {"no transmit channels", DEV_FAMILY_CORVANE, true, {}, {}, tail({"HSSI_PK_TX_DESKEW_OP::init"}), false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets its own run and netlist, since a repopulation can place the register and
        // would change the starting point of the next row.
        open_retiming_run(c.family);
        for (const char* option : c.options_on) cfg_set_on(option);
        if (c.channels_to_deskew) script_transmit_channels();
        EXPECT_TRUE(TAVRO_POSTROUTE_OPS::run_route_stage_ops(c.flag));
        std::vector<std::string> expected = c.head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(route_stage_steps(), expected);
        // Closes the run of this row and with it the options the row switched on; the next row
        // would otherwise inherit them. The framework calls TearDown again after the last row.
        TearDown();
    }
}

TEST_F(TavroRouteStageOps, OnlyTheRepopulationDecidesTheResult) {
    // On this family the repopulation gets as far as RTM_UTILITY::repopulate, the operation whose
    // failure is scripted below.
    open_retiming_run(DEV_FAMILY_OBDANA);
    cfg_set_on("tavro_router_rtm_repop");
    // These failures are scripted before the first call, which must still return true: the results
    // of such steps do not reach the caller.
    for (const char* failing : {"FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work", "process_optimization_groups",
                                "FSAC_FF_POWER_UP_OP::work", "HSSI_PK_TX_DESKEW_OP::init"})
        journal_script_failure(failing);
    cfg_set_on("tavro_run_prog_clk_skew_optimization");
    EXPECT_TRUE(TAVRO_POSTROUTE_OPS::run_route_stage_ops(false));
    // With this failure added, the same call turns false. The call with the flag set never enters
    // the repopulation and so succeeds again.
    journal_script_failure("RTM_UTILITY::repopulate");
    EXPECT_FALSE(TAVRO_POSTROUTE_OPS::run_route_stage_ops(false));
    EXPECT_TRUE(TAVRO_POSTROUTE_OPS::run_route_stage_ops(true)) << "the flag skips the repopulation";
}

TEST_F(TavroRouteStageOps, AutomaticDelayChainsInAChangeCompileNeedTheirForceOption) {
    open_run(DEV_FAMILY_CORVANE);
    // Marks the run as a change compile, where the general delay-chain option is not enough by
    // itself.
    FITCC_ENV::get_env()->get_eco()->set_eco_compile(true);
    cfg_set_on("fitcc_run_auto_delay_chain");
    for (bool forced : {false, true}) {
        // Both passes share one run, so the entry counts need a fresh journal each time.
        journal_clear();
        cfg_set_value("force_auto_delay_chain_in_eco", forced ? "on" : "");
        TAVRO_POSTROUTE_OPS::run_route_stage_ops(true);
        // The optimiser asks the reuse utility when it is made.
        EXPECT_EQ(journal_entries_starting_with("FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains").size(), forced ? 1u : 0u);
    }
}

TEST_F(TavroRouteStageOps, TransmitDeskewNeedsTimingDrivenCompileAndInTheHoldFixupOneNetwork) {
    // The conditions are combined with the outcome expected from them; networks is the number of
    // previously routed networks, which matters in the hold fix-up.
    struct CASE {
        bool tdc_on;
        bool hold_fixup;
        size_t networks;
        const char* pk_option;  // "" unset
        bool deskew;
    };
    // With the option unset, deskew needs timing-driven compile, and in the hold fix-up exactly
    // one network: row 3 has one and runs, row 4 has two and does not. Row 5 repeats row 4 with
    // the option on and runs, so the option overrides the network count. Row 6 would run by the
    // conditions, but the option is off.
    const CASE cases[] = {
        {false, false, 0, "", false}, {true, false, 0, "", true},  {true, true, 1, "", true},
        {true, true, 2, "", false},   {true, true, 2, "on", true}, {true, false, 0, "off", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tdc_on << c.hold_fixup << c.networks << c.pk_option);
        open_run(DEV_FAMILY_CORVANE);
        // A newly opened run is timing-driven, so only the row that wants otherwise changes the
        // setting.
        if (!c.tdc_on) FITCC_ENV::get_env()->set_tdc_setting_at_start_of_stage(true, false);
        rapid_recompile_settings().hold_fixup_flow = c.hold_fixup;
        // Fills the list with the wanted number of equal names; the cases vary the count, not the
        // names.
        rapid_recompile_settings().previous_routing_networks.assign(c.networks, "net");
        cfg_set_value("tavro_enable_hssi_pk_tx_deskew_op", c.pk_option);
        // Channels are present in every row, so a missing work step comes from the conditions in
        // the table and not from an empty design.
        script_transmit_channels();
        TAVRO_POSTROUTE_OPS::run_route_stage_ops(true);
        EXPECT_EQ(journal_entries_starting_with("HSSI_PK_TX_DESKEW_OP::work").size(), c.deskew ? 1u : 0u);
        TearDown();
    }
}

TEST_F(TavroRouteStageOps, WithoutAnEnvironmentItIsAnInternalError) {
    // This must come before a run is opened, because the error depends on there being no
    // environment yet.
    EXPECT_INTERNAL_ERROR(TAVRO_POSTROUTE_OPS::run_route_stage_ops(true), "m_env");
    open_run(DEV_FAMILY_CORVANE);
}

}  // namespace
