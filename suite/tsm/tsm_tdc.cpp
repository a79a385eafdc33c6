/*
 * Ties the timing netlist, the delay annotator, the analyser and the clock constraints together
 * behind a few process-wide objects. A timing run takes the netlist from its manager, brings it in
 * line or loads corners where asked, annotates delays, then analyses; the clock queries, the
 * result summary and the Fmax report read what the latest analysis left. Clock skews go back onto
 * the netlist only after an analysis has succeeded. Many entry points also write a journal record
 * before doing their work, and for a RACAD run the journal's answer decides whether it goes on.
 */
#include "tsm/tsm_tdc.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_facade.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "pti/tsm_pti.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta_clock_skews.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_sta_engine.h"
#include "tsm/tsm_tdbg.h"

#include <fmt/format.h>

namespace {

// Writes the registers' clock skews of the latest analysis onto their clock edges; the number of
// non-zero skews, 0 when the netlist has no current analysis.
int32_t write_clock_skews(TDB_NETLIST& netlist, float scaling) {
    // The shared pointer keeps the results alive during the write, and the analysed check refuses
    // results that belong to another netlist.
    const std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    return results && results->analysed(&netlist) ? sta_write_register_clock_skews(netlist, *results, scaling) : 0;
}

void post_info(std::string text) {
    MSG_I message(msg_get_default_report());
    message.set_text(std::move(text));
    message.post();
}

bool tcl_scripts_enabled() { return cfg_is_on("tdc_use_tcl_scripts", false); }

// The summary of the current corner's analysis (the first analysed one when it was not analysed).
const STA_CORNER_SUMMARY* current_summary(const std::vector<STA_CORNER_SUMMARY>& summaries) {
    // The corner is matched by its timing model. The pointer returned leads into the caller's
    // vector, so that vector must outlive it; null comes back only for an empty vector.
    const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    const TDB_CORNER* current = netlist ? netlist->get_corner_manager()->get_current_corner() : nullptr;
    for (const STA_CORNER_SUMMARY& s : summaries)
        if (current && s.model == current->get_model()) return &s;
    return summaries.empty() ? nullptr : &summaries.front();
}

}  // namespace

// ---- Accessories ---------------------------------------------------------------------------------------

TDC_ACCESSORIES* tdc_get_accessories() {
    static TDC_ACCESSORIES accessories;
    return &accessories;
}

// Asked of the manager on each call and not kept, so the accessories hold no pointer to a netlist
// that has since been deleted.
TDB_NETLIST* TDC_ACCESSORIES::get_tdb_netlist() const { return TDB_MANAGER::get()->get_tdb_netlist(); }

void TDC_ACCESSORIES::delete_tan_utility_nodes_and_assignments() {
    journal_record("TDC_ACCESSORIES::delete_tan_utility_nodes_and_assignments");
}

void tdc_update_tdb_netlist_after_read_sdc(int usage_mode, bool flag) {
    journal_record("tdc_update_tdb_netlist_after_read_sdc", fmt::format("{}, {}", usage_mode, flag));
}

void TDC_ACCESSORIES::delete_tdb_netlist() {
    journal_record("TDC_ACCESSORIES::delete_tdb_netlist");
    TDB_MANAGER::get()->delete_tdb_netlist();
}

bool TDC_ACCESSORIES::run_full_timing_analysis(const TDC_TIMING_ANALYSIS_OPTIONS& options) {
    journal_record("TDC_ACCESSORIES::run_full_timing_analysis",
                   fmt::format("{},{},{},{}", options.full_analysis, options.racad_guardband, options.racad_mode,
                               options.guardband_ps));
    TDB_NETLIST* netlist = get_tdb_netlist();
    if (netlist == nullptr) return false;
    // The options are kept only once a netlist is known to exist; a call without one leaves the
    // earlier options in place.
    m_options = options;
    // Annotation has to come before the analysis, which would otherwise run on the delays of an
    // earlier annotation. Without the flag, the delays already on the netlist are used.
    if (options.full_analysis) pti_annotate_all_corners(*netlist, TSM_DESIGN::get_routing());
    if (!sta_full_update_timing()) return false;
    // In the retiming-aware (RACAD) state the registers' clock skews go onto their clock edges.
    if (m_rtm_utility) write_clock_skews(*netlist, m_rtm_utility->get_slack_map_settings().clk_soln_scaling);
    return true;
}

