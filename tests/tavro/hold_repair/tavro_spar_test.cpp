// The hold-repair run on the built-in design: the project's gate, the loop over scripted hold
// iterations with the final collection, the constructor, the corner loading, and the collection
// over the real timing.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/hydra/fitter_hydra_ir_delay_utils.h"
#include "fitter/vcm/fitter_vcm.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The gate test expects this text plus a newline to be the whole debug output of a skipped run, so
// one more debug line on that path makes the comparison fail.
const std::string SPAR_SKIP_LINE = "Skipping IRSPAR since OPTIMIZE_HOLD_TIMING != ALL_PATHS";
// Guardbands that make every analysed hold slack fail (repairably) or pass.
constexpr const char* SPAR_HOLD_FAILING = "100000";
constexpr const char* SPAR_HOLD_CLEAN = "-100000";

class TavroSpar : public TAVRO_SPAR_FIXTURE {};

// The design is opened afresh for each case and the gate is judged by its effects. A closed gate
// gives the skip line, a true result, no journal entries and the same timing results object. An
// open gate gives the iteration header and new timing results.
TEST_F(TavroSpar, TheProjectOptionGatesTheRun) {
    struct CASE {
        const char* what;
        const char* value;  // null: not set
        bool runs;
    };
    const CASE cases[] = {{"not set", nullptr, false}, {"ALL_PATHS", "219", true}, {"another value", "218", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        open(true);
        // A null value leaves the option untouched, which is how the "not set" case differs from a
        // case with another value.
        if (c.value) {
            ASSERT_TRUE(facade->project_options.set_option(854, c.value));
        }
        // With zero iterations an open gate still announces the run and analyses timing, without
        // entering the hold loop.
        cfg_set_int_value("tavro_spar_num_iter", 0);
        std::shared_ptr<TAVRO_SPAR> spar = TAVRO_SPAR::create(0);
        // Cleared after creation, so that the journal holds just what the run itself does. The
        // debug text is not cleared here, so lines printed while creating the object count too.
        journal_clear();
        // Holding this shared pointer keeps the old results alive. Their address cannot be reused,
        // so comparing pointers after the run tells reliably whether a new analysis was made.
        const std::shared_ptr<const STA_RESULTS> analysis = sta_get_db_mgr()->get_results();
        const bool result = spar->run();
        // Destroyed before the debug text is read, so that anything printed on destruction is part
        // of the comparison.
        spar.reset();
        const std::string debug = debug_text();
        EXPECT_EQ(count_of(debug, SPAR_SKIP_LINE), c.runs ? 0 : 1) << debug;
        EXPECT_EQ(count_of(debug, "IRSPAR Max iters 0"), c.runs ? 1 : 0);
        if (!c.runs) {
            EXPECT_TRUE(result);
            EXPECT_EQ(debug, SPAR_SKIP_LINE + "\n");
            EXPECT_TRUE(journal_operations().empty());
            EXPECT_EQ(sta_get_db_mgr()->get_results(), analysis) << "no timing analysis";
        } else {
            EXPECT_NE(sta_get_db_mgr()->get_results(), analysis);
        }
        // Called by hand because the next case opens the design again. The framework calls it once
        // more after the last case, so it has to tolerate a second call.
        TearDown();
    }
}

// Result 1 continues the loop up to the iteration limit. Result 2 ends the run successfully
// without the final collection, while 0 and 3 leave the loop and let that collection decide. If it
// finds failing hold, the run succeeds just when an earlier iteration was hold clean, to which it
// then reverts.
TEST_F(TavroSpar, TheLoopRunsOnTheResultsOfTheHoldIterationsAndTheFinalCollectionDecides) {
    struct CASE {
        const char* what;
        int num_iter;
        std::vector<int> script;
        int clean_at;
        const char* final_guardband;
        std::vector<int> iterations;
        bool final_collection, reverted, failed, result;
    };
    // In the revert case the limit is 4 and the script keeps returning 1, so iterations 0 to 3
    // run. Iteration 2 is clean, the final guardband makes hold fail, and the run reverts and
    // returns true. In the last case iteration 0 is clean too, but the final collection also
    // passes, so nothing is reverted. A clean_at of -1 means that no iteration is clean.
    const CASE cases[] = {
        {"no iteration, hold clean", 0, {}, -1, SPAR_HOLD_CLEAN, {}, true, false, false, true},
        {"no iteration, hold failing", 0, {}, -1, SPAR_HOLD_FAILING, {}, true, false, true, false},
        {"first result 2", 5, {2}, -1, SPAR_HOLD_FAILING, {0}, false, false, false, true},
        {"1 to the limit, never clean", 3, {1}, -1, SPAR_HOLD_FAILING, {0, 1, 2}, true, false, true, false},
        {"clean at iteration 2, failing after", 4, {1}, 2, SPAR_HOLD_FAILING, {0, 1, 2, 3}, true, true, false, true},
        {"result 0, failing", 4, {1, 0}, -1, SPAR_HOLD_FAILING, {0, 1}, true, false, true, false},
        {"result 3, clean", 4, {3}, -1, SPAR_HOLD_CLEAN, {0}, true, false, false, true},
        {"result 3 after a clean iteration, clean", 4, {1, 3}, 0, SPAR_HOLD_CLEAN, {0, 1}, true, false, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        open(true);
        allow_hold_repair();
        cfg_set_int_value("tavro_spar_num_iter", c.num_iter);
        cfg_set_on("tavro_spar_debug");
        // The limit is lifted because the failing guardband of 100000 produces very large hold
        // failures. Under a lower limit arcs could be set aside as too large to repair, and the
        // cases would no longer exercise the repairable path.
        cfg_set_int_value("tavro_spar_max_hold_failure", INT_MAX);
        cfg_set_value("tavro_spar_sta_hold_gb", c.final_guardband);
        auto spar = std::make_unique<SCRIPTED_SPAR>(0);
        spar->script = c.script;
        spar->clean_at = c.clean_at;
        EXPECT_EQ(spar->run(), c.result);
        EXPECT_EQ(spar->iterations_run, c.iterations);
        spar.reset();
        const std::string debug = debug_text();
        EXPECT_EQ(count_of(debug, "IRSPAR Failing hold new/total: "), c.final_collection ? 1 : 0) << debug;
        EXPECT_EQ(count_of(debug, "IRSPAR reverting to hold clean iteration"), c.reverted ? 1 : 0);
        EXPECT_EQ(count_of(debug, "IRSPAR failed to fix hold"), c.failed ? 1 : 0) << debug;
        // Checked for each way out of the loop, so an early exit that leaves a profile bin open is
        // noticed.
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        TearDown();
    }
}

// One open design serves all the cases, so each case has to undo its switches before the next one
// starts.
TEST_F(TavroSpar, TheConstructorTakesTheRunsOptionsAndCorner) {
    struct CASE {
        const char* what;
        int mode;
        std::vector<const char*> on, off;
        const char* options;
        VCM_IMPLEMENT_STA_MODE timing;
    };
    const CASE cases[] = {
        {"defaults", 0, {}, {}, "irspar", VCM_IMPLEMENT_STA_INCREMENTAL},
        {"full timing updates", 0, {}, {"tavro_spar_enable_ista"}, "irspar", VCM_IMPLEMENT_STA_FULL},
        {"timing tamer in mode 0", 0, {"tavro_spar_tt"}, {}, "irspar-tt", VCM_IMPLEMENT_STA_INCREMENTAL},
        {"the tamer switch of mode 1 in mode 0", 0, {"tavro_spar_tt_post_bsyn"}, {}, "irspar", VCM_IMPLEMENT_STA_INCREMENTAL},
        {"timing tamer after post-route synthesis", 1, {"tavro_spar_tt_post_bsyn"}, {}, "irspar-tt", VCM_IMPLEMENT_STA_INCREMENTAL},
    };
    open(false);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* option : c.on) cfg_set_on(option);
        for (const char* option : c.off) cfg_set_off(option);
        const SCRIPTED_SPAR spar(c.mode);
        // The name in the table also selects the expected option set. It is fetched while the
        // switches of the case are still in force, since the tamer set depends on the
        // configuration.
        const HYDRA_OPTION_SET expected = std::string(c.options) == "irspar" ? TAVRO_SPAR_IMPL::get_hydra_options()
                                                                             : TAVRO_SPAR_IMPL::get_hydra_tt_options();
        EXPECT_EQ(spar.m_vcm->hydra_instance_name(), c.options);
        EXPECT_EQ(spar.m_vcm->hydra_options(), expected.options);
        EXPECT_EQ(spar.m_vcm->implement_sta_option(), c.timing);
        EXPECT_EQ(spar.m_tt_mode, std::string(c.options) == "irspar-tt");
        EXPECT_EQ(spar.m_hold_setup_delay_ratio,
                  std::min(spar.m_ir_delay_utils->get_hold_ratio(), spar.m_ir_delay_utils->get_setup_ratio()));
        // Restoring by inversion assumes that the switches listed under on start as off and those
        // under off start as on. A new case must keep to that, or it changes the defaults for the
        // cases after it.
        for (const char* option : c.on) cfg_set_off(option);
        for (const char* option : c.off) cfg_set_on(option);
    }
}

