// Construction and destruction of the automatic delay-chain optimiser: the switches, the options
// that enable it and shape its run, the device and the utilities it owns.
#include "delay_chains/tavro_auto_delay_chains.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_facade.h"
#include "db/db_cut_atom_io.h"
#include "db/db_hdb_namespace.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dev_family.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "fitter/fsac/fitter_fsac_device.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "rapid_recompile.h"
#include "tavro_internal_error.h"

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM OPTIMISER_ENABLE_OPTION = 967;
constexpr ACF_VARIABLE_TYPE_ENUM HIGH_FANOUT_INPUT_PIN_OPTION = 968;
constexpr ACF_VARIABLE_TYPE_ENUM MULTI_CORNER_OPTION = 855;
constexpr ACF_VARIABLE_TYPE_ENUM HOLD_OPTION = 854;
constexpr int HOLD_OPTION_OFF = 3;
constexpr int HIGH_FANOUT_OPTIMIZED = 2;
constexpr int HIGH_FANOUT_RESTRICTED = 3;
constexpr CGA_UINT_DATA_ENUM CLK_DELAY_CTRL_CHAIN = 19;

using BOOL_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>;
using ENUM_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;

// The project's own section (type 12, no name) of the compile's options: the facade's options
// when they are that section (as the host opens a compile), else the section in the facade's
// namespace; null without a facade.
const HDB_SECTION* project_section(FITCC_ENV* env) {
    // The environment must not be null. A missing facade ends the search here, and
    // read_enabling_options then sees no section and keeps its defaults.
    CMP_FACADE* cmp = env->get_cmp();
    if (!cmp) return nullptr;
    // The cast gives null both for a null interface and for one that is not a section, and both
    // cases fall through to the lookup by type and name.
    const auto* options = dynamic_cast<const HDB_SECTION*>(cmp->get_option_interface());
    if (options && options->get_type() == ACF_SECTION_TYPE_DEFAULT && options->get_name().empty()) return options;
    return HDB_SECTION::find_section(cmp->get_hdb_namespace(), ACF_SECTION_TYPE_DEFAULT, "");
}

// An option of the section, or of the top-level options; null when absent.
template <typename OPTION>
const OPTION* section_option(const HDB_SECTION* section, ACF_VARIABLE_TYPE_ENUM variable) {
    // A null section is answered before the option class is asked, so a caller has one null test
    // for "no section" and "no such option".
    return section ? OPTION::get_single_option(section, variable, true) : nullptr;
}
// Unlike section_option this asks the facade's option interface directly, whatever kind of section
// it is, so the two helpers can look in different places for the same compile.
template <typename OPTION>
const OPTION* top_level_option(FITCC_ENV* env, ACF_VARIABLE_TYPE_ENUM variable) {
    CMP_FACADE* cmp = env->get_cmp();
    return cmp ? OPTION::get_single_option(cmp->get_option_interface(), variable, true) : nullptr;
}

}  // namespace

