// The TBFF objects: construction of the base and the family-50 variant, the register record and
// the hold-slack visitor.
#include "late_fixes/tavro_tbff_autoborrow.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut_dev_dygr_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "frame/tavro_workaround_notes.h"
#include "late_fixes/tavro_tbff_texts.h"
#include "postroute/tavro_finalize_support.h"
#include "pti/tsm_pti.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int PULSE_WIDTH_0_PART_TRAIT = 43;  // the part tells pulse-width levels 0 and 1 apart
constexpr const char* RECREATE_NOTE_OWNER = "fit_tbff";
constexpr unsigned long long RECREATE_NOTE_CASE = 14020;

// The do-while wrapper makes a use plus its semicolon one statement, so it also fits under an if
// without braces. The macro is undefined again at the end of the file.
#define TBFF_REQUIRE(pointer, text)                                                           \
    do {                                                                                      \
        if ((pointer) == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TBFF_TEXT::SOURCE, (text)); \
    } while (false)

// The options that the constructor reads at every construction.
bool tbff_prerequisites_hold(const FITCC_ENV& env) {
    // The environment must have timing-driven compile on; the two options default to on, so they
    // matter only when switched off.
    return env.tdc_is_on() && cfg_is_on("tavro_finalize_spar_flow", true) &&
           cfg_is_on("fit_finalize_runs_parasitics_hold_fixing", true);
}

bool tbff_recreate_without_retimer() {
    // The first option defaults to off and the second to on, so with neither configured the answer
    // is false.
    return cfg_is_on("force_disable_surge_retimer", false) &&
           cfg_is_on("tavro_tbff_recreate_netlist_when_no_retimer", true);
}

}  // namespace

// ---- Records -----------------------------------------------------------------------------------

TBFF_REGISTER::TBFF_REGISTER(const TBFF_REGISTER& other)
    : m_atom(other.m_atom),
      m_node(other.m_node),
      m_hold_slack_before(other.m_hold_slack_before),
      m_hold_slack_after(other.m_hold_slack_after),
      m_pmux_kind(other.m_pmux_kind),
      m_pmux_id(other.m_pmux_id) {}

// Taking the argument by value makes the copy before the body runs. The body then only moves the
// slack members out of that copy, which also makes self-assignment harmless.
TBFF_REGISTER& TBFF_REGISTER::operator=(TBFF_REGISTER other) noexcept {
    m_atom = other.m_atom;
    m_node = other.m_node;
    m_hold_slack_before = std::move(other.m_hold_slack_before);
    m_hold_slack_after = std::move(other.m_hold_slack_after);
    m_pmux_kind = other.m_pmux_kind;
    m_pmux_id = other.m_pmux_id;
    return *this;
}

void TBFF_OPTIMIZATION_HV::HOLD_SLACK_PER_CORNER_HELPER::on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) {
    const int32_t slack = helper.compute_slack(TDB_RISE_OR_FALL);
    const auto [entry, inserted] = m_hold_slacks->insert(helper.get_internal_corner(), slack);
    // A corner can be reported more than once and keeps its smallest slack: 30 followed by -12
    // leaves -12.
    if (!inserted) entry->value = std::min(entry->value, slack);
}

void tbff_pmux_changed_to_unmodifiable(int pmux_id) {
    // The named string keeps the formatted text alive while the error call uses its c_str pointer.
    const std::string text = tavro_format(TBFF_TEXT::PMUX_CHANGED_TO_UNMODIFIABLE, pmux_id);
    TAVRO_COMPONENT_INTERNAL_ERROR(TBFF_TEXT::SOURCE, text.c_str());
}

// ---- Base ------------------------------------------------------------------------------------

