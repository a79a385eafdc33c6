/*
 * Drives one whole run, from saving the analysis settings to putting them back. The run makes the
 * slow model current, analyses timing, and leaves early if the same start is known to have ended
 * unchanged or if the selection returns no slack lists. Otherwise the lists go to the convergence
 * section, and the reports describe the number it chose. The analysis helpers share one full
 * analysis and differ in the mode they pass. The run refreshes m_ir_utils after each of its own
 * analyses, before slacks are written out. The selected arcs travel in m_reroute_arcs_per_domain
 * rather than in a return value.
 */
#include "setup_repair/tavro_irtt.h"

#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "db/db_cdb_re.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_cut_dev.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"
#include "hold_repair/tavro_ir_shared_options.h"
#include "pti/tsm_pti.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <climits>

namespace {

// The analysed corners and path types, put back when the run ends on either way out. The corners
// are kept by their models, so the restore does not rely on corner records outliving the run's
// annotations.
class IRTT_SAVED_ANALYSIS {
public:
    // Copies the settings at construction, so the object must exist before anything changes the
    // corners. No destructor puts them back: each way out of run() has to call restore() itself.
    IRTT_SAVED_ANALYSIS() {
        for (const TDB_CORNER* corner : sta_get_corners()) m_models.push_back(corner->get_model());
        for (STA_DO_LONG_OR_SHORT_PATH_ANALYSIS type : sta_get_long_or_short_path_types()) m_path_types.push_back(type);
    }
    void restore() const { sta_set_corners_for_analysis(m_models, m_path_types); }

private:
    std::vector<TDB_TIMING_MODEL> m_models;
    std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> m_path_types;
};

// The timing netlist and its slacks, as one number.
uint64_t timing_fingerprint() {
    // The product wraps in 64 bits, which is well defined for unsigned values, and is formed
    // before the xor. The factor is odd, so different netlist cookies give different products; a
    // bare xor would turn any two equal cookies into zero.
    const uint64_t netlist = sta_debug_compute_incoming_tdb_netlist_cookie();
    return netlist * 0x9E3779B97F4A7C15ull ^ sta_debug_compute_outgoing_slack_cookie();
}

bool selects_by_criticality() {
    return IRTT_OPTION::use_vpr_crit_to_find_reroute_arcs || IRTT_OPTION::use_criticality;
}

}  // namespace

