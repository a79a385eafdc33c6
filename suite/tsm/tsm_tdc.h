#pragma once
// The timing-driven-compile accessories over the timing netlist, the delay annotator and the
// analyser: the atom-netlist taint manager, the clock utility, the Fmax report, the optional Tcl
// hook, the analysis-result summary and the re-annotation entry.
//
// Host thread only, except the clock utility's queries and the accessories' netlist pointer,
// which workers read while nothing changes.
#include "tsm/tsm_rtm.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CMP_FACADE;
class RTM_UTILITY;

// The options of a full timing analysis, copied, edited and handed back by the repair passes.
struct TDC_TIMING_ANALYSIS_OPTIONS {
    bool full_analysis = false;    // annotate every loaded corner before analysing
    bool racad_guardband = false;  // handed to the guardband override of the FTI flow
    int racad_mode = 0;            // 0 none, 1 new RACAD clock skews, 2 old RACAD clock skews
    int guardband_ps = 0;          // taken off every setup slack of the FTI flow
};

// The options of a RACAD run (a clock-skew aware analysis of the routed design).
struct TDC_RACAD_OPTIONS {
    bool update_clock_skews = false;
    bool report_results = false;
    bool router_mode = false;
};

// The analyser's parameter block: 29 printed values in this order of kinds (2 int, 2 float, 2 int,
// 2 float, 11 float, int, float, 7 bools, a name), then one unprinted setting.
struct TDC_TAN_PARAMETERS {
    int32_t setup_paths_reported = 1;
    int32_t hold_paths_reported = 1;
    float setup_uncertainty_ps = 0;
    float hold_uncertainty_ps = 0;
    int32_t max_borrow_rounds = 8;
    int32_t clock_count = 0;
    float data_derate = 1;
    float clock_derate = 1;
    std::array<float, 11> corner_derates{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t corner_count = 0;
    float load_share = 0.1f;
    bool analyse_setup = true;
    bool analyse_hold = true;
    bool analyse_recovery = false;
    bool analyse_removal = false;
    bool time_borrowing = true;
    bool clock_skew = true;
    bool ports_unconstrained = true;
    std::string name = "kormund_sta";
    bool report_per_corner = true;
};

// The settings of an update from the atom netlist.
struct TDC_UPDATE_SETTINGS {
    int32_t max_tainted_atoms = 1000;
    bool force_rebuild = false;
    std::array<int32_t, 3> unset_limits{-0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
};

// The summary of the latest analysis: two ints, then the figure of merit (the geometric mean of
// the slow corner's Fmax over the clocks with register paths, in MHz; 0 when none).
struct t_tdc_accessories_timing_analysis_results {
    int32_t worst_setup_slack = INT_MAX;
    int32_t setup_failing_endpoints = 0;
    double figure_of_merit = 0.0;
};

class TDC_ACCESSORIES {
public:
    enum INVOKE_MODE : int { INVOKE_MODE_DEFAULT = 0, INVOKE_MODE_PRE_FIT = 1, INVOKE_MODE_POST_FIT = 2, INVOKE_MODE_FINAL = 3 };
    // Edge-list masks of the fan-in walks (a node's fan-in under the mask).
    enum EDGE_LIST_MASK : int { EDGES_ALL = 0, EDGES_DATA = 1, EDGES_CELL = 3, EDGES_INTERCONNECT = 4, EDGES_CLOCK = 8 };

    // The process's timing netlist; null when there is none.
    TDB_NETLIST* get_tdb_netlist() const;
    void delete_tdb_netlist();
    // Drops the analyser's nodes and the timing assignments it holds on the timing netlist before
    // the utility is rebuilt (recorded).
    void delete_tan_utility_nodes_and_assignments();

