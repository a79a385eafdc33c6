// The optimiser's writes: the chosen settings of a group go onto the atoms where the user and the
// netlist reuse leave them open, PLL-compensated pins are reported instead of changed, a write of
// the current value is skipped, a real change marks the atom for re-annotation. Also this class's
// setting accessors and the pad side its delay look-ups use.
#include "db/db_cdb_atom.h"
#include "db/db_cut_atom_io.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_best_setting.h"
#include "delay_chains/tavro_delay_chain_pins.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_incremental_utility.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_messages.h"
#include "tavro_internal_error.h"

namespace {

constexpr CGA_UINT_DATA_ENUM T9_OUTPUT_ENABLE_CHAIN = 298;
constexpr CGA_UINT_DATA_ENUM T10_OUTPUT_ENABLE_CHAIN = 299;
constexpr CGA_UINT_DATA_ENUM PAD_TO_INPUT_REGISTER_CHAIN = 15;

// A true result makes a T9 output-enable element in a group an internal error for that family; the
// next function does the same for T10 with different families.
bool has_no_t9_output_enable_path(int family) { return family == 63 || family == 9; }
bool has_no_t10_output_enable_path(int family) { return family == 8 || family == 12 || family == 19; }

}  // namespace

// Works in two passes: the first checks the group's output-enable chains against the family before
// anything is written, the second filters each element and then writes or reports it. An empty
// group returns true.
bool TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_assign_optimized_settings(OPTIMIZATION_GROUP* group) {
    for (const OPTIMIZATION_ELEMENT* element : group->elements) {
        if (element->type != T9_OUTPUT_ENABLE_CHAIN && element->type != T10_OUTPUT_ENABLE_CHAIN) continue;
        if (element->type == T9_OUTPUT_ENABLE_CHAIN && has_no_t9_output_enable_path(m_family_enum))
            TAVRO_INTERNAL_ERROR("io_has_no_t9_output_enable_path");
        if (element->type == T10_OUTPUT_ENABLE_CHAIN && has_no_t10_output_enable_path(m_family_enum))
            TAVRO_INTERNAL_ERROR("io_has_no_t10_output_enable_path");
        // Only the first T9 or T10 element is checked; the elements after it are not looked at in
        // this pass.
        break;
    }
    // Without a netlist-reuse utility nothing is preserved.
    FITCC_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    // Turns false only when set_delay_chain fails. Elements that are preserved, user-set or PLL
    // compensated leave it true, and a failure neither stops the loop nor undoes earlier writes.
    bool written = true;
    for (const OPTIMIZATION_ELEMENT* element : group->elements) {
        CDB_ATOM_NODE* atom = element->atom;
        const bool pll_type = FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(element->type);
        if (reuse && !reuse->allowed_to_optimize_delay_chain(atom)) continue;
        // Fake PLL types skip this test: set_delay_chain writes them as time values, not as uint
        // settings.
        if (!pll_type && m_delay_chain_util_body->has_user_uint_setting(atom, element->type)) continue;
        if (skip_pin_due_to_pll(atom, element->type)) {
            // The no-requirement marker is ruled out before the sign test, so an unconstrained
            // slack never counts as failing. A slack of -1 fails, 0 does not; one failing entry of
            // the two is enough for the warning instead of the info message.
            const auto failing = [](int32_t slack) { return slack != TAVRO_NO_REQUIREMENT && slack < 0; };
            if (failing(element->wc_slack[0]) || failing(element->wc_slack[1]))
                m_msgr->add_msg(WTAVRO_TAVRO_AUTO_DELAY_CHAIN_FIND_CONFLICT_REQUIREMENTS_ON_PLL_COMPENSATED_PIN(
                    tavro_delay_chain_pin_name(atom)));
            else
                m_msgr->add_msg(ITAVRO_TAVRO_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN(
                    tavro_delay_chain_pin_name(atom)));
        } else if (tavro_is_pad_to_core_chain(element->type)) {
            // Pad-to-core chains bypass set_delay_chain, so here there is no comparison with the
            // current value, no marking of the atom and no effect on the result.
            m_cga_interface->set_uint_data(atom, element->type, unsigned(element->current_best_setting));
        } else if (!set_delay_chain(atom, element->type, element->current_best_setting)) {
            written = false;
        }
    }
    return written;
}

