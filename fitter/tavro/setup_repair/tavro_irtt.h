#pragma once
// TAVRO_IRTT: the post-route timing tamer. One object per run: the stage builds it, calls `run`
// once and destroys it. It pins the timing analysis to the default slow model, measures the routed
// design, picks the setup-critical connections of every clock domain, lets the convergence
// iterations re-route them through its change manager and keeps the convergence number with the
// best figure of merit; it writes optional dumps before and after. The netlists, routing, corner
// manager, facade and accessories are borrowed; everything else is owned and dies with it.
#include "fitter/vcm/fitter_vcm.h"
#include "hold_repair/tavro_ir_utils.h"
#include "ktl_dense_hash.h"
#include "ktl_hash_lite.h"
#include "setup_repair/tavro_irtt_compile_memory.h"
#include "setup_repair/tavro_irtt_convergence.h"
#include "setup_repair/tavro_irtt_external.h"
#include "setup_repair/tavro_irtt_fti.h"
#include "setup_repair/tavro_irtt_forest.h"
#include "setup_repair/tavro_irtt_records.h"
#include "setup_repair/tavro_irtt_routing_info.h"
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_RE_ROUTING;
class CMP_FACADE;
class DYGR_ROUTE_INFO;
class TDB_CORNER;
class TDB_CORNER_MANAGER;
class TDB_NETLIST;
namespace HYDRA {
class IR_DELAY_UTILS;
}

// What one re-route pass rips up, and the tables the change manager routes it with.
struct IRTT_REROUTE_PLAN {
    std::vector<std::pair<CDB_ATOM_ITERM*, int>> reroute_iterms;  // (leaf, setup slack of its budgeted arc)
    VCM_IMPLEMENT_ARGS implement_args;  // only the budget and criticality tables filled
};

class TAVRO_IRTT {
public:
    // Takes its handles from the fitter environment, the current device and the timing services;
    // a missing device, die information, route information or timing netlist is an internal
    // error. Leaves the routing and the timing netlist untouched. Begins a run in the compile's
    // memory (a memory of its own when none is given): its dumps carry the run's number from the
    // second run on, and it takes the minimum-delay estimates that earlier runs kept.
    explicit TAVRO_IRTT(
        std::shared_ptr<IRTT_COMPILE_MEMORY> compile_memory = std::make_shared<IRTT_COMPILE_MEMORY>());
    virtual ~TAVRO_IRTT();
    TAVRO_IRTT(const TAVRO_IRTT&) = delete;
    TAVRO_IRTT& operator=(const TAVRO_IRTT&) = delete;

    // The whole pass. The analysed corners and path types are the same afterwards as before.
    void run();

    // Makes sure the corner manager holds the default slow model and restricts the analysis to
    // its setup paths.
    void load_default_timing_model_and_run_dat();
    // Full timing analyses through the accessories, with new, old or no RACAD clock skews.
    void run_timing_analysis_with_new_racad();
    void run_timing_analysis_with_old_racad();
    void run_timing_analysis_without_racad();
    // The accessories' Fmax report titled with the phase, under report_fmax_per_phase.
    void report_fmax_for_phase(const std::string& phase) const;
    // The smallest worst slack of the table; an empty table is an internal error.
    int get_worst_setup_slack(const IRTT_WNS_TABLE& worst_setup_slack_per_domain) const;
    // The sum of the candidate arcs' setup slacks, the no-slack values left out.
    int get_total_setup_slack() const;

    // ---- Convergence iterations ----------------------------------------------------------
    // Convergence number `iteration` (at least 1; `iteration_info` holds its entries 0 to
    // iteration - 1): re-routes every domain's chosen connections, times the routing, chooses the
    // connections of the next number and appends the entry of this one; appends nothing when the
    // re-route changed nothing.
    void run_convergence_iteration(int iteration, std::vector<IRTT_ITERATION_INFO>& iteration_info);

