#pragma once
// The static timing analyser: corner and path-type selection, full updates of the process's timing
// netlist (tsm_tdb.h) against the clock constraints (tsm_sta_constraints.h), slack calculators with
// their visitors, time borrowing, timing endpoints, per-corner summaries and cookies.
//
// A full update analyses the selected corners (by default every loaded corner: setup and hold, hold
// only in a hold-only corner), writes each edge's worst slack over what it analysed into the edge
// (INT_MAX: no constrained path) and publishes an immutable result. Slack calculators read the
// analyser's current result, whichever update made it: their iterations and helpers are const and
// safe from many threads at once without locks while no update runs. Updates run on the host
// thread; every update is a full recompute.
#include "ktl_small_vector.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_sta_engine.h"
#include "tsm/tsm_tdb.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMP_FACADE;

enum STA_DO_LONG_OR_SHORT_PATH_ANALYSIS : int {
    STA_LONG_PATH = 1,   // setup
    STA_SHORT_PATH = 2,  // hold
    STA_LONG_AND_SHORT_PATH = 3,
};

// Analysis types of a slack calculator, a mask.
enum STA_ANALYSIS_TYPE : unsigned {
    STA_ANALYSIS_SETUP = 1,
    STA_ANALYSIS_HOLD = 2,
    STA_ANALYSIS_RECOVERY = 4,  // not modelled: no slack of this type exists
    STA_ANALYSIS_REMOVAL = 8,   // not modelled
};

// Describes one slack during a visit.
class STA_SLACK_CALCULATOR_HELPER {
public:
    STA_SLACK_CALCULATOR_HELPER(const STA_CORNER_RESULT& corner, bool long_path, const STA_SLACK& slack,
                                const TDB_NODE* dst_node)
        : m_corner(&corner), m_long_path(long_path), m_slack(slack), m_dst_node(dst_node) {}
    // The slack in picoseconds; INT_MAX when there is none. The delay edge selects nothing.
    int compute_slack(TDB_DELAY_EDGE = TDB_RISE_OR_FALL) const { return m_slack.slack; }
    const TDB_TIMING_MODEL& get_timing_model() const { return m_corner->model; }
    const TDB_CORNER* get_internal_corner() const { return m_corner->corner; }
    bool is_long_path_analysis() const { return m_long_path; }
    int get_src_clock_id() const { return m_slack.src_clock; }  // negative: no clock
    int get_dst_clock_id() const { return m_slack.dst_clock; }
    // The relation of the clock pair (the time the path is given), 0 without clocks.
    int get_requirement() const { return m_slack.relation; }
    const TDB_NODE* get_dst_tdb_node() const { return m_dst_node; }

private:
    const STA_CORNER_RESULT* m_corner;
    bool m_long_path;
    STA_SLACK m_slack;
    const TDB_NODE* m_dst_node;
};

// The visitor interface; virtual slots in this order: on_slack, is_valid_slack, destructor.
class STA_SLACK_CALCULATOR_CALLBACK_BASE {
public:
    virtual void on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) = 0;
    virtual bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER&) { return true; }
    virtual ~STA_SLACK_CALCULATOR_CALLBACK_BASE() = default;
};

class STA_TQ2 {
public:
    // Sign-off slack: a slack with both clocks and a requirement.
    static bool is_valid_slack_for_signoff(const STA_SLACK_CALCULATOR_HELPER& helper);
    // As sign-off; the timing-driven compile reads the same slacks.
    static bool is_valid_slack_for_tdc(const STA_SLACK_CALCULATOR_HELPER& helper);
};

class STA_SLACK_CALCULATOR_SIGNOFF_CALLBACK_BASE : public STA_SLACK_CALCULATOR_CALLBACK_BASE {
public:
    bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override {
        return STA_TQ2::is_valid_slack_for_signoff(helper);
    }
};

// Presents the slacks of the analyser's current result (STA_DB_MGR::current_results); nothing while
// there is none.
class STA_SLACK_CALCULATOR {
public:
    // Chooses the analysis types (mask of STA_ANALYSIS_TYPE) and the models reported; by default
    // setup and hold in every analysed corner.
    void set_analysis_types(unsigned mask, const std::vector<TDB_TIMING_MODEL>& models, bool = true);
    // Presents each slack of the node (an endpoint: its worst data input) or edge per analysed
    // (model, path type, launch clock); a (model, path type) without any slack presents one
    // INT_MAX slack without clocks. The visitor's is_valid_slack filters what reaches on_slack.
    void iterate_over_node_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor, const TDB_NODE* node, bool = false,
                                  bool = true) const;
    void iterate_over_edge_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor, const TDB_EDGE* edge, bool = false) const;
    // The edge's slacks when it has any, else the slacks of its destination node.
    void iterate_over_node_or_edge_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor, const TDB_EDGE* edge,
                                          bool = true) const;

