/*
 * Runs one FTI timing analysis and carries its results to the timing edges and a summary. The
 * edges are first reset and their delays annotated, then the flow runs with options built from the
 * caller's settings, and its slack ratios are written onto the edges. The reset has to come first,
 * because edges without a usable ratio keep the reset value. If the flow returns no raw slacks,
 * the run stops before the ratios are written and says so in the outcome. Both edge loops are
 * parallel and go through one helper.
 */
#include "setup_repair/tavro_irtt_fti.h"

#include "ccl/ccl_gen.h"
#include "fti_utils_sys.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_fti_lifetime_handle.h"
#include "parallel_hand_off.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_tdb.h"

#include <boost/numeric/conversion/cast.hpp>
#include <oneapi/tbb/partitioner.h>

#include <climits>
#include <cmath>
#include <variant>

namespace {

// The holder kind of the timing tamer's FTI run.
constexpr int IRTT_FTI_HOLDER = 1;

// Calls `visit(edge id)` for every id of [0, count) in parallel, one id per task at the finest.
template <class VISIT>
void for_each_edge_id(FTI_EDGE_ID count, const VISIT& visit) {
    // The same `visit` object is shared by the tasks, so it may change only what belongs to its
    // own id; each id is handed out once.
    par::parallel_for(
        FTI_EDGE_ID_RANGE(0, count, 1),
        [&](const FTI_EDGE_ID_RANGE& range) {
            for (FTI_EDGE_ID id = range.begin(); id != range.end(); ++id) visit(id);
        },
        tbb::auto_partitioner());
}

template <class T>
void release_storage(std::vector<T>& values) {
    // Swapping with an empty temporary frees the buffer when the statement ends, whereas clear()
    // would keep the capacity.
    std::vector<T>().swap(values);
}

}  // namespace

std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> irtt_build_fti_gb_parameters(const TDC_TIMING_ANALYSIS_OPTIONS& options,
                                                                             bool use_racad, RTM_UTILITY* rtm) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_GB_PARAMETERS, BIN_LEVEL);
    std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> parameters = FTI_SLACK_GUARDBAND_PARAMS_SYS::make_instance();
    if (use_racad) {
        // An override the parameters do not take is destroyed here.
        std::unique_ptr<FTI_RACAD_GB_OVERRIDE_SYS> override_gb =
            FTI_RACAD_GB_OVERRIDE_SYS::make_instance(options.racad_guardband, rtm);
        parameters->set_racad_override(override_gb);
    }
    // Of the setter calls from here on, this is the only one that takes its value from the
    // caller's options; the others pass constants.
    parameters->set_guardband(options.guardband_ps);
    parameters->set_slack_offset(100, 0, false);
    parameters->set_slack_offset(500, 0, true);
    parameters->set_slack_offset(0, 1, false);
    parameters->set_slack_offset(0, 1, true);
    // Index 0 is set for one pair of flags only. Indexes 1 and 2 are set for the four
    // combinations, with scale 1.0 where the first flag is false and 0.0 where it is true.
    parameters->set_slack_scale(1.0f, 0, true, true);
    parameters->set_slack_scale(1.0f, 1, false, false);
    parameters->set_slack_scale(1.0f, 1, false, true);
    parameters->set_slack_scale(0.0f, 1, true, false);
    parameters->set_slack_scale(0.0f, 1, true, true);
    parameters->set_slack_scale(1.0f, 2, false, false);
    parameters->set_slack_scale(1.0f, 2, false, true);
    parameters->set_slack_scale(0.0f, 2, true, false);
    parameters->set_slack_scale(0.0f, 2, true, true);
    // Index 0 gets 0.045 for both flag values and index 1 gets 0, so the relative part applies to
    // index 0 alone among those set here.
    parameters->set_relative_guardband(0.045f, 0, false);
    parameters->set_relative_guardband(0.045f, 0, true);
    parameters->set_relative_guardband(0.0f, 1, false);
    parameters->set_relative_guardband(0.0f, 1, true);
    // For indexes 1 and 2 alike, the weight is 1.0 with the flag false and 0.0 with it true.
    parameters->set_clock_weight(1.0f, 1, false);
    parameters->set_clock_weight(0.0f, 1, true);
    parameters->set_clock_weight(1.0f, 2, false);
    parameters->set_clock_weight(0.0f, 2, true);
    return parameters;
}

FTI_SYS::FLOW_OPTIONS irtt_build_fti_flow_options(const TDC_TIMING_ANALYSIS_OPTIONS& options, bool use_racad,
                                                  RTM_UTILITY* rtm) {
    FTI_SYS::FLOW_OPTIONS flow;
    flow.m_read_constraints = 0;
    flow.m_use_cached_netlist = 0;
    flow.m_full_analysis = options.full_analysis;
    // irtt_run_fti depends on this flag and the next two: it takes missing raw slacks for a
    // skipped analysis, and missing ratios or clock network data for an internal error.
    flow.m_compute_raw_slack = 1;
    flow.m_compute_slack_ratio = 1;
    flow.m_compute_clock_network = 1;
    flow.m_compute_domain_fom = 1;
    flow.m_all_setup_corners = 1;
    flow.m_incremental = 0;
    flow.m_parallel = 1;
    flow.m_guardband_params = irtt_build_fti_gb_parameters(options, use_racad, rtm);
    flow.m_report_slacks = 1;
    flow.m_report_paths = 0;
    flow.m_report_clocks = 1;
    flow.m_report_borrow = 0;
    flow.m_report_summary = 1;
    flow.m_racad_mode = use_racad ? 2 : 0;
    return flow;
}

