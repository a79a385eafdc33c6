#pragma once
// The one implementation of the hold repair. It owns the change manager, the incremental-routing
// utilities and every table of one run, and is used on one thread; only the failing-arc
// collection spreads its per-edge work over oneTBB workers, which read shared state and write
// their own records.
//
// Internal errors name the source "fitter/tavro/tavro_spar". Members are protected so that tests
// can derive a scripted variant (the two virtual seams below) and inspect the tables.
#include "frame/tavro_component_source.h"
#include "hold_repair/tavro_ir_utils.h"
#include "hold_repair/tavro_spar.h"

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
class CMP_FACADE;
class DYGR_PLACE_INFO;
class GEN_STOPWATCH;
class TDB_CORNER_MANAGER;
class VCM;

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
// The history callback the slack allocator receives: an iterm's record of an earlier iteration.
using SPAR_HISTORY_CALLBACK = std::function<const ARC_INFO*(CDB_ATOM_ITERM*, int)>;
// The slack callback: (hold slack, setup slack) of an edge with the repair's adjustments.
using SPAR_SLACK_CALLBACK = std::function<std::pair<int, int>(TDB_EDGE*)>;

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
    // (never clears it) when no routable arc has a repairable hold failure.
    void populate_failing_arcs(bool& hold_clean, bool count_only);
    // The debug line of one slack that the analyser presents for the edge.
    void print_sta_slack(const TDB_EDGE* edge, const STA_SLACK_CALCULATOR_HELPER& helper) const;
    // The timing model of the corner as text; "<invalid>" for null.
    std::string corner_debug_string(const TDB_CORNER* corner) const;

protected:
    // ---- Seams (virtual so that a test can script them) --------------------------------------
    // One hold iteration: 0 too many arcs or a failed change, 1 go on, 2 done, 3 impossible.
    virtual int hold_iteration(int iteration);
    // The change manager's forest of the iterms re-routed with the iterm.
    virtual SPAR_ITERM_FOREST iterm_forest(CDB_ATOM_ITERM* iterm) const;

    void load_timing_models_and_do_dat();
    void run_timing_tamer();
    void apply_delay_chains_for_hold();
    void add_wireluts_for_hold();
    // The Fmax of every loaded corner under the label, the run's "Before"/"After" texts.
    void print_fmax(const char* label) const;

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

private:
    // The history table of an iteration in 0 .. m_iteration - 1 that the history holds; null
    // for an index at or past the history's size. Other indexes are the internal error.
    const SPAR_HISTORY_TABLE* history_table(int iteration, int line) const;
};
