/*
 * Plugs helper objects into the global periphery flow environment on construction and withdraws
 * them on destruction. Each instance owns its two estimators, while the routing-constraint wrapper
 * sits in a file-level utility that a count of live instances keeps alive. No lock guards that
 * pointer and count, so instances must be made and destroyed one at a time.
 */
#include "periphery/tavro_periphery_placement_util.h"

#include "db/db_rcf.h"
#include "dsp/tavro_mac_merge.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

namespace {

TAVRO_VPR_DYNAMIC_RCF_UTILITY* s_vpr_dynamic_rcf_utility = nullptr;
int s_live_placement_utils = 0;  // instances sharing the global routing-constraint utility

}  // namespace

PFLOW_MAC_MERGE_ESTIMATOR_IMPL::PFLOW_MAC_MERGE_ESTIMATOR_IMPL(FITCC_ENV* env) : m_env(env) {}

PFLOW_MAC_MERGE_ESTIMATOR_IMPL::~PFLOW_MAC_MERGE_ESTIMATOR_IMPL() = default;

uint64_t PFLOW_MAC_MERGE_ESTIMATOR_IMPL::estimate(const std::list<CDB_ATOM_NODE*>& macs) {
    if (!m_merge_op) m_merge_op = std::make_unique<TAVRO_MAC_MERGE_OP>(m_env, true);
    return m_merge_op->estimate_min_macs_required(&macs);
}

// Pairs with fsac_init_ram_estimator, which the placement utility's constructor calls, not this
// class.
PFLOW_RAM_ESTIMATOR_IMPL::~PFLOW_RAM_ESTIMATOR_IMPL() { fsac_uninit_ram_estimator(); }

int PFLOW_RAM_ESTIMATOR_IMPL::estimate(const std::list<CDB_ATOM_NODE*>& rams) { return fsac_estimate_num_rams_required(rams); }

TAVRO_VPR_DYNAMIC_RCF_UTILITY::~TAVRO_VPR_DYNAMIC_RCF_UTILITY() {
    if (m_wrapper) rcf_drl_rcf_wrapper_delete(m_wrapper);
}

RCF_INTERFACE_WRAPPER* TAVRO_VPR_DYNAMIC_RCF_UTILITY::get_or_create_rcf_wrapper() {
    if (!m_wrapper) {
        // The current wrapper has to be read before the factory call, so that the line after it
        // can set it back.
        RCF_INTERFACE_WRAPPER* const current = rcf_drl_get_rcf_wrapper_ptr();
        m_wrapper = rcf_drl_rcf_wrapper_factory();
        rcf_drl_set_rcf_wrapper_ptr(current);
    }
    return m_wrapper;
}

TAVRO_VPR_DYNAMIC_RCF_UTILITY* tavro_get_or_create_vpr_dynamic_rcf_utility() {
    if (!s_vpr_dynamic_rcf_utility) s_vpr_dynamic_rcf_utility = new TAVRO_VPR_DYNAMIC_RCF_UTILITY;
    return s_vpr_dynamic_rcf_utility;
}

RCF_INTERFACE_WRAPPER* tavro_get_or_create_vpr_dynamic_rcf_wrapper() {
    return tavro_get_or_create_vpr_dynamic_rcf_utility()->get_or_create_rcf_wrapper();
}

void tavro_release_vpr_dynamic_rcf_utility() {
    // The reset to null lets a later request build a new utility instead of using the deleted one.
    delete s_vpr_dynamic_rcf_utility;
    s_vpr_dynamic_rcf_utility = nullptr;
}

TAVRO_PERIPHERY_PLACEMENT_UTIL::TAVRO_PERIPHERY_PLACEMENT_UTIL() {
    PFLOW_ENV* env = PFLOW_ENV::get();
    ++s_live_placement_utils;
    m_router_constraints = tavro_get_or_create_vpr_dynamic_rcf_wrapper();
    PFLOW_ENV::set_dynamic_router_constraints(env, m_router_constraints);
    m_mac_merge_estimator = new PFLOW_MAC_MERGE_ESTIMATOR_IMPL(FITCC_ENV::get_env());
    PFLOW_ENV::set_mac_merge_estimator(env, m_mac_merge_estimator);
    m_ram_estimator = new PFLOW_RAM_ESTIMATOR_IMPL;
    fsac_init_ram_estimator();
    PFLOW_ENV::set_ram_estimator(env, m_ram_estimator);
}

// The periphery flow keeps no pointer to what this instance deletes.
TAVRO_PERIPHERY_PLACEMENT_UTIL::~TAVRO_PERIPHERY_PLACEMENT_UTIL() {
    PFLOW_ENV* env = PFLOW_ENV::get();
    // Withdrawn only if still registered: when A and then B are built, destroying A leaves B's
    // estimator in place.
    if (env->get_mac_merge_estimator() == m_mac_merge_estimator) PFLOW_ENV::set_mac_merge_estimator(env, nullptr);
    if (env->get_ram_estimator() == m_ram_estimator) PFLOW_ENV::set_ram_estimator(env, nullptr);
    delete m_mac_merge_estimator;
    delete m_ram_estimator;
    // With two live instances the count goes from 2 to 1 and the wrapper stays; at 0 the
    // environment's pointer is cleared first, because the release deletes the wrapper behind it.
    if (--s_live_placement_utils == 0) {
        if (env->get_dynamic_router_constraints() == m_router_constraints) PFLOW_ENV::set_dynamic_router_constraints(env, nullptr);
        tavro_release_vpr_dynamic_rcf_utility();
    }
}
