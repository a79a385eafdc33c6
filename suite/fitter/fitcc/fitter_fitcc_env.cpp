/*
 * Holds the state that the steps of a fitter run share: the chip entry with netlist and routing,
 * the design, the device and the timing utility. The constructor registers the chip entry with the
 * current design's state and makes the environment current; the destructor undoes both. The
 * device, the timing utility and the algorithm-independent atom utility are made on first request
 * and then kept. Many operations write a journal entry, and several take their result from the
 * journal's answer.
 */
#include "fitter/fitcc/fitter_fitcc_env.h"

#include "comp/comp_khd.h"
#include "db/db_amm.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut_dev.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fmain/fitter_xacto_region.h"
#include "fitter/fitcc/fitter_fitcc_rtm_env.h"
#include "fitter/fitcc/fitter_recorded_instance.h"
#include "fitter/fitcc/fitter_tracemark.h"
#include "fitter/fitcc/fitter_u2b2_port_maps.h"
#include "kcl/kcl_zipi.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <fmt/format.h>

#include <string>

namespace {

FITCC_ENV* g_current_env = nullptr;

// These slots belong to the process, not to an environment: they keep their values when an
// environment is destroyed. They are plain pointers, and nothing here frees what they point to.
struct PROCESS_SLOTS {
    FITCC_ATOM_DUP_UTILITY* atom_dup = nullptr;
    FITCC_LUT_RAM_CONVERSION_UTIL* lut_ram_conversion = nullptr;
    FITCC_DEVICE_FACTORY_FN device_factory = nullptr;
};
PROCESS_SLOTS g_slots;

// The current design's state holds the chip entry of the run while the environment lives.
KHD_STATE* current_design_state() {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    return design ? design->get_state() : nullptr;
}

std::string flags_text(bool first, bool second) {
    return std::string(first ? "true" : "false") + ", " + (second ? "true" : "false");
}

// The default model of a timing-model kind (0 slow, 1 fast); none for any other value.
std::vector<TDB_TIMING_MODEL> models_of_kind(CMP_FACADE* cmp, int dat_timing_models) {
    if (dat_timing_models != 0 && dat_timing_models != 1) return {};
    return {TDB_TIMING_MODEL::create_default_timing_model(cmp, dat_timing_models)};
}

// The route information of a device's die; null without one.
const DYGR_ROUTE_INFO* route_info_of_device(const DEV_DEVICE* device) {
    // Each link from device to die to grid may be null, and the first null one ends the chain with
    // null.
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    return dygr ? dygr->get_route_info() : nullptr;
}

// The port maps of the pins of every atom placed on a site: one logical and one physical map per
// terminal that has a device pin, made once.
void map_placed_atom_pins(CDB_ATOM_NETLIST& netlist, const DBCM_BUNDLE& bundle) {
    // A negative location index means the atom has no site, so it is passed over.
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_location_index() >= 0) fitcc_map_device_pins(*atom, bundle);
}
void map_placed_atom_pins_of(CDB_ATOM_NETLIST* netlist) {
    // Without a bundle or a netlist there is nothing to map, and the callers carry on to their
    // journal entry.
    if (const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle(); bundle && netlist)
        map_placed_atom_pins(*netlist, *bundle);
}

}  // namespace

// The initializers build on one another: m_base_family reads m_family, m_chip reads m_base_family,
// and m_netlist_reuse points at the object m_own_netlist_reuse owns. Members are initialized in
// the order the class declares them, so that order must keep each source before its user.
FITCC_ENV::FITCC_ENV(CMP_FACADE* cmp, int, FITCC_DEVICE_FACTORY_FN device_factory)
    : m_cmp(cmp),
      m_family(cmp ? cmp->get_device_family() : DEV_FAMILY_INVALID),
      m_base_family(DEV_FAMILY_MANAGER().get_base_family_enum(m_family)),
      m_chip(std::make_unique<CDB_CHIP_DB_ENTRY>(m_base_family)),
      m_design(std::make_unique<FITCC_DESIGN>()),
      m_eco(std::make_unique<FITCC_ECO>()),
      m_own_netlist_reuse(std::make_unique<FITCC_INCREMENTAL_UTILITY>()),
      m_netlist_reuse(m_own_netlist_reuse.get()),
      m_routing_device(DMGR_UTILITY::get_current_device_shared()) {
    // With a null cmp the chip entry gets a null netlist, which pin mapping and the creation of
    // atom utilities check for.
    m_chip->set_atom_netlist(cmp ? cmp->get_atom_netlist() : nullptr);
    // The route information belongs to the device held in m_routing_device, so it is taken from
    // that member and not from a fresh query for the current device.
    m_chip->get_routing()->attach_route_info(route_info_of_device(m_routing_device.get()));
    if (KHD_STATE* state = current_design_state()) state->set_chip_db_entry(m_chip.get());
    if (ZIPI::is_zipi_family(m_base_family) && CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(cmp)) {
        // The retiming environment receives this object before the device factory is set and
        // before get_env() returns it, so its constructor must not depend on either.
        m_own_rtm_env = std::make_unique<FITCC_RTM_ENV>(this);
        m_rtm_env = m_own_rtm_env.get();
    }
    // This replaces the factory left by an earlier environment, even when the new one is null, and
    // it leaves the same journal entry as a direct call.
    set_fitcc_device_factory_fn(device_factory);
    // Done last, so get_env() does not return this environment while the constructor body is still
    // setting it up. A later environment simply takes over the pointer.
    g_current_env = this;
}

