#pragma once
// The retiming environment that the fitter environment of a compile holds when the retiming
// engine is available (a zipi family with the retimer enabled): what the engine sees of the
// environment's design, with every engine option off.
#include "tsm/tsm_rtm.h"

#include <memory>

class FITCC_ENV;

class FITCC_RTM_ENV : public RTM_ENV {
public:
    explicit FITCC_RTM_ENV(FITCC_ENV* env);
    ~FITCC_RTM_ENV() override;

    CMP_FACADE* get_cmp() override;
    CDB_ATOM_NETLIST* get_atom_netlist() override;
    AMM_ATOM_MOD_UTILITY* get_amu() override { return m_amu.get(); }
    bool is_option_set(int) override { return false; }
    bool copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first,
                                        bool second) override;

private:
    FITCC_ENV* m_env;
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
};
