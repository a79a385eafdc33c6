// The retiming operations around the engine: the depopulation gate and run, repopulation, the
// candidate list, the zipi merge, the restriction report and the UIB/ESRAM repopulation.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "db/db_a2c.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "db/db_rdb.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_retimer.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_small_device_run.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These cases call the static operations of TAVRO_RETIMER on small hand-built netlists and check
// the calls they make, their order, and what they do to the atoms. A case opens a run for a device
// family, sets options, builds atoms and calls an operation; the journal, debug text, message ids
// and profile bins then show the path taken. The facade, its netlist and the environment belong to
// the open run, so table-driven cases close it before opening the next. Where a case needs a
// retiming environment that the run lacks, it lends a local one. The merge cases share a derived
// fixture that reads its counts from the summary line.
constexpr ACF_VARIABLE_TYPE_ENUM HOLD_OPTIMIZATION = ACF_VARIABLE_TYPE_ENUM(854);

// No run is opened here, because the device family differs between cases and each opens its own.
// env() and netlist() look their object up at every call, so they follow the run that is open now;
// atom pointers from an earlier run must not be used after it is closed.
struct TavroRetimer : TAVRO_SMALL_DEVICE_RUN {
    FITCC_ENV* env() const { return FITCC_ENV::get_env(); }
    CDB_ATOM_NETLIST& netlist() { return facade->netlist; }

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist().add_node(atom);
        return atom;
    }
    // Connecting an input that already has a source moves it to the new one, which cases use to
    // rewire a register after building it.
    void drive(CDB_ATOM_ITERM* input, CDB_ATOM_NODE* from) { netlist().connect(input, from->get_preferred_oterm()); }
    // Lets drive() treat registers and logic cells alike. For a cell only DATAA is used.
    static CDB_ATOM_ITERM* data(CDB_ATOM_NODE* atom) {
        return atom->is_ff() ? atom->get_input_term_by_type(DB_PORT_D) : atom->get_input_term_by_type(DB_PORT_DATAA);
    }
    // A register between two logic cells: the shape depopulation takes.
    CDB_ATOM_NODE* register_between_cells(const std::string& name) {
        // For "r" this builds r_in, r and r_out in a row. The clock is left unconnected.
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        drive(data(reg), add(CDB_ATOM_TYPE_LCELL_COMB, name + "_in"));
        drive(data(add(CDB_ATOM_TYPE_LCELL_COMB, name + "_out")), reg);
        return reg;
    }
    // An unplaced zipi register fed by `from`.
    CDB_ATOM_NODE* zipi_behind(CDB_ATOM_NODE* from, const std::string& name, int location = -1) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        // This setting is what makes the register zipi; taking it away again turns the same
        // netlist into one without candidates.
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        // -1 is the unplaced state, which the repopulation and merge cases start from.
        reg->set_location_index(location);
        drive(data(reg), from);
        return reg;
    }
    // A location of the current device's first placement block.
    static int32_t a_placement_site() {
        // The site comes from the current device, so a run has to be open before this is called.
        const DYGR_PLACE_INFO* place = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
        return int32_t(place->get_place_blocks().front().get_gid());
    }
    static void set_metadata(const CDB_ATOM_NODE* atom, const char* key, const char* value) {
        A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, key),
                                                                   KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, value));
    }
    // Ids are kept in posting order with duplicates, so comparing the vector also checks that a
    // message was posted once.
    static std::vector<unsigned> posted_ids() {
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) ids.push_back(record.id);
        return ids;
    }
    // Only OPEN events count, and they accumulate until the bins are reset.
    static bool bin_opened(const char* name) {
        const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
        return std::any_of(events.begin(), events.end(),
                           [&](const GEN_PROFILE_EVENT& e) { return e.kind == GEN_PROFILE_EVENT::OPEN && e.name == name; });
    }
    // Matches the whole operation name and counts from the last time the journal was cleared.
    static size_t count(const char* operation) {
        const std::vector<std::string> operations = journal_operations();
        return size_t(std::count(operations.begin(), operations.end(), operation));
    }
    // The result keeps journal order, whatever the order of the names passed in.
    static std::vector<JOURNAL_ENTRY> entries(std::initializer_list<const char*> operations) {
        std::vector<JOURNAL_ENTRY> found;
        for (const JOURNAL_ENTRY& entry : journal_entries())
            if (std::find(operations.begin(), operations.end(), entry.operation) != operations.end()) found.push_back(entry);
        return found;
    }
};

