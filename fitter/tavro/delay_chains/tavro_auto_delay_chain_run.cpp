// The optimiser's run: delay tables, the timing-driven-compile utility, the edges of the pins,
// elements and groups, the slack of every corner and direction, the core-to-pin pass, the
// re-annotation of what it changed, the pin-to-core pass, clean-up and the time report.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chain_stopwatches.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_dump_files.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_accessories_ops.h"
#include "tsm/tsm_tdc_utility.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int TDC_INVOKE_MODE = 3;
constexpr int TDC_DEFAULT_MODELS = 5;
const char* const TIMING_INFO_FILE = "tavro_optimization_timing_info_for_opt_element.out";

bool has_tainted_atoms() { return !tdc_get_atom_netlist_taint_manager()->get_tainted_atom_ids().empty(); }

void notify_timing_netlist_changed(FITCC_ENV* env) {
    if (CMP_FACADE* cmp = env->get_cmp()) cmp->notify_timing_netlist_rebuilt(true);
}

// Appends without a line break, so the results of successive runs follow each other on one line;
// 12.5 seconds is written as 12.50. A file that cannot be opened is skipped silently and does not
// change the result of the run.
void write_time_file(double seconds) {
    std::ofstream file(tavro_dump_file_path("auto_delay_time"), std::ios::app);
    char total[64];
    std::snprintf(total, sizeof total, "%.2f", seconds);
    if (file) file << "Time spent in AUTO DELAY CHAIN: " << total;
}

}  // namespace