// Both pointers are kept and neither is deleted in the destructor, so they must outlive this
// object. The delay-chain operation is read at once for its PLL flags and later for its chain
// types, so it has to be set up already and must not be null.
TAVRO_AUTO_DELAY_CHAIN_OP::TAVRO_AUTO_DELAY_CHAIN_OP(FITCC_ENV* env, TAVRO_DELAY_CHAIN_OP* delay_chain_op)
    : m_env(env), m_delay_chain_op(delay_chain_op) {
    m_debug = cfg_is_on("tavro_auto_dc_debug", false);
    m_verbose = cfg_is_on("tavro_auto_dc_verbose", false);
    m_verbose_optimizations = cfg_is_on("tavro_auto_dc_verbose_optimizations", false);
    m_slack_file = cfg_is_on("tavro_auto_dc_slack_file", false);
    m_test_incremental_a2t = cfg_is_on("tavro_test_incremental_a2t_updates", false);
    m_has_pll_auto_delay_chain_support = delay_chain_op->has_pll_auto_delay_chain_support();
    m_set_pll_delay_chains = delay_chain_op->get_set_pll_delay_chains();
    m_set_pll_phase_shift = delay_chain_op->get_set_pll_phase_shift();
    m_set_t9_oe = delay_chain_op->get_set_t9_oe();
    read_enabling_options();

    const auto* multi_corner = top_level_option<BOOL_OPTION>(env, MULTI_CORNER_OPTION);
    // The option's value goes in as the second argument of the switch lookup, and an absent option
    // counts as false.
    m_multi_corner = cfg_is_on("tavro_auto_dc_multi_corner", multi_corner && multi_corner->get_value());
    const auto* hold = top_level_option<ENUM_OPTION>(env, HOLD_OPTION);
    // An absent option gives false and so does the value 3; a present option with another value,
    // say 1, gives true.
    m_hold_time = cfg_is_on("tavro_auto_dc_hold_time", hold && hold->get_enum_value() != HOLD_OPTION_OFF);
    const bool has_clk_delay_ctrl = FSAC_DEVICE(env->get_device()).has_at_least_one_element_of_type(DEV_ELEMENT_CLK_DELAY_CTRL);
    m_clk_delay_ctrl = cfg_is_on("tavro_auto_dc_clk_delay_ctrl", has_clk_delay_ctrl);

    m_msgr = new FITCC_MSGR(env);
    // A missing device turns into a null basic info, so it stops at the assertion below instead of
    // at the family read that follows.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    m_dev_basic_info = device ? device->get_basic_info() : nullptr;
    TAVRO_ASSERT(m_dev_basic_info != 0);
    m_family_enum = m_dev_basic_info->get_family_enum();
    m_base_family_enum = DEV_FAMILY_MANAGER().get_base_family_enum(static_cast<DEV_FAMILY_ENUM>(m_family_enum));
    cga_init_for(m_family_enum);
    m_cga_interface = cga_current_interface();
    const auto base_family = static_cast<DEV_FAMILY_ENUM>(m_base_family_enum);
    // The utility stays null when the base family offers none, so its users have to allow for
    // that. It is made for the base family, while the two delay-chain utilities below take the
    // family itself.
    if (CUT_ATOM_IO::is_available(base_family)) {
        m_cut_atom_io_util = CUT_ATOM_IO::create_util(nullptr, base_family, false);
        TAVRO_ASSERT(m_cut_atom_io_util != 0);
    }
    const auto family = static_cast<DEV_FAMILY_ENUM>(m_family_enum);
    m_delay_chain_util_body = new FSAC_DELAY_CHAIN_UTIL_BODY(family);
    m_cut_delay_chain_util = CUT_DELAY_CHAIN_UTIL::create_util(nullptr, family);
    // The array holds three corners, so the count is capped to keep the loop inside it: a utility
    // with four corners gives 3, one with two gives 2 and leaves the last slot at its initial
    // value.
    m_num_timing_corners = std::min(m_cut_delay_chain_util->get_num_timing_corners(), int(m_timing_corners.size()));
    for (int i = 0; i < m_num_timing_corners; ++i) m_timing_corners[size_t(i)] = m_cut_delay_chain_util->get_timing_corner(i);

    m_supported_user_chain_types = delay_chain_op->get_supported_user_chain_types();
    m_supported_auto_chain_types = delay_chain_op->get_supported_auto_chain_types();
    m_supported_chain_types = delay_chain_op->get_supported_chain_types();
    // The extra type goes into this object's own list only; the delay-chain operation's list stays
    // as it was.
    if (m_clk_delay_ctrl) m_supported_chain_types.push_back(CLK_DELAY_CTRL_CHAIN);
    m_use_b_and_b = cfg_is_on("tavro_auto_dc_use_b_and_b", false);
}

