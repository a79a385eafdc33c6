#pragma once
// The I/O delay-chain operation: one object per series of steps, built on the run's environment.
// Construction reads the device (family, speed grade, delay-chain booleans), makes the I/O atom
// utility, the delay-chain utility body and the netlist delay-chain utility of the base family,
// and fixes the chain types a user may set, those the automatic selection may set, and their
// union (user types first). Each step of `work` answers whether it succeeded; the messages a step
// collects are posted before its result line. The object owns its utilities and records and
// cannot be copied.
#include "atm/atm_cga.h"
#include "tavro_exports.h"

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CGA_INTERFACE;
class CUT_ATOM_IO;
class CUT_DELAY_CHAIN_UTIL;
class DEV_BASIC_INFO;
class DEV_PAD;
class FITCC_ENV;
class FITCC_MSGR;
class FSAC_DELAY_CHAIN_UTIL_BODY;
class TDB_EDGE;
class TDB_NODE;
class TDC_ACCESSORIES;

// Records of the timing-driven selection and the automatic optimiser (the operation owns them).
struct TAVRO_SLACK_INFO;
struct TAVRO_AUTO_DELAY_CHAIN_INFO;
struct TAVRO_AUTO_DELAY_CHAIN_VALUE;

// The kinds of chains an edge is searched for.
enum TAVRO_OPT_ELEMENT_GROUP_TYPE : int {
    TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN = 0,
    TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN = 1,
    TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN = 2,
    TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT = 3,
};

// The PLL phase-shift pseudo chain: it has no delay table and takes no user setting.
inline constexpr CGA_UINT_DATA_ENUM TAVRO_PLL_PHASE_SHIFT_CHAIN = 418;

// A timing edge that PLL delay chains or phase shifts affect: the atoms whose chains act on it,
// each with its relationship code (-1: invalid); the two vectors have the same length.
struct PLL_AFFECTED_TDB_EDGE {
    TDB_EDGE* edge = nullptr;
    std::vector<CDB_ATOM_NODE*> atoms;
    std::vector<int32_t> relationships;
};

class TAVRO_EXPORT TAVRO_DELAY_CHAIN_OP {
public:
    enum DELAY_CHAIN_STEP : int {
        READ_USER_SETTING = 0,
        READ_USER_SETTING_WITH_WARNINGS = 1,
        VALIDATE_CHAIN_TO_ITSELF = 2,
        VALIDATE_CHAIN_TO_OTHERS = 3,
        PACKAGE_SKEW_COMPENSATION = 4,
        NETLIST_FLOW_LEGALITY_CHECK = 5,
        PLL_BASIC_DELAY_CHAINS = 6,
        AUTO_DELAY_CHAIN = 7,
        RESOLVE_USING_ESTIMATE_TIMING = 8,
        DUMP_ATOMS = 9,
    };

    explicit TAVRO_DELAY_CHAIN_OP(FITCC_ENV* env);
    ~TAVRO_DELAY_CHAIN_OP();
    // Copies would delete the owned utilities twice.
    TAVRO_DELAY_CHAIN_OP(const TAVRO_DELAY_CHAIN_OP&) = delete;
    TAVRO_DELAY_CHAIN_OP& operator=(const TAVRO_DELAY_CHAIN_OP&) = delete;

    // Runs one step; a value outside 0-9 is an internal error. On family 50 with
    // enable_vd10_io_delay_chain off every step only prints the workaround note and succeeds.
    bool work(DELAY_CHAIN_STEP step);
    // Writes the atom netlist to "<project name>.dly" through the suite's atom dumper.
    void dump_atoms();