// Options, metadata keys, dump names and messages are looked up or read by their exact text, so a
// changed letter here changes behaviour without a compile error.
TEST(TavroRetimerTexts, AreTheRequiredOnes) {
    using namespace RETIMER_TEXT;
    // Held as std::string so that the comparison is by content and not by pointer, and a mismatch
    // prints both texts.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {BIN_DEPOPULATE, "Depopulate Netlist"},
        {BIN_REPOPULATE, "Depopulation Atom Netlist Modifications"},
        {BIN_COLLECT, "Collect Candidate List"},
        {BIN_P2C_DEPOPULATION, "P2C Depopulation"},
        {BIN_MERGE, "retimer_merge_zipis"},
        {BIN_RESTRICTION_REPORT, "Generate_surge_reg_restrictions_report"},
        {BIN_UIB_ESRAM, "dedicated_repopulate_uib_esram_c2p_core_atoms"},
        {DEPOP_SKIPPED, "DEPOP: family not supported or disabled by KSF or INI, returning."},
        {REPOPULATION_FAILED, "Error: Repopulation failed to find locations for depop FF!"},
        {MERGE_SUMMARY, "Info: ZIPI FF merge performed %d checks and %d merges"},
        {MERGE_DUMP_BEFORE, "tavro_retimer_merge_zipis_before.echo"},
        {MERGE_DUMP_AFTER, "tavro_retimer_merge_zipis_after.echo"},
        {DUPLICATE_HIGH_FANOUT_DEPOP_SIGNALS, "duplicate_high_fanout_depop_signals"},
        {FORCE_REPOPULATION, "rtm_depopulate_force_repop_ea"},
        {POST_REPOPULATION_GLOBAL_TAINT, "tavro_post_repop_global_taint"},
        {FORCE_TDC_FOR_CANDIDATES, "force_tdc_on_during_load_depop_cand"},
        {DEPOPULATE_P2C, "tavro_depop_p2c_ff"},
        {ROUTE_FIXUP_VERBOSE, "route_fixup_flow_verbose"},
        {MANAGE_P2C_ZIPI, "route_zipi_manage_p2c_zipi"},
        {REGISTER_STATISTICS, "dump_retiming_capability_register_statistics"},
        {RESTRICTIONS_REPORT, "tavro_generate_depopulation_zipi_reg_restrictions_report"},
        {UIB_ESRAM_GLOBAL_TAINT, "tavro_post_uib_esram_retimer_global_taint"},
        {BIN_PREFIT_EARLY_RETIMER, "Prefit Early Retimer Flow"},
        {BIN_EARLY_RETIMING, "Early Retiming Flow"},
        {BIN_CE_ACLR_REMOVAL, "Early Retiming HACK"},
        {EARLY_RETIME_SKIPPED_RR, "Skipping Early Retime since we are in RR mode."},
        {EARLY_RETIME_SKIPPED_PR, "Skipping Early Retime since we are in PR mode."},
        {EARLY_RETIMER_OFF, "Skip early retimer (it's off)"},
        {EARLY_RETIMER_TDC_OFF, "Skip early retimer (TDC is off)"},
        {RUNNING_EARLY_RETIMING, "Running Early Retiming Flow"},
        {ENABLE_PREPARE_FOR_RETIMING, "Early Retiming: enable prepare_for_retiming"},
        {DELETING_TAN_NODES, "TDC utility: deleting TAN utility nodes and assignments"},
        {STATS_BEFORE, "BEFORE_EARLY_RETIMING"},
        {STATS_AFTER, "AFTER_EARLY_RETIMING"},
        {CE_ACLR_REMOVED, "Info: Removed %d CE iterms and %d ACLR iterms"},
        {DELETING_DANGLING_LUTS, "Deleting %d luts left dangling by ce/alcr removal"},
        {DUMP_PRE_HACK, "early_rtm_atom_dump_pre_hack"},
        {DUMP_PRE_RETIME, "early_rtm_atom_dump_pre_retime"},
        {DUMP_POST_DELAYS, "early_rtm_atom_dump_post_delays"},
        {DUMP_POST_RETIME, "early_rtm_atom_dump_post_retime"},
        {TIMING_FILE_PRE_RETIME, "early_rtm_pre_retime"},
        {TIMING_FILE_POST_DELAYS, "early_rtm_post_delays"},
        {TIMING_FILE_POST_RETIME, "early_rtm_post_retime"},
        {EQCHECK_FLAVOUR, "eqcheck_vo"},
        {EQCHECK_GOLDEN_SUFFIX, "_golden"},
        {EQCHECK_REVISED_SUFFIX, "_revised"},
        {VERIFIER_SUB_STAGE, "early_retime"},
        {VERIFIER_STAGE, "plan"},
        {DRC_SNAPSHOT, "planned"},
        {DRC_TOOL, "kormund_fit"},
        {ALLOW_EARLY_RETIMER_WITH_RR, "tavro_retimer_allow_early_retimer_with_rapid_recompile"},
        {SKIP_EARLY_RETIMER_PR, "rtm_skip_early_rtm_pr"},
        {CE_ACLR_WORKAROUND, "fit_hack_ce_aclr"},
        {CE_ACLR_DELETE_ITERMS, "fit_hack_ce_aclr_delete_iterms"},
        {CE_ACLR_GOBBLE, "fit_hack_ce_aclr_gobble"},
        {EARLY_DUP_REGS, "early_retiming_pre_dup_regs"},
        {DUMP_EARLY_NETLISTS, "rtm_dump_early_retiming_netlists"},
        {EQCHECK_LEGACY, "rtm_early_retime_eqcheck_legacy"},
        {UPDATE_FIT_REPORT, "rtm_early_retime_update_fit_report"},
        {TAINTER_OFF_FOR_EARLY_RETIMER, "tdc_turn_off_auto_tainter_for_early_retimer"},
        {USE_AUTO_TAINTER, "tdc_use_auto_tainter"},
        {VERBOSE_STATS, "tavro_early_rtm_verbose_stats"},
        {PRINT_OUTGOING_COOKIE, "sta_print_outgoing_cookie"},
        {DISABLE_SLOWER_MULTI_CLOCKS, "tdc_disable_slower_multi_clocks_early_retimer"},
        {SKIP_TDC_REBUILD, "early_retiming_skip_tdc_rebuild"},
        {DRC_OPTIONS, "drc_options"},
        {META_RETIMER_NO_TOUCH, "RETIMER_NO_TOUCH"},
        {META_LOCKED, "LOCKED"},
        {META_P2C_ZIPI, "P2C_ZIPI"},
        {META_P2C, "P2C"},
        {META_UIB_ESRAM_C2P_ORIG, "UIB_ESRAM_C2P_ORIG"},
    };
    for (const auto& [actual, required] : texts) EXPECT_EQ(actual, required);
}

