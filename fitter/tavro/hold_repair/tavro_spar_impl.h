#pragma once
// The one implementation of the hold repair. It owns the change manager, the incremental-routing
// utilities and every table of one run, and is used on one thread; only the failing-arc
// collection spreads its per-edge work over oneTBB workers, which read shared state and write
// their own records.
//
// Internal errors name the source "fitter/tavro/tavro_spar". Members are protected so that tests
// can derive a scripted variant (the two virtual seams below) and inspect the tables.
#include "fitter/hydra/fitter_hydra_records.h"
#include "frame/tavro_component_source.h"
#include "hold_repair/tavro_ir_utils.h"
#include "hold_repair/tavro_spar.h"
#include "hold_repair/tavro_spar_tt_tracker.h"

#include "kgl_forest.h"
#include "ktl_dense_hash.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_RE_ROUTING;
class CDB_RE_ROUTING_INCREMENTAL_DB;
class CMP_FACADE;
class DYGR_PLACE_INFO;
class GEN_STOPWATCH;
class TDB_CORNER_MANAGER;
class VCM;
namespace HYDRA {
class IR_RESULT;
}

inline constexpr const char* TAVRO_SPAR_SOURCE = "fitter/tavro/tavro_spar";
#define SPAR_INTERNAL_ERROR(text) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_SPAR_SOURCE, text)

// A named list of router options for the change manager.
struct HYDRA_OPTION_SET {
    std::string name;
    std::vector<std::pair<std::string, std::string>> options;
};

// Per earlier iteration, the arc records keyed by the sink's logical port.
using SPAR_HISTORY_TABLE = KTL::DENSE_HASH<CDB_ATOM_LOGICAL_PORT, ARC_INFO>;
using SPAR_HISTORY_CACHE = std::vector<SPAR_HISTORY_TABLE>;
using SPAR_PORT_FOREST = KGL::FOREST<int, CDB_ATOM_LOGICAL_PORT>;
using SPAR_ITERM_FOREST = KGL::FOREST<int, CDB_ATOM_ITERM*>;
// An arc close to a hold violation: the iterm, and whether it cannot be re-routed.
using SPAR_NEAR_CRITICAL_ARCS = KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::pair<CDB_ATOM_ITERM*, bool>>;
// Per leaf iterm of a forest, one (min, max) delay pair per level of its path, the root's first.
using SPAR_DELAY_TABLE = KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>;

// The order of iterms by their logical ports; sibling lists of the re-route forests follow it.
struct SPAR_ITERM_PORT_ORDER {
    bool operator()(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) const;
};

// Called with the route ids of a torn-up routing, collects the connections of every torn-up net:
// (the net's driver, a sink), through the zipi-marked registers the net feeds, each register once.
class SPAR_RIPPED_UP_COLLECTOR {
public:
    // The difference of `db` must have been performed.
    SPAR_RIPPED_UP_COLLECTOR(const CDB_RE_ROUTING& routing, const CDB_RE_ROUTING_INCREMENTAL_DB& db);
    void operator()(int32_t route_id);

    std::vector<std::pair<CDB_ATOM_OTERM*, CDB_ATOM_ITERM*>> connections;  // in collection order

private:
    const CDB_RE_ROUTING& m_routing;
    KTL::DENSE_HASH<int32_t, int32_t> m_element_of_route;  // torn-up route id -> its element
};

// The sinks the driver's net reaches, through the zipi-marked registers it feeds (each passed
// once), in breadth-first fanout order.
std::vector<CDB_ATOM_ITERM*> spar_sinks_through_zipi_registers(CDB_ATOM_OTERM* driver);

// The history callback the slack allocator receives: an iterm's record of an earlier iteration.
using SPAR_HISTORY_CALLBACK = std::function<const ARC_INFO*(CDB_ATOM_ITERM*, int)>;
// The slack callback: (hold slack, setup slack) of an edge with the repair's adjustments.
using SPAR_SLACK_CALLBACK = std::function<std::pair<int, int>(TDB_EDGE*)>;

// The minimum budget of an affected arc raised to its failing arc's: the larger of the two set
// budgets; INT_MAX (not set) only when neither is set.
int32_t spar_raised_min_delay_budget(int32_t own, int32_t failing);

// The script handed to the timing accessories before every iteration.
inline constexpr const char* SPAR_PRE_ITERATION_SCRIPT = "irspar_pre_iteration.tcl";

// The connection into the iterm is driven by a zipi-marked register.
bool spar_driven_by_zipi_register(const CDB_ATOM_ITERM* iterm);