FITCC_ENV::~FITCC_ENV() {
    // The entry is cleared only if it is still this environment's. If A is built, then B, and A is
    // destroyed first, the design state and g_current_env both stay with B.
    if (KHD_STATE* state = current_design_state(); state && state->get_chip_db_entry() == m_chip.get())
        state->set_chip_db_entry(nullptr);
    // The timing utility was built over the chip entry's netlist and routing, so it is destroyed
    // here, while m_chip still exists.
    m_tdc_utility.reset();
    // The accessories' retiming utility works on this run's retiming environment: it goes with it.
    if (tdc_get_accessories()->get_rtm_utility()) tdc_get_accessories()->release_rtm_utility();
    if (g_current_env == this) g_current_env = nullptr;
}

FITCC_ENV* FITCC_ENV::get_env() { return g_current_env; }

CDB_ATOM_NETLIST* FITCC_ENV::get_atom_netlist() const { return m_chip->get_atom_netlist(); }

FITCC_DEVICE* FITCC_ENV::get_device() {
    // The device is made once. Changing the factory afterwards does not affect a device already
    // made, while an empty slot or a factory that returned null leads to another attempt on the
    // next call.
    if (!m_device && g_slots.device_factory) m_device.reset(g_slots.device_factory(this));
    return m_device.get();
}

const FMAIN_XACTO_REGION_LIST* FITCC_ENV::get_xacto_region_list() {
    const LREGION::MANAGER& manager = *LREGION::MANAGER::get();
    // The list is rebuilt on every call, so a pointer returned earlier is dangling after the next
    // one. With no regions the result is null.
    m_xacto_regions.reset(manager.get_regions().empty() ? nullptr : new FMAIN_XACTO_REGION_LIST(manager));
    return m_xacto_regions.get();
}

void FITCC_ENV::set_atom_dup_util(FITCC_ATOM_DUP_UTILITY* util) {
    journal_record("FITCC_ENV::set_atom_dup_util", util ? "object" : "null");
    g_slots.atom_dup = util;
}
FITCC_ATOM_DUP_UTILITY* FITCC_ENV::get_atom_dup_util() { return g_slots.atom_dup; }

void FITCC_ENV::set_lut_ram_conversion_util(FITCC_LUT_RAM_CONVERSION_UTIL* util) {
    journal_record("FITCC_ENV::set_lut_ram_conversion_util", util ? "object" : "null");
    g_slots.lut_ram_conversion = util;
}
FITCC_LUT_RAM_CONVERSION_UTIL* FITCC_ENV::get_lut_ram_conversion_util() { return g_slots.lut_ram_conversion; }

void FITCC_ENV::set_fitcc_device_factory_fn(FITCC_DEVICE_FACTORY_FN factory) {
    journal_record("FITCC_ENV::set_fitcc_device_factory_fn", factory ? "function" : "null");
    g_slots.device_factory = factory;
}
FITCC_DEVICE_FACTORY_FN FITCC_ENV::get_fitcc_device_factory_fn() { return g_slots.device_factory; }

void FITCC_ENV::set_tdc_setting_at_start_of_stage(bool disable, bool restore) {
    journal_record("FITCC_ENV::set_tdc_setting_at_start_of_stage", flags_text(disable, restore));
    // Restore is applied after disable: when both are set timing ends up on, and when neither is
    // set it keeps its state.
    if (disable) m_tdc_on = false;
    if (restore) m_tdc_on = true;
}

void FITCC_ENV::set_tdc_on() {
    journal_record("FITCC_ENV::set_tdc_on");
    m_tdc_on = true;
}

