// The timing tamer on the routed built-in design: what its constructor takes and hands to the
// change manager, what its destruction frees, and its run up to the convergence section: the
// analysed corners and path types it puts back, the default model, the early exits and the files
// it writes (the convergence section has tests of its own).
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "cdb_re_routing_sys.h"
#include "db/db_acf.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "setup_repair/tavro_irtt.h"
#include "tavro_irtt_fixture.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "test_support.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using TavroIrtt = TAVRO_IRTT_FIXTURE;

TEST_F(TavroIrtt, ConstructorHandsItsRouterOptionsToTheChangeManagerAndChangesNoRouting) {
    // The routing is compared as text taken before construction and after destruction, so a change
    // made by either would show.
    const std::string before = routing_text();
    { TAVRO_IRTT irtt; }
    EXPECT_EQ(routing_text(), before);

    std::vector<JOURNAL_ENTRY> vcm = journal_entries_starting_with("VCM::");
    // The object is already destroyed here, so the count of two also shows that its destruction
    // adds no journal entry of this prefix.
    ASSERT_EQ(vcm.size(), 2u);
    EXPECT_EQ(vcm[0].operation, "VCM::VCM");
    // The whole argument text is compared, so adding, dropping, reordering or reformatting one
    // router option fails this test and the string has to be updated with it.
    EXPECT_EQ(vcm[0].arguments,
              "3, true, irtt, hydra_present_cost_factor_growth_rate=1.07, hydra_rcv_mindb_quantization=0, "
              "hydra_timing_default_astar_fac=0.1, hydra_timing_default_max_heap_ops=200000, "
              "hydra_early_exit_heap_ops_limit=1000000000, hydra_enable_lower_astar_strategy_for_setup_failures=off, "
              "hydra_budget_reduction_factor=3, hydra_historical_cost_factor=0.5, hydra_rcv_long_path_quad_coef=0.02, "
              "hydra_allow_revisit=off, hydra_use_upstream_hold_slack=off, hydra_enable_virtual_nodes=on, "
              "hydra_redtax_mode=5, hydra_output_rotation=on, hydra_output_rotation_for_lut=on, "
              "hydra_output_rotation_for_ff=off, hydra_enable_congestion_rebate_manager=on, "
              "hydra_sink_revisit_budget=0, hydra_ir_autonomous_tearup_fanout_limit=64, hydra_enable_wire_map=1, "
              "hydra_auto_ripup_cost_threshold=1000000, hydra_auto_ripup_maxdb_violation_threshold=40, "
              "hydra_auto_ripup_add_conn=on, hydra_enable_autonomous_ripup=on");
    EXPECT_EQ(vcm[1], (JOURNAL_ENTRY{"VCM::set_implement_sta_option", "4"}));
    EXPECT_TRUE(printed("IRTT constructor called"));
    EXPECT_TRUE(printed("IRTT destructor called"));
}

// A device whose die has no routing-graph view, or whose view has no route information.
class BARE_DIE : public DEV_DIE_INFO {
public:
    // Without a view the pointer stays null; with one, the view exists but is built from null
    // parts and an empty list, which is enough to get past the check for the view and fail at the
    // next one.
    explicit BARE_DIE(bool with_view)
        : m_view(with_view ? std::make_unique<DYGR_DIE_INFO>(nullptr, nullptr, nullptr, std::vector<DEV_GID>{})
                           : nullptr) {}
    DYGR_DIE_INFO* get_dygr_die_info() const override { return m_view.get(); }
    const DEV_LOCATION_CONVERTER* get_location_converter() const override { return nullptr; }
    bool request_data(int, std::string*) override { return true; }

private:
    // The die owns its view, and the accessor hands out a plain pointer that is valid only as long
    // as the die lives.
    std::unique_ptr<DYGR_DIE_INFO> m_view;
};

TEST_F(TavroIrtt, MissingHandlesAreInternalErrors) {
    // Holding the shared pointer keeps the real device alive while others are made current, and
    // allows it to be put back afterwards.
    const std::shared_ptr<DEV_DEVICE> device = DMGR_UTILITY::get_current_device_shared();
    // The bare device copies the real one's basic information, so the die is what sets it apart in
    // these cases.
    const auto bare_device = [&](bool with_view) {
        return std::make_shared<DEV_DEVICE>("bare", std::make_unique<DEV_BASIC_INFO>(*device->get_basic_info()),
                                            std::make_unique<BARE_DIE>(with_view), nullptr);
    };
    struct CASE {
        std::shared_ptr<DEV_DEVICE> current;
        const char* condition;
    };
    // The cases follow the order of the checks: no device at all, then a device whose die has no
    // view, then a view without route information. Each gets one check further than the one
    // before.
    for (const CASE& c : std::vector<CASE>{{nullptr, "dev_device"}, {bare_device(false), "die_info"},
                                           {bare_device(true), "m_route_info"}}) {
        SCOPED_TRACE(c.condition);
        DMGR_UTILITY::set_current_device(c.current);
        EXPECT_INTERNAL_ERROR(TAVRO_IRTT(), c.condition);
    }
    // The real device has to be current again before the netlist is deleted; otherwise
    // construction would stop at a device check and never reach the one for the netlist.
    DMGR_UTILITY::set_current_device(device);
    TDB_MANAGER::get()->delete_tdb_netlist();
    EXPECT_INTERNAL_ERROR(TAVRO_IRTT(), "m_tdb_netlist");
}