bool TDC_ACCESSORIES::run_full_timing_analysis(int mode, const TDC_TAN_PARAMETERS& p, bool) {
    journal_record("TDC_ACCESSORIES::run_full_timing_analysis",
                   fmt::format("mode {}, {}{}{}{}{}{}{}{}", mode, int(p.analyse_setup), int(p.analyse_hold),
                               int(p.analyse_recovery), int(p.analyse_removal), int(p.time_borrowing),
                               int(p.clock_skew), int(p.ports_unconstrained), int(p.report_per_corner)));
    TDB_NETLIST* netlist = get_tdb_netlist();
    if (netlist == nullptr) return false;
    // Only corners not loaded yet are filled in here; a loaded corner keeps its delays without a
    // new annotation. The corner's tables are prepared before the annotator is given the corner.
    for (const TDB_TIMING_MODEL& model : sta_get_selected_models()) {
        if (netlist->get_corner_manager()->has_corner(model)) continue;
        TDB_CORNER* corner = netlist->get_corner_manager()->load_corner(model);
        netlist->prepare_corner_tables(corner);
        pti_annotate_corner(*netlist, corner, TSM_DESIGN::get_routing());
    }
    return sta_full_update_timing();
}

const TDC_TAN_PARAMETERS& TDC_ACCESSORIES::get_tan_parameters() const {
    // One block serves all callers, and its two counts are refreshed on each call. A reference
    // kept from an earlier call therefore shows the newer counts; copy the block to keep a
    // snapshot.
    static TDC_TAN_PARAMETERS parameters;
    parameters.clock_count = static_cast<int32_t>(sta_get_clock_constraints().size());
    const TDB_NETLIST* netlist = get_tdb_netlist();
    parameters.corner_count = netlist ? netlist->get_corner_manager()->get_num_loaded_corners() : 0;
    return parameters;
}

bool TDC_ACCESSORIES::update_from_atom_netlist(const TDC_UPDATE_SETTINGS& settings) {
    // The stored generation starts at UINT64_MAX, so it normally differs at the first update and
    // that update counts as a read. Later updates count as cached until the constraints'
    // generation moves, unless the INI variable forces a read.
    const bool cached = m_read_constraints_generation == sta_clock_constraints_generation();
    const bool read_constraints = !cached || cfg_is_on("internal_tdc_disable_skipping_of_read_sdc_dont_cache", false);
    journal_record("TDC_ACCESSORIES::update_from_atom_netlist",
                   fmt::format("{},{},{}", settings.max_tainted_atoms, settings.force_rebuild, read_constraints ? "read_sdc" : "cached_sdc"));
    if (read_constraints) m_read_constraints_generation = sta_clock_constraints_generation();
    TDB_NETLIST* netlist = get_tdb_netlist();
    if (netlist == nullptr) return false;
    // The order matters: the update may append edges, and it sets no delays itself, so annotation
    // must follow it and the analysis must come last.
    tdbg_update_netlist(*netlist);
    pti_annotate_all_corners(*netlist, TSM_DESIGN::get_routing());
    return sta_full_update_timing();
}

void TDC_ACCESSORIES::reset_before_new_racad() { journal_record("TDC_ACCESSORIES::reset_before_new_racad"); }

bool TDC_ACCESSORIES::dump_tdb_netlist_to_file(const std::string& path, bool with_delays, bool) const {
    const TDB_NETLIST* netlist = get_tdb_netlist();
    return netlist != nullptr && netlist->dump_to_file(path, with_delays);
}