TBFF_OPTIMIZATION_BASE::TBFF_OPTIMIZATION_BASE(FITCC_ENV* env) {
    tavro_debug(TBFF_TEXT::INITIALIZING);
    // The handles are fetched in order of dependence, and each is checked before another is
    // obtained through it.
    m_env = env;
    TBFF_REQUIRE(m_env, "env");
    m_db_mgr = sta_get_db_mgr();
    TBFF_REQUIRE(m_db_mgr, "m_db_mgr");
    m_cmp_facade = m_env->get_cmp();
    TBFF_REQUIRE(m_cmp_facade, "m_cmp_facade");
    m_timer_engine = m_db_mgr->get_timer_engine();
    TBFF_REQUIRE(m_timer_engine, "m_timer_engine");
    // Leaving here keeps m_prerequisites_met from being set and skips the netlist, corner manager
    // and delay annotator. The derived constructor tests that flag before it goes on.
    if (!tbff_prerequisites_hold(*m_env)) return;

    m_prerequisites_met = true;
    m_netlist = m_db_mgr->get_tdb_netlist();
    if (m_netlist == nullptr) {
        tavro_debug(TBFF_TEXT::NO_NETLIST);
        // The disk read goes through the manager, so the pointers held here have to be fetched
        // again afterwards.
        TDB_MANAGER::get()->read_tdb_netlist_from_disk(true);
        fetch_netlist_and_engine();
    }
    // Several conditions can ask for a new netlist; they are gathered in one flag so that it is
    // rebuilt at most once.
    bool recreate = false;
    if (m_netlist == nullptr) {
        tavro_debug(TBFF_TEXT::STILL_NO_NETLIST);
        recreate = true;
    } else if (tbff_recreate_without_retimer()) {
        // Reached only with a netlist at hand, because a missing one has already requested the
        // rebuild.
        tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::TBFF_RECREATE_NETLIST_WITHOUT_RETIMER>(
            RECREATE_NOTE_OWNER, RECREATE_NOTE_CASE, TBFF_TEXT::RECREATE_DESCRIPTION);
        recreate = true;
    }
    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    TBFF_REQUIRE(taints, "tdc_taint_mgr");
    // Checked whatever the outcome above, so a netlist just read from disk is also rebuilt when it
    // does not match the atom netlist exactly.
    if (!taints->tdc_reflects_atom_netlist_exactly()) {
        tavro_debug(TBFF_TEXT::NETLIST_MISMATCH);
        recreate = true;
    }
    if (recreate) recreate_netlist();

    // The netlist is required only now, after the disk read and the rebuild have had their chance
    // to supply it. The corner manager is taken from this final netlist, since one fetched earlier
    // could belong to a netlist that was replaced.
    TBFF_REQUIRE(m_netlist, "m_netlist");
    m_corner_manager = m_netlist->get_corner_manager();
    TBFF_REQUIRE(m_corner_manager, "m_corner_manager");
    m_delay_annotator = std::make_unique<PTI_DELAY_ANNOTATOR>(m_cmp_facade, true);
}

// Defined in this file because destroying the unique_ptr to the delay annotator needs its complete
// type.
TBFF_OPTIMIZATION_BASE::~TBFF_OPTIMIZATION_BASE() = default;

void TBFF_OPTIMIZATION_BASE::fetch_netlist_and_engine() {
    // The netlist may still be null after this call, and the constructor handles that case itself.
    // Only the timer engine is required here.
    m_netlist = m_db_mgr->get_tdb_netlist();
    m_timer_engine = m_db_mgr->get_timer_engine();
    TBFF_REQUIRE(m_timer_engine, "m_timer_engine");
}

// Builds the timing netlist anew through the timing-driven-compile utility, for its default models.
void TBFF_OPTIMIZATION_BASE::recreate_netlist() {
    constexpr int FINAL_INVOKE_MODE = 3;
    constexpr int UTILITY_DEFAULT_MODELS = 5;
    // The request must come before the refetch; otherwise the members would keep the netlist and
    // engine from before the rebuild.
    tavro_request_tdc(m_env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, FINAL_INVOKE_MODE, UTILITY_DEFAULT_MODELS,
                      TAVRO_TDC_FULL);
    fetch_netlist_and_engine();
}

// ---- Family 50 ---------------------------------------------------------------------------------

TBFF_OPTIMIZATION_HV::TBFF_OPTIMIZATION_HV(FITCC_ENV* env) : TBFF_OPTIMIZATION_BASE(env) {
    // Without the prerequisites the base has no usable netlist, so the device, routing and timing
    // members below are left unfilled. Code using this object has to check the flag first.
    if (!m_prerequisites_met) return;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    TBFF_REQUIRE(device, "current_device");
    // A missing die info is folded into a null result, so the single check below covers both
    // levels.
    m_dygr_die_info = device->get_die_info() ? device->get_die_info()->get_dygr_die_info() : nullptr;
    TBFF_REQUIRE(m_dygr_die_info, "m_dygr_die_info");
    m_route_info = m_dygr_die_info->get_route_info();
    TBFF_REQUIRE(m_route_info, "m_route_info");
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    TBFF_REQUIRE(basic_info, "basic_info");
    m_has_pulse_width_0 = DEV_PART_MANAGER().test_part_trait_of(basic_info->get_part_enum(), PULSE_WIDTH_0_PART_TRAIT);

    CDB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    TBFF_REQUIRE(chip, "entries");
    m_routing = chip->get_routing();

    // Loaded before the debug line, which prints how many models there are.
    m_timing_models = load_timing_models();
    if (tavro_tbff_options().debug) tavro_debug(TBFF_TEXT::ANALYZING_WITH_HOLD_ONLY, m_timing_models.size());
    // Uses the engine the base constructor left behind, which it fetches again after a disk read
    // or a rebuild.
    m_slack_calculator = m_timer_engine->create_slack_calculator();
    m_cga = cga_current_interface();
    init_pulse_values();
}

TBFF_OPTIMIZATION_HV::~TBFF_OPTIMIZATION_HV() = default;

#undef TBFF_REQUIRE