private:
    template <class SLACK_OF>
    void visit(const STA_RESULTS& results, STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor, const TDB_NODE* dst,
               const SLACK_OF& slack_of) const;
    bool wanted(const STA_CORNER_RESULT& corner) const;

    unsigned m_mask = STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD;
    std::vector<TDB_TIMING_MODEL> m_models;  // empty: every analysed model
};

// The clocks of the constraints with the timing node of each driver's output (-1 when the
// netlist has none), numbered in constraint order as the analysis numbers them.
std::vector<STA_CLOCK> sta_find_clocks(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK_CONSTRAINT>& constraints);

// sta_find_clocks kept for the next analysis of the netlist: found again only when the netlist
// (its serial), its structure or the constraints changed.
class STA_KNOWN_CLOCKS {
public:
    // The clocks of the netlist under the constraints; `found` tells whether they were found anew.
    const std::vector<STA_CLOCK>& of(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK_CONSTRAINT>& constraints,
                                     bool* found = nullptr);
    // The clocks the last call gave.
    const std::vector<STA_CLOCK>& last() const { return m_clocks; }
    // Whether clocks were found, and for which netlist (serial) and structure generation.
    bool is_known() const { return m_known; }
    uint64_t serial() const { return m_serial; }
    uint64_t structure_generation() const { return m_structure_generation; }

private:
    bool m_known = false;
    uint64_t m_serial = 0;
    uint64_t m_structure_generation = 0;
    std::vector<STA_CLOCK_CONSTRAINT> m_constraints;
    std::vector<STA_CLOCK> m_clocks;
};

// ---- Database manager --------------------------------------------------------------------------

class STA_TIMER_ENGINE {
public:
    // A new calculator (the caller owns it); before the first update it presents nothing.
    std::unique_ptr<STA_SLACK_CALCULATOR> create_slack_calculator() const;
    // A full update (sta_full_update_timing); the arguments select nothing.
    bool update_timing(bool = false, bool = false);
};

class STA_DB_MGR {
public:
    TDB_NETLIST* get_tdb_netlist() const;
    STA_TIMER_ENGINE* get_timer_engine() { return &m_engine; }
    // The mode operation (0, 1, 2): recorded in the call journal and kept.
    void set_mode(int mode);
    int get_mode() const { return m_mode; }
    bool get_ccpp() const { return m_ccpp; }
    void set_ccpp(bool on) { m_ccpp = on; }
    // The result of the latest full update; null before the first, once the timing netlist it
    // analysed is gone (deleted or replaced: the result reads that netlist) and once that netlist's
    // structure changed in place (the result's node and edge ids are no longer the netlist's).
    std::shared_ptr<const STA_RESULTS> get_results() const;
    // The same result without taking a share of it, for the many readers of a slack calculator:
    // valid until the next update.
    const STA_RESULTS* current_results() const;
    void set_results(std::shared_ptr<const STA_RESULTS> results) { m_results = std::move(results); }

private:
    STA_TIMER_ENGINE m_engine;
    std::shared_ptr<const STA_RESULTS> m_results;
    int m_mode = 0;
    bool m_ccpp = false;
};

STA_DB_MGR* sta_get_db_mgr();

// ---- Corners and path types --------------------------------------------------------------------------

// The compile's sign-off corners, the corners the closing summary reports: the loaded slow model
// first, with the flag the loaded fast (hold-only) model next, then the current part's other
// corners in catalogue order (hold-only ones only with the flag).
std::vector<TDB_TIMING_MODEL> sta_get_default_timing_models(bool include_hold_only, CMP_FACADE* cmp);
// Selects the corners analysed from now on, one path type per corner; false (nothing changes)
// when the lists differ in length or a corner is not loaded in the timing netlist.
bool sta_set_corners_for_analysis(const KTL_SMALL_VECTOR<TDB_CORNER*>& corners,
                                  const KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& path_types);
// By models: the models' corners are loaded when missing.
bool sta_set_corners_for_analysis(const std::vector<TDB_TIMING_MODEL>& models,
                                  const std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& path_types);
KTL_SMALL_VECTOR<TDB_CORNER*> sta_get_corners();
KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> sta_get_long_or_short_path_types();
// Back to the default selection.
void sta_reset_corners_for_analysis();
// The models of a chosen selection, loaded or not; empty under the default selection.
std::vector<TDB_TIMING_MODEL> sta_get_selected_models();