void TDC_ACCESSORIES::report_fmax_per_phase(const std::string& label) const {
    if (cfg_is_on("report_fmax_per_phase", false)) TDC_INCR::print_fmax_across_loaded_corners(label, false, false);
}

void TDC_ACCESSORIES::prepare_tcl_hook() { journal_record("TDC_ACCESSORIES::prepare_tcl_hook"); }

bool TDC_ACCESSORIES::run_tcl_script_file(const std::string& file) {
    journal_record("TDC_ACCESSORIES::run_tcl_script_file", file);
    if (!tcl_scripts_enabled()) return false;
    Tcl_Interp* interp = atcl_get_interpreter();
    // The source command and the path are handed over as separate words, not pasted into one
    // string. A script that ends with any Tcl code other than TCL_OK gives false.
    return atcl_tcl_eval(interp, atcl_merge_command({"source", file}).c_str(), true) == TCL_OK;
}

bool TDC_ACCESSORIES::run_tcl_script_text(const std::string& script) {
    journal_record("TDC_ACCESSORIES::run_tcl_script_text", script);
    if (!tcl_scripts_enabled()) return false;
    return atcl_tcl_eval(atcl_get_interpreter(), script.c_str(), true) == TCL_OK;
}

void TDC_ACCESSORIES::finish_tcl_hook() { journal_record("TDC_ACCESSORIES::finish_tcl_hook"); }

void TDC_ACCESSORIES::set_through_edge_filter(const std::vector<TDB_EDGE*>& edges) {
    // The new list replaces the old filter. Edges are held by id, which a netlist update keeps for
    // edges that still match. Null entries are skipped, so a list of nothing but nulls leaves the
    // filter empty, and an empty filter lets everything pass.
    m_through_edges.clear();
    for (const TDB_EDGE* edge : edges)
        if (edge) m_through_edges.insert(edge->get_id());
}

bool TDC_ACCESSORIES::passes_through_edge_filter(const TDB_EDGE* edge) const {
    // Without a filter even a null edge passes; with one, a null edge is rejected.
    return m_through_edges.empty() || (edge && m_through_edges.count(edge->get_id()) != 0);
}

TDB_EDGE* TDC_ACCESSORIES::first_fanin_edge(const TDB_NODE* node, EDGE_LIST_MASK mask) const {
    if (node == nullptr) return nullptr;
    const TDB_NETLIST* netlist = node->get_netlist();
    for (auto it = node->TDB_FANIN_EDGE_GROUP::begin(netlist, TDB_FANIN_ALL); it != node->TDB_FANIN_EDGE_GROUP::end(); ++it) {
        TDB_EDGE* edge = *it;
        // The masks are compared as whole values, not tested bit by bit: EDGES_CELL is 3 and
        // shares a bit with EDGES_DATA, yet it also selects a cell edge that is a clock edge.
        // EDGES_DATA takes cell and interconnect edges alike as long as they are not clock edges.
        // A value outside the enumeration selects nothing and ends in null.
        const bool selected = mask == EDGES_ALL || (mask == EDGES_DATA && !edge->is_clock_edge()) ||
                              (mask == EDGES_CELL && edge->is_cell_edge()) ||
                              (mask == EDGES_INTERCONNECT && edge->is_ic_edge()) ||
                              (mask == EDGES_CLOCK && edge->is_clock_edge());
        if (selected) return edge;
    }
    return nullptr;
}