    // ---- Figures of merit ----------------------------------------------------------------
    // The raw figure of merit per domain against m_base_fom_pair_per_domain.
    IRTT_FOM_TABLE Compute_raw_fom_per_domain(const IRTT_SLACK_LISTS& slack_lists, const IRTT_WNS_TABLE& wns) const;
    // The mean ratio of m_new_fom_pair_per_domain over m_base_fom_pair_per_domain.
    float compute_fom() const;
    // The statistical figure of merit (MHz), sigma read from the INI at every call.
    double compute_stat_fom(const IRTT_SLACK_LISTS& slack_lists) const;
    // The FTI analysis; the outcome says whether FTI skipped it.
    IRTT_FTI_OUTCOME run_fti(const TDC_TIMING_ANALYSIS_OPTIONS& options);
    FTI_SYS::FLOW_OPTIONS build_fti_flow_options(const TDC_TIMING_ANALYSIS_OPTIONS& options) const;
    std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> build_fti_gb_parameters(const TDC_TIMING_ANALYSIS_OPTIONS& options) const;

    // The routing-information slots of an iterm (irtt_number_of_iterations + 1), made empty on
    // first use.
    IRTT_ROUTING_INFO_SLOTS& routing_info_slots(CDB_ATOM_ITERM* iterm);

    // ---- Candidate selection -------------------------------------------------------------
    // Both replace m_reroute_arcs_per_domain by the chosen connections per clock domain (each
    // domain's list in logical-port order by criticality, worst slack first by worst slack),
    // store every candidate's arc record in m_arc_info, and return every candidate's setup
    // slack per domain. By criticality: refreshes the utilities' timing first, gives every
    // candidate its criticality from its edge's slack ratio (or from the external slacks under
    // tavro_irtt_use_psyracad_slacks) in m_iterm_criticality_cache, and chooses those at or above
    // one threshold over all domains. By worst slack: uses the utilities as they are.
    IRTT_SLACK_LISTS find_reroute_arcs_and_cache_criticality();
    IRTT_SLACK_LISTS find_arcs_with_worst_setup_slacks();
    // The criticality threshold of the options over the list (which it reorders).
    float find_criticality_lower_limit(std::vector<float>& criticalities) const;

    // ---- External slacks -----------------------------------------------------------------
    // "psyracad_tlp_slacks.csv" and "psyracad_clock_domain_data.csv" of the current folder; a
    // missing file has no row, a bad row is skipped with a debug line. The clock-domain rows are
    // keyed by the current ids of the clocks they name; a row naming an unknown clock is skipped.
    void read_psyracad_tlp_slacks();
    void read_psyracad_clock_domain_data();

    // ---- Manual rip-up -------------------------------------------------------------------
    // The input terminals at the leaves below every routing node whose element is the wire
    // `gid` (negative, not -1); none for any other gid.
    void collect_manual_ripup_iterms(int gid);
    // Appends every collected iterm, with its m_arc_info record (made with the start values
    // when missing), to its domain's list of m_reroute_arcs_per_domain.
    void add_manual_ripup_arcs();

    // ---- Re-route of the chosen connections ---------------------------------------------
    // The merged change-manager forests of the entries' iterms, sorted by logical port.
    VCM_ITERM_FOREST build_iterms_forest(std::vector<IRTT_ARC_ENTRY> entries);
    // Re-routes the forest's connections under the plan's budgets: the new checkpoint after a
    // successful implement, else `checkpoint_id`, restored (a failed restore is an internal
    // error). `clock_domain` is only printed; `iteration` is the convergence number.
    virtual uint64_t reroute_forest(const VCM_ITERM_FOREST& forest, CLOCK_DOMAIN clock_domain, uint64_t checkpoint_id, int iteration);
    // The change manager's budget callback: budgets and criticality of every connection; true.
    bool get_dbs_and_crits_irtt_callback(std::vector<HYDRA::HYDRA_ITERM_INFO>& iterm_info_vec);
    float filter_criticality(float criticality) const;
    // Writes slot `iteration` of every re-routed iterm (slot 0 for an iterm met the first time).
    void record_routing_info(int iteration);
    // "irtt_routing_info.txt" (numbered from the compile's second run on) in the current folder;
    // nothing is reported when it cannot be written.
    void print_routing_info() const;