void TAVRO_IRTT::run() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_MAIN_RUN, BIN_LEVEL);
    // Has to stay ahead of load_default_timing_model_and_run_dat, which replaces the analysed
    // corners and path types.
    const IRTT_SAVED_ANALYSIS saved_analysis;

    std::vector<TDB_TIMING_MODEL> loaded_models;
    m_corner_manager->get_loaded_timing_models(loaded_models);
    irtt_verbose_debug("%s", IRTT_TEXT::PRINTING_CORNERS);
    for (const TDB_TIMING_MODEL& model : loaded_models) irtt_verbose_debug("%s", model.get_debug_string().c_str());

    load_default_timing_model_and_run_dat();
    // The call above ensures that the model is loaded, not that it is the current corner, hence
    // the separate comparison.
    if (m_corner_manager->get_current_corner() != m_corner_manager->get_internal_corner(m_default_slow_model)) {
        irtt_verbose_debug("%s", IRTT_TEXT::CHANGE_TO_SLOW_MODEL);
        m_corner_manager->change_corner(m_default_slow_model);
    }
    if (IRTT_OPTION::dump_netlist) dump_netlists_before_run();
    // This analysis serves only the files; the one chosen by m_use_racad below replaces it before
    // the selection.
    if (IR_SHARED_OPTION::dump_tlp_slacks) {
        run_timing_analysis_without_racad();
        refresh_ir_utils();
        write_tlp_csv_pair(IRTT_TEXT::STAGE_PREROUTE_NORACAD, false, false);
    }
    if (IRTT_OPTION::use_psyracad_slacks) {
        read_psyracad_tlp_slacks();
        read_psyracad_clock_domain_data();
    }

    // Both settings must be on. The flag has to be set before the selection and the re-route
    // passes, which read it to choose the analysis mode and the racad arguments.
    m_use_racad = CUT_DEV_ZIPI_UTIL::is_surge_aware_optimize_timing_enabled(m_cmp) &&
                  CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(m_cmp);
    if (m_use_racad)
        run_timing_analysis_with_new_racad();
    else
        run_timing_analysis_without_racad();
    refresh_ir_utils();
    // Taken after the analysis, since it includes the slacks; taken earlier it would describe the
    // timing left by whatever ran before.
    const uint64_t start_timing = timing_fingerprint();
    if (m_compile_memory->ended_unchanged_from(start_timing)) {
        tavro_debug("%s", IRTT_TEXT::REPEATS_UNCHANGED_RUN);
        saved_analysis.restore();
        return;
    }
    if (IR_SHARED_OPTION::dump_tlp_slacks)
        write_tlp_csv_pair(IRTT_TEXT::STAGE_PREROUTE_RACAD, IR_SHARED_OPTION::mindr_in_tlp_slacks, false);
    report_fmax_for_phase(IRTT_TEXT::PHASE_BEFORE);
    if (IRTT_OPTION::use_tcl_scripts) run_tcl_hook(true);
    m_ir_utils->write_slack_histogram(dump_name(IRTT_TEXT::HISTOGRAM_BEFORE));
    // Set before the selection, which may replace it with FTI's summary.
    m_timing_result = tdc_make_best_timing_analysis_result();

    // No value, when FTI was skipped, and an empty table lead to the same exit. The lists cover
    // all candidates, so a table with entries does not mean that an arc was chosen.
    const IRTT_SLACK_LISTS slack_lists = select_reroute_arcs().value_or(IRTT_SLACK_LISTS{});
    if (slack_lists.empty()) {
        tavro_debug("%s", IRTT_TEXT::EARLY_EXIT);
        saved_analysis.restore();
        return;
    }

    if (IRTT_OPTION::allow_manual_ripup) apply_manual_ripup();
    const CONVERGENCE_OUTCOME outcome = run_convergence_section(slack_lists);
    // Number 0 is the routing before any re-route, so choosing it means the run changed nothing.
    // It is noted under the fingerprint of the start, which is what the check near the top
    // compares.
    m_compile_memory->note_end(start_timing, outcome.chosen_number == 0);
    report_fmax_for_phase(IRTT_TEXT::PHASE_AFTER);
    if (IRTT_OPTION::print_routing_info) print_routing_info();
    if (IRTT_OPTION::use_tcl_scripts) run_tcl_hook(false);
    refresh_ir_utils();
    m_ir_utils->write_slack_histogram(dump_name(IRTT_TEXT::HISTOGRAM_AFTER));
    // Written from the timing the convergence section and the hook left behind, without a new
    // analysis. Asking for the iterm map alone is enough to get this pair.
    if (IR_SHARED_OPTION::dump_tlp_slacks || IRTT_OPTION::dump_iterm_tlp_map)
        write_tlp_csv_pair(IRTT_TEXT::STAGE_POSTROUTE_OLDRACAD, IR_SHARED_OPTION::mindr_in_tlp_slacks,
                           IRTT_OPTION::dump_iterm_tlp_map);
    // These analyses replace the timing, so they come after the histogram and the pair above,
    // which need it as the run left it.
    if (IR_SHARED_OPTION::dump_tlp_slacks) {
        if (m_use_racad) {
            run_timing_analysis_with_new_racad();
            refresh_ir_utils();
            write_tlp_csv_pair(IRTT_TEXT::STAGE_POSTROUTE_NEWRACAD, false, false);
        }
        run_timing_analysis_without_racad();
        refresh_ir_utils();
        write_tlp_csv_pair(IRTT_TEXT::STAGE_POSTROUTE_NORACAD, false, false);
    }
    // The entries are indexed by convergence number: the first is the routing before the run, and
    // chosen_number must lie within the vector.
    const IRTT_ITERATION_INFO& base = outcome.entries.front();
    const IRTT_ITERATION_INFO& chosen = outcome.entries[size_t(outcome.chosen_number)];
    irtt_verbose_debug(IRTT_TEXT::BEFORE_REROUTING, base.worst_setup_slack, base.total_setup_slack);
    irtt_verbose_debug(IRTT_TEXT::AFTER_REROUTING, outcome.chosen_number, chosen.worst_setup_slack,
                       chosen.total_setup_slack, chosen.figure_of_merit);
    saved_analysis.restore();
}

