#pragma once
// The automatic multi-corner optimisation of I/O delay-chain settings, built on a delay-chain
// operation that has run, and the export that runs it after routing. Construction reads the
// switches and options that enable and shape the run; `work_new` builds the per-setting delay
// tables, measures the slack of the pins' edges once per corner and direction, searches the
// settings of each pin's chains (core-to-pin pass, then pin-to-core pass), re-annotates the
// changed atoms and reports the time spent. A disabled run succeeds without work.
#include "atm/atm_cga.h"
#include "db/db_cut_delay_chain.h"
#include "ddb/ddb_fdi_data.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "tavro_exports.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BIG_TIME;
class CDB_ATOM_NODE;
class CGA_INTERFACE;
class CUT_ATOM_IO;
class DEV_BASIC_INFO;
class FITCC_ENV;
class FITCC_MSGR;
class FITCC_TDC_UTILITY;
class FSAC_DELAY_CHAIN_UTIL_BODY;
class TDB_EDGE;
class TDB_NODE;
class TDC_ACCESSORIES;
struct OPTIMIZATION_ELEMENT;
struct OPTIMIZATION_GROUP;
struct TDB_EDGE_SLACK_INFO;
struct TAVRO_SLACK_INFO;

// The kind of timing edge an element acts on; only data edges exist.
enum TAVRO_TDB_EDGE_TYPE : int { TAVRO_TDB_EDGE_TYPE_DATA = 0 };

class TAVRO_EXPORT TAVRO_AUTO_DELAY_CHAIN_OP {
public:
    // The delay tables (tavro_auto_delay_chain_tables.h).
    struct AUTO_DELAY_CHAIN_VALUE;
    struct AUTO_DELAY_CHAIN_INFO;

    // Reads the switches, the enabling options and the device; internal errors for a missing
    // device, a missing I/O atom utility or an unknown high-fanout option value.
    TAVRO_AUTO_DELAY_CHAIN_OP(FITCC_ENV* env, TAVRO_DELAY_CHAIN_OP* delay_chain_op);
    ~TAVRO_AUTO_DELAY_CHAIN_OP();
    TAVRO_AUTO_DELAY_CHAIN_OP(const TAVRO_AUTO_DELAY_CHAIN_OP&) = delete;
    TAVRO_AUTO_DELAY_CHAIN_OP& operator=(const TAVRO_AUTO_DELAY_CHAIN_OP&) = delete;

    // The run; true when disabled, when no I/O edge exists, else the AND of the two passes.
    bool work_new();
    bool use_clk_delay_ctrl() const { return m_clk_delay_ctrl; }

private:
    friend class TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;  // tests
    using ELEMENT_KEY = std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>;
    using GROUP_KEY = std::pair<CDB_ATOM_NODE*, TAVRO_OPT_ELEMENT_GROUP_TYPE>;
    using FDI_CORNER_DELAYS = std::array<FDI_CELL_DELAY, 3>;  // absent until filled

    void read_enabling_options();

    // ---- Delay tables --------------------------------------------------------------------------
    void init_fdi_cell_delays();
    void build_auto_delay_chain_vec_new();
    AUTO_DELAY_CHAIN_INFO* build_delay_chain_info_vec_new(CGA_UINT_DATA_ENUM type);
    AUTO_DELAY_CHAIN_INFO* build_delay_chain_info_vec_for_clk_delay_ctrl(CGA_UINT_DATA_ENUM type);
    AUTO_DELAY_CHAIN_VALUE* build_delay_value(CGA_UINT_DATA_ENUM type, unsigned setting);
    AUTO_DELAY_CHAIN_INFO* get_delay_chain_info(CGA_UINT_DATA_ENUM type) const;
    unsigned get_max_delay_chain_setting(CGA_UINT_DATA_ENUM type) const;
    // The smaller (use_min) or larger transition delay of the setting for the atom's pad side in
    // the corner; 0 for a setting the table lacks. A null atom is an internal error.
    int get_dmf_value(CGA_UINT_DATA_ENUM type, unsigned setting, CDB_ATOM_NODE* atom, bool use_min, int corner);
    static void add_delays(AUTO_DELAY_CHAIN_VALUE* first, const AUTO_DELAY_CHAIN_VALUE* second);
    void delete_auto_delay_chain_vec();
    const FDI_CELL_DELAY* present_fdi_cell_delay(CGA_UINT_DATA_ENUM type, int corner) const;

