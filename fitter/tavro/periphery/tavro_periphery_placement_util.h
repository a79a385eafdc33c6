#pragma once
// The module's periphery placement utility: one per fitter run, made and deleted by the fitter
// initialisation and shut-down; the final checks flush its atom-modification report. It hands the
// periphery flow (PFLOW_ENV) the dynamic routing-constraint wrapper, a MAC-merge estimator and a
// RAM estimator, and takes back at destruction those that are still its own. Every instance
// shares the one global routing-constraint utility; the last one destroyed releases it.
#include "fitter/fitcc/fitter_fitcc_periphery_flow.h"
#include "fitter/fitcc/fitter_pflow_env.h"

#include <memory>

class FITCC_ENV;
class TAVRO_MAC_MERGE_OP;

// DSP locations a list of MACs needs once merged: an estimate-only logical merge operation on the
// environment, made at the first estimate (the fitter may start before a device is current) and
// kept for the later ones.
class PFLOW_MAC_MERGE_ESTIMATOR_IMPL : public PFLOW_MAC_MERGE_ESTIMATOR {
public:
    explicit PFLOW_MAC_MERGE_ESTIMATOR_IMPL(FITCC_ENV* env);
    ~PFLOW_MAC_MERGE_ESTIMATOR_IMPL() override;
    uint64_t estimate(const std::list<CDB_ATOM_NODE*>& macs) override;

private:
    FITCC_ENV* m_env;
    std::unique_ptr<TAVRO_MAC_MERGE_OP> m_merge_op;
};

class PFLOW_RAM_ESTIMATOR_IMPL : public PFLOW_RAM_ESTIMATOR {
public:
    ~PFLOW_RAM_ESTIMATOR_IMPL() override;  // ends the suite's RAM estimate
    int estimate(const std::list<CDB_ATOM_NODE*>& rams) override;
};

// Holds the routing-constraint wrapper made on the first request.
class TAVRO_VPR_DYNAMIC_RCF_UTILITY : public FMAIN_VPR_DYNAMIC_RCF_UTILITY {
public:
    ~TAVRO_VPR_DYNAMIC_RCF_UTILITY() override;
    RCF_INTERFACE_WRAPPER* get_rcf_wrapper() override { return m_wrapper; }
    // The wrapper, made when missing without changing the library's current wrapper.
    RCF_INTERFACE_WRAPPER* get_or_create_rcf_wrapper();

private:
    RCF_INTERFACE_WRAPPER* m_wrapper = nullptr;
};

// The global routing-constraint utility, made when missing; and its release.
TAVRO_VPR_DYNAMIC_RCF_UTILITY* tavro_get_or_create_vpr_dynamic_rcf_utility();
RCF_INTERFACE_WRAPPER* tavro_get_or_create_vpr_dynamic_rcf_wrapper();
void tavro_release_vpr_dynamic_rcf_utility();

class TAVRO_PERIPHERY_PLACEMENT_UTIL : public FITCC_PERIPHERY_FLOW {
public:
    TAVRO_PERIPHERY_PLACEMENT_UTIL();
    ~TAVRO_PERIPHERY_PLACEMENT_UTIL() override;
    TAVRO_PERIPHERY_PLACEMENT_UTIL(const TAVRO_PERIPHERY_PLACEMENT_UTIL&) = delete;
    TAVRO_PERIPHERY_PLACEMENT_UTIL& operator=(const TAVRO_PERIPHERY_PLACEMENT_UTIL&) = delete;

private:
    PFLOW_RAM_ESTIMATOR_IMPL* m_ram_estimator = nullptr;
    PFLOW_MAC_MERGE_ESTIMATOR_IMPL* m_mac_merge_estimator = nullptr;
    RCF_INTERFACE_WRAPPER* m_router_constraints = nullptr;
};
