#pragma once
// The FTI run of the timing tamer: it resets every edge's slack and slack ratio, re-annotates the
// delays, runs the FTI timing flow and writes its slack ratios onto the timing edges (read by the
// criticality-based arc selection); its domain figure of merit goes into the analysis summary.
// The reset and the annotation are parallel loops over edge ids, each iteration writing one edge.
#include "tsm/tsm_fti.h"
#include "tsm/tsm_tdc.h"

#include <memory>

class TDB_NETLIST;

struct IRTT_FTI_OUTCOME {
    t_tdc_accessories_timing_analysis_results summary;
    // FTI skipped its analysis (empty raw slacks): the edges keep the reset values, and no
    // selection may read them.
    bool analysis_skipped = false;
};

// The guardband parameters: the RACAD override (from the options' RACAD guardband flag and the
// retiming utility) when RACAD is in use, then the fixed setter calls.
std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> irtt_build_fti_gb_parameters(const TDC_TIMING_ANALYSIS_OPTIONS& options,
                                                                             bool use_racad, RTM_UTILITY* rtm);
// The flow options: fixed flags, the options' full-analysis flag, those guardband parameters and
// the RACAD mode (2 with RACAD, else 0).
FTI_SYS::FLOW_OPTIONS irtt_build_fti_flow_options(const TDC_TIMING_ANALYSIS_OPTIONS& options, bool use_racad,
                                                  RTM_UTILITY* rtm);

// Every live edge gets slack INT_MAX (none) and slack ratio 1.0.
void irtt_reset_edge_slacks(TDB_NETLIST& netlist);
// Writes each ratio that is not NaN onto its edge: edge id i for the whole netlist, the i-th edge
// of a list. A deleted or missing edge is the internal error "edge"; a count that does not fit an
// unsigned edge id throws boost::numeric::bad_numeric_cast.
void annotate_slack_ratio_on_tdb_netlist(const decltype(FTI_SYS::FLOW_RESULT::m_edges)& edges, TDB_NETLIST& netlist,
                                         const std::vector<float>& ratios);

// The whole FTI run on the netlist. The lifetime registration is held for exactly this call.
IRTT_FTI_OUTCOME irtt_run_fti(TDB_NETLIST& netlist, const TDC_TIMING_ANALYSIS_OPTIONS& options, bool use_racad,
                              RTM_UTILITY* rtm);
