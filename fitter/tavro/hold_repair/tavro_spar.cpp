/*
 * Prepares one hold-repair run: it gathers the open device, the routing, the timing netlist and
 * the router options, and builds the change manager and the utilities the repair works with.
 * missing_input tells beforehand whether those inputs exist. It and the constructor both go
 * through spar_timing, so they look for the same slow hot corner. Where missing_input returns a
 * phrase for a missing device or corner, the constructor raises an internal error, so a caller
 * should ask first.
 */
#include "hold_repair/tavro_spar_impl.h"

#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/hydra/fitter_hydra_ir_delay_utils.h"
#include "fitter/vcm/fitter_vcm.h"
#include "hold_repair/tavro_spar_options.h"
#include "tsm/tsm_sta.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace {

// The timing a run works with: the default models with the hold-only corners, the shared delay
// utility for them, and the timing netlist's corner of its slow hot model (null without one).
struct SPAR_TIMING {
    std::vector<TDB_TIMING_MODEL> models;
    std::shared_ptr<HYDRA::IR_DELAY_UTILS> delay_utils;
    TDB_CORNER* slow_hot_corner = nullptr;
};

SPAR_TIMING spar_timing(const DEV_BASIC_INFO& basic, CMP_FACADE* cmp, const TDB_CORNER_MANAGER* corner_manager) {
    SPAR_TIMING timing;
    timing.models = sta_get_default_timing_models(true, cmp);
    const std::set<TDB_TIMING_MODEL> model_set(timing.models.begin(), timing.models.end());
    const int part = static_cast<int>(basic.get_part_enum());
    timing.delay_utils = HYDRA::IR_DELAY_UTILS::get(basic.get_device_enum(), part, model_set);
    // The slow hot model is known only from the delay utility, so the corner lookup has to follow
    // it. Without a corner manager the corner stays null, which missing_input reports as a phrase
    // and the constructor as an internal error.
    if (corner_manager)
        timing.slow_hot_corner = corner_manager->get_internal_corner(timing.delay_utils->get_slow_hot_timing_model());
    return timing;
}

}  // namespace

// The destructor is pure virtual in the header but still needs a body, because the destructor of a
// derived class calls it.
TAVRO_SPAR::~TAVRO_SPAR() = default;

std::string TAVRO_SPAR::missing_input() {
    FITCC_ENV* env = FITCC_ENV::get_env();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (env == nullptr || device == nullptr) return "no device is open";
    const CDB_RE_ROUTING* routing = env->get_chip_db_entry()->get_routing();
    // A routing whose live count is zero is reported the same way as no routing at all.
    if (routing == nullptr || routing->live_count() == 0) return "the design is not routed";
    const TDB_NETLIST* tdb_netlist = sta_get_db_mgr()->get_tdb_netlist();
    if (tdb_netlist == nullptr) return "no timing netlist is loaded";
    const SPAR_TIMING timing =
        spar_timing(*device->get_basic_info(), env->get_cmp(), tdb_netlist->get_corner_manager());
    if (timing.slow_hot_corner == nullptr) {
        const TDB_TIMING_MODEL& slow_hot = timing.delay_utils->get_slow_hot_timing_model();
        return "the timing netlist has no corner of " + slow_hot.get_debug_string();
    }
    return {};
}

std::shared_ptr<TAVRO_SPAR> TAVRO_SPAR::create(int mode) { return std::make_shared<TAVRO_SPAR_IMPL>(mode); }

HYDRA_OPTION_SET TAVRO_SPAR_IMPL::get_hydra_options() {
    return {"irspar",
            {{"hydra_enable_virtual_nodes", "on"},
             {"hydra_enable_congestion_rebate_manager", "on"},
             {"hydra_use_upstream_hold_slack", "on"},
             {"hydra_sink_alm_optimization", "on"}}};
}

HYDRA_OPTION_SET TAVRO_SPAR_IMPL::get_hydra_tt_options() {
    return {"irspar-tt",
            {{"hydra_enable_virtual_nodes", "on"},
             {"hydra_use_upstream_hold_slack", "on"},
             {"hydra_auto_ripup_add_conn", SPAR_INI::tavro_spar_tt_auto_ripup ? "on" : "off"},
             {"hydra_ir_autonomous_tearup_fanout_limit", "64"},
             {"hydra_auto_ripup_cost_threshold", "1000000"},
             {"hydra_auto_ripup_maxdb_violation_threshold", "40"},
             {"hydra_enable_congestion_rebate_manager", "on"},
             {"hydra_output_rotation", "on"},
             {"hydra_output_rotation_for_lut", "on"},
             {"hydra_output_rotation_for_ff", "off"},
             {"hydra_redtax_mode", "5"},
             {"hydra_rcv_long_path_quad_coef", "0.05"}}};
}

