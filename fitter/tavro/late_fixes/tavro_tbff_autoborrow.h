#pragma once
// Time-borrowing flip-flop (TBFF) optimisation. Zipi registers whose clock comes through the same
// pulse multiplexer (pmux) share a pulse-width level (0 to 2, configuration parameter 73). The
// optimisation lets the timing analyser compute the optimal borrow of time-borrowing registers;
// the full variant (family 50) also widens and tightens the pulse widths around it.
//
// Each export builds one object on its stack, runs it once and destroys it; nothing survives a
// call but the atoms' pulse widths, the timing netlist and the analyser's borrow database. The
// analyser's corner and path-type selection is the same after a run as before. Host thread only.
#include "ddb/ddb_dev_element.h"
#include "ktl_hash_lite.h"
#include "tavro_exports.h"
#include "tsm/tsm_sta.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDB_ATOM_NODE;
class CDB_RE_ROUTING;
class CUT_DEV_DYGR_DBCM_UTIL;
class CGA_INTERFACE;
class CMP_FACADE;
class DYGR_DIE_INFO;
class DYGR_ROUTE_INFO;
class FITCC_ENV;
class PTI_DELAY_ANNOTATOR;

// Chooses the variant that the family and the options select and runs it; does nothing when
// INI tavro_disable_optimal_borrow was on at load.
TAVRO_EXPORT void tavro_optimize_tbff(FITCC_ENV* env);
// Undoes what the optimisation changed; nothing when the borrow run is not permitted.
TAVRO_EXPORT void tavro_revert_tbff(FITCC_ENV* env);

// The variant of a run and whether the analysis-only variant skips the borrow computation.
enum class TBFF_VARIANT { HV, ANALYSIS_ONLY, HV_LE_FIX_UP_ONLY };
struct TBFF_CHOICE {
    TBFF_VARIANT variant;
    bool skip_optimization;
    bool operator==(const TBFF_CHOICE&) const = default;
};
// allowed: the borrow run is permitted; family_50: the internal family code is 50.
TBFF_CHOICE tbff_choose_variant(bool allowed, bool family_50, bool analysis_mode_only, bool fix_up_in_low_effort_mode);

// Makes the analyser analyse exactly these models, each for setup (long path).
void tbff_select_setup_analysis(const std::vector<TDB_TIMING_MODEL>& models);

inline constexpr int TBFF_PULSE_WIDTH_PARAMETER = 73;  // a register's TDC_PULSE_WIDTH_ENUM level

// Borrow of a register node in one corner (picoseconds).
struct TBFF_BORROW {
    int32_t rise = 0;
    int32_t fall = 0;
};

// The pulse that one level gives in one corner (picoseconds).
struct TBFF_PULSE_RANGE {
    int32_t lower = 0;
    int32_t upper = 0;
    bool operator==(const TBFF_PULSE_RANGE&) const = default;
};

using TBFF_CORNER_SLACKS = KTL_HASH_LITE<const TDB_CORNER*, int32_t>;
using TBFF_NODE_BORROWS = KTL_HASH_LITE<const TDB_CORNER*, TBFF_BORROW>;
// Corner -> pmux kind (0, 1) -> level (0 to 2) -> range.
using TBFF_LEVEL_RANGES = KTL_HASH_LITE<unsigned, TBFF_PULSE_RANGE>;
using TBFF_KIND_RANGES = KTL_HASH_LITE<unsigned, TBFF_LEVEL_RANGES>;
using TBFF_PULSE_VALUES = KTL_HASH_LITE<const TDB_CORNER*, TBFF_KIND_RANGES>;
// Routing top-level block -> gids.
using TBFF_BLOCK_GIDS = KTL_HASH_LITE<int, std::vector<DEV_GID>>;