// The table follows the gate from its first test to the engine. Each row changes the settings just
// enough to stop at one point, and the outcome columns tell those points apart: a debug line, a
// warning, or an engine call.
TEST_F(TavroRetimer, DepopulationGate) {
    struct CASE {
        const char* what;
        DEV_FAMILY_ENUM family;
        const char* depopulation;  // the project's depopulation setting, "" for the family default
        const char* retimer;
        const char* by_instance;
        const char* hold;  // setting 854
        // True only where the gate returns before it considers the retimer and hold settings, and
        // so without a warning.
        bool skipped_line;
        std::vector<unsigned> warnings;
        bool engine;
    };
    // Two rows show precedence. With both the retimer and hold optimisation off, only 18881 is
    // posted, so the retimer is tested first. With depopulation by instance on, the retimer being
    // off no longer matters and the engine runs without a warning.
    const std::vector<CASE> cases = {
        {"no retiming environment", DEV_FAMILY_CORVANE, "on", "", "", "", true, {}, false},
        {"depopulation off", DEV_FAMILY_OBDANA, "off", "", "", "", true, {}, false},
        {"retimer off", DEV_FAMILY_OBDANA, "", "off", "", "", false, {18881}, false},
        {"retimer off, hold off", DEV_FAMILY_OBDANA, "", "off", "", "3", false, {18881}, false},
        {"retimer off, by instance", DEV_FAMILY_OBDANA, "", "off", "on", "", false, {}, true},
        {"hold optimisation off", DEV_FAMILY_OBDANA, "", "", "", "3", false, {18276}, false},
        {"another hold setting", DEV_FAMILY_OBDANA, "", "", "", "218", false, {}, true},
        {"no hold setting", DEV_FAMILY_OBDANA, "", "", "", "", false, {}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        open_run(c.family);
        // The retimer's own setting decides whether the environment has a retiming environment.
        if (*c.retimer) {
            ASSERT_TRUE(facade->project_options.set_option(ACF_ZIPI_RETIMER, c.retimer));
        }
        if (*c.depopulation) {
            ASSERT_TRUE(facade->project_options.set_option(ACF_ZIPI_DEPOPULATION, c.depopulation));
        }
        if (*c.by_instance) {
            ASSERT_TRUE(facade->project_options.set_option(ACF_ZIPI_DEPOPULATION_BY_INSTANCE, c.by_instance));
        }
        if (*c.hold) {
            ASSERT_TRUE(facade->project_options.set_option(HOLD_OPTIMIZATION, c.hold));
        }
        // Declared in the loop body so that it outlives both the call and the TearDown at the end
        // of the pass; the environment holds a pointer to it.
        TAVRO_RTM_ENV own_rtm_env;
        // Turning the retimer off leaves the run without a retiming environment. Without this loan
        // those rows would end at the first test, with the skipped line in place of warning 18881.
        // The CORVANE row gets none on purpose.
        if (c.family == DEV_FAMILY_OBDANA && !env()->get_rtm_env()) env()->set_rtm_env(&own_rtm_env);
        cfg_set_on("debug_msg");
        // Cleared last, so that bins and lines from opening the run are not taken for the
        // operation's own.
        GEN_PROFILE_BINS::reset();
        msg_clear_debug_lines();
        // Being stopped by the gate is not a failure, so the result is true in every row.
        EXPECT_TRUE(TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(facade.get(), env()));
        EXPECT_EQ(debug_text().find(RETIMER_TEXT::DEPOP_SKIPPED) != std::string::npos, c.skipped_line);
        EXPECT_EQ(posted_ids(), c.warnings);
        EXPECT_EQ(count("RTM_UTILITY::depopulate"), c.engine ? 1u : 0u);
        EXPECT_EQ(bin_opened(RETIMER_TEXT::BIN_DEPOPULATE), c.engine);
        // Closes this row's run before the next is opened. The framework calls TearDown once more
        // after the test, so it has to bear a second call.
        TearDown();
    }
}

// A successful run is followed by a scripted failure on the same netlist, to show which steps
// depend on the engine's result and which do not.
TEST_F(TavroRetimer, DepopulationRunTurnsCandidatesIntoTaintedUnplacedZipiRegisters) {
    open_run(DEV_FAMILY_OBDANA);
    cfg_set_on(RETIMER_TEXT::DUPLICATE_HIGH_FANOUT_DEPOP_SIGNALS);
    CDB_ATOM_NODE* reg = register_between_cells("r");
    // Placed on purpose: only a register that had a site can show that the run takes it away.
    reg->set_location_index(a_placement_site());
    // Building and placing the atoms may have tainted them, so the set is emptied to leave only
    // what the run adds.
    tdc_get_atom_netlist_taint_manager()->clear_tainted_atom_ids();
    EXPECT_TRUE(TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(facade.get(), env()));
    EXPECT_TRUE(CUT_ATOM_UTIL::is_zipi_marked_reg(reg));
    EXPECT_EQ(reg->get_location_index(), -1);
    EXPECT_EQ(tdc_get_atom_netlist_taint_manager()->get_tainted_atom_ids().count(reg->get_id()), 1u);
    // The whole sequence is fixed. The timing utility is requested and the routing table's
    // algorithm and reason are set before the engine starts. The fanout update follows the engine,
    // and the reason is popped at the very end.
    EXPECT_EQ(journal_operations(),
              (std::vector<std::string>{"FITCC_ENV::get_tdc_utility_or_create_if_necessary", "FITCC_TDC_UTILITY::request",
                                        "FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm", "FITCC_RDB_TABLE::push_reason",
                                        "rtm_utility_factory", "RTM_UTILITY::depopulate",
                                        "FITCC_DESIGN::update_atom_info_for_high_fanout_depop",
                                        "FITCC_RDB_TABLE::pop_reason"}));
    // rfind from position 0 that returns 0 is a prefix test, so the arguments after the first two
    // are left open.
    EXPECT_EQ(entries({"FITCC_ENV::get_tdc_utility_or_create_if_necessary"}).at(0).arguments.rfind("0, 2, ", 0), 0u)
        << "request type 0, invoke mode 2";
    EXPECT_EQ(entries({"FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm"}).at(0).arguments, "5");
    EXPECT_EQ(entries({"FITCC_RDB_TABLE::push_reason"}).at(0).arguments, "17");
    // The two logic cells around the register are not candidates.
    EXPECT_EQ(entries({"RTM_UTILITY::depopulate"}).at(0).arguments, "r");

    journal_clear();
    journal_script_failure("RTM_UTILITY::depopulate");
    EXPECT_FALSE(TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(facade.get(), env()));
    EXPECT_EQ(count("FITCC_DESIGN::update_atom_info_for_high_fanout_depop"), 0u) << "only after a success";
    // The pop has to match the push on the failing path too, or the reason would stay on the table
    // for later work.
    EXPECT_EQ(count("FITCC_RDB_TABLE::pop_reason"), 1u);
}

// Separates three questions: whether the engine runs, what is inserted, and how the change is
// announced. The family rule, the zipi setting and the taint option are varied for this.
TEST_F(TavroRetimer, RepopulationPlacesInsertsAndTaints) {
    struct CASE {
        const char* what;
        DEV_FAMILY_ENUM family;
        bool zipi_register;
        bool use_family_rule;
        bool global_taint;
        bool engine;
        bool tainted;
    };
    // The last two rows differ only in the family rule. With it, a family without zipi never
    // reaches the engine. Without it the engine runs and inserts the registers, but the netlist is
    // not announced as modified.
    const std::vector<CASE> cases = {
        {"no zipi register, family rule", DEV_FAMILY_OBDANA, false, true, true, false, false},
        {"no zipi register, no rule", DEV_FAMILY_OBDANA, false, false, true, false, false},
        {"zipi family, global taint", DEV_FAMILY_OBDANA, true, true, true, true, true},
        {"zipi family, per-register taint", DEV_FAMILY_OBDANA, true, true, false, true, true},
        {"rule on a family without zipi", DEV_FAMILY_CORVANE, true, true, true, false, false},
        {"forced without the rule on a family without zipi", DEV_FAMILY_CORVANE, true, false, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        open_run(c.family);
        TAVRO_RTM_ENV own_rtm_env;
        if (!env()->get_rtm_env()) env()->set_rtm_env(&own_rtm_env);
        // The global taint is on by default, so only the per-register row has to touch the option.
        if (!c.global_taint) cfg_set_off(RETIMER_TEXT::POST_REPOPULATION_GLOBAL_TAINT);
        CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB, "d");
        driver->set_location_index(a_placement_site());
        CDB_ATOM_NODE* first = zipi_behind(driver, "first");
        CDB_ATOM_NODE* second = zipi_behind(driver, "second");
        // The atoms and connections stay the same and only the zipi setting goes, so the engine is
        // skipped for want of candidates and not for want of registers.
        if (!c.zipi_register)
            for (CDB_ATOM_NODE* reg : {first, second}) reg->remove_setting(CDB_SETTING_REGISTER_ZIPI);
        EXPECT_TRUE(TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(c.use_family_rule, env()));
        // The utility is made in every row, also where its repopulate is not called afterwards.
        EXPECT_EQ(count("rtm_utility_factory"), 1u);
        EXPECT_EQ(count("RTM_UTILITY::repopulate"), c.engine ? 1u : 0u);
        if (c.engine) {
            // Built from the ids, so a register with id 7 gives "7, false, true". The order is
            // that in which the registers were added.
            EXPECT_EQ(entries({"FITCC_DESIGN::insert_atom"}),
                      (std::vector<JOURNAL_ENTRY>{{"FITCC_DESIGN::insert_atom", std::to_string(first->get_id()) + ", false, true"},
                                                  {"FITCC_DESIGN::insert_atom", std::to_string(second->get_id()) + ", false, true"}}));
            EXPECT_LT(second->get_location_index(), -1) << "on a zipi site";
            EXPECT_NE(second->get_location_index(), first->get_location_index()) << "one register per site";
        } else {
            EXPECT_EQ(count("FITCC_DESIGN::insert_atom"), 0u);
        }
        // Starts empty, which is what an untainted row expects. The global form is a single entry
        // saying "all", and the other form has one entry for each register, in insertion order.
        std::vector<JOURNAL_ENTRY> taints;
        if (c.tainted && c.global_taint) taints = {{"FITCC_ENV::indicate_that_atom_netlist_is_modified", "all"}};
        if (c.tainted && !c.global_taint)
            for (const CDB_ATOM_NODE* reg : {first, second})
                taints.push_back({"FITCC_ENV::indicate_that_atom_netlist_is_modified",
                                  std::to_string(reg->get_id()) + ", false, false"});
        EXPECT_EQ(entries({"FITCC_ENV::indicate_that_atom_netlist_is_modified"}), taints);
        TearDown();
    }
}

// The engine reports both registers before it fails. They are inserted all the same, so the design
// knows of them, but the modified netlist is not announced and the call returns false.
TEST_F(TavroRetimer, FailedRepopulationInsertsWhatWasReportedAndPostsItsErrorOnce) {
    open_run(DEV_FAMILY_OBDANA);
    cfg_set_on("debug_msg");
    CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB, "d");
    driver->set_location_index(a_placement_site());
    zipi_behind(driver, "a");
    zipi_behind(driver, "b");
    journal_script_failure("RTM_UTILITY::repopulate");
    EXPECT_FALSE(TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(true, env()));
    EXPECT_EQ(count("FITCC_DESIGN::insert_atom"), 2u);
    EXPECT_EQ(count("FITCC_ENV::indicate_that_atom_netlist_is_modified"), 0u);
    EXPECT_EQ(posted_ids(), std::vector<unsigned>{18561});
    EXPECT_NE(debug_text().find(RETIMER_TEXT::REPOPULATION_FAILED), std::string::npos);
}