    // ---- Elements and groups -------------------------------------------------------------------
    void build_optimization_elements();
    void build_optimization_elements_for_edge(TAVRO_OPT_ELEMENT_GROUP_TYPE group, TDB_EDGE* edge,
                                              const PLL_AFFECTED_TDB_EDGE* pll_edge);
    void get_optimization_elements_for_given_edge(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types,
                                                  TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool* need_oe_offset,
                                                  bool* is_oe_edge);
    bool skip_creating_optimization_element(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type);
    OPTIMIZATION_ELEMENT* build_optimization_element(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type,
                                                     TAVRO_OPT_ELEMENT_GROUP_TYPE group, TAVRO_TDB_EDGE_TYPE edge_type,
                                                     CDB_ATOM_NODE* atom);
    OPTIMIZATION_ELEMENT* is_there_existing_optimization_element(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type,
                                                                 CDB_ATOM_NODE* atom);
    TDB_EDGE_SLACK_INFO* build_tdb_edge_slack_info_for_given_edge(TDB_EDGE* edge, TAVRO_OPT_ELEMENT_GROUP_TYPE group);
    void update_optimization_elements_tdb_edge_lists();
    void build_optimization_groups();
    OPTIMIZATION_GROUP* build_optimization_group(OPTIMIZATION_ELEMENT* element, CDB_ATOM_NODE* atom);
    void identify_pin_to_core_optimization_groups_with_high_fanout_pins();
    bool is_edge_clock_source(TDB_NODE* node) const;
    bool has_user_option(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) const;
    unsigned get_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) const;
    // Whether the record (group) is in the list.
    static bool is_edge_in_vec_list(const TDB_EDGE_SLACK_INFO* record, const std::vector<TDB_EDGE_SLACK_INFO*>& list);
    static bool is_op_group_in_vec_list(const OPTIMIZATION_GROUP* group, const std::vector<OPTIMIZATION_GROUP*>& list);
    CDB_ATOM_NODE* resolve_element_atom(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom);
    void debug_skipped_chain(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom, const char* reason,
                             const char* last_line) const;

    // ---- Slack collection and annotation -----------------------------------------------------
    void perform_timing_corner_analysis(CUT_TIMING_MODEL model, int corner, FITCC_TDC_UTILITY* utility,
                                        TDC_ACCESSORIES* accessories, bool use_filter, TAVRO_OPT_ELEMENT_GROUP_TYPE group);
    void collect_slack_new(TAVRO_OPT_ELEMENT_GROUP_TYPE group, int kind, int corner);
    // The edge's slack; with the slack-file switch on and pin-to-core edges, token (a, b) of the
    // first line of "tavro_auto_dc.in" that names the edge's atoms.
    int get_wc_slack_of_edge(TDB_EDGE* edge, int a, int b, CGA_UINT_DATA_ENUM type, TAVRO_OPT_ELEMENT_GROUP_TYPE group) const;
    CDB_ATOM_NODE* get_dst_atom_of_edge(TDB_EDGE* edge) const;
    void incrementally_update_tainted_atoms();
    void test_incremental_a2t();
    void delete_slack_info_map();
    void process_optimization_cleanup();

    // ---- Setting search (tavro_auto_delay_chain_search.cpp) ---------------------------------
    // Searches every group of the direction in creation order; false when a setting write was
    // refused in any of them.
    bool process_optimization_groups(TAVRO_OPT_ELEMENT_GROUP_TYPE group);
    // Initialise, search (exhaustive, or branch-and-bound), family rule, assign, restore the
    // records to the chosen settings; false when a write was refused.
    bool process_optimization_group(OPTIMIZATION_GROUP* group);
    void process_optimization_group_initialize(OPTIMIZATION_GROUP* group);
    void load_worse_case_slack_for_optimization_element(OPTIMIZATION_ELEMENT* element) const;
    void restrict_optimization_element(OPTIMIZATION_ELEMENT* element, bool restrict_all) const;
    // Moves the element's tmp_setting and predicts the slacks of its records from the tables.
    void update_slack_info_for_optimization_group(OPTIMIZATION_ELEMENT* element, int old_setting, int new_setting);
    void process_optimization_group_evaulate_settings(OPTIMIZATION_GROUP* group);
    void process_optimization_group_accept_new_setting(OPTIMIZATION_GROUP* group);
    // Reset to the minimum, go to the best, or one odometer step; true when a setting changed.
    bool process_optimization_group_change_setting(OPTIMIZATION_GROUP* group, bool reset_to_min, bool set_to_best);
    void process_optimization_group_enforce_restrictions(OPTIMIZATION_GROUP* group) const;
    int convert_temp_setting_to_penalty(const OPTIMIZATION_GROUP* group) const;
    static int get_penalty_for_opt_element_setting(CGA_UINT_DATA_ENUM type, int setting);
    // Moves tmp_setting to the value with the slack update and, when verbose, the element line.
    bool move_tmp_setting(OPTIMIZATION_ELEMENT* element, int setting);
    void append_to_opt_element_file(const char* text) const;

    // ---- Assignment (tavro_auto_delay_chain_assign.cpp) --------------------------------------
    // Writes the chosen settings the group may change; false when a write was refused.
    bool process_optimization_group_assign_optimized_settings(OPTIMIZATION_GROUP* group);
    bool skip_pin_due_to_pll(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) const;
    // Writes only a change (and then marks the atom modified); the setter's answer.
    bool set_delay_chain(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, int value);
    bool set_best_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, unsigned setting);
    bool set_best_delay_chain_setting_new(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, unsigned setting);
    // The PLL types 414-418 are never used; every other type is the I/O atom utility's answer
    // (not used without a utility).
    bool is_delay_chain_used(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom, bool = false) const;
    int translate_delay_type(CGA_UINT_DATA_ENUM type) const;
    int translate_delay_value(unsigned setting) const;
    // The pad side as the delay-chain operation tells it; not for an atom that is no I/O atom; a
    // placed atom whose location names no pad is an internal error.
    bool is_horizontal_pad(CDB_ATOM_NODE* atom) const;

    // ---- Branch-and-bound and phase groups (tavro_auto_delay_chain_bnb.cpp) -----------------
    void process_optimization_group_determine_best_settings(OPTIMIZATION_GROUP* group);
    bool process_phase_optimization_group(OPTIMIZATION_GROUP* group);
    int process_optimization_group_get_worst_slack(const OPTIMIZATION_ELEMENT* element, bool flag) const;
    bool process_optimization_group_assign_closest_real_setting_to_ideal_phase(OPTIMIZATION_ELEMENT* element,
                                                                             const BIG_TIME& ideal);

    // ---- Dumps (tavro_auto_delay_chain_dumps.cpp) ----------------------------------------------
    void dump_optimization_info();
    void dump_optimization_timing_info(const std::string& name);
    void dump_optimization_timing_info_for_opt_element(const OPTIMIZATION_ELEMENT* element) const;
    void dump_atoms();

    FITCC_ENV* m_env;
    FITCC_MSGR* m_msgr = nullptr;
    const DEV_BASIC_INFO* m_dev_basic_info = nullptr;
    int m_family_enum = 0;
    int m_base_family_enum = 0;
    CUT_ATOM_IO* m_cut_atom_io_util = nullptr;
    FSAC_DELAY_CHAIN_UTIL_BODY* m_delay_chain_util_body = nullptr;
    CUT_DELAY_CHAIN_UTIL* m_cut_delay_chain_util = nullptr;
    TAVRO_DELAY_CHAIN_OP* m_delay_chain_op;
    CGA_INTERFACE* m_cga_interface = nullptr;
    int m_num_timing_corners = 0;
    std::array<CUT_TIMING_MODEL, 3> m_timing_corners{};
    std::vector<TDB_EDGE_SLACK_INFO*> m_tdb_edge_slack_infos;
    std::vector<OPTIMIZATION_ELEMENT*> m_optimization_elements;
    std::vector<OPTIMIZATION_GROUP*> m_optimization_groups;
    std::array<std::map<ELEMENT_KEY, TAVRO_SLACK_INFO*>, 2> m_slack_records;
    std::map<ELEMENT_KEY, OPTIMIZATION_ELEMENT*> m_element_map;
    std::map<GROUP_KEY, OPTIMIZATION_GROUP*> m_group_map;
    std::vector<AUTO_DELAY_CHAIN_INFO*> m_auto_delay_chain_infos;
    std::vector<CGA_UINT_DATA_ENUM> m_supported_user_chain_types;
    std::vector<CGA_UINT_DATA_ENUM> m_supported_auto_chain_types;
    std::vector<CGA_UINT_DATA_ENUM> m_supported_chain_types;
    std::set<CDB_ATOM_NODE*> m_oe_offset_atoms;
    std::set<CDB_ATOM_NODE*> m_oe_offset_atoms_without_slack;
    std::map<CGA_UINT_DATA_ENUM, FDI_CORNER_DELAYS> m_fdi_cell_delays;
    bool m_enabled = false;
    bool m_multi_corner = false;
    bool m_hold_time = false;
    bool m_clk_delay_ctrl = false;
    bool m_debug = false;
    bool m_verbose = false;
    bool m_verbose_optimizations = false;
    bool m_slack_file = false;
    bool m_test_incremental_a2t = false;
    bool m_has_pll_auto_delay_chain_support = false;
    bool m_set_pll_delay_chains = false;
    bool m_set_pll_phase_shift = false;
    bool m_use_b_and_b = false;
    bool m_set_t9_oe = false;
    int m_high_fanout_input_pin_mode = 0;
};

// Builds a delay-chain operation on the environment and, where the device has automatic delay
// chains (device boolean 53), runs the optimisation on it; true otherwise. On family 50 with
// enable_vd10_io_delay_chain off it only prints the workaround note and answers true.
TAVRO_EXPORT bool tavro_auto_delay_chain_work(FITCC_ENV* env);
