#pragma once
// The retiming engine's interfaces. The engine lives in the run-time loaded library
// libtsm_rtm.so (folder rtm_lib/), whose entry rtm_utility_factory makes a retiming utility on
// the environment that the fitter module hands it; the caller owns the utility and deletes it
// while the environment still exists.
#include "ktl_hash_set_lite.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

class CMP_FACADE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_RE_ROUTING_MODIFIER;
class AMM_ATOM_MOD_UTILITY;
class RDB_TABLE_OBJECT;
class TDB_TIMING_MODEL;
class TDC_ATOM_NETLIST_TAINT_MANAGER;

// Input terminals handed to an early retiming run.
using RTM_ITERM_SET = KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>;
// A register and the routing-graph id of the periphery port it belongs to.
using RTM_PORT_GID_MAP = std::unordered_map<CDB_ATOM_NODE*, int>;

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

    // Every operation is recorded in the call journal with what it did, and its result is the
    // journal's answer where the engine itself does not fail.

    // The bounded forward move of retime() on the netlist before placement; the registers that
    // moved go to `moved`. True, and nothing changed, when no move pays off.
    virtual bool early_retime(const RTM_ITERM_SET& first, const RTM_ITERM_SET& second, std::vector<CDB_ATOM_NODE*>& moved) = 0;
    // Retimes the environment's netlist; true on success.
    virtual bool retime() = 0;
    // Registers whose data driver and every fanout are logic cells become unplaced zipi registers,
    // each tainted; an unmodifiable register or one marked "RETIMER_NO_TOUCH"="LOCKED" is refused.
    virtual bool depopulate(TDC_ATOM_NETLIST_TAINT_MANAGER* taints) = 0;
    // What depopulate() would take (first) and the registers of that shape it refuses (second).
    virtual bool collect_depopulation_candidates(TDC_ATOM_NETLIST_TAINT_MANAGER* taints,
                                                 std::vector<CDB_ATOM_NODE*>* candidates,
                                                 std::vector<CDB_ATOM_NODE*>* refused) = 0;
    // One row per refused register: its name and the reason.
    virtual void fill_register_restriction_table(RDB_TABLE_OBJECT* table) = 0;
    // Exactly these registers become unplaced zipi registers; false, and nothing changed, when one
    // is not a modifiable register.
    virtual bool force_depopulate(const std::vector<CDB_ATOM_NODE*>& registers,
                                  TDC_ATOM_NETLIST_TAINT_MANAGER* taints) = 0;
    // Each unplaced zipi register takes the free zipi site nearest to its driver's or first
    // sink's placement (one register per site) and is listed; false when one found none.
    virtual bool repopulate(std::vector<CDB_ATOM_NODE*>& placed) = 0;
    // A periphery-to-core register takes the first free zipi site that a breadth-first walk along
    // fanouts from its port reaches, a core-to-periphery register the nearest free one upstream
    // of its port; both become zipi registers. False when a port has none.
    virtual bool repopulate_p2c_c2p_registers(const std::vector<CDB_ATOM_NODE*>& p2c, const RTM_PORT_GID_MAP& p2c_ports,
                                              const std::vector<CDB_ATOM_NODE*>& c2p,
                                              const RTM_PORT_GID_MAP& c2p_ports) = 0;
    // Each candidate becomes a zipi register on the free zipi site nearest to its net, listed.
    virtual void repopulate_uib_esram_c2p_atoms(std::vector<CDB_ATOM_NODE*>& created,
                                                const std::vector<CDB_ATOM_NODE*>& candidates,
                                                CDB_RE_ROUTING_MODIFIER& modifier) = 0;
    virtual void apply_constraint_overrides() = 0;
    // The timing models the retimer analyses: the corners loaded in the timing netlist.
    virtual void get_retimer_timing_models(std::vector<TDB_TIMING_MODEL>& models) = 0;
    // The resynthesis run after a post-route retiming; none until one is set (the setting is
    // recorded in the call journal).
    using RESYNTHESIS_CALLBACK = bool (*)();
    virtual RESYNTHESIS_CALLBACK get_post_route_resynthesis_callback() const { return m_resynthesis; }
    virtual void set_post_route_resynthesis_callback(RESYNTHESIS_CALLBACK callback);

    // The settings of the slack-map mode, in which the timing analysis runs through the utility.
    struct SLACK_MAP_SETTINGS {
        float clk_soln_scaling = 0.5f;
        bool model_short_paths = true;
        bool model_hold = true;
        int32_t num_crpr_updates = 0;
        int32_t racad_mode = 0;
    };
    SLACK_MAP_SETTINGS get_slack_map_settings() const { return m_slack_map; }
    // Recorded with every field.
    void set_slack_map_settings(const SLACK_MAP_SETTINGS& settings);
    // Leaves the slack-map mode before the utility goes (recorded with both flags).
    void finish_slack_map(bool first, bool second);

private:
    RTM_ENV* m_env;
    RESYNTHESIS_CALLBACK m_resynthesis = nullptr;
    SLACK_MAP_SETTINGS m_slack_map;
};