// One register of a pmux group with its minimum hold slack per corner before widening and after
// opening. A copy duplicates both tables.
struct TBFF_REGISTER {
    TBFF_REGISTER(CDB_ATOM_NODE* atom, TDB_NODE* node, int32_t pmux_kind, int32_t pmux_id)
        : m_atom(atom), m_node(node), m_pmux_kind(pmux_kind), m_pmux_id(pmux_id) {}
    TBFF_REGISTER(const TBFF_REGISTER& other);
    TBFF_REGISTER(TBFF_REGISTER&&) noexcept = default;
    TBFF_REGISTER& operator=(TBFF_REGISTER other) noexcept;

    CDB_ATOM_NODE* m_atom;
    TDB_NODE* m_node;
    TBFF_CORNER_SLACKS m_hold_slack_before;
    TBFF_CORNER_SLACKS m_hold_slack_after;
    int32_t m_pmux_kind;  // 0: a pmux of element type 1929, 1: of type 282
    int32_t m_pmux_id;
};

// Timing set-up shared by all variants. The prerequisites hold when timing-driven compile is on
// and INI tavro_finalize_spar_flow and fit_finalize_runs_parasitics_hold_fixing (both default on)
// are; without them the object touches neither the timing netlist nor the device and runs
// nothing. With them, the constructor makes sure a timing netlist that reflects the atom netlist
// exists (reading it from the snapshot, else re-creating it). A missing suite object is an
// internal error named after it.
class TBFF_OPTIMIZATION_BASE {
public:
    explicit TBFF_OPTIMIZATION_BASE(FITCC_ENV* env);
    virtual ~TBFF_OPTIMIZATION_BASE();
    TBFF_OPTIMIZATION_BASE(const TBFF_OPTIMIZATION_BASE&) = delete;
    TBFF_OPTIMIZATION_BASE& operator=(const TBFF_OPTIMIZATION_BASE&) = delete;

    // Undoes what a run changed (when the prerequisites hold) and allows the next optimize.
    virtual void revert();
    // Runs the variant once; a second call without revert in between is an internal error.
    void optimize();

    bool prerequisites_met() const { return m_prerequisites_met; }
    TDB_NETLIST* netlist() const { return m_netlist; }

protected:
    virtual void run() = 0;
    virtual void undo() = 0;
    // The models the variant analyses.
    virtual std::vector<TDB_TIMING_MODEL> get_timing_models() = 0;

    // The variant's models, after annotating them all when one has no corner yet.
    std::vector<TDB_TIMING_MODEL> load_timing_models();

    FITCC_ENV* m_env = nullptr;
    CMP_FACADE* m_cmp_facade = nullptr;
    STA_DB_MGR* m_db_mgr = nullptr;
    STA_TIMER_ENGINE* m_timer_engine = nullptr;
    TDB_NETLIST* m_netlist = nullptr;
    TDB_CORNER_MANAGER* m_corner_manager = nullptr;
    std::unique_ptr<PTI_DELAY_ANNOTATOR> m_delay_annotator;
    bool m_prerequisites_met = false;
    bool m_already_ran = false;

private:
    void fetch_netlist_and_engine();
    void recreate_netlist();
};

// Computes the optimal borrow over the default setup corner, or, with skip_optimization, leaves
// nothing borrowing; changes no atom.
class TBFF_OPTIMIZATION_ANALYSIS_ONLY : public TBFF_OPTIMIZATION_BASE {
public:
    TBFF_OPTIMIZATION_ANALYSIS_ONLY(FITCC_ENV* env, bool skip_optimization)
        : TBFF_OPTIMIZATION_BASE(env), m_skip_optimization(skip_optimization) {}

    bool skip_optimization() const { return m_skip_optimization; }

protected:
    void run() override;
    void undo() override;
    std::vector<TDB_TIMING_MODEL> get_timing_models() override;

private:
    bool m_skip_optimization;
};