TEST_F(TavroIrtt, RoutingInformationHasOneSlotPerConvergenceNumber) {
    // The address is made up and does not point to an object, so it may be stored and compared but
    // not dereferenced.
    CDB_ATOM_ITERM* iterm = reinterpret_cast<CDB_ATOM_ITERM*>(uintptr_t(64));  // a key only
    for (const int iterations : {0, 2}) {
        SCOPED_TRACE(iterations);
        cfg_set_int_value("irtt_number_of_iterations", iterations);
        TAVRO_IRTT irtt;
        IRTT_ROUTING_INFO_SLOTS& slots = irtt.routing_info_slots(iterm);
        // Convergence numbers start at 0 and include the configured count: 0 iterations give one
        // slot, 2 give three, for numbers 0, 1 and 2.
        EXPECT_EQ(slots.size(), size_t(iterations + 1));
        // Filling the last slot shows that the highest number is usable and leaves an allocation
        // for the destructor to free.
        slots.back() = std::make_unique<IRTT_ROUTING_INFO_ENTRY>();
        // A second request for the same iterm must return the same vector, not a fresh one, or
        // entries stored earlier would be lost.
        EXPECT_EQ(&irtt.routing_info_slots(iterm), &slots);
    }  // freed at destruction (the leak check runs at exit)
}

// The analysed corners (by model) with their path types.
std::vector<std::pair<std::string, int>> analysed_corners() {
    std::vector<std::pair<std::string, int>> analysed;
    const auto corners = sta_get_corners();
    const auto path_types = sta_get_long_or_short_path_types();
    // Corners and path types are matched by index. A corner without a path type gets -1, so lists
    // of unequal length show up in the comparison instead of being read past the end.
    for (size_t i = 0; i < corners.size(); ++i)
        analysed.emplace_back(corners[i]->get_model().get_debug_string(), i < path_types.size() ? path_types[i] : -1);
    return analysed;
}