// Same family and same rule argument as the forced row of the table above. Switching this option
// off is enough to keep the engine from running.
TEST_F(TavroRetimer, ForcedRepopulationOffRunsNoEngine) {
    open_run(DEV_FAMILY_CORVANE);
    cfg_set_off(RETIMER_TEXT::FORCE_REPOPULATION);
    TAVRO_RTM_ENV own_rtm_env;
    env()->set_rtm_env(&own_rtm_env);
    zipi_behind(add(CDB_ATOM_TYPE_LCELL_COMB, "d"), "z");
    EXPECT_TRUE(TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(false, env()));
    EXPECT_EQ(count("RTM_UTILITY::repopulate"), 0u);
}

TEST_F(TavroRetimer, CandidateListWithTimingDrivenCompileForcedOn) {
    open_run(DEV_FAMILY_OBDANA);
    cfg_set_on(RETIMER_TEXT::FORCE_TDC_FOR_CANDIDATES);
    CDB_ATOM_NODE* reg = register_between_cells("r");
    CDB_ATOM_NODE* locked = register_between_cells("locked");
    set_metadata(locked, RETIMER_TEXT::META_RETIMER_NO_TOUCH, RETIMER_TEXT::META_LOCKED);
    // The starting state is off, so that both the switch to on and the return to off are visible.
    env()->set_tdc_off();
    // Drops the entry that set_tdc_off just made, which would otherwise head the expected
    // sequence.
    journal_clear();
    std::vector<CDB_ATOM_NODE*> first, second;
    EXPECT_TRUE(TAVRO_RETIMER::collect_candidate_list(nullptr, env(), &first, &second));
    // The two lists part on the lock: the free register goes to the first and the locked one to
    // the second.
    EXPECT_EQ(first, std::vector<CDB_ATOM_NODE*>{reg});
    EXPECT_EQ(second, std::vector<CDB_ATOM_NODE*>{locked});
    EXPECT_FALSE(env()->tdc_is_on());
    // Timing has to be on before the utility is requested, and it is turned off only after the
    // candidates are collected. The utility made under the forced state is then deleted
    // completely.
    EXPECT_EQ(journal_operations(),
              (std::vector<std::string>{"FITCC_ENV::set_tdc_on", "FITCC_ENV::get_tdc_utility_or_create_if_necessary",
                                        "FITCC_TDC_UTILITY::request", "rtm_utility_factory", "RTM_UTILITY::collect_depopulation_candidates",
                                        "FITCC_ENV::set_tdc_off", "FITCC_ENV::delete_tdc_utility_completely"}));
}