void TDC_ACCESSORIES::report_phase(const std::string& name, bool) { journal_record("TDC_ACCESSORIES::report_phase", name); }
bool TDC_ACCESSORIES::run_racad(const TDC_RACAD_OPTIONS& options, bool) {
    const bool result = journal_record("TDC_ACCESSORIES::run_racad", fmt::format("{},{},{}", options.update_clock_skews,
                                                                                 options.report_results, options.router_mode))
                            .as_bool();
    TDB_NETLIST* netlist = get_tdb_netlist();
    // A negative answer, a missing netlist or options that leave the skews alone end the run here
    // with the journal's answer unchanged. Past this point a fresh analysis is needed first, since
    // the skews are taken from its results.
    if (!result || !netlist || !options.update_clock_skews) return result;
    if (!sta_full_update_timing()) return false;
    // The skews are written unscaled here, whereas a full timing analysis applies the retiming
    // utility's scaling.
    const int32_t non_zero = write_clock_skews(*netlist, 1.0f);
    if (options.report_results) fitter_debug_line("TDC", "RACAD: %d register clock edges with a non-zero clock skew", non_zero);
    return result;
}
void TDC_ACCESSORIES::finish_racad() { journal_record("TDC_ACCESSORIES::finish_racad"); }

void TDC_ACCESSORIES::prepare_for_reports(CMP_FACADE* cmp) {
    journal_record("TDC_ACCESSORIES::prepare_for_reports");
    // A null facade leaves the name empty, which reads the same as reports being closed.
    m_report_name = cmp ? cmp->get_report_name() : std::string();
}
void TDC_ACCESSORIES::close_reports(CMP_FACADE*) {
    journal_record("TDC_ACCESSORIES::close_reports");
    m_report_name.clear();
}

// ---- Taints ------------------------------------------------------------------------------------------------

TDC_ATOM_NETLIST_TAINT_MANAGER* tdc_get_atom_netlist_taint_manager() {
    static TDC_ATOM_NETLIST_TAINT_MANAGER manager;
    return &manager;
}

void TDC_ATOM_NETLIST_TAINT_MANAGER::taint_atom(uint32_t atom_id) {
    // Tainting an atom twice keeps one entry. The flag is separate from the set: tainting the
    // whole netlist lowers it without adding ids, so an empty set does not prove that nothing
    // changed, and clearing the ids does not raise the flag again.
    m_tainted.insert(atom_id);
    m_reflects = false;
}

// ---- Clocks --------------------------------------------------------------------------------------------------

TDC_CLOCK_UTIL* tdc_get_clock_util() {
    static TDC_CLOCK_UTIL util;
    return &util;
}

std::string TDC_CLOCK_UTIL::get_clock_name(int clock_id) const {
    const auto& clocks = sta_get_clock_constraints();
    // A clock id is a position in the constraint list. With two clocks, 0 and 1 are known, while
    // -1 and 2 give an empty name.
    return clock_id >= 0 && static_cast<size_t>(clock_id) < clocks.size() ? clocks[static_cast<size_t>(clock_id)].name : "";
}

int32_t TDC_CLOCK_UTIL::get_clock_period(int clock_id) const {
    const auto& clocks = sta_get_clock_constraints();
    return clock_id >= 0 && static_cast<size_t>(clock_id) < clocks.size() ? clocks[static_cast<size_t>(clock_id)].period_ps : 0;
}

int TDC_CLOCK_UTIL::get_num_clocks() const { return static_cast<int>(sta_get_clock_constraints().size()); }

std::vector<int> TDC_CLOCK_UTIL::get_clock_ids_at_node(const TDB_NODE* node) const {
    std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    // A deleted node has a negative id and is turned away here, before the id is used as an index.
    if (!results || node == nullptr || node->get_id() < 0) return {};
    const auto& node_clock = results->graph().node_clock;
    const auto id = static_cast<size_t>(node->get_id());
    // The size check covers a node appended after the analysis, whose id lies beyond the table; a
    // negative entry means no clock reaches the node.
    if (id >= node_clock.size() || node_clock[id] < 0) return {};
    return {node_clock[id]};
}

