#pragma once
// The retiming environment: what the suite's retiming engine (loaded at run time from the
// library "tsm_rtm") sees of the design. A user builds one on its stack, obtains a retiming
// utility through it, uses the utility, deletes the utility and then lets the environment go.
#include "tsm/tsm_rtm.h"

#include <array>
#include <memory>

class AMM_ATOM_MOD_UTILITY;
class FITCC_DESIGN;
class FITCC_RDB_TABLE;

class TAVRO_RTM_ENV : public RTM_ENV {
public:
    TAVRO_RTM_ENV();
    ~TAVRO_RTM_ENV() override;
    TAVRO_RTM_ENV(const TAVRO_RTM_ENV&) = delete;
    TAVRO_RTM_ENV& operator=(const TAVRO_RTM_ENV&) = delete;

    CMP_FACADE* get_cmp() override { return m_cmp; }
    CDB_ATOM_NETLIST* get_atom_netlist() override { return m_atom_netlist; }
    AMM_ATOM_MOD_UTILITY* get_amu() override { return m_amu.get(); }  // the environment keeps it
    bool is_option_set(int index) override;  // false for an index the environment does not have
    bool copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first,
                                        bool second) override;

    // Options the engine asks by index (0 to 2); all off unless the retime run sets them.
    void set_option(int index, bool on);

    // Fills the environment from the current fitter environment (the atom-modification utility is
    // made for the retimer, reporting into the table, which may be null), loads the engine's
    // library and makes a utility on this environment; the caller owns it. Internal errors when
    // anything is missing.
    void create_rtm_utility(RTM_UTILITY*& utility, FITCC_RDB_TABLE* table);

    // A utility made as above without a report table, with the suite's RACAD resynthesis
    // (bsyn_racad) installed as its post-route resynthesis unless it has one already.
    std::unique_ptr<RTM_UTILITY> create_rtm_utility_with_racad();

private:
    CMP_FACADE* m_cmp = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
    FITCC_DESIGN* m_design = nullptr;
    std::array<bool, 3> m_options{};
};

// A retiming utility made on the environment, reporting into the table (may be null); internal
// error "rtm_util" when the engine makes none. The environment must outlive it.
std::unique_ptr<RTM_UTILITY> tavro_create_rtm_utility(TAVRO_RTM_ENV& rtm_env, FITCC_RDB_TABLE* table = nullptr);