// ---- Updates ------------------------------------------------------------------------------------------

// Analyses the process's timing netlist; false without a timing netlist.
bool sta_full_update_timing();
// With a thread cap for the analysis (0: every core).
bool sta_full_update_timing_with_threads(int threads);
// The selected corners, each analysed only for the given path type where it has it (a quick
// setup or hold analysis); the selection stays.
bool sta_full_update_timing_of_path_type(STA_DO_LONG_OR_SHORT_PATH_ANALYSIS type);
void sta_recompute_scc_bypass_edge_delays();
void sta_mark_sccs_as_potentially_stale();
void sta_dont_ie_if_changes_unsupported_by_increm_update(bool on);
// What an incremental update of the analysed timing netlist needs: bit 4 when the netlist was
// rebuilt since the constraints were last applied to it (they must be read again), else bit 2 when
// its structure changed since (its strongly connected components may be stale); 0 when nothing
// was analysed yet or nothing changed. A value scripted in the journal answers instead.
inline constexpr unsigned STA_UPDATE_SCCS_STALE = 2;
inline constexpr unsigned STA_UPDATE_NEEDS_CONSTRAINTS = 4;
unsigned sta_get_incremental_updatability();
bool sta_did_sdc_check_current_snapsot();
// The data inputs of registers and the output ports, in node-id order.
void sta_get_timing_endpoints(std::vector<TDB_NODE*>& endpoints);

// ---- Time borrowing ----------------------------------------------------------------------------------

// For every long-path corner analysed: each time-borrowing register borrows what its setup needs,
// at most its pulse window and its clip limits; then a full update.
bool sta_compute_optimal_time_borrowing(bool = false);
// Empties the borrow database of every loaded corner: nothing borrows.
void sta_create_empty_borrow_db();
// The permission to run the Fmax time-borrowing flow: INI "sta_allow_bafmax" (default on).
bool sta_check_if_allow_bafmax_run(CMP_FACADE* cmp, bool = false);

// ---- Figures and summary --------------------------------------------------------------------------------

struct STA_CLOCK_FMAX {
    int clock_id = -1;
    std::string name;
    int32_t period_ps = 0;
    bool constrained = false;     // some same-clock register path exists
    int32_t worst_slack = 0;      // of the same-clock register paths
    // The period the worst path allows: period - worst slack, at least 1 ps; the period when not
    // constrained.
    int32_t achieved_period_ps = 0;
    double fmax_mhz = 0;          // 10^6 / achieved period
};
struct STA_CORNER_SUMMARY {
    TDB_TIMING_MODEL model;
    bool long_path = false, short_path = false;
    int32_t worst_setup = INT_MAX;  // over the endpoints' sign-off slacks
    int32_t worst_hold = INT_MAX;
    uint32_t hold_failing_endpoints = 0;
    std::vector<STA_CLOCK_FMAX> fmax;
    // Over the paths from and to top-level ports (INT_MAX: none); io_constrained when a port path
    // has a slack of either kind.
    bool io_constrained = false;
    int32_t io_worst_setup = INT_MAX;
    int32_t io_worst_hold = INT_MAX;
    // The pin paths no I/O delay constrains, and the longest of them (STA_NONE: none).
    STA_PIN_PATHS pin_paths;
    int32_t unconstrained_critical_path = STA_NONE;
};
// Per analysed corner in catalogue order, from the latest result; empty before the first update.
std::vector<STA_CORNER_SUMMARY> sta_get_corner_summaries();
// The worst setup slack over the setup corners of the latest analysis; none without one.
std::optional<int32_t> sta_worst_setup_slack();
// The geometric mean of the constrained clocks' Fmax in the first setup corner, if there is one.
std::optional<double> sta_mean_fmax_mhz(const std::vector<STA_CORNER_SUMMARY>& summaries);
// The host's closing lines: per corner its worst setup and hold slack, the endpoints failing
// hold, the worst slacks of the I/O paths, the longest unconstrained pin paths with the Fmax
// their critical path allows, and Fmax per clock.
std::vector<std::string> sta_summary_lines();

// ---- Cookies --------------------------------------------------------------------------------------------

// Deterministic hashes of the timing graph and of the slacks of the latest result.
uint64_t sta_debug_compute_incoming_tdb_netlist_cookie();
uint64_t sta_debug_compute_outgoing_slack_cookie();
void sta_debug_remember_last_traversal_settings();
// Restores the corner selection remembered last and runs a full update.
void sta_debug_restore_last_traversal_settings_and_refresh();
std::string sta_print_outgoing_cookie();