    const std::vector<CGA_UINT_DATA_ENUM>& get_supported_user_chain_types() const { return m_supported_user_chain_types; }
    const std::vector<CGA_UINT_DATA_ENUM>& get_supported_auto_chain_types() const { return m_supported_auto_chain_types; }
    const std::vector<CGA_UINT_DATA_ENUM>& get_supported_chain_types() const { return m_supported_chain_types; }
    std::vector<TDB_EDGE*>* get_thru_edges() { return &m_thru_edges; }
    std::vector<TDB_EDGE*>* get_pin_to_core_edges() { return &m_pin_to_core_edges; }
    std::vector<TDB_EDGE*>* get_core_to_pin_edges() { return &m_core_to_pin_edges; }
    std::unordered_map<int32_t, PLL_AFFECTED_TDB_EDGE>* get_pll_edges() { return &m_pll_edges; }
    std::unordered_map<int32_t, PLL_AFFECTED_TDB_EDGE>* get_pll_phase_edges() { return &m_pll_phase_edges; }
    std::set<CDB_ATOM_NODE*>* get_extra_obuf_atoms() { return &m_extra_obuf_atoms; }
    bool has_pll_auto_delay_chain_support() const { return m_has_pll_auto_delay_chain_support; }
    bool get_set_pll_delay_chains() const { return m_set_pll_delay_chains; }
    bool get_set_pll_phase_shift() const { return m_set_pll_phase_shift; }
    bool get_set_t9_oe() const { return m_set_t9_oe; }
    bool get_set_t9_oe_on_unconstrained_pins() const { return m_set_t9_oe_on_unconstrained_pins; }

    // The display name of a chain type; "Illegal" for a type without one.
    static const char* get_delay_chain_type_name(CGA_UINT_DATA_ENUM type);