TEST_F(TavroIrtt, RunPutsBackTheAnalysedCornersAndPathTypesOnEveryWayOut) {
    // Every loaded corner, setup and hold: the run narrows it to the slow model's setup paths.
    std::vector<TDB_TIMING_MODEL> models;
    TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_loaded_timing_models(models);
    // Analysing every loaded model for both path types makes the starting state differ from what
    // the run sets for itself, so a run that failed to restore it would be noticed.
    ASSERT_TRUE(sta_set_corners_for_analysis(models, std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(
                                                         models.size(), STA_LONG_AND_SHORT_PATH)));
    const auto before = analysed_corners();
    for (const bool reaches_the_end : {false, true}) {
        SCOPED_TRACE(reaches_the_end);
        // Without the FTI analysis nothing is selected: the run ends early.
        journal_clear();
        // The scripted failure makes the analysis yield nothing and forces the early exit; the
        // other pass goes through to the closing message. Each of the two messages below is
        // expected in just one of the passes.
        if (!reaches_the_end) journal_script_failure("FTI_SYS::run_flow");
        msg_clear_debug_lines();
        TAVRO_IRTT().run();
        EXPECT_EQ(printed("IRTT has no clock domain(with valid slacks) to work on. Hence early exiting!"),
                  !reaches_the_end);
        EXPECT_EQ(printed("The best routing convergence occurred at convergence number "), reaches_the_end);
        EXPECT_EQ(analysed_corners(), before);
        // Checked after both ways out, because an early return could leave a profile bin open that
        // the full run closes.
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
}

TEST_F(TavroIrtt, SkippedFtiAnalysisSelectsNothingAndChangesNoRouting) {
    TAVRO_IRTT irtt;
    // Construction itself writes journal entries starting with VCM::, so the journal is cleared
    // after it; the empty check below then speaks for the run alone.
    journal_clear();
    journal_script_failure("FTI_SYS::run_flow");
    const std::string before = routing_text();
    irtt.run();
    EXPECT_EQ(routing_text(), before);
    EXPECT_TRUE(journal_entries_starting_with("VCM::").empty());
    EXPECT_TRUE(printed("FTI raw slack vector is empty, meaning timing analysis has been skipped."));
    EXPECT_TRUE(printed("IRTT: FTI skipped its analysis; no connection is selected"));
    EXPECT_TRUE(printed("IRTT has no clock domain(with valid slacks) to work on. Hence early exiting!"));
}

TEST_F(TavroIrtt, DefaultModelIsAnnotatedOnlyWhenNotLoaded) {
    cfg_set_int_value("tavro_irtt_debug_level", 1);
    TAVRO_IRTT().load_default_timing_model_and_run_dat();
    EXPECT_TRUE(printed("Default Timing model is already loaded."));
    EXPECT_TRUE(journal_entries_starting_with("PTI_DELAY_ANNOTATOR::start").empty());

    TDB_CORNER_MANAGER* corners = TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager();
    // The slow model is built again from the facade to serve as the key for erasing the corner and
    // later for finding it.
    const TDB_TIMING_MODEL slow = TDB_TIMING_MODEL::create_default_timing_model(facade.get(), 0, false);
    corners->erase(slow);
    msg_clear_debug_lines();
    TAVRO_IRTT irtt;
    irtt.load_default_timing_model_and_run_dat();
    EXPECT_TRUE(printed("IRTT: Running full DAT on corner " + slow.get_debug_string()));
    // The journal is not cleared in between: the check above found no annotation, so the single
    // entry counted here comes from this second load.
    EXPECT_EQ(journal_entries_starting_with("PTI_DELAY_ANNOTATOR::start").size(), 1u);
    EXPECT_TRUE(corners->has_corner(slow));

    // The corner was loaded again by the call above. It has to be erased once more, or the method
    // would find it loaded and never reach the annotation that is scripted to fail.
    corners->erase(slow);
    journal_script_failure("PTI_DELAY_ANNOTATOR::start");
    EXPECT_INTERNAL_ERROR(irtt.load_default_timing_model_and_run_dat(), "dat_loaded");
}

TEST_F(TavroIrtt, HoldOnlyDefaultModelIsAnInternalError) {
    // The enum is shared state outside the object, so the old value is kept and put back at the
    // end for whatever runs afterwards.
    const DEV_TIMING_MODEL_ENUM slow = DMGR_UTILITY::get_loaded_timing_model_enum(0);
    DMGR_UTILITY::set_loaded_timing_model_enum(0, DEV_TIMING_MODEL_FAST_900MV_0C);
    EXPECT_INTERNAL_ERROR(TAVRO_IRTT().load_default_timing_model_and_run_dat(),
                          "Current default TDB corner (MIN_fast_900mv_0c) is marked hold-only, this shouldn't happen! "
                          "Contact the timing modeling team for more details.");
    DMGR_UTILITY::set_loaded_timing_model_enum(0, slow);
}

TEST_F(TavroIrtt, ClosingTextsNameConvergenceNumberZero) {
    cfg_set_int_value("tavro_irtt_debug_level", 1);
    // With no further iterations, number 0 is the only one that can be best, which makes the
    // closing text predictable.
    cfg_set_int_value("irtt_number_of_iterations", 0);
    TAVRO_IRTT().run();
    EXPECT_TRUE(printed("Before re-routing : Worst setup slack : "));
    EXPECT_TRUE(printed("After re-routing : Best convergence number 0, Worst setup slack : ")) << debug_text();
}

TEST_F(TavroIrtt, FilesWrittenFollowTheOptions) {
    // Each stage writes two files: "preroute_noracad" stands for
    // irtt_preroute_noracad_slacks_by_tlp.csv and irtt_preroute_noracad_wns_by_clock_domain.csv.
    // The suffix is added to the first name only.
    const auto pair = [](const std::string& stage, const std::string& suffix = "") {
        return std::set<std::string>{"irtt_" + stage + "_slacks_by_tlp.csv" + suffix,
                                     "irtt_" + stage + "_wns_by_clock_domain.csv"};
    };
    const auto join = [](std::vector<std::set<std::string>> sets) {
        std::set<std::string> all;
        for (const auto& s : sets) all.insert(s.begin(), s.end());
        return all;
    };
    struct CASE {
        const char* what;
        std::vector<const char*> options;
        bool racad;
        std::set<std::string> files;
    };
    // Four stages of two files make eight names; with both retiming options on, the
    // postroute_newracad stage brings them to ten.
    const std::set<std::string> tlp_slacks = join({pair("preroute_noracad"), pair("preroute_racad"),
                                                   pair("postroute_oldracad"), pair("postroute_noracad")});
    const std::vector<CASE> cases = {
        {"none", {}, false, {}},
        {"slacks by TLP", {"tavro_dump_tlp_slacks"}, false, tlp_slacks},
        {"slacks by TLP with RACAD", {"tavro_dump_tlp_slacks"}, true, join({tlp_slacks, pair("postroute_newracad")})},
        {"iterm map alone", {"tavro_dump_iterm_tlp_map"}, false,
         join({pair("postroute_oldracad"), {"irtt_postroute_oldracad_slacks_by_tlp.csv_ITERM_MAP"}})},
        {"netlists", {"tavro_irtt_dump_netlist"}, false,
         {"base.irtt_pre_atom_netlist.txt", "base.irtt_pre_tdb_netlist", "base.irtt_pre_cdb_re_netlist.rt"}},
    };
    facade->set_dump_path_base("base");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied and the settings are cleared for each case, since the files are
        // compared as an exact set and leftovers from the previous case would count as written by
        // this one.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        cfg_clear_values();
        for (const char* option : c.options) cfg_set_on(option);
        // Both project options are set in every case, also to off, so a case with them on does not
        // affect the next.
        facade->project_options.set_option(ACF_ZIPI_RETIMER, c.racad ? "on" : "off");
        facade->project_options.set_option(ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING, c.racad ? "on" : "off");
        journal_clear();
        TAVRO_IRTT().run();
        EXPECT_EQ(files_written(), c.files);
        const std::vector<JOURNAL_ENTRY> atom_dumps = journal_entries_starting_with("CUT_ATOM_DUMPER::");
        // The atom netlist is written through a dumper that is recorded in the journal, so its
        // file name is checked there as well. Cases without the netlist option must not call the
        // dumper at all.
        if (c.files.count("base.irtt_pre_tdb_netlist")) {
            ASSERT_EQ(atom_dumps.size(), 1u);
            EXPECT_EQ(atom_dumps[0].arguments.rfind("base.irtt_pre_atom_netlist.txt"), 0u) << atom_dumps[0].arguments;
        } else {
            EXPECT_TRUE(atom_dumps.empty());
        }
    }
}