void FITCC_ENV::set_tdc_off() {
    journal_record("FITCC_ENV::set_tdc_off");
    m_tdc_on = false;
}

// An environment has at most one timing utility: the first call creates it, and later calls pass
// their request to the existing one. Type, mode and models make up the request, while the flags
// and the forest appear only in the journal text. The environment keeps ownership of the returned
// object.
FITCC_TDC_UTILITY* FITCC_ENV::get_tdc_utility_or_create_if_necessary(TDC_REQUEST_TYPE type, int invoke_mode,
                                                                     const std::vector<TDB_TIMING_MODEL>& models,
                                                                     bool b1, bool b2, bool b3, bool b4,
                                                                     const KGL::FOREST<int, int>* forest, bool b5,
                                                                     bool b6) {
    std::string names;
    // Names are joined by single blanks, with none in front of the first.
    for (const TDB_TIMING_MODEL& model : models) names.append(names.empty() ? "" : " ").append(model.get_debug_string());
    const std::string arguments = fmt::format("{}, {}, [{}], {}, {}, {}, {}, {}", static_cast<int>(type), invoke_mode,
                                              names, flags_text(b1, b2), flags_text(b3, b4),
                                              forest ? "forest" : "null", b5 ? "true" : "false", b6 ? "true" : "false");
    // A scripted failure returns null even when a utility exists, and leaves that utility as it
    // was.
    if (journal_record("FITCC_ENV::get_tdc_utility_or_create_if_necessary", arguments).failed) return nullptr;
    const FITCC_TDC_REQUEST request{static_cast<int>(type), invoke_mode, models};
    if (m_tdc_utility)
        m_tdc_utility->request(request);
    else
        m_tdc_utility = std::make_unique<FITCC_TDC_UTILITY>(m_cmp, get_atom_netlist(), m_chip->get_routing(), request);
    return m_tdc_utility.get();
}

FITCC_TDC_UTILITY* FITCC_ENV::get_tdc_utility_or_create_if_necessary(TDC_REQUEST_TYPE type, int invoke_mode,
                                                                     int dat_timing_models, bool b1, bool b2, bool b3,
                                                                     bool b4, const KGL::FOREST<int, int>* forest,
                                                                     bool b5, bool b6) {
    // A kind other than 0 or 1 becomes an empty model list, and the request is still made. The
    // journal entry comes from the other overload, so there is one per call.
    return get_tdc_utility_or_create_if_necessary(type, invoke_mode, models_of_kind(m_cmp, dat_timing_models), b1, b2,
                                                  b3, b4, forest, b5, b6);
}

bool FITCC_ENV::tdc_utility_reflects_atom_netlist_exactly() const {
    // Without a utility nothing can reflect the netlist, so the answer is false whatever the taint
    // manager holds.
    return m_tdc_utility && tdc_get_atom_netlist_taint_manager()->tdc_reflects_atom_netlist_exactly();
}

void FITCC_ENV::delete_tdc_utility_completely() {
    journal_record("FITCC_ENV::delete_tdc_utility_completely");
    // Pointers handed out by get_tdc_utility_or_create_if_necessary are dangling from here on; the
    // next request builds a new utility.
    m_tdc_utility.reset();
    TDB_MANAGER::get()->delete_tdb_netlist();
}

bool FITCC_ENV::write_out_tdb_netlist(bool zipi_netlist) {
    if (journal_record("FITCC_ENV::write_out_tdb_netlist", zipi_netlist ? "true" : "false").failed) return false;
    const TDB_MANAGER* manager = TDB_MANAGER::get();
    // Having no timing netlist counts as success, with nothing written.
    return manager->get_tdb_netlist() == nullptr || manager->write_tdb_netlist_to_disk();
}

bool FITCC_ENV::run_u2b2(TDC_ATOM_NETLIST_TAINT_MANAGER* taints) {
    // Mapping comes before the journal call, so the port maps are made even when the script
    // answers with failure.
    map_placed_atom_pins_of(get_atom_netlist());
    const size_t tainted = taints ? taints->get_tainted_atom_ids().size() : 0;
    return journal_record("FITCC_ENV::run_u2b2", std::to_string(tainted) + " tainted").as_bool();
}

bool FITCC_ENV::run_u2b2(bool incremental, const std::set<int>& locations, const std::set<unsigned>& ids,
                         CDB_RE_ROUTING_INCREMENTAL_DB* routing_changes, void*, void*) {
    map_placed_atom_pins_of(get_atom_netlist());
    // The sets are journaled by size only, for example "true, 3 locations, 0 ids, no record".
    return journal_record("FITCC_ENV::run_u2b2", fmt::format("{}, {} locations, {} ids, {}", incremental, locations.size(),
                                                             ids.size(), routing_changes ? "routing changes" : "no record"))
        .as_bool();
}