    // ---- Setting access ----------------------------------------------------------------------
    unsigned get_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type);
    bool set_delay_chain(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, int value);
    // The netlist utility's default for the chain, given the pad of the atom's exact location
    // constraint (source 7) and the side of its pad.
    unsigned get_default_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type);
    bool has_user_option(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type);
    // The PLL types 414-418 are never used; every other type is the I/O atom utility's answer
    // (not used without a utility or for a type it does not know).
    bool is_delay_chain_used(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom, bool = false);
    bool is_legal_value_for_chain(CGA_UINT_DATA_ENUM type, unsigned value, bool = false);
    bool is_valid_atom_delay_chain_pair(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type);
    // The side of the die of the atom's pad: of its placement, else of its pin-location
    // constraint (a column or row range reaching the first or last column or row counts).
    bool is_horizontal_pad(const CDB_ATOM_NODE* atom);
    bool is_vertical_pad(const CDB_ATOM_NODE* atom);

    // ---- User settings and their validation --------------------------------------------------
    // Copies the users' assignments onto the I/O atoms: a missing value gives a used chain its
    // default, a value above the maximum the default (with a warning when warn), an in-range
    // value is applied. Atoms that the atom-modification checker protects are left alone.
    bool read_user_setting(bool warn);
    // Out-of-range settings: errors (as_error) or warnings with the default put back.
    bool validate_chain_to_itself(bool as_error);
    // Nonzero settings on chains the pin does not use: errors (as_error, stopping before the next
    // atom) or warnings with the setting cleared.
    bool validate_chain_to_others(bool as_error);
    bool do_netlist_flow_legality_check();
    bool validate_single_delay_chain_assignment(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, unsigned value,
                                                bool apply, bool as_error, bool report);
    void issue_delay_type_error_message(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom);
    void issue_delay_type_warning_message(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom);
    void issue_delay_value_error_message(CGA_UINT_DATA_ENUM type, unsigned value, CDB_ATOM_NODE* atom);
    void issue_delay_value_warning_message(CGA_UINT_DATA_ENUM type, unsigned value, CDB_ATOM_NODE* atom);

    // ---- DQ and DQS pins -------------------------------------------------------------------
    bool is_dq(const CDB_ATOM_NODE* atom);
    bool is_dqs(const CDB_ATOM_NODE* atom);
    // Kept while it has one entry per atom id up to the design's largest; rebuilt otherwise.
    void init_bool_atom_is_dqs_vec();

    // ---- Timing edges and the chains that delay them -------------------------------------------
    // The device's model (property or legacy) decides the rules; a missing end is an internal error.
    bool is_pin_to_core(TDB_EDGE* edge);
    // As is_pin_to_core, but an edge into an atom of an excluded kind is not one (unless the atom
    // is an input or I/O register or uses the alternate input chain).
    bool is_pin_to_core_new(TDB_EDGE* edge);
    bool is_core_to_pin(TDB_EDGE* edge);
    // The I/O atom that carries a chain of the type on the edge; null when none.
    CDB_ATOM_NODE* get_io_atom(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type);
    // The one chain of a direction on devices with one chain per path; -1 when none fits.
    CGA_UINT_DATA_ENUM get_pin_to_core_delay_chain_type(TDB_EDGE* edge);
    CGA_UINT_DATA_ENUM get_core_to_pin_delay_chain_type(TDB_EDGE* edge);
    // Append the chains of the edge for the direction (or the PLL chains).
    void get_pin_to_core_delay_chain_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types);
    void get_pin_to_core_delay_chain_type_vec_new(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types);
    void get_core_to_pin_delay_chain_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types,
                                              bool* need_oe_offset = nullptr, bool* is_oe_edge = nullptr);
    void get_pll_delay_chain_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types);
    void get_pll_phase_shift_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types);
    // Replace `types` by the chains of the group on the edge, less those of DQ and DQS pins.
    void get_delay_chain_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types, TAVRO_OPT_ELEMENT_GROUP_TYPE group);
    void get_delay_chain_type_vec_new(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types,
                                      TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool* need_oe_offset, bool* is_oe_edge);
    // A node fed by a clock node; an edge among its destination's clock edges; a keeper node.
    bool is_clock_source(TDB_NODE* node);
    bool is_clock_edge(TDB_EDGE* edge);
    bool is_desired_node(TDB_NODE* node);
    // Collect the pin-to-core and core-to-pin edges of the accessories' timing netlist in id order;
    // with use_filter they become the analysis's through-edge filter.
    void init_tdb_edges_for_processing(TDC_ACCESSORIES* accessories, bool use_filter);
    void init_tdb_edges_for_processing_new(TDC_ACCESSORIES* accessories, bool use_filter);
    // Drops invalid PLL relationships; with use_filter the PLL edges (ascending id) become the filter.
    void init_pll_tdb_edges_for_processing(TDC_ACCESSORIES* accessories, bool use_filter);
    // Resolves the edge lists again from their ids after the timing netlist was rebuilt.
    void rebuild_tdb_edges_for_processing();
    void remove_invalid_atom(CDB_ATOM_NODE* atom);
    void remove_invalid_relationships(bool phase);

    // ---- Timing-driven selection of the settings the user left open ----------------------------
    // Step 8: quick setup and hold analyses per direction, best settings written; true when
    // every write succeeded (and when the option is off), false without timing-driven compile.
    bool resolve_using_estimate_timing();
    // The same after a full delay re-annotation, with its time use printed.
    bool resolve_using_timing_req();
    // The per-setting delay tables of every chain type the selection may set (appended).
    void build_auto_delay_chain_vec();
    TAVRO_AUTO_DELAY_CHAIN_INFO* create_delay_chain_info_vec_element(CGA_UINT_DATA_ENUM type);
    std::vector<TAVRO_AUTO_DELAY_CHAIN_VALUE*> create_delay_chain_value_vec_element(CGA_UINT_DATA_ENUM type);
    TAVRO_AUTO_DELAY_CHAIN_VALUE* set_delay_value(CGA_UINT_DATA_ENUM type, unsigned setting);
    TAVRO_AUTO_DELAY_CHAIN_INFO* get_delay_chain_info(CGA_UINT_DATA_ENUM type);
    // The chain's delay at the setting for the atom's pad side; 0 when the table lacks it.
    int get_dmf_value(CGA_UINT_DATA_ENUM type, unsigned setting, CDB_ATOM_NODE* atom);
    int translate_delay_type(CGA_UINT_DATA_ENUM type);
    int translate_delay_value(unsigned setting);
    // Keep per (atom, chain) the worst setup (hold) slack of the edges; true when a record was added
    // (or, for hold with update_existing, updated).
    bool collect_tsu_slack(const std::vector<TDB_EDGE*>& edges, TAVRO_OPT_ELEMENT_GROUP_TYPE group);
    bool collect_th_slack(const std::vector<TDB_EDGE*>& edges, TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool update_existing);
    unsigned get_best_delay_chain_setting(TAVRO_SLACK_INFO* record);
    // Writes a (combined, for paired chains) setting; false when a write is refused.
    bool set_best_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, unsigned setting);
    void update_slack_info(CDB_ATOM_NODE* atom, TAVRO_SLACK_INFO* record, int delta);
    void update_slack_info_on_edge(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, TAVRO_SLACK_INFO* source, int delta,
                                   bool shift);
    // Writes the best setting of every record; true when every write succeeded.
    bool process_delay_chain_setting();
    void delete_slack_info_map();
    // The slack record of (atom, type); null when none. For tests and the optimiser.
    TAVRO_SLACK_INFO* find_slack_info(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type);
    TAVRO_SLACK_INFO* add_slack_info(CDB_ATOM_NODE* atom, const TAVRO_SLACK_INFO& record);

