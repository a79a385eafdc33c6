// The timing model of resynthesis: the timing utility's life, the analyses (quick, or RACAD through
// the retiming utility) and the estimated interconnect delays on the timing edges.
#include "netlist_ops/tavro_resyn.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_csu.h"
#include "expert/tavro_ini_scope_guard.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_resyn_delay.h"
#include "netlist_ops/tavro_resyn_texts.h"
#include "tavro_internal_error.h"
#include "tdb_paged_storage_sys.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <optional>

namespace {

constexpr int RESYN_INVOKE_MODE = 2;
constexpr int DEFAULT_TIMING_MODELS = 0;

// RACAD settings read from the configuration on first use and then kept for the life of the
// process, so an option changed after the first RACAD analysis has no effect.
struct RACAD_OPTIONS {
    int mode = 0;
    int crpr_updates = 5;
    static const RACAD_OPTIONS& cached() {
        static const RACAD_OPTIONS options = [] {
            RACAD_OPTIONS read;
            const int mode = cfg_get_int_value(RESYN_TEXT::RACAD_MODE, 0);
            // Unknown modes fall back to 0: a configured 3 or -1 becomes 0, while 1 and 2 pass
            // through.
            read.mode = mode == 1 || mode == 2 ? mode : 0;
            read.crpr_updates = cfg_get_int_value(RESYN_TEXT::CRPR_UPDATES, 5);
            return read;
        }();
        return options;
    }
};

// The delay mode, printed once per process before the first delay.
void announce_delay_mode(const TAVRO_RESYN_DELAY_OPTIONS& options) {
    // The static initializer is what limits the output to one print. Only the options of the first
    // call are looked at, and with neither mode on nothing is printed.
    static const bool announced = [&] {
        if (options.ic_delay_zero) tavro_debug_text(RESYN_TEXT::IC_DELAY_ZERO_MODE);
        else if (options.fanout_penalty) tavro_debug_text(RESYN_TEXT::FANOUT_PENALTY_MODE);
        return true;
    }();
    (void)announced;
}

// Wraps the actual decision so that the mode line appears once, the first time a connection with
// both ends located is considered. A run that finds no such connection never prints it.
bool use_physical_delay(const TAVRO_RESYN_DELAY_OPTIONS& options, const CDB_ATOM_OTERM* source,
                        const CDB_ATOM_ITERM* sink, int sx, int sy, int dx, int dy) {
    static const bool announced = [&] {
        const char* mode = options.hard_boundaries       ? RESYN_TEXT::MODE_HARD_BOUNDARIES
                           : options.hard_or_high_fanout ? RESYN_TEXT::MODE_HARD_OR_HIGH_FANOUT
                           : options.except_dff_dest     ? RESYN_TEXT::MODE_EXCEPT_DFF_DIN
                                                         : RESYN_TEXT::MODE_ALL;
        tavro_debug(RESYN_TEXT::PHYSICAL_DELAY_MODE, mode, options.distance_threshold);
        return true;
    }();
    (void)announced;
    return tavro_resyn_use_physical_delay(options, source, sink, sx, sy, dx, dy);
}

}  // namespace

// With reuse off, the old timing state is torn down first, so the get-or-create call below has to
// build afresh; with reuse on, it may hand back the existing utility. The environment keeps
// control of the utility and deletes it in remove_timing, so callers must not delete the returned
// pointer.
FITCC_TDC_UTILITY* TAVRO_RESYN::create_timing(bool reuse) {
    if (!reuse) remove_timing();
    // The auto-tainter stays off while the utility is made; the user's own setting comes back.
    std::optional<TAVRO_INI_SCOPE_GUARD> tainter_off;
    // The guard sits in an optional declared outside this condition so that it lasts until the
    // return expression has been evaluated. A guard local to the if would restore the setting
    // before the utility is made.
    if (cfg_is_on(RESYN_TEXT::TAINTER_OFF, false)) tainter_off.emplace(RESYN_TEXT::USE_AUTO_TAINTER, "off");
    return m_env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, RESYN_INVOKE_MODE,
                                                         DEFAULT_TIMING_MODELS, false, false, !reuse, !reuse, nullptr,
                                                         false, false);
}