void FITCC_ENV::run_u2b2_and_expand_taint_list(TDC_ATOM_NETLIST_TAINT_MANAGER* taints, std::vector<uint32_t>& atom_ids) {
    // Clearing first means that null taints give the caller an empty list and not its earlier
    // contents.
    atom_ids.clear();
    if (taints) atom_ids.assign(taints->get_tainted_atom_ids().begin(), taints->get_tainted_atom_ids().end());
    map_placed_atom_pins_of(get_atom_netlist());
    journal_record("FITCC_ENV::run_u2b2_and_expand_taint_list", std::to_string(atom_ids.size()) + " tainted");
}

void FITCC_ENV::incremental_taint_rebuild() { journal_record("FITCC_ENV::incremental_taint_rebuild"); }

void FITCC_ENV::indicate_that_atom_netlist_is_modified(uint32_t atom_id, bool first, bool second) {
    journal_record("FITCC_ENV::indicate_that_atom_netlist_is_modified",
                   std::to_string(atom_id) + ", " + flags_text(first, second));
    // Taints this one atom, where the overload without arguments taints the whole netlist.
    // tdc_utility_reflects_atom_netlist_exactly asks the same manager.
    tdc_get_atom_netlist_taint_manager()->taint_atom(atom_id);
}

void FITCC_ENV::indicate_that_atom_netlist_is_modified() {
    journal_record("FITCC_ENV::indicate_that_atom_netlist_is_modified", "all");
    tdc_get_atom_netlist_taint_manager()->taint_whole_netlist();
}

void FITCC_ENV::set_re_crpr_status(bool on) {
    journal_record("FITCC_ENV::set_re_crpr_status", on ? "true" : "false");
    // The member stores the opposite of the argument: switching on sets it to false.
    m_re_crpr_disabled = !on;
}

bool FITCC_ENV::clear_and_reload_zorvel_constraints() {
    return journal_record("FITCC_ENV::clear_and_reload_zorvel_constraints").as_bool();
}

void FITCC_ENV::report_fitter_status(int progress, int phase) {
    journal_record("FITCC_ENV::report_fitter_status", std::to_string(progress) + ", " + std::to_string(phase));
    fitter_debug_line("FITCC", "Fitter status: %d%% (phase %d)", progress, phase);
}

// The port maps of every placed atom's pins (a terminal mapped before keeps its map) and the fixed
// routing of the placed periphery blocks; the model build itself is recorded.
bool FITCC_ENV::run_u2b2_prefit() {
    // Both steps need the bundle and a netlist; lacking either, they are skipped and the journal
    // still supplies the result.
    if (const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle(); bundle && get_atom_netlist()) {
        map_placed_atom_pins(*get_atom_netlist(), *bundle);
        // A second pass, begun once all placed atoms have been through pin mapping. Periphery
        // blocks without a site get no fixed routing.
        for (const CDB_ATOM_NODE* atom : get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_periphery_block() && atom->get_location_index() >= 0)
                fitcc_write_periphery_fixed_routing(*atom, *bundle, *m_chip->get_routing());
    }
    return journal_record("FITCC_ENV::run_u2b2_prefit").as_bool();
}
TRACEMARK* FITCC_ENV::get_tracemark() const { return recorded_instance<TRACEMARK>("FITCC_ENV::get_tracemark"); }

bool FITCC_ENV::run_u2b2_postfit() { return journal_record("FITCC_ENV::run_u2b2_postfit").as_bool(); }

void FITCC_ENV::enable_u2b2_routing(bool enable) {
    journal_record("FITCC_ENV::enable_u2b2_routing", enable ? "true" : "false");
}

AMM_ATOM_MOD_UTILITY* FITCC_ENV::create_atom_mod_utility_for_algorithm(int algorithm, FITCC_RDB_TABLE*) {
    // The caller owns the new object and must delete it. Null means there is no netlist.
    return get_atom_netlist() ? new AMM_ATOM_MOD_UTILITY(get_atom_netlist(), algorithm) : nullptr;
}

AMM_ATOM_MOD_UTILITY* FITCC_ENV::get_algorithm_independent_amu() {
    // Made once with algorithm 0 and owned by the environment, so callers must not delete it.
    // Without a netlist it stays null, and the next call tries again.
    if (!m_independent_amu && get_atom_netlist()) m_independent_amu.reset(create_atom_mod_utility_for_algorithm(0, nullptr));
    return m_independent_amu.get();
}