// First half: the compile state stays off, and the list is still collected through one utility
// request. Second half: without a retiming environment the call returns before it touches
// anything.
TEST_F(TavroRetimer, CandidateListLeavesTheTimingDrivenStateAloneWithoutTheForceOption) {
    open_run(DEV_FAMILY_OBDANA);
    env()->set_tdc_off();
    journal_clear();
    std::vector<CDB_ATOM_NODE*> first, second;
    EXPECT_TRUE(TAVRO_RETIMER::collect_candidate_list(nullptr, env(), &first, &second));
    EXPECT_FALSE(env()->tdc_is_on());
    EXPECT_EQ(count("FITCC_ENV::get_tdc_utility_or_create_if_necessary"), 1u);
    EXPECT_EQ(count("FITCC_ENV::set_tdc_on"), 0u);

    TearDown();
    open_run(DEV_FAMILY_CORVANE);
    // One null element serves as a marker. Clearing either list would bring the size to 0 and
    // adding to it would raise it above 1.
    std::vector<CDB_ATOM_NODE*> untouched{nullptr};
    EXPECT_TRUE(TAVRO_RETIMER::collect_candidate_list(nullptr, env(), &untouched, &untouched));
    EXPECT_EQ(untouched.size(), 1u) << "no retiming environment";
    EXPECT_TRUE(journal_operations().empty());
}

TEST_F(TavroRetimer, OverridesAndTheDedicatedManagerOption) {
    open_run(DEV_FAMILY_CORVANE);
    TAVRO_RETIMER::apply_user_constraint_overrides(env());
    EXPECT_TRUE(journal_operations().empty()) << "no retiming environment, no utility";
    TAVRO_RTM_ENV own_rtm_env;
    env()->set_rtm_env(&own_rtm_env);
    TAVRO_RETIMER::apply_user_constraint_overrides(env());
    // The journal has not been cleared since the run was opened, so the two entries belong to the
    // second call alone.
    EXPECT_EQ(journal_operations(), (std::vector<std::string>{"rtm_utility_factory", "RTM_UTILITY::apply_constraint_overrides"}));
}

// With the option off the call succeeds at once, and the empty journal shows that no utility was
// made either.
TEST_F(TavroRetimer, DedicatedManagerIsNotMadeWithItsOptionOff) {
    open_run(DEV_FAMILY_OBDANA);
    cfg_set_off(RETIMER_TEXT::DEPOPULATE_P2C);
    EXPECT_TRUE(TAVRO_RETIMER::dedicated_depop_repop_for_p2c2p_zipi(env()));
    EXPECT_TRUE(journal_operations().empty());
}

// ---- Zipi merge -------------------------------------------------------------------------

