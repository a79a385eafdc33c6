#pragma once
// The periphery flow environment of the run: what the RAM packer left for the later RAM steps,
// and the services the family module hands to the periphery placement flow (a dynamic
// routing-constraint wrapper, a MAC-merge estimator and a RAM estimator; none owned).
#include "fitter/fitcc/fitter_frams.h"
#include "fitter/fitcc/fitter_pflow_location_constraints.h"

#include <cstdint>
#include <list>
#include <vector>

class CDB_ATOM_NODE;
class RCF_INTERFACE_WRAPPER;

// How many DSP blocks a list of MAC atoms needs once merged.
class PFLOW_MAC_MERGE_ESTIMATOR {
public:
    virtual ~PFLOW_MAC_MERGE_ESTIMATOR() = default;
    virtual uint64_t estimate(const std::list<CDB_ATOM_NODE*>& macs) = 0;
};

// How many RAM blocks a list of RAM atoms needs.
class PFLOW_RAM_ESTIMATOR {
public:
    virtual ~PFLOW_RAM_ESTIMATOR() = default;
    virtual int estimate(const std::list<CDB_ATOM_NODE*>& rams) = 0;
};

// Gives the routing-constraint wrapper that the dynamic router constraints use.
class FMAIN_VPR_DYNAMIC_RCF_UTILITY {
public:
    virtual ~FMAIN_VPR_DYNAMIC_RCF_UTILITY() = default;
    virtual RCF_INTERFACE_WRAPPER* get_rcf_wrapper() = 0;
};

class PFLOW_ENV {
public:
    static PFLOW_ENV* get();
    // The location constraints of atoms as the periphery flow reads them.
    const PFLOW_LOCATION_CONSTRAINTS& location_constraints() const { return m_location_constraints; }
    // The RAM blocks of the latest RAM packing, in netlist order; empty before one.
    const std::vector<FRAMS_RAM_STATE>& frams_state() const { return m_frams_state; }
    void set_frams_state(std::vector<FRAMS_RAM_STATE> rams) { m_frams_state = std::move(rams); }

    // The services; null clears one.
    static void set_dynamic_router_constraints(PFLOW_ENV* env, RCF_INTERFACE_WRAPPER* wrapper) { env->m_router_constraints = wrapper; }
    static void set_mac_merge_estimator(PFLOW_ENV* env, PFLOW_MAC_MERGE_ESTIMATOR* estimator) { env->m_mac_merge_estimator = estimator; }
    static void set_ram_estimator(PFLOW_ENV* env, PFLOW_RAM_ESTIMATOR* estimator) { env->m_ram_estimator = estimator; }
    RCF_INTERFACE_WRAPPER* get_dynamic_router_constraints() const { return m_router_constraints; }
    PFLOW_MAC_MERGE_ESTIMATOR* get_mac_merge_estimator() const { return m_mac_merge_estimator; }
    PFLOW_RAM_ESTIMATOR* get_ram_estimator() const { return m_ram_estimator; }

private:
    std::vector<FRAMS_RAM_STATE> m_frams_state;
    PFLOW_LOCATION_CONSTRAINTS m_location_constraints;
    RCF_INTERFACE_WRAPPER* m_router_constraints = nullptr;
    PFLOW_MAC_MERGE_ESTIMATOR* m_mac_merge_estimator = nullptr;
    PFLOW_RAM_ESTIMATOR* m_ram_estimator = nullptr;
};

// The RAM estimate of the family-support library: its set-up and tear-down are recorded; the
// estimate is the number of RAM atoms in the list.
void fsac_init_ram_estimator();
void fsac_uninit_ram_estimator();
int fsac_estimate_num_rams_required(const std::list<CDB_ATOM_NODE*>& rams);