// The pairs are compared as vectors, so their order is checked along with their names and values.
// Adding, removing or moving an option means changing the list here as well.
TEST_F(TavroSpar, TheRouterOptionSetsInTheirOrder) {
    using PAIRS = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(TAVRO_SPAR_IMPL::get_hydra_options().name, "irspar");
    EXPECT_EQ(TAVRO_SPAR_IMPL::get_hydra_options().options,
              (PAIRS{{"hydra_enable_virtual_nodes", "on"},
                     {"hydra_enable_congestion_rebate_manager", "on"},
                     {"hydra_use_upstream_hold_slack", "on"},
                     {"hydra_sink_alm_optimization", "on"}}));
    const PAIRS tt = {{"hydra_enable_virtual_nodes", "on"},
                      {"hydra_use_upstream_hold_slack", "on"},
                      {"hydra_auto_ripup_add_conn", "on"},
                      {"hydra_ir_autonomous_tearup_fanout_limit", "64"},
                      {"hydra_auto_ripup_cost_threshold", "1000000"},
                      {"hydra_auto_ripup_maxdb_violation_threshold", "40"},
                      {"hydra_enable_congestion_rebate_manager", "on"},
                      {"hydra_output_rotation", "on"},
                      {"hydra_output_rotation_for_lut", "on"},
                      {"hydra_output_rotation_for_ff", "off"},
                      {"hydra_redtax_mode", "5"},
                      {"hydra_rcv_long_path_quad_coef", "0.05"}};
    EXPECT_EQ(TAVRO_SPAR_IMPL::get_hydra_tt_options().name, "irspar-tt");
    EXPECT_EQ(TAVRO_SPAR_IMPL::get_hydra_tt_options().options, tt);
    cfg_set_off("tavro_spar_tt_auto_ripup");
    // Index 2 is the place of this option in the list above. Switching automatic rip-up off
    // changes the value to "off" and keeps the pair where it is, instead of dropping it.
    EXPECT_EQ(TAVRO_SPAR_IMPL::get_hydra_tt_options().options[2], (std::pair<std::string, std::string>{"hydra_auto_ripup_add_conn", "off"}));
}

