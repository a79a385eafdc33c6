/*
 * Runs the delay chain steps of the fitter on the current device and reports each result. The
 * constructor reads the device's data, creates the helper utilities and builds the lists of
 * supported chain types. A caller then passes one step at a time to work(), which dispatches it,
 * posts the collected messages and prints success or failure. A free function at the end runs just
 * the automatic optimiser on a short-lived operation. Steps that do not apply to the device count
 * as success.
 */
#include "delay_chains/tavro_delay_chain_op.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_cut_atom_io.h"
#include "db/db_cut_delay_chain.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_records.h"
#include "delay_chains/tavro_delay_chain_statics.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "frame/tavro_workaround_notes.h"
#include "tavro_internal_error.h"

#include <algorithm>

namespace {

constexpr int HALVIK_FAMILY = 50;
// These are indices into the device's boolean data. Except for 154, they are read only after the
// device confirms that the index is valid for it.
constexpr int DEV_BOOL_AUTO_DELAY_CHAINS = 53;
constexpr int DEV_BOOL_PROPERTY_MODEL = 77;
constexpr int DEV_BOOL_EXCLUDE_DQ_DQS = 105;
constexpr int DEV_BOOL_MULTIPLE_CHAINS_PER_PATH = 114;
constexpr int DEV_BOOL_INPUT_REGISTER_CHAIN_VARIANT = 119;
constexpr int DEV_BOOL_PLL_AUTO_DELAY_CHAINS = 154;
// Shared by both entry points, so their time is recorded under the same name.
constexpr const char* PROFILE_BIN = "Delay Chain Operations";

const char* const READ_USER_INFO_LINE = "        performing:  Read User Info........";
const char* const VALIDATE_CHAIN_LINE = "        performing:  Validate Chain Info........";
const char* const VALIDATE_OTHERS_LINE = "        performing:  Validate to Other Assignments........";
const char* const LEGALITY_CHECK_LINE = "        performing:  Netlist Flow Legality Check........";

void print_result_line(bool ok) { tavro_debug_text(ok ? "            * SUCCESS *" : "            !!!FAILED!!!"); }

// On family 50 the delay chains run only with enable_vd10_io_delay_chain on; otherwise every
// entry prints the workaround note (once per process) and succeeds without work.
bool skipped_on_family(int family) {
    if (family != HALVIK_FAMILY || tavro_delay_chain_statics().enable_vd10_io_delay_chain) return false;
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::HALVIK_DELAY_CHAIN_SUPPORT>("tavro", 222343, "Halvik Delay Chain Support");
    return true;
}

// A missing device, missing basic info or an undefined index all give false, and callers then
// treat the automatic steps as done.
bool device_has_auto_delay_chains() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* info = device ? device->get_basic_info() : nullptr;
    return info && info->is_valid_bool_enum(DEV_BOOL_AUTO_DELAY_CHAINS) && info->get_bool_data(DEV_BOOL_AUTO_DELAY_CHAINS);
}

// The automatic optimiser on the operation, after the DQS pins are known.
bool run_auto_delay_chains(FITCC_ENV* env, TAVRO_DELAY_CHAIN_OP* op) {
    // The constructor has already built this vector; it is built again here so that the optimiser
    // starts from the netlist as it stands now.
    op->init_bool_atom_is_dqs_vec();
    return TAVRO_AUTO_DELAY_CHAIN_OP(env, op).work_new();
}

}  // namespace