// The timing tamer's criticality of an arc with normalised setup slack `slack` when the largest
// seen is `largest_slack`: 0.4 + 0.5 ((S - s) / S)^4 with s clamped into 0 .. S, so that it lies
// in 0.4 .. 0.9; 0.9 when S is not positive.
float spar_tt_criticality(int32_t largest_slack, int32_t slack);

// The runtime notice: posts the information message once the watch has run past the next whole
// hour after `hours_reported`, and advances it to the hours elapsed.
void report_irspar_runtime(GEN_STOPWATCH& watch, int& hours_reported);

class TAVRO_SPAR_IMPL : public TAVRO_SPAR {
public:
    // Gathers the environment, device, timing netlist and corners of the run and builds the change
    // manager and the utilities; a missing device, slow-hot corner, die, place or route
    // information is an internal error.
    explicit TAVRO_SPAR_IMPL(int mode);
    ~TAVRO_SPAR_IMPL() override;
    TAVRO_SPAR_IMPL(const TAVRO_SPAR_IMPL&) = delete;
    TAVRO_SPAR_IMPL& operator=(const TAVRO_SPAR_IMPL&) = delete;

    bool run() override;

    // The router options of the hold iterations ("irspar") and of the timing tamer ("irspar-tt").
    static HYDRA_OPTION_SET get_hydra_options();
    static HYDRA_OPTION_SET get_hydra_tt_options();

    // ---- History of earlier iterations -------------------------------------------------------
    // The iterm's record of an earlier iteration (-1 gives null): saved under its logical port,
    // else, for an iterm on a routing element, derived through the saved forest and stored in the
    // history (create), else in the cache when one is given. Null when there is none.
    const ARC_INFO* get_historical_arc_info(CDB_ATOM_ITERM* iterm, int iteration, bool create, SPAR_HISTORY_CACHE* cache);
    // The record of the most recent earlier iteration that has one.
    const ARC_INFO* get_latest_historical_arc_info(CDB_ATOM_ITERM* iterm, bool create, SPAR_HISTORY_CACHE* cache);
    // The record that the saved forest of the iteration gives the iterm, through the change
    // manager's forest of the iterm; null when no leaf leads to one. Only reads shared state.
    const ARC_INFO* derive_historical_arc_info(CDB_ATOM_ITERM* iterm, int iteration) const;
    // For the slack allocator: a lookup without create and without cache.
    SPAR_HISTORY_CALLBACK history_callback();

    // ---- Arc timing and the failing arcs -----------------------------------------------------
    // The INI values of the arc timing, read once for many arcs.
    struct ARC_ADJUSTMENTS {
        bool debug_slacks;    // tavro_spar_debug_sta_slacks
        int setup_threshold;  // tavro_spar_setup_threshold
        int hold_guardband;   // tavro_spar_sta_hold_gb
        static ARC_ADJUSTMENTS read();
    };
    // The arc's timing with the repair's setup threshold and hold guardband applied; a slack of
    // INT_MAX or -INT_MAX stays as it is, the rest saturates to the int32 range.
    ARC_INFO& get_adjusted_arc_timing(ARC_INFO& out, TDB_EDGE* edge) const;
    ARC_INFO adjusted_arc_timing(TDB_EDGE* edge, const ARC_ADJUSTMENTS& adjustments) const;
    SPAR_SLACK_CALLBACK slack_callback() const;
    // Collects the failing arcs of the present timing over every timing edge; sets hold_clean
    // (never clears it) when no routable arc has a repairable hold failure. Virtual so that a test
    // can script the collections of a run.
    virtual void populate_failing_arcs(bool& hold_clean, bool count_only);
    // The debug line of one slack that the analyser presents for the edge.
    void print_sta_slack(const TDB_EDGE* edge, const STA_SLACK_CALCULATOR_HELPER& helper) const;
    // The timing model of the corner as text; "<invalid>" for null.
    std::string corner_debug_string(const TDB_CORNER* corner) const;

    // ---- Affected arcs and the re-route forest -----------------------------------------------
    // The record of the iterm in the present iteration; null when it has none.
    ARC_INFO* get_arc_info(CDB_ATOM_ITERM* iterm);
    // Adds the record of an iterm that has none: its adjusted timing, the budgets carried over
    // from earlier iterations, the setup attempts of its latest record, goal MAINTAIN.
    ARC_INFO* add_affected_arc(CDB_ATOM_ITERM* iterm);
    // From the selected arcs, adds every arc that moves with them and builds, numbers and links
    // the re-route forest; in tt_mode without the LUT tear-up and the rip-up below a long wire.
    void gather_affected_arcs(bool tt_mode);
    // The re-route orders: hold repair by zipi depth, then the larger minimum budget first; the
    // timing tamer by normalised setup slack. Ties go by logical port.
    bool hold_reroute_before(CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b);
    bool tt_reroute_before(CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b);