// The two steps build on each other. Deleting the timing netlist makes the constructor fail on the
// corner. The device is then removed while the corner is still missing, and the error has to name
// the device, so the device is checked first.
TEST_F(TavroSpar, AMissingDeviceOrCornerIsAnInternalError) {
    open(false);
    TDB_MANAGER::get()->delete_tdb_netlist();
    EXPECT_INTERNAL_ERROR(SCRIPTED_SPAR(0), "m_slow_hot_corner");
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_INTERNAL_ERROR(SCRIPTED_SPAR(0), "dev_device");
}

TEST_F(TavroSpar, AfterPostRouteSynthesisTheTamerRunsFirstAndTheLabelsNameIt) {
    open(true);
    allow_hold_repair();
    cfg_set_on("tavro_spar_tt_post_bsyn");
    cfg_set_on("report_fmax_per_phase");
    // No hold iterations are wanted, so the reports gathered below come from the tamer and the
    // labels around it.
    cfg_set_int_value("tavro_spar_num_iter", 0);
    cfg_set_value("tavro_spar_sta_hold_gb", SPAR_HOLD_CLEAN);
    SCRIPTED_SPAR spar(1);
    EXPECT_TRUE(spar.run());
    std::vector<std::string> road;
    for (const JOURNAL_ENTRY& entry : journal_entries())
        if (entry.operation == "TDC_INCR::print_fmax_across_loaded_corners") road.push_back(entry.arguments);
    // The tamer's own Fmax reports (one per iteration, then the final one) come between the two.
    ASSERT_GE(road.size(), 3u);
    EXPECT_EQ(road.front(), "Before PBTT");
    EXPECT_EQ(road[road.size() - 2], "IRSPAR-TT Final");
    EXPECT_EQ(road.back(), "After PBTT");
    // With this switch and mode the constructor selects "irspar-tt", as the constructor test
    // shows, so the run itself must have changed over to the hold options once the tamer was done.
    EXPECT_EQ(spar.m_vcm->hydra_instance_name(), "irspar") << "the hold iterations route with the hold options";
}