// Answers false only when one of the two group passes reports a failure. A run that is turned off,
// or that finds no pin edges to work on, counts as a success.
bool TAVRO_AUTO_DELAY_CHAIN_OP::work_new() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Auto Delay Chain", BIN_LEVEL);
    const bool use_filter = cfg_is_on("tavro_auto_delay_chain_uses_ia2t_and_sta_filter", true);
    GEN_STOPWATCH total(true, 2);
    TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES& watches = tavro_auto_delay_chain_stopwatches();
    bool result = true;
    if (!m_enabled) {
        tavro_debug_text("AUTO DELAY CHAIN: turned OFF by user");
    } else {
        // The temporary stream empties the file and closes it at once, so the dump starts afresh
        // for this run.
        if (m_verbose) std::ofstream(tavro_dump_file_path("tavro_auto_dc.out"), std::ios::out | std::ios::trunc) << '\n';
        watches.processing.time([this] {
            init_fdi_cell_delays();
            build_auto_delay_chain_vec_new();
        });
        CMP_FACADE* cmp = m_env->get_cmp();
        const bool request_flag = cmp && cmp->get_tdc_request_flag();
        FITCC_TDC_UTILITY* tdc_utility = nullptr;
        TDC_ACCESSORIES* accessories = nullptr;
        const int seconds = watches.analysis.time_whole_seconds([&] {
            // Without the filter the netlist is marked as modified first, because the request that
            // follows asks for a utility that reflects netlist changes. Swapping the two steps
            // would make the mark too late for this request.
            if (!use_filter) m_env->indicate_that_atom_netlist_is_modified();
            tdc_utility = m_env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, TDC_INVOKE_MODE,
                                                                        TDC_DEFAULT_MODELS, request_flag, false, true, false,
                                                                        nullptr, false, false);
            TAVRO_ASSERT(tdc_utility != NULL);
            accessories = tdc_get_accessories();
            if (use_filter) tdc_accessories_update(accessories);
        });
        tavro_debug("AUTO DELAY CHAIN: Created TDC UTILITY... %d sec", seconds);
        tdc_utility->perform_quick_timing_analysis();
        watches.processing.time([&] {
            m_delay_chain_op->init_tdb_edges_for_processing_new(accessories, use_filter);
            if (m_set_pll_delay_chains || m_set_pll_phase_shift)
                m_delay_chain_op->init_pll_tdb_edges_for_processing(accessories, use_filter);
        });
        // With both edge lists empty there is nothing to search, so the elements, corner analyses,
        // passes and time report are skipped. The accessories are still closed further down.
        if (!m_delay_chain_op->get_pin_to_core_edges()->empty() || !m_delay_chain_op->get_core_to_pin_edges()->empty()) {
            build_optimization_elements();
            build_optimization_groups();
            // The elements come before the groups that hold them, and the high fan-out mark must
            // be in place before the passes, since process_optimization_group_initialize reads it
            // to decide whether a whole group stays fixed.
            identify_pin_to_core_optimization_groups_with_high_fanout_pins();
            if (m_verbose) dump_optimization_info();
            if (m_verbose_optimizations) std::ofstream(tavro_dump_file_path(TIMING_INFO_FILE), std::ios::out | std::ios::trunc);
            // Every corner is analysed for both directions before either search starts. The search
            // scores a setting by the worst slack over the corners, so a corner collected later
            // would be missing from the choice.
            for (int i = 0; i < m_num_timing_corners; ++i) {
                tavro_debug_text("AUTO DELAY CHAIN: Collect pin to core edges");
                perform_timing_corner_analysis(m_timing_corners[size_t(i)], i, tdc_utility, accessories, use_filter,
                                               TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
                tavro_debug_text("AUTO DELAY CHAIN: Collect core to pin edges");
                perform_timing_corner_analysis(m_timing_corners[size_t(i)], i, tdc_utility, accessories, use_filter,
                                               TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN);
            }
            tavro_debug("AUTO DELAY CHAIN: process core to pin edges (%d)", 0);
            if (m_verbose) dump_optimization_timing_info(tavro_format("before_core_to_pin_%d", 0));
            bool core_to_pin_ok = true;
            // Each pass leaves the slack records at the values predicted for its chosen settings.
            // The corner analysis is not repeated between the passes, so a change of their order
            // also changes what the second one starts from.
            watches.processing.time([&] { core_to_pin_ok = process_optimization_groups(TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN); });
            if (m_verbose) dump_optimization_timing_info(tavro_format("after_core_to_pin_%d", 0));
            // Re-annotation is needed only if the pass left tainted atoms. The timing netlist
            // notice follows the update, so that it announces delays which are already in place.
            if (has_tainted_atoms()) {
                watches.annotation.time([this] { incrementally_update_tainted_atoms(); });
                notify_timing_netlist_changed(m_env);
            }
            tavro_debug_text("AUTO DELAY CHAIN: process pin to core edges");
            if (m_verbose) dump_optimization_timing_info("before_pin_to_core");
            bool pin_to_core_ok = true;
            watches.processing.time([&] { pin_to_core_ok = process_optimization_groups(TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN); });
            if (m_verbose) dump_optimization_timing_info("after_pin_to_core");
            // The two results are joined only here, so a failure in the core-to-pin pass does not
            // keep the pin-to-core pass from running.
            result = core_to_pin_ok && pin_to_core_ok;

            process_optimization_cleanup();
            // Tested after the clean-up, so that atoms tainted by the pin-to-core pass and by the
            // clean-up are handled in one update.
            if (has_tainted_atoms()) {
                watches.analysis.time([this] { incrementally_update_tainted_atoms(); });
                notify_timing_netlist_changed(m_env);
            }
            m_msgr->post();
            tavro_debug("AUTO DELAY CHAIN: finishes in %s", total.lap_str(1).c_str());
            tavro_debug("AUTO DELAY CHAIN: Seconds spent in delay chain processing: %s", watches.processing.lap_text().c_str());
            tavro_debug("AUTO DELAY CHAIN: Seconds spent in delay annotation: %s", watches.annotation.lap_text().c_str());
            tavro_debug("AUTO DELAY CHAIN: Seconds spent in timing analysis: %s", watches.analysis.lap_text().c_str());
            if (m_debug) dump_atoms();
            test_incremental_a2t();
            // The utility is fetched again and may be absent. Where there is one, it is left on
            // the slow model, and the accessories are refreshed after that switch rather than
            // before it.
            if (FITCC_TDC_UTILITY* utility = m_env->get_tdc_utility_ptr())
                utility->switch_annotated_timing_model(DEV_DAT_TIMING_MODEL_SLOW);
            tdc_accessories_update(tdc_get_accessories());
        }
        // Stands outside the edge test because the accessories were obtained before it; each
        // enabled run that gets this far closes them. A disabled run never obtained them.
        tdc_accessories_close(tdc_get_accessories());
    }
    // Measured from the start of the function, so a disabled run also yields a time and can write
    // the time file.
    const double seconds = total.lap_sec(1);
    if (cfg_is_on("tavro_write_auto_delay_chain_time_file")) write_time_file(seconds);
    return result;
}