// The order matters: the device info comes first because the family, speed grade and every
// device_bool() call read it, and the chain lists come last because they need the delay chain
// utility and the input register flag.
TAVRO_DELAY_CHAIN_OP::TAVRO_DELAY_CHAIN_OP(FITCC_ENV* env) : m_env(env), m_msgr(new FITCC_MSGR(env)) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    m_dev_basic_info = device ? device->get_basic_info() : nullptr;
    TAVRO_ASSERT(m_dev_basic_info != NULL);
    m_family = m_dev_basic_info->get_family_enum();
    // The helper utilities are created for the base family, while the CGA setup and the
    // pad-to-core limit use the exact family.
    m_base_family = DEV_FAMILY_MANAGER().get_base_family_enum(static_cast<DEV_FAMILY_ENUM>(m_family));
    m_speed_grade = DEV_PART_MANAGER().get_speed_of(m_dev_basic_info->get_part_enum());
    // Starts as false so that the member gets a defined value even if the call below does not
    // write one.
    bool pll_support = false;
    m_dev_basic_info->get_bool_data(DEV_BOOL_PLL_AUTO_DELAY_CHAINS, &pll_support);
    m_has_pll_auto_delay_chain_support = pll_support;
    m_set_pll_delay_chains = cfg_is_on("tavro_auto_pll_delay_chain", false);
    m_set_pll_phase_shift = cfg_is_on("tavro_auto_pll_phase_shift", false);
    cga_init_for(m_family);
    m_cga_interface = cga_current_interface();
    const auto base_family = static_cast<DEV_FAMILY_ENUM>(m_base_family);
    if (CUT_ATOM_IO::is_available(base_family)) {
        m_cut_atom_io_util = CUT_ATOM_IO::create_util(nullptr, base_family, false);
        TAVRO_ASSERT(m_cut_atom_io_util != NULL);
    }
    m_delay_chain_util_body = new FSAC_DELAY_CHAIN_UTIL_BODY(base_family);
    m_cut_delay_chain_util = CUT_DELAY_CHAIN_UTIL::create_util(nullptr, base_family);
    init_bool_atom_is_dqs_vec();
    if (FITCC_ATOM_MOD_DRC* checker = m_env->get_atom_mod_drc()) checker->refresh_if_necessary(nullptr);
    m_print_debug_msg = cfg_is_on("tavro_print_auto_delay_chain_debug_msg");
    m_io_delay_chain_property_model = device_bool(DEV_BOOL_PROPERTY_MODEL);
    m_exclude_all_dq_dqs = device_bool(DEV_BOOL_EXCLUDE_DQ_DQS);
    m_multiple_chains_per_path = device_bool(DEV_BOOL_MULTIPLE_CHAINS_PER_PATH);
    m_input_register_chain_variant = device_bool(DEV_BOOL_INPUT_REGISTER_CHAIN_VARIANT);
    build_chain_type_lists();
}

// Deletes the utilities and messenger created in the constructor, and also the info objects in the
// vector, so nothing else may delete those. The environment and device info are only borrowed.
TAVRO_DELAY_CHAIN_OP::~TAVRO_DELAY_CHAIN_OP() {
    delete m_cut_atom_io_util;
    delete m_msgr;
    delete m_delay_chain_util_body;
    delete m_cut_delay_chain_util;
    for (TAVRO_AUTO_DELAY_CHAIN_INFO* info : m_delay_chain_info_vec) delete info;
    delete_slack_info_map();
}

// An index the device does not define reads as false, and its data is not fetched.
bool TAVRO_DELAY_CHAIN_OP::device_bool(int datum) const {
    return m_dev_basic_info->is_valid_bool_enum(datum) && m_dev_basic_info->get_bool_data(datum);
}

// Fills three lists: user-settable types, automatically settable types and their union. The union
// keeps the user types first, then adds automatic types not yet in it.
void TAVRO_DELAY_CHAIN_OP::build_chain_type_lists() {
    // Types 15 and 294 have the same name, and this keeps at most one of them. With the variant
    // flag set 15 is dropped; without it 294 and 296 are dropped.
    const auto skipped = [this](CGA_UINT_DATA_ENUM type) {
        return m_input_register_chain_variant ? type == 15 : (type == 294 || type == 296);
    };
    const auto device_has = [this](CGA_UINT_DATA_ENUM type) {
        return device_bool(CUT_ATOM_IO::get_delay_chain_dev_bool_enum(type));
    };
    for (CGA_UINT_DATA_ENUM type : m_cut_delay_chain_util->get_user_settable_delay_chain_types()) {
        if (skipped(type) || !device_has(type)) continue;
        m_supported_user_chain_types.push_back(type);
        m_supported_chain_types.push_back(type);
    }
    // With at most one pad-to-core chain, type 13 is kept out of the automatic list. The user loop
    // above does not apply this limit.
    const bool single_pad_to_core_chain =
        CUT_ATOM_IO::get_max_pad_to_core_delay_chains(static_cast<DEV_FAMILY_ENUM>(m_family)) <= 1;
    for (CGA_UINT_DATA_ENUM type : m_cut_delay_chain_util->get_auto_settable_delay_chain_types()) {
        if (skipped(type)) continue;
        // Fake PLL types are accepted without asking the device whether it has them.
        const bool settable = (device_has(type) && !(type == 13 && single_pad_to_core_chain)) ||
                              FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type);
        if (!settable) continue;
        m_supported_auto_chain_types.push_back(type);
        // A type that is settable both ways, say 144, is already here from the user loop and must
        // not be added twice.
        if (std::find(m_supported_chain_types.begin(), m_supported_chain_types.end(), type) == m_supported_chain_types.end())
            m_supported_chain_types.push_back(type);
    }
}