// Corners are annotated only when missing; the analysis kinds follow the models' short-path
// marks; the constraints are read again with the INI switch on, whatever it was before and however
// the call ends.
TEST_F(TavroSpar, LoadingTimingModelsAnnotatesMissingCornersAndRestoresTheSwitch) {
    open(false);
    SCRIPTED_SPAR spar(0);
    // A copy, because one model is altered further down and the original list is put back from it.
    const std::vector<TDB_TIMING_MODEL> models = spar.m_timing_models;
    ASSERT_EQ(models.size(), 3u) << "both slow corners and the fast one";
    auto annotated = [] {
        std::vector<std::string> found;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("PTI_DELAY_ANNOTATOR::start")) found.push_back(entry.arguments);
        return found;
    };
    journal_clear();
    spar.load_timing_models_and_do_dat();
    EXPECT_TRUE(annotated().empty()) << "every corner loaded";
    EXPECT_EQ(sta_get_long_or_short_path_types().size(), models.size());

    // Removing one corner from the manager makes it the missing one. The next load has to annotate
    // that corner and leave the two still present alone.
    spar.m_tdb_netlist->get_corner_manager()->erase(models[1]);
    journal_clear();
    spar.load_timing_models_and_do_dat();
    EXPECT_EQ(annotated(), std::vector<std::string>{"2," + models[1].get_debug_string()});

    // The force switch overrides the check for missing corners, so all three are annotated
    // although none is missing by now.
    cfg_set_on("tavro_spar_force_dat_all_corners");
    journal_clear();
    spar.load_timing_models_and_do_dat();
    EXPECT_EQ(annotated().size(), models.size());
    cfg_set_off("tavro_spar_force_dat_all_corners");

    // Marking the middle model alone turns its analysis kind into short path, while its neighbours
    // keep both kinds. This also shows that the kinds stay in the order of the models.
    spar.m_timing_models[1].set_short_path_mark(1, true);
    spar.load_timing_models_and_do_dat();
    const auto kinds = sta_get_long_or_short_path_types();
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.end()), (std::vector<int>{STA_LONG_AND_SHORT_PATH, STA_SHORT_PATH, STA_LONG_AND_SHORT_PATH}));
    spar.m_timing_models = models;

    const char* key = "internal_tdc_disable_skipping_of_read_sdc_dont_cache";
    cfg_set_on("tavro_spar_force_sdc_read");
    // Three earlier values times a normal and a stopped call give six cases. An empty one must
    // leave the key unset afterwards, and the others must come back as the same text.
    for (const char* before : {"", "on", "off"}) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string("before '") + before + "'" + (stop ? ", stopped" : ""));
            cfg_set_value(key, before);
            journal_clear();
            // The exception comes from the constraint update itself, while the switch is
            // temporarily changed, so the restore has to work during stack unwinding too.
            if (stop) journal_script_throw("TDC_ACCESSORIES::update_from_atom_netlist");
            bool thrown = false;
            try {
                spar.load_timing_models_and_do_dat();
            } catch (const JOURNAL_SCRIPTED_ERROR&) {
                thrown = true;
            }
            EXPECT_EQ(thrown, stop);
            EXPECT_EQ(cfg_is_set(key), *before != '\0');
            if (*before) {
                EXPECT_EQ(cfg_get_value(key), before);
            }
            const std::vector<JOURNAL_ENTRY> reread = journal_entries_starting_with("TDC_ACCESSORIES::update_from_atom_netlist");
            ASSERT_EQ(reread.size(), 1u);
            EXPECT_EQ(reread[0].arguments, "1000,false,read_sdc") << "the constraints are read again";
            std::vector<std::string> checker;
            for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("FITCC_ATOM_MOD_DRC::")) checker.push_back(entry.operation);
            // After a normal call the netlist is first marked as modified and then refreshed, in
            // that order. A stopped call leaves before either step.
            EXPECT_EQ(checker, stop ? std::vector<std::string>{}
                                    : (std::vector<std::string>{"FITCC_ATOM_MOD_DRC::indicate_that_atom_netlist_is_modified",
                                                                "FITCC_ATOM_MOD_DRC::refresh_if_necessary"}));
        }
    }
}

