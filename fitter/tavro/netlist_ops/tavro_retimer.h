#pragma once
// The retiming operations of the netlist operations: a class of static operations without data,
// exported with the module's interface. Each operation that talks to the retiming engine builds
// its own retiming environment, obtains one utility through it, makes one engine call and deletes
// the utility before the environment. Register duplication is tavro_dup_reg_for_retiming.h.
#include "ktl_hash_set_lite.h"
#include "tavro_exports.h"

#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING_MODIFIER;
class CMP_FACADE;
class FITCC_DESIGN;
class FITCC_ENV;

class TAVRO_EXPORT TAVRO_RETIMER {
public:
    TAVRO_RETIMER() = default;
    TAVRO_RETIMER(const TAVRO_RETIMER&) = default;
    TAVRO_RETIMER(TAVRO_RETIMER&&) = default;
    // Nothing to assign: the class has no data.
    TAVRO_RETIMER& operator=(const TAVRO_RETIMER&);
    TAVRO_RETIMER& operator=(TAVRO_RETIMER&&);

    // Hands the registers on LUTRAM port-A data inputs (marked untouchable for the retimer) and the
    // user-assigned registers to the engine's forced depopulation, each once. False when a
    // user-assigned register has a clock that is neither global nor zipi-reachable (every such
    // register is reported and the engine is not called) or when the engine fails.
    static bool force_depop_ffs_for_zipi(FITCC_ENV* env);
    // A new logic cell "<reg>~FITTER_INSERTED" with the register's location constraints and a
    // constant all-ones (tied to VCC) or all-zeros mask replaces the register's constant data input.
    static CDB_ATOM_NODE* insert_constant_driver(FITCC_ENV* env, CDB_ATOM_NODE* reg, bool tied_to_vcc);

    // Early retiming before placement: decides from the project, the Duzez Evareviro and
    // partial-reconfiguration state and the INI what runs, runs it, then rebuilds the timing
    // utility for the design-rule checker when it needs one and nothing rebuilt it. False only
    // when the engine's retiming failed.
    static bool run_prefit_early_retiming_flow(FITCC_ENV* env);
    // The flow itself: the clock-enable and clear removal, register duplication and the engine's
    // early retiming as switched, then a global taint and (unless skipped) the timing utility
    // rebuilt, which sets timing_rebuilt. True when skipped (no retiming environment, nothing
    // switched on, timing-driven compile off); false only when the engine's retiming failed.
    static bool run_early_retiming_flow(FITCC_ENV* env, const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& first,
                                        const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& second, bool& timing_rebuilt,
                                        bool run_retime, bool run_ce_aclr_workaround, bool run_dup_regs);
    // Hands the atoms an early retiming created to the fitter design.
    static void update_atoms_after_early_retime(FITCC_DESIGN* design, std::vector<CDB_ATOM_NODE*>& atoms, bool flag);

    // The engine's depopulation of retiming candidates into zipi registers; true when skipped
    // (no retiming environment, depopulation off, the retimer off, hold optimisation off).
    static bool depopulate_netlist_for_retiming_flow(CMP_FACADE* cmp, FITCC_ENV* env);
    // Repopulation: the engine places the zipi registers and the atoms it reports are inserted
    // into the fitter design; false only when some register found no location.
    static bool retimer_prep_update_netlist_for_depopulation(bool use_family_rule, FITCC_ENV* env);
    // The engine's depopulation candidates (first) and refused registers (second); the facade is
    // not used. True and the vectors untouched without a retiming environment.
    static bool collect_candidate_list(CMP_FACADE* cmp, FITCC_ENV* env, std::vector<CDB_ATOM_NODE*>* first,
                                       std::vector<CDB_ATOM_NODE*>* second);
    static void apply_user_constraint_overrides(FITCC_ENV* env);
    // The dedicated periphery-core repopulation manager's result; true when its option is off.
    static bool dedicated_depop_repop_for_p2c2p_zipi(FITCC_ENV* env);
    // Builds and runs the register duplication (tavro_dup_reg_for_retiming.h).
    static void dup_regs_for_retiming(FITCC_ENV* env);

    // Merges equivalent unplaced zipi registers behind each driver output.
    static void retimer_merge_zipis(FITCC_ENV* env);
    // Whether a zipi register behind the output, or down its zipi chain, lacks a zipi location.
    static bool zipi_chain_needs_merge(CDB_ATOM_OTERM* out);
    // Merges the unplaced zipi fanouts of the output pairwise, then walks the survivors' outputs.
    static void merge_unplaced_zipi_fanouts(CDB_ATOM_OTERM* out, AMM_ATOM_MOD_UTILITY* amu, int& checks, int& merges);

    // The Surge-register restriction table in the report's current folder; always true.
    static bool generate_surge_reg_restriction_report(FITCC_ENV* env);
    // The engine repopulates the "UIB_ESRAM_C2P_ORIG" atoms through the modifier.
    static void dedicated_repopulate_uib_esram_c2p_core_atoms(FITCC_ENV* env, CDB_RE_ROUTING_MODIFIER& modifier);
};