// A skipped family returns before any step runs, so no messages are posted and no result line is
// printed. Otherwise messages are posted whether the step passed or failed, and before the result
// line.
bool TAVRO_DELAY_CHAIN_OP::work(DELAY_CHAIN_STEP step) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, PROFILE_BIN, BIN_LEVEL);
    if (skipped_on_family(m_family)) return true;
    const bool ok = run_step(step);
    m_msgr->post();
    print_result_line(ok);
    return ok;
}

// Each case returns its own result, so control reaches the internal error at the end only for a
// step value that has no case.
bool TAVRO_DELAY_CHAIN_OP::run_step(DELAY_CHAIN_STEP step) {
    bool ok = true;
    switch (step) {
        case READ_USER_SETTING:
        case READ_USER_SETTING_WITH_WARNINGS:
            tavro_debug_text(READ_USER_INFO_LINE);
            // Both read steps share this path and differ only in the flag that asks for warnings.
            return read_user_setting(step == READ_USER_SETTING_WITH_WARNINGS);
        case VALIDATE_CHAIN_TO_ITSELF:
            ok = validate_chain_to_itself(false);
            tavro_debug_text(VALIDATE_CHAIN_LINE);
            return ok;
        case VALIDATE_CHAIN_TO_OTHERS:
            ok = validate_chain_to_others(false);
            tavro_debug_text(VALIDATE_OTHERS_LINE);
            return ok;
        case PACKAGE_SKEW_COMPENSATION:
            // The bypass switch is read as the families that offer compensation do; none is done.
            if (m_family == 7 || m_family == 40 || m_family == 67) cfg_is_on("tavro_bypass_package_skew_compensation");
            return true;
        case NETLIST_FLOW_LEGALITY_CHECK:
            tavro_debug_text(LEGALITY_CHECK_LINE);
            return do_netlist_flow_legality_check();
        case PLL_BASIC_DELAY_CHAINS:
            // Read as the families with basic PLL chains do; nothing is set.
            if (m_family == 8 || m_family == 9 || m_family == 19 || m_family == 63)
                cfg_is_on("tavro_set_pll_basic_delay_chains", true);
            return true;
        // A device without automatic delay chains has nothing to do here, so the step succeeds.
        case AUTO_DELAY_CHAIN: return device_has_auto_delay_chains() ? run_auto_delay_chains(m_env, this) : true;
        case RESOLVE_USING_ESTIMATE_TIMING: return device_has_auto_delay_chains() ? resolve_using_estimate_timing() : true;
        case DUMP_ATOMS: dump_atoms(); return true;
    }
    TAVRO_INTERNAL_ERROR("Delay Chain step not defined");
}

void TAVRO_DELAY_CHAIN_OP::dump_atoms() {
    tavro_debug_text("Begin Dumping atoms");
    // The output name is the project name plus ".dly", so project "top" is dumped to "top.dly".
    CUT_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(m_env->get_project_name() + ".dly"), true, true);
    tavro_debug_text("End Dumping atoms");
}

// Orders keys by atom id first, so all chains of one atom are adjacent, then by the rank of the
// chain type. Both atom pointers must be non-null.
bool TAVRO_DELAY_CHAIN_OP::SLACK_KEY_LESS::operator()(const std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>& a,
                                                      const std::pair<CDB_ATOM_NODE*, CGA_UINT_DATA_ENUM>& b) const {
    // D3_0, D3_1 and D2 sort just before D1.
    const auto rank = [](CGA_UINT_DATA_ENUM type) {
        // D1 is 144, so ranks 141, 142 and 143 give the order 146, 147, 145, 144 within an atom.
        // Types 141 to 143 must not be used as keys themselves, because an equal rank on the same
        // atom would make two different chains count as one key.
        switch (type) {
            case 146: return 141;
            case 147: return 142;
            case 145: return 143;
            default: return type;
        }
    };
    const uint32_t a_id = a.first->get_id();
    const uint32_t b_id = b.first->get_id();
    if (a_id != b_id) return a_id < b_id;
    return rank(a.second) < rank(b.second);
}

// Does the same work as the AUTO_DELAY_CHAIN step without going through work(). The operation is
// built before the family test because its constructor finds the family, and it is destroyed with
// all it owns on return.
bool tavro_auto_delay_chain_work(FITCC_ENV* env) {
    TAVRO_DELAY_CHAIN_OP op(env);
    GEN_PROFILER bin(TAVRO_MODULE_TAG, PROFILE_BIN, BIN_LEVEL);
    if (skipped_on_family(op.m_family)) return true;
    const bool ok = device_has_auto_delay_chains() ? run_auto_delay_chains(env, &op) : true;
    op.m_msgr->post();
    print_result_line(ok);
    return ok;
}
