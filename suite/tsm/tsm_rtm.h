#pragma once
// The retiming engine's interfaces. The engine lives in the run-time loaded library
// libtsm_rtm.so (folder rtm_lib/), whose entry rtm_utility_factory makes a retiming utility on
// the environment that the fitter module hands it; the caller owns the utility and deletes it
// while the environment still exists.
class CMP_FACADE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class AMM_ATOM_MOD_UTILITY;
class TDB_TIMING_MODEL;

#include <cstddef>
#include <vector>

// The registers the engine's retime runs moved in this process, counted by the engine.
size_t rtm_moved_register_count();
void rtm_count_moved_registers(size_t moved);

// What the engine asks of the design; the fitter module implements it.
class RTM_ENV {
public:
    virtual ~RTM_ENV() = default;
    virtual CMP_FACADE* get_cmp() = 0;
    virtual CDB_ATOM_NETLIST* get_atom_netlist() = 0;
    virtual AMM_ATOM_MOD_UTILITY* get_amu() = 0;
    virtual bool is_option_set(int index) = 0;
    virtual bool copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first,
                                                bool second) = 0;
};

class RTM_UTILITY {
public:
    explicit RTM_UTILITY(RTM_ENV* env) : m_env(env) {}
    virtual ~RTM_UTILITY() = default;
    RTM_UTILITY(const RTM_UTILITY&) = delete;
    RTM_UTILITY& operator=(const RTM_UTILITY&) = delete;
    RTM_ENV* get_env() const { return m_env; }

    // Retimes the environment's netlist; true on success.
    virtual bool retime() = 0;
    // The timing models the retimer analyses: the corners loaded in the timing netlist.
    virtual void get_retimer_timing_models(std::vector<TDB_TIMING_MODEL>& models) = 0;
    // The resynthesis run after a post-route retiming; none until one is set (the setting is
    // recorded in the call journal).
    using RESYNTHESIS_CALLBACK = bool (*)();
    virtual RESYNTHESIS_CALLBACK get_post_route_resynthesis_callback() const { return m_resynthesis; }
    virtual void set_post_route_resynthesis_callback(RESYNTHESIS_CALLBACK callback);

private:
    RTM_ENV* m_env;
    RESYNTHESIS_CALLBACK m_resynthesis = nullptr;
};
