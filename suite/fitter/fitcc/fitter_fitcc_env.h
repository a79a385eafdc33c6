#pragma once
// The fitter environment: one per fitter run, made by the fitter module on the host's compiler
// facade. It holds what the facade gives for the run (the facade, the atom netlist, the device
// family and its codes), a chip database entry on that netlist (its routing carries the route
// information of the device current at construction, kept alive with it), the fitter design, the
// engineering-change settings, the timing-driven compile switch and the run's register-packing
// hints (the entry, design and hints are owned). The environment constructed last
// and not yet deleted is the current one (get_env). While it lives, the state of the current
// design (design "" of the design database, when there is one) holds its chip entry.
//
// Two utility slots and the device factory are process-wide, like the fitter-main registry: they
// outlive environments, and whoever fills them clears them. Steps whose inner work the module
// never reads are recorded in the call journal and answer from its script.
#include "comp/comp_facade.h"
#include "fitter/fitcc/fitter_fitcc_atom_mod_drc.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_eco.h"
#include "fitter/fitcc/fitter_fitcc_incremental_utility.h"
#include "fitter/fitcc/fitter_fitcc_utilities.h"
#include "fitter/fitcc/fitter_prefit_ops.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING_INCREMENTAL_DB;
class DEV_DEVICE;
class FITCC_DEVICE;
class FITCC_RDB_TABLE;
class FMAIN_XACTO_REGION_LIST;
class FITCC_TDC_UTILITY;
class RTM_ENV;
class TRACEMARK;
class TDB_TIMING_MODEL;
class TDC_ATOM_NETLIST_TAINT_MANAGER;
namespace KGL {
template <class ID, class Value>
class FOREST;
}

using FITCC_DEVICE_FACTORY_FN = FITCC_DEVICE* (*)(FITCC_ENV* env);

class FITCC_ENV {
public:
    // Takes the atom netlist and the device family from the facade (none without a facade) and
    // installs the device factory. The integer selects nothing in this suite.
    FITCC_ENV(CMP_FACADE* cmp, int, FITCC_DEVICE_FACTORY_FN device_factory);
    ~FITCC_ENV();
    FITCC_ENV(const FITCC_ENV&) = delete;
    FITCC_ENV& operator=(const FITCC_ENV&) = delete;

    static FITCC_ENV* get_env();