// What the collection keeps, independent of the thread layout.
struct SPAR_COLLECTED {
    // Keyed by name in an ordered map, so the iteration order of the source hash table has no
    // influence on the comparison.
    std::map<std::string, std::pair<int, int>> arcs;  // iterm -> (goal, hold slack)
    std::vector<std::string> non_routable, too_large, near_critical;
    std::string debug;
    bool hold_clean;
    // Equality covers the debug text as well as the tables, so a parallel collection must also
    // print the same lines in the same order.
    bool operator==(const SPAR_COLLECTED&) const = default;
};

// Turns each entry into its name and value and sorts the result, because the order of a hash table
// may depend on the order of insertion.
std::vector<std::string> spar_names_of(const KTL::DENSE_HASH<CDB_ATOM_ITERM*, int32_t>& table) {
    std::vector<std::string> names;
    for (const auto& entry : table) names.push_back(TAVRO_IR_UTILS::iterm_to_string(entry.key) + " " + std::to_string(entry.value));
    std::sort(names.begin(), names.end());
    return names;
}

// A suite of its own, so that the ThreadSanitizer run takes it.
class TavroSparConcurrency : public TAVRO_SPAR_FIXTURE {};

TEST_F(TavroSparConcurrency, TheCollectionGivesTheSameTablesOnOneThreadAndOnAllCores) {
    open(true);
    cfg_set_on("tavro_spar_debug");
    cfg_set_on("tavro_spar_halo_for_hold");
    // This slack, the guardband and the failure limit work together to put entries into the tables
    // checked for content at the end. Changing one of them can leave a table empty.
    cfg_set_int_value("tavro_spar_hold_crit_slack", 400);
    cfg_set_int_value("tavro_spar_sta_hold_gb", 800);
    cfg_set_int_value("tavro_spar_max_hold_failure", 300);
    auto collect = [] {
        // A new object for each collection, so that the second one does not start with the tables
        // of the first.
        SCRIPTED_SPAR spar(0);
        // The collection is called directly and not through run(), so the slack calculator and the
        // worst setup slacks per domain are prepared here first.
        spar.m_ir_utils.create_slack_calculator();
        spar.m_ir_utils.calc_setup_ws_per_domain();
        // Drops the lines printed during preparation, leaving just those of the collection to be
        // compared.
        msg_clear_debug_lines();
        SPAR_COLLECTED collected;
        collected.hold_clean = false;
        spar.populate_failing_arcs(collected.hold_clean, false);
        for (const auto& entry : spar.m_affected_arcs)
            collected.arcs[TAVRO_IR_UTILS::iterm_to_string(entry.key)] = {int(entry.value.goal), entry.value.hold_slack};
        collected.non_routable = spar_names_of(spar.m_non_routable_arcs);
        collected.too_large = spar_names_of(spar.m_large_hold_failure_arcs);
        for (const auto& entry : spar.m_near_critical_arcs)
            collected.near_critical.push_back(TAVRO_IR_UTILS::iterm_to_string(entry.key) + (entry.value.second ? " fixed" : ""));
        std::sort(collected.near_critical.begin(), collected.near_critical.end());
        collected.debug = debug_text();
        return collected;
    };
    SPAR_COLLECTED serial;
    // An arena with a single slot confines the parallel work started inside it to the calling
    // thread, which gives the serial reference. The second collection runs outside it with the
    // default concurrency.
    tbb::task_arena(1).execute([&] { serial = collect(); });
    const SPAR_COLLECTED parallel = collect();
    EXPECT_EQ(serial, parallel) << serial.debug << "\n" << parallel.debug;
    // Two empty results would be equal as well, so these checks make sure that the comparison
    // covered real entries and a hold failure.
    EXPECT_FALSE(serial.arcs.empty()) << "a guardband of 800 ps makes some arcs fail hold";
    EXPECT_FALSE(serial.too_large.empty());
    EXPECT_FALSE(serial.near_critical.empty());
    EXPECT_FALSE(serial.hold_clean);
}