    // ---- Delay budgets -------------------------------------------------------------------------
    // One (min, max) budget pair per group of forest connections that share their routing.
    void calculate_delay_budgets();
    void set_group_delay_budgets(const std::vector<CDB_ATOM_ITERM*>& group);
    // For the change manager: per forest leaf, the budget pairs of its path, the root's first.
    SPAR_DELAY_TABLE collect_forest_delay_budgets();
    // Keeps the selected records and the forest, by logical port, as this iteration's history.
    void save_iteration_history();

    // ---- The timing tamer ----------------------------------------------------------------------
    // Records every routed, re-routable connection edge in the affected arcs and chooses (selected
    // 1; 2 examined) the setup-critical ones; raises m_max_tt_setup_slack.
    void populate_setup_critical_arcs();
    // Budgets and criticalities of every root-to-leaf path of the re-route forest.
    void calculate_tt_delay_budgets();
    // Budgets one path (root first) and copies the leaf's to the iterms sharing its routing;
    // returns those iterms, none when the root arc is filtered.
    std::vector<CDB_ATOM_ITERM*> budget_reroute_path(std::vector<CDB_ATOM_ITERM*> path);
    // Budgets and criticality of connections the router tears up on its own; always true.
    bool auto_ripup_callback(std::vector<HYDRA::HYDRA_ITERM_INFO>& infos);
    // The forest's connections by arc count and setup-failing arcs, as debug lines.
    void dump_zipi_statistics();
    // The sum over the clocks of each clock's lowest Fmax (MHz) over the loaded corners; the
    // current corner is restored. 0 without corners.
    float estimate_fmax();
    // One iteration: 0 the change failed and was taken back, 1 re-routed, 2 nothing to do.
    int timing_tamer_iteration(int iteration);
    // The figure of merit, hold slack and checkpoint of the present state.
    TT_ITERATION_RECORD tt_state_record(int iteration);
    bool tt_hold_aware() const { return m_tt_hold_aware; }

    // ---- Router delays -------------------------------------------------------------------------
    // The router's present delays of the forest's connections, written into the records' delays
    // under tavro_spar_use_hydra_delays, printed next to the analyser's under the correlation dump.
    void get_existing_hydra_delays();
    // The delays the router achieved, into the records of the forest and of the connections the
    // router tore up on its own; the latter join the forest.
    void record_achieved_hydra_delays(const HYDRA::IR_RESULT& result);

protected:
    // ---- Seams (virtual so that a test can script them) --------------------------------------
    // One hold iteration: 0 too many arcs or a failed change, 1 go on, 2 done, 3 impossible.
    virtual int hold_iteration(int iteration);
    // The change manager's forest of the iterms re-routed with the iterm.
    virtual SPAR_ITERM_FOREST iterm_forest(CDB_ATOM_ITERM* iterm) const;
    // The change manager's present delays of the forest's leaves.
    virtual void present_delays(SPAR_DELAY_TABLE& table) const;
    // The router's achieved delays of one connection.
    virtual HYDRA::CONNECTION_RESULT achieved_delays(const HYDRA::IR_RESULT& result, const CDB_ATOM_OTERM* driver,
                                                     const CDB_ATOM_ITERM* sink) const;
    // The other iterms below the leaf's routing wire.
    virtual std::vector<CDB_ATOM_ITERM*> shared_tlp_iterms(CDB_ATOM_ITERM* iterm) const;
    // The arc timing of an edge as the analyser presents it, without the repair's adjustments;
    // the delay-chain and wire-LUT passes read it.
    virtual ARC_INFO unadjusted_arc_timing(TDB_EDGE* edge) const;
    // The period (ps) of every clock in the current corner, as the clock utility reports it.
    virtual std::vector<int32_t> clock_periods() const;
    // The achieved delays of one connection the router tore up, from the sink back through the
    // zipi registers in front of it, one entry per segment; its forest joins the re-route forest.
    void record_ripped_up_connection(const HYDRA::IR_RESULT& result, CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* sink);