std::vector<TDC_CLOCK_RECORD> TDC_CLOCK_UTIL::get_clock_records() const {
    std::vector<TDC_CLOCK_RECORD> records;
    // Kept in a named local because the summary pointer below leads into it.
    const std::vector<STA_CORNER_SUMMARY> summaries = sta_get_corner_summaries();
    const STA_CORNER_SUMMARY* summary = current_summary(summaries);
    const auto& clocks = sta_get_clock_constraints();
    for (size_t i = 0; i < clocks.size(); ++i) {
        TDC_CLOCK_RECORD record{static_cast<int32_t>(i), clocks[i].period_ps, 0.0f, INT_MAX};
        // Fmax entries are matched to clocks by position, and the size check covers a summary with
        // fewer entries than there are clocks now. For a period of 10000 ps and a worst slack of
        // -2000 ps the achieved period is 12000 ps; a clock without a constrained entry keeps its
        // constraint period, an Fmax of 0 and a slack of INT_MAX.
        if (summary && i < summary->fmax.size() && summary->fmax[i].constrained) {
            record.achieved_period_ps = summary->fmax[i].achieved_period_ps;
            record.fmax_mhz = static_cast<float>(summary->fmax[i].fmax_mhz);
            record.worst_slack = summary->fmax[i].worst_slack;
        }
        records.push_back(record);
    }
    return records;
}

// ---- Results, annotation, Fmax report ---------------------------------------------------------------------------

t_tdc_accessories_timing_analysis_results tdc_make_best_timing_analysis_result() {
    t_tdc_accessories_timing_analysis_results result;
    const std::vector<STA_CORNER_SUMMARY> summaries = sta_get_corner_summaries();
    std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    // Without an analysis the defaults stand: a slack of INT_MAX, no failing endpoints and a
    // figure of merit of 0.
    if (!results) return result;
    std::vector<TDB_NODE*> endpoints;
    sta_get_timing_endpoints(endpoints);
    for (const STA_CORNER_RESULT& corner : results->corners()) {
        if (!corner.long_path) continue;
        for (const TDB_NODE* node : endpoints) {
            const STA_SLACK s = results->worst_node_slack(corner, true, *node);
            if (!s.valid()) continue;
            // The minimum runs over all long-path corners and endpoints together, so slacks of
            // 120, 0 and -30 give -30.
            result.worst_setup_slack = std::min(result.worst_setup_slack, s.slack);
            // Failures are counted per corner: an endpoint that fails in two corners adds two, and
            // a slack of exactly 0 does not count.
            if (s.slack < 0) ++result.setup_failing_endpoints;
        }
    }
    if (const std::optional<double> fmax = sta_mean_fmax_mhz(summaries)) result.figure_of_merit = *fmax;
    return result;
}

bool tdc_delay_module_annotate_delays_on_tdb_netlist(TDB_NETLIST* netlist, int analysis_type) {
    journal_record("tdc_delay_module_annotate_delays_on_tdb_netlist", std::to_string(analysis_type));
    if (netlist == nullptr) return false;
    pti_annotate_all_corners(*netlist, TSM_DESIGN::get_routing());
    return true;
}

void TDC_INCR::print_fmax_across_loaded_corners(const std::string& label, bool, bool) {
    journal_record("TDC_INCR::print_fmax_across_loaded_corners", label);
    for (const STA_CORNER_SUMMARY& summary : sta_get_corner_summaries()) {
        // Corners without a long-path analysis have no line in the report.
        if (!summary.long_path) continue;
        // Each corner's clocks are gathered into a single message, for example "label: Fmax in
        // corner: clk_a 250.00 MHz clk_b none", where clk_b has no constrained Fmax.
        std::string line = fmt::format("{}: Fmax in {}:", label, summary.model.get_debug_string());
        for (const STA_CLOCK_FMAX& f : summary.fmax)
            line += f.constrained ? fmt::format(" {} {:.2f} MHz", f.name, f.fmax_mhz) : fmt::format(" {} none", f.name);
        post_info(std::move(line));
    }
}

TDC_RACAD_RUN_FROM_SCRATCH_FLAG* TDC_RACAD_RUN_FROM_SCRATCH_FLAG::get_inst() {
    static TDC_RACAD_RUN_FROM_SCRATCH_FLAG flag;
    return &flag;
}