TEST_F(TavroIrtt, TclHookRunsTheScriptBeforeAfterAndInEachConvergenceNumber) {
    // One run of the hook leaves these three entries in this order. Entries are joined as
    // operation, space, arguments, so those without arguments end in a space.
    const std::vector<std::string> once = {"TDC_ACCESSORIES::prepare_tcl_hook ",
                                           "TDC_ACCESSORIES::run_tcl_script_file tavro_irtt.tcl",
                                           "TDC_ACCESSORIES::finish_tcl_hook "};
    for (const int numbers : {0, 1}) {
        SCOPED_TRACE(numbers);
        cfg_clear_values();
        cfg_set_on("tdc_use_tcl_scripts");
        // The connections worth it are re-routed in the convergence number; forcing every chosen
        // connection through at once leaves the design congested and the number ends unrouted.
        cfg_set_int_value("irtt_number_of_iterations", numbers);
        journal_clear();
        TAVRO_IRTT().run();
        std::vector<std::string> hook;
        // Other operations of the same class may be journalled too; only those with "tcl" in their
        // name belong to the hook.
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("TDC_ACCESSORIES::"))
            if (entry.operation.find("tcl") != std::string::npos) hook.push_back(entry.operation + " " + entry.arguments);
        std::vector<std::string> expected;
        // The hook runs once before, once after the section and once per configured iteration: 0
        // gives two runs and six entries, 1 gives three runs and nine entries.
        for (int i = 0; i < 2 + numbers; ++i) expected.insert(expected.end(), once.begin(), once.end());
        EXPECT_EQ(hook, expected) << "before re-routing, after each convergence number and after the section";
    }
}

TEST_F(TavroIrtt, StatisticalFigureOfMeritReadsItsSigmaAtEveryCall) {
    sta_set_clock_constraints({{"clk", 0, 1000}});  // clock 0 at 1 GHz
    IRTT_SLACK_LISTS lists;
    // Launch and latch are both clock 0, the one constrained above. The tolerance used below is
    // relative, two millionths of 1000, or 0.002.
    lists[{0, 0}] = {0};
    TAVRO_IRTT irtt;
    EXPECT_NEAR(irtt.compute_stat_fom(lists), 1000.0, 1000.0 * 2e-6) << "a zero slack meets timing at its own clock";
    // With one arc the median is where its slack runs out, whatever sigma; two arcs show the sigma.
    lists[{0, 0}] = {0, 0};
    const double at_default = irtt.compute_stat_fom(lists);
    // Setting 60.0 must reproduce the earlier result exactly, which pins it as the default. The
    // same object is used throughout, so the change at 10.0 shows that the value is not stored at
    // construction.
    cfg_set_value("tavro_irtt_stat_fom_sigma", "60.0");
    EXPECT_EQ(irtt.compute_stat_fom(lists), at_default);
    cfg_set_value("tavro_irtt_stat_fom_sigma", "10.0");
    EXPECT_NE(irtt.compute_stat_fom(lists), at_default);
}

}  // namespace