void irtt_reset_edge_slacks(TDB_NETLIST& netlist) {
    const int32_t count = netlist.get_edge_count();
    // Must come before the cast below, which would turn a negative count into a huge unsigned one.
    if (count <= 0) return;
    for_each_edge_id(static_cast<FTI_EDGE_ID>(count), [&](FTI_EDGE_ID id) {
        // An id without an edge yields null and is passed over here, unlike in the ratio
        // annotation, where it is an error.
        if (TDB_EDGE* edge = netlist.get_edge(static_cast<int32_t>(id))) {
            edge->set_slack(INT_MAX);
            edge->set_slack_ratio(1.0f);
        }
    });
}

void annotate_slack_ratio_on_tdb_netlist(const decltype(FTI_SYS::FLOW_RESULT::m_edges)& edges, TDB_NETLIST& netlist,
                                         const std::vector<float>& ratios) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_ANNOTATE_RATIOS, BIN_LEVEL);
    irtt_verbose_debug("%s", IRTT_TEXT::ANNOTATING_RATIOS);
    // The result holds either an explicit edge list or another alternative that stands for the
    // whole netlist; get_if gives null for the latter, and the index is then the edge id itself.
    const auto* list = std::get_if<std::vector<TDB_EDGE*>>(&edges);
    const FTI_EDGE_ID count = list ? boost::numeric_cast<FTI_EDGE_ID>(list->size())
                                   : boost::numeric_cast<FTI_EDGE_ID>(netlist.get_edge_count());
    for_each_edge_id(count, [&](FTI_EDGE_ID i) {
        // Ratios are indexed like the edges, so `ratios` needs at least `count` entries.
        const float ratio = ratios[i];
        // Tested before the edge is fetched, so a deleted edge whose ratio is NaN is no error. A
        // live edge with NaN keeps the ratio it had, which is 1.0 after the reset.
        if (std::isnan(ratio)) return;
        TDB_EDGE* edge = list ? (*list)[i] : netlist.get_edge(static_cast<int32_t>(i));
        if (edge == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_EDGE);
        edge->set_slack_ratio(ratio);
    });
}

IRTT_FTI_OUTCOME irtt_run_fti(TDB_NETLIST& netlist, const TDC_TIMING_ANALYSIS_OPTIONS& options, bool use_racad,
                              RTM_UTILITY* rtm) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_RUN_FTI, BIN_LEVEL);
    // Declared before the work starts, so that its destructor ends the registration on each way
    // out, the early return included.
    FTI_NETLIST_LIFETIME_HANDLE registration(IRTT_FTI_HOLDER);

    irtt_verbose_debug("%s", IRTT_TEXT::RESETTING_SLACKS);
    irtt_reset_edge_slacks(netlist);
    tdc_delay_module_annotate_delays_on_tdb_netlist(&netlist, 0);

    irtt_verbose_debug("%s", IRTT_TEXT::BUILDING_FLOW_OPTIONS);
    const FTI_SYS::FLOW_OPTIONS flow = irtt_build_fti_flow_options(options, use_racad, rtm);
    irtt_verbose_debug("%s", IRTT_TEXT::RUNNING_FLOW);
    FTI_SYS::FLOW_RESULT result = FTI_SYS::run_flow(flow);

    IRTT_FTI_OUTCOME outcome;
    // Returning here leaves slack ratio 1.0 on the edges. The flag tells the caller that these are
    // not measured values.
    if (result.m_raw_slack_vec.empty()) {
        tavro_debug("%s", IRTT_TEXT::FTI_SKIPPED);
        outcome.summary = tdc_make_best_timing_analysis_result();
        outcome.analysis_skipped = true;
        return outcome;
    }
    if (result.m_slack_ratio_vec.empty()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_RATIOS);
    // Missing and empty clock network data are told apart, so the error text shows which of the
    // two happened. The presence test must come first, as the next check dereferences it.
    if (!result.m_edge_is_in_clk_network)
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_CLOCK_NETWORK);
    if (result.m_edge_is_in_clk_network->empty())
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::EMPTY_CLOCK_NETWORK);

    annotate_slack_ratio_on_tdb_netlist(result.m_edges, netlist, result.m_slack_ratio_vec);

    // INT64_MIN marks a figure that was not computed. The scaled value below is used only when
    // this is true; a raw figure of 2500000000000 becomes 2.5.
    const bool has_fom = result.m_domain_figure_of_merit != INT64_MIN;
    const float normalized_fom = static_cast<float>(result.m_domain_figure_of_merit) * 1e-12f;
    if (has_fom) {
        irtt_verbose_debug(IRTT_TEXT::RAW_DOMAIN_FOM, static_cast<int32_t>(result.m_domain_figure_of_merit));
        irtt_verbose_debug(IRTT_TEXT::NORMALIZED_FOM, static_cast<double>(normalized_fom));
    }
    irtt_verbose_debug("%s", IRTT_TEXT::FREEING_RATIOS);
    // The ratios are on the edges by now, so the large vectors are freed before the summary is
    // made instead of living until the function returns.
    release_storage(result.m_raw_slack_vec);
    release_storage(result.m_slack_ratio_vec);
    result.m_edge_is_in_clk_network.reset();

    {
        GEN_PROFILER summary_bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_TIMING_RESULT, BIN_LEVEL);
        outcome.summary = tdc_make_best_timing_analysis_result();
        // Without a domain figure, the summary keeps the value it was created with.
        if (has_fom) outcome.summary.figure_of_merit = static_cast<double>(normalized_fom);
    }
    return outcome;
}