    TDC_TIMING_ANALYSIS_OPTIONS get_timing_analysis_options() const { return m_options; }
    void set_timing_analysis_options(const TDC_TIMING_ANALYSIS_OPTIONS& options) { m_options = options; }
    // Annotates (with the full-analysis flag) and analyses; false without a timing netlist. While
    // the accessories hold their retiming utility (the RACAD state) the registers' clock skews,
    // scaled by its slack-map clock-solution scaling, go onto their clock edges.
    bool run_full_timing_analysis(const TDC_TIMING_ANALYSIS_OPTIONS& options);
    // Analyses the selected corners with the parameter block (recorded with the mode and the
    // block's booleans); a selected corner that is not loaded is loaded and annotated first.
    // False without a timing netlist.
    bool run_full_timing_analysis(int mode, const TDC_TAN_PARAMETERS& parameters, bool);
    const TDC_TAN_PARAMETERS& get_tan_parameters() const;

    // Brings the timing netlist in line with the atom netlist, re-annotates and analyses. The clock
    // constraints are read again unless unchanged since the last read and INI
    // internal_tdc_disable_skipping_of_read_sdc_dont_cache is off.
    bool update_from_atom_netlist(const TDC_UPDATE_SETTINGS& settings);
    void reset_before_new_racad();
    bool dump_tdb_netlist_to_file(const std::string& path, bool with_delays, bool = true) const;
    // Posts the Fmax of every analysed corner under the label when INI report_fmax_per_phase is on.
    void report_fmax_per_phase(const std::string& label) const;

    // The Tcl hook, on only when INI tdc_use_tcl_scripts is on: the file or text is evaluated in
    // the host's interpreter between the preparation and the finish. The outcome is not read.
    void prepare_tcl_hook();
    bool run_tcl_script_file(const std::string& file);
    bool run_tcl_script_text(const std::string& script);
    void finish_tcl_hook();

    // The retiming utility the FTI flow consults: none in this suite.
    RTM_UTILITY* get_rtm_utility_for_fti() const { return nullptr; }

    bool has_through_edge_filter() const { return !m_through_edges.empty(); }
    void clear_through_edge_filter() { m_through_edges.clear(); }
    void set_through_edge_filter(const std::vector<TDB_EDGE*>& edges);
    bool passes_through_edge_filter(const TDB_EDGE* edge) const;
    // The first fan-in edge of the node whose kind the mask selects; null when none.
    TDB_EDGE* first_fanin_edge(const TDB_NODE* node, EDGE_LIST_MASK mask) const;

    // The RACAD runs of the debugging flow, all recorded: a named report of the timing at a
    // phase, the set-up of the retiming utility the runs consult, the runs, and their closing. A
    // run that updates clock skews analyses the timing netlist and writes the registers' clock
    // skews onto their clock edges (tsm_sta_clock_skews.h); false when the analysis fails.
    void report_phase(const std::string& name, bool);
    // Recorded; makes the retiming utility through the engine library on the current fitter
    // environment's retiming environment when there is none yet (none without that environment).
    void setup_rtm_utility();
    RTM_UTILITY* get_rtm_utility() const { return m_rtm_utility.get(); }
    // Recorded; deletes the retiming utility.
    void release_rtm_utility();
    TDC_RACAD_OPTIONS get_racad_options() const { return m_racad_options; }
    bool run_racad(const TDC_RACAD_OPTIONS& options, bool);
    void finish_racad();

    // Around the report commands of the finalize stage (recorded): in between, the timing
    // analyser's panels go to the compile's timing-analyser report (the facade's report name).
    void prepare_for_reports(CMP_FACADE* cmp);
    void close_reports(CMP_FACADE* cmp);
    // The report name the panels go to; empty outside the preparation and the closing.
    const std::string& get_report_name() const { return m_report_name; }