    CMP_FACADE* get_cmp() const { return m_cmp; }
    // The chip entry's atom netlist: the facade's at first, the design the stages fit.
    CDB_ATOM_NETLIST* get_atom_netlist() const;
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip.get(); }
    // The host's name of the design (the facade's report name); "" without a facade.
    std::string get_project_name() const { return m_cmp ? m_cmp->get_report_name() : std::string(); }
    FITCC_DESIGN* get_design() const { return m_design.get(); }  // null when the project has none
    FITCC_ECO* get_eco() const { return m_eco.get(); }
    // The netlist reuse utility of the run: the environment's own unless a caller installs another
    // (not owned; null for a compile that reuses nothing).
    FITCC_INCREMENTAL_UTILITY* get_netlist_reuse_utility() const { return m_netlist_reuse; }
    void set_netlist_reuse_utility(FITCC_INCREMENTAL_UTILITY* utility) { m_netlist_reuse = utility; }
    // The facade's device family, and its base family; DEV_FAMILY_INVALID without a family.
    DEV_FAMILY_ENUM get_internal_family_code() const { return m_family; }
    DEV_FAMILY_ENUM get_base_family_code() const { return m_base_family; }

    // ---- Process-wide slots ---------------------------------------------------------------
    static void set_atom_dup_util(FITCC_ATOM_DUP_UTILITY* util);  // recorded; null clears
    static FITCC_ATOM_DUP_UTILITY* get_atom_dup_util();
    static void set_lut_ram_conversion_util(FITCC_LUT_RAM_CONVERSION_UTIL* util);  // recorded
    static FITCC_LUT_RAM_CONVERSION_UTIL* get_lut_ram_conversion_util();
    static void set_fitcc_device_factory_fn(FITCC_DEVICE_FACTORY_FN factory);  // recorded
    static FITCC_DEVICE_FACTORY_FN get_fitcc_device_factory_fn();

    // The view of the current device that the device factory made on the first request (owned);
    // null without a factory or a current device.
    FITCC_DEVICE* get_device();
    // The design's Zorvel regions; null when the project defines none.
    const FMAIN_XACTO_REGION_LIST* get_xacto_region_list();

    // ---- Register-packing hints (owned; freed with the environment at the latest) ---------
    FITCC_REGISTER_PACKING_HINTS_FOR_VPR* get_register_packing_hints_for_vpr() const { return m_hints.get(); }
    void set_register_packing_hints_for_vpr(FITCC_REGISTER_PACKING_HINTS_FOR_VPR* hints) { m_hints.reset(hints); }
    void free_register_packing_hints_for_vpr() { m_hints.reset(); }

    // ---- Timing-driven compile ------------------------------------------------------------
    // On from the start of the run. A stage may switch it off (disable) or restore the run's
    // setting (restore); both arguments are recorded.
    bool tdc_is_on() const { return m_tdc_on; }
    void set_tdc_setting_at_start_of_stage(bool disable, bool restore);
    // Switch it on or off (recorded).
    void set_tdc_on();
    void set_tdc_off();

    // ---- Timing-driven-compile utility (owned; its timing netlist is the process's) -------
    enum TDC_REQUEST_TYPE : int { MUST_REFLECT_NETLIST_CHANGES = 0, READ_FROM_DISK = 2 };
    // Makes the utility on the first request and hands later requests to it: type 0 builds the
    // timing netlist or brings it in line with the atom netlist's taints, type 2 reads it from
    // the snapshot; then the models are annotated and analysed. A timing-model kind (0 slow,
    // 1 fast) asks for that default model; any other value (5) for the utility's default models.
    // Recorded with its arguments; null when the journal's script fails the call.
    FITCC_TDC_UTILITY* get_tdc_utility_or_create_if_necessary(TDC_REQUEST_TYPE type, int invoke_mode,
                                                              const std::vector<TDB_TIMING_MODEL>& models, bool,
                                                              bool, bool, bool, const KGL::FOREST<int, int>* forest,
                                                              bool, bool);
    FITCC_TDC_UTILITY* get_tdc_utility_or_create_if_necessary(TDC_REQUEST_TYPE type, int invoke_mode,
                                                              int dat_timing_models, bool, bool, bool, bool,
                                                              const KGL::FOREST<int, int>* forest, bool, bool);
    FITCC_TDC_UTILITY* get_tdc_utility_ptr() const { return m_tdc_utility.get(); }
    // A utility exists and no atom was tainted since its timing netlist last reflected the netlist.
    bool tdc_utility_reflects_atom_netlist_exactly() const;
    // Deletes the utility and the timing netlist in memory (recorded).
    void delete_tdc_utility_completely();
    // Writes the timing netlist to the snapshot (recorded with the flag); true when there is no
    // timing netlist to write.
    bool write_out_tdb_netlist(bool zipi_netlist);
    // Rebuilds the U2B2 model of the tainted atoms (recorded with their number); the result is
    // the journal's answer.
    bool run_u2b2(TDC_ATOM_NETLIST_TAINT_MANAGER* taints);
    // Runs U2B2 over the tainted atoms and answers them, ascending, in atom_ids (recorded with
    // their number; the taints stay).
    void run_u2b2_and_expand_taint_list(TDC_ATOM_NETLIST_TAINT_MANAGER* taints, std::vector<uint32_t>& atom_ids);
    // Runs U2B2 (incrementally with the flag) over the routing changes of the record; recorded with
    // the flag, both set sizes and whether a record was given; the result is the journal's answer.
    bool run_u2b2(bool incremental, const std::set<int>& locations, const std::set<unsigned>& ids,
                  CDB_RE_ROUTING_INCREMENTAL_DB* routing_changes, void*, void*);
    // Rebuilds the taints of the changed atoms (recorded); the taints stay as the modification
    // notices set them.
    void incremental_taint_rebuild();

    // Tells the timing side that an atom changed (its id and two flags), or, without an id,
    // that the whole netlist did; both are recorded and taint through the taint manager.
    void indicate_that_atom_netlist_is_modified(uint32_t atom_id, bool, bool);
    void indicate_that_atom_netlist_is_modified();

    // The zipi netlist flag: whether the atom netlist is seen with its zipi registers.
    bool is_zipi_netlist() const { return m_zipi_netlist; }
    void set_zipi_netlist(bool on) { m_zipi_netlist = on; }
    // Clock-pessimism removal on the routing (recorded).
    bool is_re_crpr_disabled() const { return m_re_crpr_disabled; }
    void set_re_crpr_status(bool on);

    // ---- Recorded steps -------------------------------------------------------------------
    bool clear_and_reload_zorvel_constraints();
    // Also printed as the debug line "Fitter status: <progress>% (phase <phase>)" (module FITCC).
    void report_fitter_status(int progress, int phase);
    bool run_u2b2_prefit();
    bool run_u2b2_postfit();
    // Whether the router takes the U2B2 model's routing into account.
    void enable_u2b2_routing(bool enable);
    // An atom-modification utility for an algorithm, reporting into the table (may be null);
    // the caller owns it.
    AMM_ATOM_MOD_UTILITY* create_atom_mod_utility_for_algorithm(int algorithm, FITCC_RDB_TABLE* table);
    // The run's own utility for edits that belong to no algorithm (owned, made on first use on
    // the atom netlist); null without an atom netlist.
    AMM_ATOM_MOD_UTILITY* get_algorithm_independent_amu();

    // The retiming environment of the run: the environment's own when the retimer is available
    // (a zipi family whose project enables it), else none; one that is set replaces it (not owned).
    RTM_ENV* get_rtm_env() const { return m_rtm_env; }
    void set_rtm_env(RTM_ENV* rtm_env) { m_rtm_env = rtm_env; }
    // The probe feature's record (recorded; there is one unless the script fails the look-up).
    TRACEMARK* get_tracemark() const;

    // ---- Place-stage helpers ---------------------------------------------------------------
    // The checker of atom modifications, owned; null once withdrawn (a run without a checker).
    FITCC_ATOM_MOD_DRC* get_atom_mod_drc() { return m_atom_mod_drc_present ? &m_atom_mod_drc : nullptr; }
    void withdraw_atom_mod_drc() { m_atom_mod_drc_present = false; }

    // The project's design replaces the environment's own (null: no design).
    void set_design(std::unique_ptr<FITCC_DESIGN> design) { m_design = std::move(design); }