// The full optimisation of family 50: pmux groups, widening, optimal borrow, tightening and the
// hold check after opening. The constructor loads every default model, hold-only corners
// included, makes the one slack calculator and fills the pulse ranges of each corner.
class TBFF_OPTIMIZATION_HV : public TBFF_OPTIMIZATION_BASE {
public:
    // Collects the minimum hold slack per corner of the slacks it is shown.
    struct HOLD_SLACK_PER_CORNER_HELPER : STA_SLACK_CALCULATOR_CALLBACK_BASE {
        explicit HOLD_SLACK_PER_CORNER_HELPER(TBFF_CORNER_SLACKS* hold_slacks) : m_hold_slacks(hold_slacks) {}
        void on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override {
            return STA_TQ2::is_valid_slack_for_tdc(helper);
        }

        TBFF_CORNER_SLACKS* m_hold_slacks;
    };

    explicit TBFF_OPTIMIZATION_HV(FITCC_ENV* env);
    ~TBFF_OPTIMIZATION_HV() override;

    const std::vector<TDB_TIMING_MODEL>& timing_models() const { return m_timing_models; }
    const TBFF_PULSE_VALUES& pulse_values() const { return m_pulse_values; }
    const STA_SLACK_CALCULATOR* slack_calculator() const { return m_slack_calculator.get(); }
    bool has_pulse_width_0() const { return m_has_pulse_width_0; }

protected:
    void run() override;
    void undo() override;
    std::vector<TDB_TIMING_MODEL> get_timing_models() override;

    void init_pulse_values();
    void compute_optimal_borrow();

    // Pulse-mux groups. Appends to m_pmux_groups, m_pmux_to_pw and m_fix_up_registers the zipi
    // registers grouped by the pmux of their clock route (a routing top-level block's kind-0
    // groups merged under its first pmux; blocks with an unmodifiable group, and all blocks of a
    // partial recompile, left out), the levels and the modifiable registers that must take an
    // unmodifiable group's level.
    void find_pmux_groups();
    // The routing node of the pmux above `start` (kind 0: an element of type 1929; kind 1: of type
    // 282 above an element with more than one fan-in), or -1 with gid -1.
    int32_t find_pulse_mux(int32_t start, int32_t& kind, DEV_GID& gid) const;
    // The name of the routing top-level block of a routing node's element; "" when none.
    std::string get_block_name(int32_t re_id);

    // Widening: the minimum hold slack per corner of every grouped register, then each group
    // opened as far as those slacks allow (never narrowed), applied with the fix-up registers.
    void collect_hold_slacks();
    void widen_pulse_widths();
    // Writes each register's group level into its atom, then U2B2 and the timing netlist of the
    // changed atoms; a failed U2B2 run is an internal error.
    void apply_pulse_widths(const std::vector<TBFF_REGISTER>& registers);

    // Tightening: the borrow the analyser chose, then each group back to the narrowest level that
    // covers it.
    void collect_borrow_values();
    void tighten_pulse_widths();

    // Lowers, pass by pass, each group whose registers newly violate hold, until none does.
    void check_hold_after_opening();
    // Clips, in every analysed corner, the borrow of each register the database holds to the
    // largest pulse (micro delays 3 and 4) over the sources of its typed fan-in edges (0, 0 without
    // any); m_node_borrow takes the clip only where it lowered something.
    void clip_borrow(const std::vector<TBFF_REGISTER>& registers);