// True means the caller must report the pin and leave its setting alone.
bool TAVRO_AUTO_DELAY_CHAIN_OP::skip_pin_due_to_pll(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) const {
    // Without an I/O atom utility no pin is PLL compensated.
    if (m_has_pll_auto_delay_chain_support || !m_cut_atom_io_util) return false;
    if (m_cut_atom_io_util->is_pll_compensated(atom)) return true;
    // Only for this chain does a compensated related atom also block the change; for other types
    // the atom's own state decides.
    if (type != PAD_TO_INPUT_REGISTER_CHAIN) return false;
    const CDB_ATOM_NODE* related = m_cut_atom_io_util->get_related_atom(atom);
    return related && m_cut_atom_io_util->is_pll_compensated(related);
}

// Fake PLL types return straight from the time-value write, without the comparison and the marking
// that uint settings get below.
bool TAVRO_AUTO_DELAY_CHAIN_OP::set_delay_chain(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, int value) {
    if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type))
        return m_delay_chain_util_body->set_delay_chain_time_value_on_atom(
            atom, FSAC_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(type), value);
    unsigned current = 0;
    // The read must succeed as well as match: if it fails, `current` proves nothing, so a value of
    // 0 is still written.
    if (m_cga_interface->get_uint_data(atom, type, &current) && current == unsigned(value)) return true;
    if (!m_delay_chain_util_body->set_delay_chain_uint_value_on_atom(atom, type, unsigned(value))) return false;
    // Reached only after a successful write of a differing or previously unreadable value, so
    // skipped and failed writes do not mark the atom.
    m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
    return true;
}

// The helper receives set_delay_chain as its writer, so writes made through it keep the skip and
// the marking.
bool TAVRO_AUTO_DELAY_CHAIN_OP::set_best_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, unsigned setting) {
    return tavro_write_best_delay_chain_setting(m_cut_delay_chain_util, m_cga_interface, atom, type, setting,
                                                [this](CDB_ATOM_NODE* a, CGA_UINT_DATA_ENUM t, int v) { return set_delay_chain(a, t, v); });
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::set_best_delay_chain_setting_new(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type,
                                                                 unsigned setting) {
    // Same split as in the group assignment: pad-to-core settings go directly to the interface and
    // report success unconditionally.
    if (!tavro_is_pad_to_core_chain(type)) return set_delay_chain(atom, type, int(setting));
    m_cga_interface->set_uint_data(atom, type, setting);
    return true;
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::is_delay_chain_used(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom, bool) const {
    // Both ends are included: 414 and 418 return false at once, while 419 is passed to the I/O
    // utility. Without that utility the answer is false too.
    const bool pll_chain = type >= 414 && type <= 418;
    return !pll_chain && m_cut_atom_io_util && m_cut_atom_io_util->is_delay_chain_used(atom, type);
}

int TAVRO_AUTO_DELAY_CHAIN_OP::translate_delay_type(CGA_UINT_DATA_ENUM type) const {
    return FSAC_DELAY_CHAIN_UTIL_BODY::translate_delay_chain_from_cga_to_dtm(type);
}

int TAVRO_AUTO_DELAY_CHAIN_OP::translate_delay_value(unsigned setting) const {
    return FSAC_DELAY_CHAIN_UTIL_BODY::translate_delay_value(0, int(setting));
}

// Atoms that are not I/O pads return false before any look-up.
bool TAVRO_AUTO_DELAY_CHAIN_OP::is_horizontal_pad(CDB_ATOM_NODE* atom) const {
    if (!cut_is_io_pad_atom(atom)) return false;
    // An index of -1 skips the check. Otherwise a missing device, pad table or pad trips the
    // assertion; the pad found serves only this check, and m_delay_chain_op gives the answer.
    if (atom->get_location_index() != -1) {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        const DEV_PAD_INFO* pads = device ? device->get_pad_info() : nullptr;
        const DEV_PAD* pad = pads ? pads->get_pad_by_global_id(static_cast<DEV_GID>(atom->get_location_index())) : nullptr;
        TAVRO_ASSERT(pad != 0);
    }
    return m_delay_chain_op->is_horizontal_pad(atom);
}