// The utilities start empty and are replaced once the run's device and timing are known.
TAVRO_SPAR_IMPL::TAVRO_SPAR_IMPL(int mode)
    : m_mode(mode), m_ir_utils(DEV_DEVICE_ENUM(0), 0, nullptr, nullptr, nullptr, {}, nullptr, 15) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) SPAR_INTERNAL_ERROR("dev_device");
    const DEV_BASIC_INFO* basic = device->get_basic_info();

    // Mode 0 follows tavro_spar_tt and mode 1 follows tavro_spar_tt_post_bsyn; any other mode
    // leaves this false. Mode 1 with only tavro_spar_tt on therefore gets the plain irspar
    // options. The flag must be set before the option set is picked below.
    m_tt_mode = (SPAR_INI::tavro_spar_tt && m_mode == 0) || (SPAR_INI::tavro_spar_tt_post_bsyn && m_mode == 1);
    m_cmp = env->get_cmp();
    m_routing = env->get_chip_db_entry()->get_routing();
    m_atom_netlist = env->get_atom_netlist();
    m_tdb_netlist = sta_get_db_mgr()->get_tdb_netlist();
    m_corner_manager = m_tdb_netlist ? m_tdb_netlist->get_corner_manager() : nullptr;
    m_family_enum = basic->get_family_enum();
    m_base_family_enum = basic->get_base_family_enum();

    HYDRA_OPTION_SET options = m_tt_mode ? get_hydra_tt_options() : get_hydra_options();
    // The name and the options are moved out of the set, so nothing after this line may read it.
    m_vcm = std::make_unique<VCM>(VCM_STATE_ROUTED, true, env, std::move(options.name), std::move(options.options));
    m_vcm->set_implement_sta_option(SPAR_INI::tavro_spar_enable_ista ? VCM_IMPLEMENT_STA_INCREMENTAL : VCM_IMPLEMENT_STA_FULL);

    SPAR_TIMING timing = spar_timing(*basic, m_cmp, m_corner_manager);  // without a timing netlist no corner
    m_timing_models = std::move(timing.models);
    m_ir_delay_utils = std::move(timing.delay_utils);
    // The smaller ratio wins: a hold ratio of 0.6 and a setup ratio of 0.8 would give 0.6.
    m_hold_setup_delay_ratio = std::min(m_ir_delay_utils->get_hold_ratio(), m_ir_delay_utils->get_setup_ratio());
    m_slow_hot_corner = timing.slow_hot_corner;
    // A missing timing netlist leaves the corner manager null and so the corner null, which means
    // this one check also stops a run without a netlist before the utilities are built on it.
    if (m_slow_hot_corner == nullptr) SPAR_INTERNAL_ERROR("m_slow_hot_corner");

    const DEV_DIE_INFO* die_info = device->get_die_info();
    if (die_info == nullptr) SPAR_INTERNAL_ERROR("die_info");
    m_place_info = die_info->get_dygr_die_info()->get_place_info();
    if (m_place_info == nullptr) SPAR_INTERNAL_ERROR("m_place_info");
    m_route_info = die_info->get_dygr_die_info()->get_route_info();
    if (m_route_info == nullptr) SPAR_INTERNAL_ERROR("m_route_info");

    const int part = static_cast<int>(basic->get_part_enum());
    // Comes last because it reads members filled in above, among them the models and the corner
    // taken from the timing, the routing and the route information. Built any earlier, it would
    // receive empty or null ones.
    m_ir_utils = TAVRO_IR_UTILS(basic->get_device_enum(), part, m_routing, m_route_info, m_tdb_netlist, m_timing_models,
                                m_slow_hot_corner, 15);
}

// The members go in reverse order of declaration: the tables, the utilities, then the change
// manager, before the shared delay utility is released.
TAVRO_SPAR_IMPL::~TAVRO_SPAR_IMPL() = default;

SPAR_ITERM_FOREST TAVRO_SPAR_IMPL::iterm_forest(CDB_ATOM_ITERM* iterm) const {
    return m_vcm->get_iterm_forest_for_reroute_with_shared_tlp_iterms(iterm);
}