private:
    CMP_FACADE* m_cmp;
    DEV_FAMILY_ENUM m_family;
    DEV_FAMILY_ENUM m_base_family;
    std::unique_ptr<CDB_CHIP_DB_ENTRY> m_chip;
    std::unique_ptr<FITCC_DESIGN> m_design;
    std::unique_ptr<FITCC_ECO> m_eco;
    std::unique_ptr<FITCC_DEVICE> m_device;
    std::unique_ptr<FMAIN_XACTO_REGION_LIST> m_xacto_regions;
    std::unique_ptr<FITCC_INCREMENTAL_UTILITY> m_own_netlist_reuse;
    FITCC_INCREMENTAL_UTILITY* m_netlist_reuse;
    std::unique_ptr<FITCC_REGISTER_PACKING_HINTS_FOR_VPR> m_hints;
    bool m_tdc_on = true;
    std::unique_ptr<FITCC_TDC_UTILITY> m_tdc_utility;
    bool m_zipi_netlist = false;
    bool m_re_crpr_disabled = false;
    std::unique_ptr<RTM_ENV> m_own_rtm_env;
    RTM_ENV* m_rtm_env = nullptr;
    FITCC_ATOM_MOD_DRC m_atom_mod_drc;
    bool m_atom_mod_drc_present = true;
    std::shared_ptr<DEV_DEVICE> m_routing_device;
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_independent_amu;  // keeps the route information of the chip routing alive
};