    // A timing-report command of a pass: the preparation and the step's name are recorded; the
    // command is evaluated in the host's Tcl interpreter, and its error, when it fails, is printed
    // as a level-2 debug line of module "TDC". True when the command succeeded.
    void prepare_for_report_command();
    void set_report_step_name(const std::string& step_name, int);
    bool run_report_command(const std::string& command);

private:
    TDC_TIMING_ANALYSIS_OPTIONS m_options;
    TDC_RACAD_OPTIONS m_racad_options;
    std::set<int32_t> m_through_edges;
    uint64_t m_read_constraints_generation = UINT64_MAX;
    std::string m_report_name;
    std::unique_ptr<RTM_UTILITY> m_rtm_utility;
};

TDC_ACCESSORIES* tdc_get_accessories();

// Atoms changed since the timing netlist last reflected the atom netlist.
class TDC_ATOM_NETLIST_TAINT_MANAGER {
public:
    void taint_atom(uint32_t atom_id);
    // Every atom may have changed: the next update rebuilds the whole timing netlist.
    void taint_whole_netlist() { m_reflects = false; }
    const std::set<uint32_t>& get_tainted_atom_ids() const { return m_tainted; }
    void clear_tainted_atom_ids() { m_tainted.clear(); }
    bool tdc_reflects_atom_netlist_exactly() const { return m_reflects; }
    void indicate_tdc_reflects_atom_netlist_exactly() { m_reflects = true; }

private:
    std::set<uint32_t> m_tainted;
    bool m_reflects = false;
};

TDC_ATOM_NETLIST_TAINT_MANAGER* tdc_get_atom_netlist_taint_manager();

// One clock of the current corner: its id, the period its worst register path allows (the second
// field: the constraint period less that path's slack; the constraint period without register
// paths or without a setup analysis of the corner) and its Fmax.
struct TDC_CLOCK_RECORD {
    int32_t clock_id = -1;
    int32_t achieved_period_ps = 0;
    float fmax_mhz = 0;  // 0 without register paths of the clock
    int32_t worst_slack = INT_MAX;
};

// The clocks of the latest analysis.
class TDC_CLOCK_UTIL {
public:
    std::string get_clock_name(int clock_id) const;  // "" for an unknown id
    int32_t get_clock_period(int clock_id) const;     // 0 for an unknown id
    int get_num_clocks() const;
    // The clocks whose network reaches the node (a clock network node: its one clock).
    std::vector<int> get_clock_ids_at_node(const TDB_NODE* node) const;
    bool is_clock_node(const TDB_NODE* node) const { return !get_clock_ids_at_node(node).empty(); }
    // One record per clock for the current corner of the timing netlist.
    std::vector<TDC_CLOCK_RECORD> get_clock_records() const;
};

TDC_CLOCK_UTIL* tdc_get_clock_util();

t_tdc_accessories_timing_analysis_results tdc_make_best_timing_analysis_result();
// Brings the timing netlist in line with clock constraints read again, for a usage mode
// (recorded with the mode and the flag).
void tdc_update_tdb_netlist_after_read_sdc(int usage_mode, bool flag);
// Annotates every loaded corner of the netlist against the design's routing; the analysis
// type selects nothing. False for a null netlist.
bool tdc_delay_module_annotate_delays_on_tdb_netlist(TDB_NETLIST* netlist, int analysis_type);

enum TDC_PULSE_WIDTH_ENUM : int { TDC_PULSE_WIDTH_0 = 0, TDC_PULSE_WIDTH_1 = 1, TDC_PULSE_WIDTH_2 = 2 };

class TDC_INCR {
public:
    // Posts one info line per loaded corner with the Fmax of each clock, under the label.
    static void print_fmax_across_loaded_corners(const std::string& label, bool, bool);
};

// Whether the next RACAD analysis starts from scratch (set until unset).
class TDC_RACAD_RUN_FROM_SCRATCH_FLAG {
public:
    static TDC_RACAD_RUN_FROM_SCRATCH_FLAG* get_inst();
    bool is_set() const { return m_set; }
    void set() { m_set = true; }
    void unset() { m_set = false; }

private:
    bool m_set = true;
};