struct MERGE_RESULT {
    // Counts pairs compared. Three registers with nothing in common give 3 (a-b, a-c, b-c), but
    // three equivalent ones give 2, because a merged register drops out before it can meet the
    // rest.
    int checks = 0;
    int merges = 0;
};

// Opens one run per case and puts a shared clock and a shared driver in its netlist. Registers
// made with zipi() hang on these, so whether two of them may merge is decided by the clock they
// were given.
struct TavroRetimerMerge : TavroRetimer {
    void SetUp() override {
        open_run(DEV_FAMILY_OBDANA);
        cfg_set_on("debug_msg");
        clock = add(CDB_ATOM_TYPE_LCELL_COMB, "clock");
        driver = add(CDB_ATOM_TYPE_LCELL_COMB, "driver");
    }
    // Registers behind one output are equivalent when they share their sources: the clock.
    CDB_ATOM_NODE* zipi(CDB_ATOM_NODE* from, const std::string& name, bool equivalent = true, int location = -1) {
        CDB_ATOM_NODE* reg = zipi_behind(from, name, location);
        // A clock cell of its own gives the register a source that no other has, which keeps it
        // from merging with its neighbours.
        drive(reg->get_input_term_by_type(DB_PORT_CLK), equivalent ? clock : add(CDB_ATOM_TYPE_LCELL_COMB, name + "_clk"));
        return reg;
    }
    MERGE_RESULT merge() {
        // The search below takes the first summary line it finds, so without this a second merge
        // in the same case would read the first one's numbers.
        msg_clear_debug_lines();
        TAVRO_RETIMER::retimer_merge_zipis(env());
        MERGE_RESULT result;
        const std::string text = debug_text();
        const size_t at = text.find("Info: ZIPI FF merge performed ");
        EXPECT_NE(at, std::string::npos);
        // Without a summary line the counts stay 0, and the failed expectation above already marks
        // the case.
        if (at != std::string::npos)
            sscanf(text.c_str() + at, "Info: ZIPI FF merge performed %d checks and %d merges", &result.checks, &result.merges);
        return result;
    }
    // Compares pointers and never reads through `atom`, so it may be asked about a register that
    // the merge has deleted.
    static bool alive(CDB_ATOM_NETLIST& netlist, const CDB_ATOM_NODE* atom) {
        for (const CDB_ATOM_NODE* node : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
            if (node == atom) return true;
        return false;
    }
    // A locked periphery-to-core register behind the driver beside an equivalent one: whether the
    // merge took it away.
    bool locked_p2c_register_merged_away() {
        // Made before "other" because registers merge into the last one. In this order it is the
        // locked one that would disappear.
        CDB_ATOM_NODE* locked = zipi(driver, "locked");
        set_metadata(locked, RETIMER_TEXT::META_RETIMER_NO_TOUCH, RETIMER_TEXT::META_LOCKED);
        set_metadata(locked, RETIMER_TEXT::META_P2C_ZIPI, RETIMER_TEXT::META_P2C);
        zipi(driver, "other");
        const int merges = merge().merges;
        // Ties the reported count to the netlist: a merge of 1 must mean that this very register
        // is gone.
        EXPECT_EQ(merges == 1, !alive(netlist(), locked));
        return merges == 1;
    }
    // The n-th short wire of the current device, a zipi site.
    static int32_t zipi_site(size_t n) {
        // Taken from the current device, so a run must be open; at() throws if the device has no
        // n-th short wire. Different n give registers different sites.
        return int32_t(DYGR_ROUTE_INFO::gids(
            DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info(),
            DEV_ELEMENT_WIRE_SHORT).at(n));
    }
    CDB_ATOM_NODE* clock = nullptr;
    CDB_ATOM_NODE* driver = nullptr;
};

TEST_F(TavroRetimerMerge, RegistersOnZipiRoutingNeedNoMerge) {
    zipi(driver, "a", true, zipi_site(0));
    const MERGE_RESULT result = merge();
    EXPECT_EQ(result.checks, 0);
    EXPECT_EQ(result.merges, 0);
}

// a and b go and c stays. Code that keeps a pointer to one of several equivalent registers can
// therefore count on the last one only.
TEST_F(TavroRetimerMerge, EquivalentRegistersMergeIntoTheLast) {
    CDB_ATOM_NODE* a = zipi(driver, "a");
    CDB_ATOM_NODE* b = zipi(driver, "b");
    CDB_ATOM_NODE* c = zipi(driver, "c");
    const MERGE_RESULT result = merge();
    EXPECT_EQ(result.checks, 2);
    EXPECT_EQ(result.merges, 2);
    EXPECT_FALSE(alive(netlist(), a));
    EXPECT_FALSE(alive(netlist(), b));
    EXPECT_TRUE(alive(netlist(), c));
}

// No register drops out, so the full number of pairs is compared: 3 for three registers.
TEST_F(TavroRetimerMerge, RegistersWithDifferentSourcesStay) {
    for (const char* name : {"a", "b", "c"}) zipi(driver, name, false);
    const MERGE_RESULT result = merge();
    EXPECT_EQ(result.checks, 3);
    EXPECT_EQ(result.merges, 0);
}

// The lock protects the register itself and not what it feeds. x and y have the same source and
// clock, so they make the one check and the one merge.
TEST_F(TavroRetimerMerge, ALockedRegisterStaysAndItsFanoutsMerge) {
    CDB_ATOM_NODE* locked = zipi(driver, "locked");
    set_metadata(locked, RETIMER_TEXT::META_RETIMER_NO_TOUCH, RETIMER_TEXT::META_LOCKED);
    zipi(locked, "x");
    zipi(locked, "y");
    const MERGE_RESULT result = merge();
    EXPECT_EQ(result.checks, 1);
    EXPECT_EQ(result.merges, 1);
    EXPECT_TRUE(alive(netlist(), locked));
}

// Being marked P2C lifts the lock while the management option is on, which is its state unless a
// case changes it.
TEST_F(TavroRetimerMerge, ALockedPeripheryToCoreRegisterMergesWhenManaged) {
    EXPECT_TRUE(locked_p2c_register_merged_away());
}

TEST_F(TavroRetimerMerge, ALockedPeripheryToCoreRegisterStaysWhenNotManaged) {
    cfg_set_off(RETIMER_TEXT::MANAGE_P2C_ZIPI);  // read once per process
    EXPECT_FALSE(locked_p2c_register_merged_away());
}

// head has no neighbour behind the driver and adds no check. The single check is a against b, and
// it would be counted twice if head were also taken as a starting point.
TEST_F(TavroRetimerMerge, AChainIsWalkedFromItsRootOnly) {
    CDB_ATOM_NODE* head = zipi(driver, "head");
    zipi(head, "a");
    zipi(head, "b");
    const MERGE_RESULT result = merge();
    EXPECT_EQ(result.checks, 1) << "the second level is walked once, through its driver's tree";
    EXPECT_EQ(result.merges, 1);
}

// Behind the driver stand "placed" and c. Were the placed register compared as well, that pair
// would add a second check.
TEST_F(TavroRetimerMerge, PlacedFanoutsAreNeitherMergedNorWalked) {
    CDB_ATOM_NODE* placed = zipi(driver, "placed", true, a_placement_site());
    zipi(placed, "a");
    zipi(placed, "b");
    zipi(driver, "c");
    const MERGE_RESULT result = merge();
    EXPECT_EQ(result.checks, 1) << "a and b meet once, in the placed register's own tree";
    EXPECT_EQ(result.merges, 1);
    EXPECT_TRUE(alive(netlist(), placed));
}

// r1 and r3 end up on one output and r2 on the other, so exactly one pair exists. Walking an
// output twice would raise the count, and mixing the two outputs would give 3.
TEST_F(TavroRetimerMerge, TwoOutputsOfOneAtomAreEachWalkedOnceInTheSameOrder) {
    CDB_ATOM_NODE* source = add(CDB_ATOM_TYPE_FF, "source");  // a register with two outputs
    CDB_ATOM_OTERM* o1 = source->get_preferred_oterm();
    CDB_ATOM_OTERM* o2 = source->add_oterm(DB_OPORT_COMBOUT);
    std::vector<std::vector<JOURNAL_ENTRY>> journals;
    for (const char* name : {"r1", "r2", "r3"}) {
        // Different clocks keep the registers from merging, so the netlist is the same for all
        // five runs.
        CDB_ATOM_NODE* reg = zipi(driver, name, false);
        // zipi() has put the register behind the common driver; this moves it to the output under
        // test.
        netlist().connect(data(reg), std::string(name) == "r2" ? o2 : o1);
    }
    for (int run = 0; run < 5; ++run) {
        journal_clear();
        EXPECT_EQ(merge().checks, 1) << "o1's two registers once; o2's alone";
        journals.push_back(journal_entries());
    }
    // Calls must come in the same order in each run, since a changing order would make results
    // differ between runs on the same netlist.
    for (const auto& journal : journals) EXPECT_EQ(journal, journals.front());
}

// r1 feeds r2, and r2 feeds the clock enable of r1, so a walk that simply follows fanouts would
// not end.
TEST_F(TavroRetimerMerge, AChainFeedingBackIntoAClockEnableEnds) {
    for (bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed" : "unplaced");
        CDB_ATOM_NODE* r1 = zipi(driver, "r1", true, placed ? zipi_site(0) : -1);
        CDB_ATOM_NODE* r2 = zipi(r1, "r2", true, placed ? zipi_site(1) : -1);
        drive(r1->get_input_term_by_type(DB_PORT_ENA), r2);
        // The same loop needs a merge when its registers are unplaced and none when they sit on
        // zipi sites, so the answer depends on placement and not on the shape of the chain.
        EXPECT_EQ(TAVRO_RETIMER::zipi_chain_needs_merge(driver->get_preferred_oterm()), !placed);
        merge();
        // Neither register has a neighbour to merge with, so both still exist here. They are
        // removed so that the second pass finds the driver without fanouts.
        netlist().delete_node(r1);
        netlist().delete_node(r2);
    }
}

// The D input is never connected, so there is no output to start the walk from. The operation
// treats this as a broken netlist and not as a register to pass over.
TEST_F(TavroRetimerMerge, AZipiRegisterWithoutADriverIsAnInternalError) {
    add(CDB_ATOM_TYPE_FF, "z")->add_setting(CDB_SETTING_REGISTER_ZIPI);
    EXPECT_INTERNAL_ERROR(TAVRO_RETIMER::retimer_merge_zipis(env()), "driver_oterm && driver_atom");
}

TEST_F(TavroRetimerMerge, EchoDumpsOnlyWhenVerbose) {
    zipi(driver, "a");
    merge();
    EXPECT_EQ(count("cut_dump_atom_netlist"), 0u);
    // Takes effect although a merge has already run in this case, so this option is read at each
    // call.
    cfg_set_on(RETIMER_TEXT::ROUTE_FIXUP_VERBOSE);
    merge();
    const std::vector<JOURNAL_ENTRY> dumps = entries({"cut_dump_atom_netlist"});
    ASSERT_EQ(dumps.size(), 2u);
    // The order matters as much as the names: the first dump has to show the netlist before any
    // register is merged.
    EXPECT_NE(dumps[0].arguments.find(RETIMER_TEXT::MERGE_DUMP_BEFORE), std::string::npos);
    EXPECT_NE(dumps[1].arguments.find(RETIMER_TEXT::MERGE_DUMP_AFTER), std::string::npos);
}

// ---- Restriction report and UIB/ESRAM repopulation ----------------------------------------

size_t restriction_tables(const CMP_FACADE& cmp) {
    // The name and the type string together pick the report, and both must be the ones the
    // operation writes under, or the count would be taken from a different report.
    const std::shared_ptr<RDB_REPORT> report = rdb_get_or_create_report(
        cmp.get_report_name(), rdb_report_type_to_string({RDB_REPORT_TYPE_LABEL_FIT, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)}));
    // The table is looked for in the folder that is open for writing, and in the main folder if
    // none is open.
    RDB_FOLDER_OBJECT* folder = report->get_current_folder() ? report->get_current_folder() : &report->get_main_folder_r();
    size_t tables = 0;
    // The comparison adds 1 for a match and 0 otherwise. Objects inside subfolders are not looked
    // at.
    for (const auto& object : folder->objects()) tables += object->get_name() == RDB_SURGE_REGISTER_RESTRICTIONS_TABLE;
    return tables;
}