// Does nothing when RACAD is off or no retiming utility exists. The slack map is finished before
// the release because it needs the utility. The gate in TAVRO_RESYN_WRAPPER::run sets a utility up
// again if one existed before the run and is gone afterwards.
void TAVRO_RESYN::remove_racad_timing() {
    RTM_UTILITY* utility = m_tdc_accessories->get_rtm_utility();
    if (!is_racad_enabled() || !utility) return;
    utility->finish_slack_map(true, false);
    m_tdc_accessories->release_rtm_utility();
}

// Full teardown, each part deleted only if present. The RACAD part goes first, so the slack map is
// finished while the timing netlist still exists.
void TAVRO_RESYN::remove_timing() {
    remove_racad_timing();
    if (m_tdc_accessories->get_tdb_netlist()) m_tdc_accessories->delete_tdb_netlist();
    if (m_env->get_tdc_utility_ptr()) m_env->delete_tdc_utility_completely();
}

// Lighter than remove_timing: the timing netlist and utility stay, and only the values written for
// the analysis are taken back. Global edges are left as they are, and a null skew table skips the
// skew step.
void TAVRO_RESYN::clear_timing(TAVRO_RESYN_SKEW_TABLE* skews) {
    remove_racad_timing();
    if (skews) set_or_reset_skews(skews, true);
    set_or_reset_ic_delays(false, false);
}

// The delays must be on the edges before either analysis starts, and the report command comes last
// so that it sees the new results. The skew table matters only with RACAD. Without RACAD, a null
// timing utility skips the analysis but not the report.
bool TAVRO_RESYN::perform_timing_analysis(FITCC_TDC_UTILITY* timing, const char* step_name,
                                          TAVRO_RESYN_SKEW_TABLE* skews, bool zero_global) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RESYN_TEXT::BIN_ANALYSIS, BIN_LEVEL);
    set_or_reset_ic_delays(true, zero_global);
    if (!is_racad_enabled()) {
        if (timing) timing->perform_quick_timing_analysis();
    } else {
        run_racad_analysis(skews);
    }
    if (!m_sta_cmd.empty()) {
        m_tdc_accessories->prepare_for_report_command();
        m_tdc_accessories->set_report_step_name(step_name, 0);
        m_tdc_accessories->run_report_command(m_sta_cmd);
    }
    return true;
}

void TAVRO_RESYN::run_racad_analysis(TAVRO_RESYN_SKEW_TABLE* skews) {
    TDC_TIMING_ANALYSIS_OPTIONS options = m_tdc_accessories->get_timing_analysis_options();
    options.full_analysis = true;
    options.guardband_ps = 0;
    // Given saved skews, the analysis takes them from the table and no retiming utility is set up,
    // which is why this path returns before the slack-map settings.
    if (skews) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, RESYN_TEXT::BIN_ANALYSIS_REUSED_SKEWS, BIN_LEVEL);
        set_or_reset_skews(skews, false);
        m_tdc_accessories->run_full_timing_analysis(options);
        return;
    }
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RESYN_TEXT::BIN_ANALYSIS_RACAD, BIN_LEVEL);
    m_tdc_accessories->setup_rtm_utility();
    if (RTM_UTILITY* utility = m_tdc_accessories->get_rtm_utility()) {
        // Read, modify and write back: the changes reach the utility only through
        // set_slack_map_settings, which has to precede the analysis below. Fields not named here
        // keep their current values.
        RTM_UTILITY::SLACK_MAP_SETTINGS settings = utility->get_slack_map_settings();
        settings.clk_soln_scaling = 1.0f;
        settings.model_short_paths = false;
        settings.model_hold = false;
        settings.num_crpr_updates = RACAD_OPTIONS::cached().crpr_updates;
        settings.racad_mode = RACAD_OPTIONS::cached().mode;
        tavro_debug(RESYN_TEXT::RACAD_SLACK_MAP, settings.model_short_paths ? "F" : "T",
                    double(settings.clk_soln_scaling));
        utility->set_slack_map_settings(settings);
    }
    m_tdc_accessories->run_full_timing_analysis(options);
}