private:
    friend bool tavro_auto_delay_chain_work(FITCC_ENV* env);

    // Slack records by atom id, then by chain type with D3_0, D3_1 and D2 sorted before D1.
    struct SLACK_KEY_LESS {
        bool operator()(const std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>& a,
                        const std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>& b) const;
    };
    using SLACK_INFO_MAP = std::map<std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>, TAVRO_SLACK_INFO*, SLACK_KEY_LESS>;

    bool run_step(DELAY_CHAIN_STEP step);
    bool exclude_dq_dqs(CDB_ATOM_NODE* io_atom, bool new_form);
    int read_dq_variable(CDB_ATOM_NODE* io_atom);
    CGA_UINT_DATA_ENUM accepted_single_type(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type);
    CGA_UINT_DATA_ENUM pad_to_core_by_index(const CDB_ATOM_ITERM* iterm);
    void collect_edges(TDC_ACCESSORIES* accessories, bool use_filter, bool new_form);
    void hand_over_filter(TDC_ACCESSORIES* accessories);
    void debug_chain_skipped_on_clock(TDB_EDGE* edge, CDB_ATOM_NODE* atom, const char* last_line);
    // One direction of step 8: analyses, records, writes; false when a write was refused.
    bool process_direction(std::vector<TDB_EDGE*>& edges, TAVRO_OPT_ELEMENT_GROUP_TYPE group);
    void build_chain_type_lists();
    bool device_bool(int datum) const;
    const DEV_PAD* constrained_pad(const CDB_ATOM_NODE* atom);
    bool is_pad_on_side(const CDB_ATOM_NODE* atom, bool horizontal);
    void read_user_settings_of_atom(CDB_ATOM_NODE* atom, bool warn);
    void set_user_option_flag(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, bool value);

    FITCC_ENV* m_env;
    FITCC_MSGR* m_msgr;
    const DEV_BASIC_INFO* m_dev_basic_info;
    int m_family;
    int m_base_family;
    int m_speed_grade;
    CUT_ATOM_IO* m_cut_atom_io_util = nullptr;
    FSAC_DELAY_CHAIN_UTIL_BODY* m_delay_chain_util_body = nullptr;
    CUT_DELAY_CHAIN_UTIL* m_cut_delay_chain_util = nullptr;
    CGA_INTERFACE* m_cga_interface = nullptr;
    SLACK_INFO_MAP m_slack_info_map;
    std::vector<TAVRO_AUTO_DELAY_CHAIN_INFO*> m_delay_chain_info_vec;
    std::vector<CGA_UINT_DATA_ENUM> m_supported_user_chain_types;
    std::vector<CGA_UINT_DATA_ENUM> m_supported_auto_chain_types;
    std::vector<CGA_UINT_DATA_ENUM> m_supported_chain_types;
    std::vector<TDB_EDGE*> m_thru_edges;
    std::vector<TDB_EDGE*> m_pin_to_core_edges;
    std::vector<TDB_EDGE*> m_core_to_pin_edges;
    std::vector<int32_t> m_pin_to_core_edge_ids;
    std::vector<int32_t> m_core_to_pin_edge_ids;
    std::vector<bool> m_atom_is_dqs;
    std::unordered_map<int32_t, PLL_AFFECTED_TDB_EDGE> m_pll_edges;
    std::unordered_map<int32_t, PLL_AFFECTED_TDB_EDGE> m_pll_phase_edges;
    std::set<CDB_ATOM_NODE*> m_extra_obuf_atoms;
    bool m_io_delay_chain_property_model = false;
    bool m_print_debug_msg = false;
    bool m_exclude_all_dq_dqs = false;
    bool m_multiple_chains_per_path = false;
    bool m_input_register_chain_variant = false;
    bool m_has_pll_auto_delay_chain_support = false;
    bool m_set_pll_delay_chains = false;
    bool m_set_pll_phase_shift = false;
    bool m_set_t9_oe = false;
    bool m_set_t9_oe_on_unconstrained_pins = false;
};