    CDB_RE_ROUTING* m_routing = nullptr;
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    bool m_has_pulse_width_0 = false;
    std::vector<TDB_TIMING_MODEL> m_timing_models;
    std::unique_ptr<STA_SLACK_CALCULATOR> m_slack_calculator;
    CGA_INTERFACE* m_cga = nullptr;
    DYGR_DIE_INFO* m_dygr_die_info = nullptr;
    KTL_HASH_LITE<const TDB_NODE*, TBFF_NODE_BORROWS> m_node_borrow;
    KTL_HASH_LITE<int32_t, std::vector<TBFF_REGISTER>> m_pmux_groups;
    KTL_HASH_LITE<int32_t, int32_t> m_pmux_to_pw;
    TBFF_PULSE_VALUES m_pulse_values;
    std::vector<TBFF_REGISTER> m_fix_up_registers;

private:
    const CUT_DEV_DYGR_DBCM_UTIL& dbcm_util();
    int block_of_gid(DEV_GID gid);
    const TBFF_BLOCK_GIDS& device_pmuxes_by_block();
    static std::string block_name(int instance);
    // The present level of a group; its pmux must have one.
    int32_t& group_level(int32_t pmux);
    // The distinct corners of m_timing_models, in model order.
    std::vector<const TDB_CORNER*> model_corners() const;
    // The ranges of a corner and pmux kind (the corner must have pulse values).
    TBFF_LEVEL_RANGES& level_ranges(const TDB_CORNER* corner, int32_t pmux_kind);
    // Short-path analysis of every model, timing updated, the calculator set to it.
    void select_hold_analysis();
    void measure_hold_slacks(const TDB_NODE* node, TBFF_CORNER_SLACKS& slacks);
    int widest_level_for(const TBFF_REGISTER& reg, int cur, const std::vector<const TDB_CORNER*>& corners);
    int register_pulse_need(const TBFF_REGISTER& reg, int cur, const std::vector<const TDB_CORNER*>& corners);
    // One pass of the hold check; true when it lowered a group.
    bool hold_check_pass();
    std::vector<TBFF_REGISTER> measure_new_hold_violations();
    TBFF_BORROW largest_source_pulse(const TDB_NODE* node, const TDB_CORNER* corner) const;

    std::unique_ptr<CUT_DEV_DYGR_DBCM_UTIL> m_dbcm_util;
    std::unique_ptr<TBFF_BLOCK_GIDS> m_device_pmuxes_by_block;  // taken at the first grouping
};

// The low-effort fix-up of family 50 when the borrow run is not permitted: modifiable zipi
// registers take the pulse width of the unmodifiable pmux group of their routing block; nothing
// borrows afterwards.
class TBFF_OPTIMIZATION_HV_LE_FIX_UP_ONLY : public TBFF_OPTIMIZATION_HV {
public:
    using TBFF_OPTIMIZATION_HV::TBFF_OPTIMIZATION_HV;

protected:
    void run() override;
    std::vector<TDB_TIMING_MODEL> get_timing_models() override;
};

// The six base ranges of a corner, by pmux kind then level.
using TBFF_PULSE_ROW = std::array<std::array<TBFF_PULSE_RANGE, 3>, 2>;
// The row of a model by its debug string, else for a model of kind 47 the hot row (100 C or
// more) or the cold row (0 C or less); any other model is an internal error.
const TBFF_PULSE_ROW& tbff_pulse_row(std::string_view debug_string, int32_t model_kind, int32_t temperature_c);
// A base range widened by the guardband percentages: the lower bound loses g_min percent
// (rounded toward zero), the upper bound gains g_max percent (rounded up). Saturated to 32 bits.
TBFF_PULSE_RANGE tbff_guardbanded_range(TBFF_PULSE_RANGE base, int g_min, int g_max);

// Stores the guardbanded ranges of a row as the corner's, replacing what the corner held.
void tbff_store_pulse_row(TBFF_PULSE_VALUES& values, const TDB_CORNER* corner, const TBFF_PULSE_ROW& row, int g_min,
                          int g_max);

// Raises the internal error of a pmux group that was seen modifiable and is now unmodifiable.
[[noreturn]] void tbff_pmux_changed_to_unmodifiable(int pmux_id);

// The level one fan-in edge needs: the present pulse's lower bound replaced by that of level 1
// (or 0) must still reach the borrow in use, capped at the edge's present micro delay.
int tbff_edge_pulse_need(int borrow, int micro_delay, int lower_0, int lower_1, int lower_present);
// Whether a hold slack after opening is a new violation in the corner: negative now, and zero or
// more before (a corner not measured before counts as 0).
bool tbff_new_hold_violation(const TBFF_CORNER_SLACKS& before, const TDB_CORNER* corner, int32_t after);
// The level a group with a new hold violation goes down to; an internal error when it cannot.
int tbff_tightened_level(int level, bool has_pulse_width_0);