// m_enabled starts false and only the option can turn it on; the two checks after it can only turn
// it off again. That order matters, because an option read last would undo their veto.
void TAVRO_AUTO_DELAY_CHAIN_OP::read_enabling_options() {
    const HDB_SECTION* section = project_section(m_env);
    // An absent option leaves the optimiser off. A present one needs its value and the
    // environment's tdc_is_on together.
    if (const auto* option = section_option<BOOL_OPTION>(section, OPTIMISER_ENABLE_OPTION))
        m_enabled = option->get_value() && m_env->tdc_is_on();
    FITCC_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    if (reuse && !reuse->any_optimizable_delay_chains()) {
        m_enabled = false;
        tavro_debug_text("Disabled AUTO_DELAY_CHAIN because all chains are preserved!");
    }
    const RAPID_RECOMPILE_DIRECTOR* director = RAPID_RECOMPILE_DIRECTOR::instance();
    // The director is asked only while the run is still enabled; without a director the decision
    // so far stands.
    if (m_enabled && director && !director->get_recompile_needs_optimization(RAPID_RECOMPILE_DIRECTOR::OP_AUTO_DELAY_CHAIN)) {
        m_enabled = false;
        tavro_debug_text("Disabled AUTO_DELAY_CHAIN because RR says it's not needed!");
    }
    // An absent option and the value 3 both give mode 0, the value 2 gives mode 2, and another
    // value, say 1, is an internal error. This is read even when the run is disabled, so a bad
    // value stops construction in that case too.
    const auto* high_fanout = section_option<ENUM_OPTION>(section, HIGH_FANOUT_INPUT_PIN_OPTION);
    if (!high_fanout || high_fanout->get_enum_value() == HIGH_FANOUT_RESTRICTED) {
        m_high_fanout_input_pin_mode = 0;
    } else if (high_fanout->get_enum_value() == HIGH_FANOUT_OPTIMIZED) {
        m_high_fanout_input_pin_mode = HIGH_FANOUT_OPTIMIZED;
    } else {
        TAVRO_INTERNAL_ERROR("Unrecognized high fanout input pin enum option");
    }
}

// The environment, the delay-chain operation, the device info and the CGA interface are borrowed
// and not deleted. The slack records are released here and again inside the cleanup call, which is
// harmless because the first pass leaves the maps empty.
TAVRO_AUTO_DELAY_CHAIN_OP::~TAVRO_AUTO_DELAY_CHAIN_OP() {
    delete m_cut_atom_io_util;
    delete m_msgr;
    delete m_delay_chain_util_body;
    delete m_cut_delay_chain_util;
    delete_auto_delay_chain_vec();
    delete_slack_info_map();
    process_optimization_cleanup();
}

// The records belong to the maps, the atoms in the keys do not. Clearing each map after the
// deletes is what lets this run again without freeing a record twice.
void TAVRO_AUTO_DELAY_CHAIN_OP::delete_slack_info_map() {
    for (auto& records : m_slack_records) {
        for (auto& [key, record] : records) delete record;
        records.clear();
    }
}

// Elements and groups are freed through the vectors alone; the two lookup maps are merely cleared,
// so an element or group found in a map must not be deleted from there. Every container ends
// empty, which makes a repeated call harmless. The delay tables are left alone and go in the
// destructor.
void TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_cleanup() {
    delete_slack_info_map();
    for (TDB_EDGE_SLACK_INFO* record : m_tdb_edge_slack_infos) delete record;
    for (OPTIMIZATION_ELEMENT* element : m_optimization_elements) delete element;
    for (OPTIMIZATION_GROUP* group : m_optimization_groups) delete group;
    m_tdb_edge_slack_infos.clear();
    m_optimization_elements.clear();
    m_optimization_groups.clear();
    m_element_map.clear();
    m_group_map.clear();
    m_oe_offset_atoms.clear();
    m_oe_offset_atoms_without_slack.clear();
}
