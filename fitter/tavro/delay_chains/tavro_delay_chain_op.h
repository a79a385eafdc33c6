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

// Records of the timing-driven selection and the automatic optimiser (the operation owns them).
struct TAVRO_SLACK_INFO;
struct TAVRO_AUTO_DELAY_CHAIN_INFO;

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

    // Timing-driven selection of the settings the user left open.
    bool resolve_using_estimate_timing();

private:
    friend bool tavro_auto_delay_chain_work(FITCC_ENV* env);

    // Slack records by atom id, then by chain type with D3_0, D3_1 and D2 sorted before D1.
    struct SLACK_KEY_LESS {
        bool operator()(const std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>& a,
                        const std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>& b) const;
    };
    using SLACK_INFO_MAP = std::map<std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>, TAVRO_SLACK_INFO*, SLACK_KEY_LESS>;

    bool run_step(DELAY_CHAIN_STEP step);
    void build_chain_type_lists();
    bool device_bool(int datum) const;
    const DEV_PAD* constrained_pad(const CDB_ATOM_NODE* atom);
    bool is_pad_on_side(const CDB_ATOM_NODE* atom, bool horizontal);
    void read_user_settings_of_atom(CDB_ATOM_NODE* atom, bool warn);
    void set_user_option_flag(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, bool value);
    void delete_slack_info_map();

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