// The option is on throughout, and the conditions are met one at a time: first no reason for a
// report, then a reason with timing off, then both. The earlier calls still return true.
TEST_F(TavroRetimer, RestrictionReportNeedsTimingDrivenCompileAndAReason) {
    open_run(DEV_FAMILY_CORVANE);
    cfg_set_on(RETIMER_TEXT::RESTRICTIONS_REPORT);
    EXPECT_TRUE(TAVRO_RETIMER::generate_surge_reg_restriction_report(env()));
    EXPECT_EQ(restriction_tables(*facade), 0u) << "depopulation and rfpar off";
    ASSERT_TRUE(facade->project_options.set_option(ACF_ZIPI_RFPAR, "on"));
    env()->set_tdc_off();
    EXPECT_TRUE(TAVRO_RETIMER::generate_surge_reg_restriction_report(env()));
    EXPECT_EQ(restriction_tables(*facade), 0u) << "timing-driven compile off";
    env()->set_tdc_on();
    // Gives the table a locked register to report.
    set_metadata(register_between_cells("locked"), RETIMER_TEXT::META_RETIMER_NO_TOUCH, RETIMER_TEXT::META_LOCKED);
    EXPECT_TRUE(TAVRO_RETIMER::generate_surge_reg_restriction_report(env()));
    // The count is over the whole case, so it also shows that the two earlier calls left no table
    // behind.
    EXPECT_EQ(restriction_tables(*facade), 1u);
    EXPECT_EQ(entries({"RTM_UTILITY::fill_register_restriction_table"}).at(0).arguments, "1");
}