    // ---- Delay budgets and criticalities -------------------------------------------------
    // The connections of the forest worth re-routing, and every connection's budgets and
    // criticality; m_delay_budgets and m_iterm_criticality take the plan's tables.
    IRTT_REROUTE_PLAN find_iterms_to_reroute_with_delay_budgets(VCM_ITERM_FOREST forest);
    // Per leaf the (min_delay, max_delay) of its arc records, driver side first, up through the
    // unplaced zipi registers in front of it; (0, 100) for an iterm without a record.
    IRTT_DELAY_TABLE get_current_delays_from_arcs(VCM_ITERM_FOREST forest);
    // The sum of the cell delays in front of the iterm's timing node (internal error "node"
    // without one).
    int get_cell_delay(const CDB_ATOM_ITERM* iterm) const;
    // The data input of the zipi-marked register driving the iterm (internal errors
    // "source_oterm" and the register check otherwise).
    static CDB_ATOM_ITERM* get_zipi_data_iterm(const CDB_ATOM_ITERM* iterm);
    void perform_correlation_analysis(IRTT_DELAY_TABLE current_delays);

    // ---- Read-only views -----------------------------------------------------------------
    const KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<IRTT_ARC_ENTRY>>& reroute_arcs_per_domain() const {
        return m_reroute_arcs_per_domain;
    }
    const KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO>& arc_info() const { return m_arc_info; }
    const KTL::DENSE_HASH<CDB_ATOM_ITERM*, float>& iterm_criticality_cache() const { return m_iterm_criticality_cache; }
    const std::set<CDB_ATOM_ITERM*, ITERM_PORT_ORDER>& manual_ripup_iterms() const { return m_manual_ripup_iterms; }
    const IRTT_TLP_SLACK_TABLE& psyracad_tlp_slacks() const { return m_psyracad_tlp_slacks; }
    const IRTT_CLOCK_DOMAIN_TABLE& psyracad_clock_domain_data() const { return m_psyracad_clock_domain_data; }
    const IRTT_WNS_TABLE& psyracad_wns_per_domain() const { return m_psyracad_wns_per_domain; }

private:
    // The accessories' analysis options with the full-analysis and RACAD guardband flags on and
    // the RACAD mode (0 none, 1 new clock skews, 2 old clock skews).
    TDC_TIMING_ANALYSIS_OPTIONS full_analysis_options(int racad_mode) const;
    // One full analysis with those options.
    void run_full_timing_analysis(const char* bin_name, int racad_mode);
    // A new slack calculator, then the worst setup slack per clock domain.
    void refresh_ir_utils();
    // The slacks-by-TLP and worst-slack-by-clock-domain pair of a stage.
    void write_tlp_csv_pair(const char* stage, bool with_mindr, bool with_iterm_map) const;
    void dump_netlists_before_run() const;
    // The name a dump of this run is written under (IRTT_COMPILE_MEMORY::dump_name).
    std::string dump_name(const std::string& name) const { return m_compile_memory->dump_name(name); }
    void run_tcl_hook(bool refresh_slack_calculator);
    // Empties the manual rip-up's iterms, collects those of irtt_manual_ripup_node_gid and adds
    // them to the chosen connections.
    void apply_manual_ripup();
    // The FTI run when the selection or the figure of merit needs it, then the choice of the
    // connections to re-route and their slack lists; none (and no connection chosen) when FTI
    // skipped its analysis, which leaves no ratios to choose by.
    std::optional<IRTT_SLACK_LISTS> select_reroute_arcs();
    // The utilities' worst setup slack of every clock domain of the timing endpoints.
    IRTT_WNS_TABLE utilities_wns_table() const;
    // The table that drives a convergence number: the external one under
    // tavro_irtt_use_psyracad_slacks, else the utilities'.
    IRTT_WNS_TABLE domain_table() const;
    // Re-routes the chosen connections of every domain, worst domain first, one domain at a time
    // or merged into one forest; the checkpoint afterwards (`previous` when nothing changed).
    uint64_t reroute_domains(int iteration, uint64_t previous, const IRTT_WNS_TABLE& domain_table);
    // Appends the chosen entries of each domain's candidates to m_reroute_arcs_per_domain.
    void choose_by_criticality(const KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<IRTT_ARC_ENTRY>>& candidates,
                               float threshold);
    // The slack allocator over the forest on the pass table, written back into m_arc_info.
    void allocate_slacks(const VCM_ITERM_FOREST& forest, IRTT_ARC_TABLE& pass, int iteration);
    IRTT_SHARED_OF shared_tlp_iterms() const;
    // The budgets of one leaf into its segment vector; false when it is skipped.
    struct LEAF_CONTEXT;
    void budget_leaf(CDB_ATOM_ITERM* leaf, LEAF_CONTEXT& context);

protected:  // the tables, open to subclasses that inspect a pass
    // The outcome of the convergence section: every entry recorded and the one restored.
    struct CONVERGENCE_OUTCOME {
        std::vector<IRTT_ITERATION_INFO> entries;  // entry k: the routing after convergence number k
        int chosen_number = 0;
    };
    // The convergence section of the run, after the first selection with its slack lists: entry
    // 0, the convergence numbers, the choice of the best entry and the restore of its checkpoint
    // (a restore that fails is the internal error "VCM::restore_checkpoint failed").
    CONVERGENCE_OUTCOME run_convergence_section(const IRTT_SLACK_LISTS& slack_lists);
    // The figure of merit of entry `entry` (0: before any re-route) of the kind. Raw: entry 0 is
    // 1.0 (the base tables are made by the section), later entries refill
    // m_new_fom_pair_per_domain. Virtual so that a test can script the values.
    virtual double figure_of_merit(IRTT_FOM_KIND kind, int entry, const IRTT_SLACK_LISTS& slack_lists,
                                   const IRTT_WNS_TABLE& domain_table);