// Returns no value only when FTI skipped its analysis; otherwise the slack lists of the selection,
// possibly empty. The choice itself is left in m_reroute_arcs_per_domain.
std::optional<IRTT_SLACK_LISTS> TAVRO_IRTT::select_reroute_arcs() {
    // With use_fti_fom alone FTI runs too, although the arcs are then picked by worst slack, and a
    // skipped analysis ends the selection in that case as well.
    if (selects_by_criticality() || IRTT_OPTION::use_fti_fom) {
        const IRTT_FTI_OUTCOME fti = run_fti(full_analysis_options(m_use_racad ? 2 : 0));
        m_timing_result = fti.summary;
        // Without FTI's ratios every edge would look equally critical: select nothing.
        if (fti.analysis_skipped) {
            tavro_debug("%s", IRTT_TEXT::FTI_SKIPPED_NO_SELECTION);
            m_reroute_arcs_per_domain = {};
            return std::nullopt;
        }
    }
    return selects_by_criticality() ? find_reroute_arcs_and_cache_criticality() : find_arcs_with_worst_setup_slacks();
}

// Leaves the default slow model loaded and as the only analysed corner, with long paths only. The
// full annotation runs only if the corner is not loaded yet.
void TAVRO_IRTT::load_default_timing_model_and_run_dat() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_LOAD_MODEL, BIN_LEVEL);
    const std::string model_text = m_default_slow_model.get_debug_string();
    if (m_corner_manager->has_corner(m_default_slow_model)) {
        irtt_verbose_debug("%s", IRTT_TEXT::MODEL_ALREADY_LOADED);
    } else {
        irtt_verbose_debug(IRTT_TEXT::RUNNING_FULL_DAT, model_text.c_str());
        const bool dat_loaded =
            PTI_DELAY_ANNOTATOR(m_cmp, true).start(INVOKE_MODE_POST_FIT, false, m_default_slow_model, false);
        if (!dat_loaded) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::DAT_NOT_LOADED);
        // A successful start is not taken as proof that the corner exists, since everything after
        // this depends on it.
        if (!m_corner_manager->has_corner(m_default_slow_model))
            TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::MODEL_NOT_LOADED);
    }
    // Setup slacks come from long paths, so a model meant for hold only cannot serve here and ends
    // the run with an error.
    if (m_default_slow_model.is_hold_only()) {
        const std::string text = tavro_format(IRTT_TEXT::HOLD_ONLY_MODEL, model_text.c_str());
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, text.c_str());
    }
    sta_set_corners_for_analysis(std::vector<TDB_TIMING_MODEL>{m_default_slow_model},
                                 std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>{STA_LONG_PATH});
}

// The callers pass mode 0 for no racad, 1 for a new one and 2 for the old one.
TDC_TIMING_ANALYSIS_OPTIONS TAVRO_IRTT::full_analysis_options(int racad_mode) const {
    TDC_TIMING_ANALYSIS_OPTIONS options = m_tdc_accessories->get_timing_analysis_options();
    options.full_analysis = true;
    options.racad_guardband = true;
    options.racad_mode = racad_mode;
    return options;
}

void TAVRO_IRTT::run_full_timing_analysis(const char* bin_name, int racad_mode) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, bin_name, BIN_LEVEL);
    m_tdc_accessories->run_full_timing_analysis(full_analysis_options(racad_mode));
}

// The reset must come before the analysis, so that mode 1 does not start from the earlier racad
// state.
void TAVRO_IRTT::run_timing_analysis_with_new_racad() {
    m_tdc_accessories->reset_before_new_racad();
    run_full_timing_analysis(IRTT_TEXT::BIN_NEW_RACAD, 1);
}