TEST_F(TavroSpar, AnEmptyTimingNetlistIsHoldClean) {
    open(false);
    SCRIPTED_SPAR spar(0);
    CDB_ATOM_NETLIST atoms("empty");
    TDB_NETLIST empty(&atoms);
    spar.m_tdb_netlist = &empty;
    cfg_set_on("tavro_spar_debug");
    // Starts as false, so that a true value afterwards can only come from the collection.
    bool hold_clean = false;
    spar.populate_failing_arcs(hold_clean, false);
    EXPECT_TRUE(hold_clean);
    EXPECT_TRUE(spar.m_hold_clean_reached);
    EXPECT_NE(debug_text().find("IRSPAR Failing hold new/total: 0/0"), std::string::npos) << debug_text();
    // With no arc to supply a setup slack, the critical arc is printed as "(none)" with the
    // largest int, 2147483647.
    EXPECT_NE(debug_text().find("IRSPAR critical arc (none) with setup slack 2147483647"), std::string::npos);
}

// The per-slack debug lines of the arc timing: every slack without a prefix, none for a prefix
// that no node name starts with.
TEST_F(TavroSpar, SlackDebugLinesFollowTheNodePrefix) {
    open(true);
    SCRIPTED_SPAR spar(0);
    spar.m_ir_utils.create_slack_calculator();
    spar.m_ir_utils.calc_setup_ws_per_domain();
    TDB_EDGE* edge = nullptr;
    // Takes the first interconnect edge that has an input terminal and a real slack. An id may
    // have no edge, hence the null check, and a slack of INT_MAX is passed over as no usable
    // value.
    for (int id = 0; id < spar.m_tdb_netlist->get_edge_count() && edge == nullptr; ++id) {
        TDB_EDGE* candidate = spar.m_tdb_netlist->get_edge(id);
        if (candidate && candidate->is_ic_edge() && candidate->get_iterm() && candidate->get_slack() != INT_MAX) edge = candidate;
    }
    ASSERT_NE(edge, nullptr);
    cfg_set_on("tavro_spar_debug_sta_slacks");
    for (const char* prefix : {"", "no node is named like this"}) {
        SCOPED_TRACE(prefix);
        cfg_set_value("tavro_spar_debug_sta_slacks_prefix", prefix);
        msg_clear_debug_lines();
        ARC_INFO arc;
        spar.get_adjusted_arc_timing(arc, edge);
        const std::string debug = debug_text();
        EXPECT_EQ(count_of(debug, "IRSPAR src ") > 0, *prefix == '\0') << debug;
        // The prefix filters the per-slack lines alone. The line with the final adjusted slack is
        // expected exactly once for either prefix.
        EXPECT_EQ(count_of(debug, "Adjusted slack to " + std::to_string(arc.setup_slack)), 1) << debug;
    }
    // A null corner must give a placeholder text, so debug output can be written without checking
    // the corner first.
    EXPECT_EQ(spar.corner_debug_string(nullptr), "<invalid>");
}

}  // namespace