// Asking for the statistics is a different option from the one for the restriction report, yet it
// leads to no table either while timing is off.
TEST_F(TavroRetimer, RegisterStatisticsAloneStillNeedTimingDrivenCompile) {
    open_run(DEV_FAMILY_CORVANE);
    cfg_set_on(RETIMER_TEXT::REGISTER_STATISTICS);
    env()->set_tdc_off();
    EXPECT_TRUE(TAVRO_RETIMER::generate_surge_reg_restriction_report(env()));
    EXPECT_EQ(restriction_tables(*facade), 0u);
}

// Each pass calls the operation twice, first on a netlist without candidates and then with two, so
// the taint seen after the second call is due to the registers alone.
TEST_F(TavroRetimer, UibEsramRepopulationInsertsAndTaintsWhatTheEngineCreated) {
    for (bool global : {true, false}) {
        SCOPED_TRACE(global ? "global taint" : "per zipi register");
        open_run(DEV_FAMILY_OBDANA);
        if (!global) cfg_set_off(RETIMER_TEXT::UIB_ESRAM_GLOBAL_TAINT);
        CDB_RE_ROUTING_MODIFIER modifier(env()->get_chip_db_entry()->get_routing(), "uib_esram_c2p");
        TAVRO_RETIMER::dedicated_repopulate_uib_esram_c2p_core_atoms(env(), modifier);
        // An empty netlist does not keep the engine from being called; it only leaves nothing to
        // insert or to taint.
        EXPECT_EQ(entries({"RTM_UTILITY::repopulate_uib_esram_c2p_atoms"}).size(), 1u) << "called with no candidate";
        EXPECT_EQ(count("FITCC_ENV::indicate_that_atom_netlist_is_modified"), 0u);

        CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB, "d");
        driver->set_location_index(a_placement_site());
        std::vector<CDB_ATOM_NODE*> registers;
        for (const char* name : {"c1", "c2"}) {
            registers.push_back(add(CDB_ATOM_TYPE_FF, name));
            drive(data(registers.back()), driver);
            // This mark is what makes the register a candidate. It has no zipi setting yet, so
            // finding one at the end shows that the operation added it.
            set_metadata(registers.back(), RETIMER_TEXT::META_P2C_ZIPI, RETIMER_TEXT::META_UIB_ESRAM_C2P_ORIG);
        }
        // Removes the entries of the empty call, so the counts below are those of the second call.
        journal_clear();
        TAVRO_RETIMER::dedicated_repopulate_uib_esram_c2p_core_atoms(env(), modifier);
        EXPECT_EQ(count("FITCC_DESIGN::insert_atom"), 2u);
        // The global form announces the netlist once for both registers, the other form once for
        // each.
        EXPECT_EQ(count("FITCC_ENV::indicate_that_atom_netlist_is_modified"), global ? 1u : 2u);
        for (const CDB_ATOM_NODE* reg : registers) EXPECT_TRUE(CUT_ATOM_UTIL::is_zipi_marked_reg(reg));
        TearDown();
    }
}

}  // namespace