// Clears the from-scratch flag first, since this analysis is to work with the racad that exists.
void TAVRO_IRTT::run_timing_analysis_with_old_racad() {
    TDC_RACAD_RUN_FROM_SCRATCH_FLAG::get_inst()->unset();
    run_full_timing_analysis(IRTT_TEXT::BIN_OLD_RACAD, 2);
}

void TAVRO_IRTT::run_timing_analysis_without_racad() { run_full_timing_analysis(IRTT_TEXT::BIN_NO_RACAD, 0); }

void TAVRO_IRTT::report_fmax_for_phase(const std::string& phase) const {
    if (IR_SHARED_OPTION::report_fmax_per_phase) m_tdc_accessories->report_fmax_per_phase(phase);
}

int TAVRO_IRTT::get_worst_setup_slack(const IRTT_WNS_TABLE& worst_setup_slack_per_domain) const {
    // Without this test an empty table would return INT_MAX, which reads as an excellent slack.
    if (worst_setup_slack_per_domain.empty())
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_WORST_SLACKS);
    int worst = INT_MAX;
    for (const auto& entry : worst_setup_slack_per_domain) worst = std::min(worst, entry.value);
    return worst;
}

int TAVRO_IRTT::get_total_setup_slack() const {
    int total = 0;
    // Both INT_MAX and -INT_MAX mark an arc without a usable slack and are left out, as one of
    // them would swamp the sum: -120, INT_MAX and -30 give -150.
    for (const auto& entry : m_reroute_arcs_per_domain)
        for (const IRTT_ARC_ENTRY& arc : entry.value)
            if (arc.arc.setup_slack != INT_MAX && arc.arc.setup_slack != -INT_MAX) total += arc.arc.setup_slack;
    return total;
}

void TAVRO_IRTT::refresh_ir_utils() {
    m_ir_utils->create_slack_calculator();
    m_ir_utils->calc_setup_ws_per_domain();
}

void TAVRO_IRTT::write_tlp_csv_pair(const char* stage, bool with_mindr, bool with_iterm_map) const {
    m_ir_utils->write_slacks_by_tlp_csv(dump_name(tavro_format(IRTT_TEXT::SLACKS_BY_TLP_FILE, stage)), with_mindr,
                                        with_iterm_map);
    m_ir_utils->write_wns_by_clock_domain_csv(dump_name(tavro_format(IRTT_TEXT::WNS_BY_DOMAIN_FILE, stage)));
}

void TAVRO_IRTT::dump_netlists_before_run() const {
    const std::string base = m_cmp->get_dump_path_base();
    CUT_ATOM_DUMPER(FITCC_ENV::get_env()->get_chip_db_entry())
        .dump_current_atom_netlist(FIO_PATH(dump_name(base + IRTT_TEXT::ATOM_NETLIST_DUMP)), true, true);
    m_tdc_accessories->dump_tdb_netlist_to_file(dump_name(base + IRTT_TEXT::TDB_NETLIST_DUMP), true, true);
    std::vorlig_ofstream routing_dump;
    routing_dump.open(dump_name(base + IRTT_TEXT::ROUTING_DUMP).c_str(), std::ios::out, TAVRO_SHARE_ANY);
    m_routing->debug_dump(routing_dump, CDB_RE_ROUTING_ZIPI_SKIP{});
}

// The hook before the selection asks for the refresh because m_ir_utils is read next. The one
// after the re-routing passes false, as run() refreshes right after it.
void TAVRO_IRTT::run_tcl_hook(bool refresh_slack_calculator) {
    m_tdc_accessories->prepare_tcl_hook();
    m_tdc_accessories->run_tcl_script_file(IRTT_TEXT::TCL_SCRIPT);
    m_tdc_accessories->finish_tcl_hook();
    // A script may change the clocks: the worst slacks are refreshed with the calculator.
    if (refresh_slack_calculator) refresh_ir_utils();
}
