/*
 * Sets up the state for re-routing on an already routed design and hands out routing records per
 * input terminal. The constructor collects the device, routing and timing objects from the fitter
 * environment, then builds the change manager and the delay helpers from them, so its steps depend
 * on the order in which members are filled. The records are created on demand by
 * routing_info_slots and are the first thing the destructor drops.
 */
#include "setup_repair/tavro_irtt.h"

#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/hydra/fitter_hydra_ir_delay_utils.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>

namespace {

// The router options of every re-route: fixed texts, no INI option overrides them.
VCM::OPTIONS irtt_router_options() {
    // Every value is text, numbers included, and switches appear both as "on"/"off" and as digits.
    // The list is built anew at each call.
    return {
        {"hydra_present_cost_factor_growth_rate", "1.07"},
        {"hydra_rcv_mindb_quantization", "0"},
        {"hydra_timing_default_astar_fac", "0.1"},
        {"hydra_timing_default_max_heap_ops", "200000"},
        {"hydra_early_exit_heap_ops_limit", "1000000000"},
        {"hydra_enable_lower_astar_strategy_for_setup_failures", "off"},
        {"hydra_budget_reduction_factor", "3"},
        {"hydra_historical_cost_factor", "0.5"},
        {"hydra_rcv_long_path_quad_coef", "0.02"},
        {"hydra_allow_revisit", "off"},
        {"hydra_use_upstream_hold_slack", "off"},
        {"hydra_enable_virtual_nodes", "on"},
        {"hydra_redtax_mode", "5"},
        {"hydra_output_rotation", "on"},
        {"hydra_output_rotation_for_lut", "on"},
        {"hydra_output_rotation_for_ff", "off"},
        {"hydra_enable_congestion_rebate_manager", "on"},
        {"hydra_sink_revisit_budget", "0"},
        {"hydra_ir_autonomous_tearup_fanout_limit", "64"},
        {"hydra_enable_wire_map", "1"},
        {"hydra_auto_ripup_cost_threshold", "1000000"},
        {"hydra_auto_ripup_maxdb_violation_threshold", "40"},
        {"hydra_auto_ripup_add_conn", "on"},
        {"hydra_enable_autonomous_ripup", "on"},
    };
}

// The text names what was missing and goes into an internal error; code after a call relies on the
// condition.
void require(bool condition, const char* text) {
    if (!condition) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, text);
}

}  // namespace

// The argument is moved into the member, so the body has to use m_compile_memory; the parameter is
// empty by then. The caller must pass a non-null memory, because begin_run is called on it.
TAVRO_IRTT::TAVRO_IRTT(std::shared_ptr<IRTT_COMPILE_MEMORY> compile_memory)
    : m_compile_memory(std::move(compile_memory)) {
    tavro_debug("%s", IRTT_TEXT::CONSTRUCTOR_CALLED);

    FITCC_ENV* env = FITCC_ENV::get_env();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    require(device != nullptr, IRTT_TEXT::NO_DEVICE);
    const DEV_BASIC_INFO* basic = device->get_basic_info();
    // A device without die information gives null here, so the check below reports it.
    const DYGR_DIE_INFO* die_info = device->get_die_info() ? device->get_die_info()->get_dygr_die_info() : nullptr;
    require(die_info != nullptr, IRTT_TEXT::NO_DIE_INFO);
    m_route_info = die_info->get_route_info();
    require(m_route_info != nullptr, IRTT_TEXT::NO_ROUTE_INFO);
    m_compile_memory->begin_run(m_route_info);

    m_cmp = env->get_cmp();
    m_routing = env->get_chip_db_entry()->get_routing();
    m_atom_netlist = env->get_atom_netlist();
    m_tdb_netlist = sta_get_db_mgr()->get_tdb_netlist();
    // The callers build the timing-driven-compile utility first: a missing netlist breaks that.
    require(m_tdb_netlist != nullptr, IRTT_TEXT::NO_TDB_NETLIST);
    // The corner manager comes from the timing netlist, so this has to follow the check above; the
    // reference corner further down depends on it in turn.
    m_corner_manager = m_tdb_netlist->get_corner_manager();

    m_vcm = std::make_unique<VCM>(VCM_STATE_ROUTED, true, env, IRTT_TEXT::CLIENT_NAME, irtt_router_options());
    m_vcm->set_implement_sta_option(VCM_IMPLEMENT_STA_INCREMENTAL);

    m_ir_delay_utils = HYDRA::IR_DELAY_UTILS::get(basic->get_device_enum(), basic->get_part_enum(), {});
    m_default_slow_model = TDB_TIMING_MODEL::create_default_timing_model(m_cmp, 0, false);
    m_tdc_accessories = tdc_get_accessories();

    // Needs both the corner manager and the delay utilities, which name the slow, hot model.
    // m_ir_utils is filled last because it takes nearly everything gathered before it.
    const TDB_CORNER* reference_corner =
        m_corner_manager->get_internal_corner(m_ir_delay_utils->get_slow_hot_timing_model());
    m_ir_utils.emplace(basic->get_device_enum(), basic->get_part_enum(), m_routing, m_route_info, m_tdb_netlist,
                       std::vector<TDB_TIMING_MODEL>{m_default_slow_model}, reference_corner, 1u);
}

TAVRO_IRTT::~TAVRO_IRTT() {
    tavro_debug("%s", IRTT_TEXT::DESTRUCTOR_CALLED);
    // The slot arrays and their entries first; the rest goes in reverse declaration order, the
    // change manager before the delay utilities.
    m_iterm_routing_info = {};
}

// The first request for a terminal creates its record and later ones return the same object. The
// record lives on the heap, so the reference does not depend on where the map keeps its entries;
// it ends when the map is cleared.
IRTT_ROUTING_INFO_SLOTS& TAVRO_IRTT::routing_info_slots(CDB_ATOM_ITERM* iterm) {
    std::unique_ptr<IRTT_ROUTING_INFO_SLOTS>& slots = m_iterm_routing_info[iterm];
    if (!slots) {
        // A negative option value counts as 0, and one slot is added to the iterations: 3 asks for
        // 4 slots, 0 or -2 for 1. The size is fixed at creation, so changing the option later does
        // not resize existing records.
        const int iterations = std::max(0, IRTT_OPTION::number_of_iterations.value());
        slots = std::make_unique<IRTT_ROUTING_INFO_SLOTS>(iterations + 1);
    }
    return *slots;
}