// Writes an estimated delay, or zero when resetting, on each live timing edge that has an input
// terminal. Without a timing netlist it does nothing.
void TAVRO_RESYN::set_or_reset_ic_delays(bool set, bool zero_global) {
    TDB_NETLIST* tdb = m_tdc_accessories->get_tdb_netlist();
    if (!tdb) return;
    int physical = 0;
    int table = 0;
    const auto edges = tdb_live_range(tdb->m_edges);
    for (auto it = edges.begin(); it != edges.end(); ++it) {
        TDB_EDGE* edge = tdb->get_edge(static_cast<int32_t>(it.id()));
        CDB_ATOM_ITERM* iterm = edge && edge->is_for_tdc() ? get_tdb_edge_iterm(edge) : nullptr;
        if (!iterm) continue;
        // Global connections are not estimated. Their edges keep the delay they have unless the
        // caller asks for zero.
        if (is_global_iterm(iterm)) {
            if (zero_global) edge->set_4_delays({0, 0, 0, 0});
            continue;
        }
        const int32_t delay = set ? get_ic_delay(iterm, &physical, &table) : 0;
        // The estimate is a single number, so all four delays of the edge get it: 250 becomes
        // {250, 250, 250, 250}.
        edge->set_4_delays({delay, delay, delay, delay});
    }
    if (set) tavro_debug(RESYN_TEXT::IC_DELAYS_SET, physical + table, physical, table);
}

// Tries the sources in order: zero mode, a placement-based estimate, then the table by atom and
// port type. A missing sink, source or owning atom gives 0 and raises neither counter, as does
// zero mode. Both counters may be null.
int TAVRO_RESYN::get_ic_delay(CDB_ATOM_ITERM* sink, int* physical_count, int* table_count) {
    const TAVRO_RESYN_DELAY_OPTIONS& options = TAVRO_RESYN_DELAY_OPTIONS::cached();
    announce_delay_mode(options);
    if (options.ic_delay_zero) return 0;
    CDB_ATOM_NODE* sink_atom = sink ? sink->get_my_node() : nullptr;
    CDB_ATOM_OTERM* source = sink ? sink->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    CDB_ATOM_NODE* source_atom = source ? source->get_my_node() : nullptr;
    if (!sink_atom || !source_atom) return 0;

    int32_t sx = 0, sy = 0, dx = 0, dy = 0;
    // The order of the conditions matters: the two location calls fill the coordinates that
    // use_physical_delay reads last. If any condition fails, the table lookup below is used
    // instead.
    if (is_physical() && source_atom->get_eplace_location(&sx, &sy) && sink_atom->get_eplace_location(&dx, &dy) &&
        use_physical_delay(options, source, sink, sx, sy, dx, dy)) {
        const TAVRO_DEM_CALLBACKS callbacks{int16_t(sx), int16_t(sy), int16_t(dx), int16_t(dy)};
        PTI_DEM::DELAY_RESULT result;
        m_dem->estimate_connection_delay(result, sink, callbacks, -1);
        const int delay = tavro_resyn_dem_delay_ps(result);
        if (physical_count) ++*physical_count;
        if (options.verbose)
            tavro_debug(RESYN_TEXT::PHYSICAL_DELAY, delay, tavro_resyn_oterm_text(source).c_str(),
                        tavro_resyn_iterm_text(sink).c_str(), sx, sy, dx, dy);
        return delay;
    }
    CSU_IC_TIMING_ELEMENT element;
    element.src_atom_type = static_cast<uint16_t>(source_atom->get_atom_type());
    element.src_usage = source->get_any_usage_as<uint32_t>();
    element.dst_atom_type = static_cast<uint16_t>(sink_atom->get_atom_type());
    element.dst_port_type = static_cast<uint32_t>(sink->get_port_type());
    // The lookup key is filled in above, and the result comes back in the delay field of the same
    // element.
    m_ic_timing_model->get_ic_delay(element, nullptr);
    if (table_count) ++*table_count;
    if (options.verbose)
        tavro_debug(RESYN_TEXT::NON_PHYSICAL_DELAY, element.delay, tavro_resyn_oterm_text(source).c_str(),
                    tavro_resyn_iterm_text(sink).c_str());
    // The penalty is added after the verbose line, so a table delay of 300 with a penalty of 50 is
    // logged as 300 and returned as 350.
    return element.delay + (options.fanout_penalty ? watm_get_fanout_delay_penalty(source) : 0);
}

bool TAVRO_RESYN::is_global_iterm(const CDB_ATOM_ITERM* iterm) const {
    const int type = iterm->get_global_type();
    // Types 0 and 3 count as not global, so their edges get an estimated delay; a type such as 1
    // or 2 does not.
    return type != 0 && type != 3;
}