    CMP_FACADE* m_cmp = nullptr;
    DYGR_ROUTE_INFO* m_route_info = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    CDB_RE_ROUTING* m_routing = nullptr;
    TDB_CORNER_MANAGER* m_corner_manager = nullptr;
    TDB_TIMING_MODEL m_default_slow_model;
    TDB_CORNER* m_delay_corner = nullptr;
    TDC_ACCESSORIES* m_tdc_accessories = nullptr;
    std::shared_ptr<HYDRA::IR_DELAY_UTILS> m_ir_delay_utils;
    std::unique_ptr<VCM> m_vcm;
    int m_base_iteration = 0;
    std::set<CDB_ATOM_ITERM*, ITERM_PORT_ORDER> m_manual_ripup_iterms;
    IRTT_ROUTING_INFO_TABLE m_iterm_routing_info;
    IRTT_REROUTED_ITERMS m_rerouted_iterms;
    bool m_use_racad = false;
    std::optional<TAVRO_IR_UTILS> m_ir_utils;  // built in the constructor
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> m_iterm_criticality_cache;
    IRTT_FOM_TABLE m_base_fom_pair_per_domain;
    IRTT_FOM_TABLE m_new_fom_pair_per_domain;
    KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<IRTT_ARC_ENTRY>> m_reroute_arcs_per_domain;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> m_arc_info;
    std::shared_ptr<IRTT_COMPILE_MEMORY> m_compile_memory;  // the minimum-delay estimates among it
    IRTT_DELAY_TABLE m_delay_budgets;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> m_iterm_criticality;
    IRTT_TLP_SLACK_TABLE m_psyracad_tlp_slacks;
    IRTT_CLOCK_DOMAIN_TABLE m_psyracad_clock_domain_data;
    IRTT_WNS_TABLE m_psyracad_wns_per_domain;
    t_tdc_accessories_timing_analysis_results m_timing_result;
};