    void load_timing_models_and_do_dat();
    void run_timing_tamer();
    void apply_delay_chains_for_hold();
    void add_wireluts_for_hold();
    // One wire-LUT transaction: the cell in front of the iterm and of the sinks sharing its
    // routing, placed at the sink's tile or else the driver's, implemented; kept on success,
    // otherwise taken back. True when the cell was kept.
    bool insert_wirelut(CDB_ATOM_ITERM* iterm);
    // The Fmax of every loaded corner under the label, the run's "Before"/"After" texts.
    void print_fmax(const char* label) const;
    // The setup report of every clock, through the timing accessories' Tcl.
    void print_timing_report() const;
    // Empties the history of earlier iterations; the iteration count starts again at 0.
    void release_iteration_history();

    int m_mode;
    CMP_FACADE* m_cmp = nullptr;
    DEV_FAMILY_ENUM m_family_enum{};
    DEV_FAMILY_ENUM m_base_family_enum{};
    CDB_RE_ROUTING* m_routing = nullptr;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    TDB_CORNER_MANAGER* m_corner_manager = nullptr;
    DYGR_PLACE_INFO* m_place_info = nullptr;
    DYGR_ROUTE_INFO* m_route_info = nullptr;
    std::vector<TDB_TIMING_MODEL> m_timing_models;
    std::shared_ptr<HYDRA::IR_DELAY_UTILS> m_ir_delay_utils;
    std::unique_ptr<VCM> m_vcm;
    TAVRO_IR_UTILS m_ir_utils;
    bool m_tt_hold_aware = false;
    float m_hold_setup_delay_ratio = 1.0f;
    TDB_CORNER* m_slow_hot_corner = nullptr;
    bool m_hold_clean_reached = false;
    int m_iteration = 0;
    bool m_tt_mode = false;
    int m_max_tt_setup_slack = 0;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> m_affected_arcs;
    std::vector<SPAR_HISTORY_TABLE> m_historical_arcs;
    std::vector<SPAR_PORT_FOREST> m_historical_reroute_forests;
    SPAR_ITERM_FOREST m_reroute_forest;
    SPAR_NEAR_CRITICAL_ARCS m_near_critical_arcs;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int32_t> m_non_routable_arcs;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int32_t> m_large_hold_failure_arcs;

    // The routing node below which the seed's neighbours are ripped up with it; -1 for none.
    int32_t rip_up_root(CDB_ATOM_ITERM* seed, const ARC_INFO& arc, bool tt_mode) const;

private:
    SPAR_ITERM_FOREST sorted_iterm_forest(CDB_ATOM_ITERM* iterm) const;
    static void merge_into(SPAR_ITERM_FOREST& destination, const SPAR_ITERM_FOREST& source);
    // Merges the forests of the sinks below the node and notes the seed as their failing arc.
    void rip_up_below(int32_t root, CDB_ATOM_ITERM* seed, SPAR_ITERM_FOREST& forest,
                      KTL::DENSE_HASH<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*>& affected_to_failing);
    void number_reroute_forest();
    void link_shared_tlp_rings();
    int32_t hold_guardband() const;
    int32_t min_delay_budget_of(const ARC_INFO& arc, const ARC_INFO* previous) const;
    int32_t max_delay_budget_of(const ARC_INFO& arc, const ARC_INFO* previous) const;
    void print_min_delay_probes() const;

    // ---- The hold iteration's steps ----------------------------------------------------------
    // Empties the iteration's tables, releasing their storage; the too-large arcs stay.
    void release_iteration_tables();
    // The result when the iteration re-routes nothing: done, unless hold fails again after a
    // hold-clean state, so that the run's final collection decides on the revert.
    int nothing_left_to_reroute(bool hold_clean) const;
    // With no repairable arc left: the warnings and report tables of the unrepairable ones.
    int report_unrepairable_arcs();
    // Destination TLPs plus unmapped iterms of the selected arcs above tavro_spar_max_arcs_per_iter.
    bool exceeds_arc_limit() const;
    // Every affected arc takes at least the minimum budget of the failing arc it moves with.
    void raise_affected_min_delay_budgets();
    // The forest's leaf iterms in leaf order, sorted by the hold re-route order where it applies.
    std::vector<CDB_ATOM_ITERM*> hold_reroute_order();
    // Marks the unfiltered leaves for re-routing; the number marked.
    int mark_hold_reroutes();
    // Re-routes the marked leaves under their budgets; keeps the outcome or undoes it.
    int implement_hold_reroutes(bool hold_clean);
    void record_ripped_up_delays(const HYDRA::IR_RESULT& result);
    // Re-routes the budgeted forest leaves with their criticalities; keeps the outcome or takes it
    // back.
    int implement_tt_reroutes();

    // The history table of an iteration in 0 .. m_iteration - 1 that the history holds; null
    // for an index at or past the history's size. Other indexes are the internal error.
    const SPAR_HISTORY_TABLE* history_table(int iteration, int line) const;
};
