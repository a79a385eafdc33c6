// Setting access of the delay-chain operation: chain settings on atoms, their defaults and
// ranges, the side of a pin's pad, and the DQ and DQS pins.
#include "db/db_cdb_atom.h"
#include "db/db_cut_atom_io.h"
#include "db/db_cut_delay_chain.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "tavro_internal_error.h"

namespace {

// Both ends belong to the range: 414 and 418 give true, 413 and 419 give false.
bool is_pll_chain(CGA_UINT_DATA_ENUM type) { return type >= 414 && type <= 418; }

}  // namespace

// A fake PLL type is first converted to its time type and read as time data; other types are read
// as the atom's unit value. Callers can therefore pass either kind.
unsigned TAVRO_DELAY_CHAIN_OP::get_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) {
    if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type))
        return m_delay_chain_util_body->get_delay_chain_setting_for_time_data(
            atom, FSAC_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(type));
    return m_delay_chain_util_body->get_delay_chain_unit_value_on_atom(atom, type);
}

// Chooses between the same two routes as get_delay_chain_setting. The time route keeps the value
// signed, the other casts it to unsigned, so -1 would become 4294967295. No range is checked here,
// so an unchecked value must first go through is_legal_value_for_chain.
bool TAVRO_DELAY_CHAIN_OP::set_delay_chain(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type, int value) {
    if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type))
        return m_delay_chain_util_body->set_delay_chain_time_value_on_atom(
            atom, FSAC_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(type), value);
    return m_delay_chain_util_body->set_delay_chain_uint_value_on_atom(atom, type, static_cast<unsigned>(value));
}

// Looks only at the pin assignment, not at where the atom is placed. The result is null without a
// design or device, or when the assignment leaves a range of locations, so callers must accept
// null.
const DEV_PAD* TAVRO_DELAY_CHAIN_OP::constrained_pad(const CDB_ATOM_NODE* atom) {
    const FITCC_DESIGN* design = m_env->get_design();
    if (!design) return nullptr;
    const FMAIN_LOCATION_CONSTRAINT constraint = design->get_atom_location_constraint(atom->get_id());
    const FMAIN_LOCKED_CONSTRAINT& locked = constraint.get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
    const FITCC_DEVICE* device = m_env->get_device();
    if (!locked.is_specified_exactly() || !device) return nullptr;
    return device->get_pad_from_location(locked.get_xmin(), locked.get_ymin(), locked.get_sub_location());
}

// The default depends on the pad. The pad itself comes from the pin assignment and may be null,
// while the horizontal flag follows the placed location once there is one, so the default can
// change with placement.
unsigned TAVRO_DELAY_CHAIN_OP::get_default_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) {
    return m_cut_delay_chain_util->get_default_delay_chain_setting(atom, type, nullptr, 0, constrained_pad(atom), nullptr,
                                                                   false, is_horizontal_pad(atom));
}

bool TAVRO_DELAY_CHAIN_OP::has_user_option(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) {
    return m_delay_chain_util_body->has_user_uint_setting(atom, type);
}

// PLL chains count as unused before the utility is asked, so reading the user settings writes no
// default to them. Without the utility no chain counts as used. The last argument is ignored.
bool TAVRO_DELAY_CHAIN_OP::is_delay_chain_used(CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom, bool) {
    if (is_pll_chain(type)) return false;
    return m_cut_atom_io_util && m_cut_atom_io_util->is_delay_chain_used(atom, type);
}

// Only the upper end needs a test because the value is unsigned: with a maximum of 7, 0 and 7 pass
// and 8 fails.
bool TAVRO_DELAY_CHAIN_OP::is_legal_value_for_chain(CGA_UINT_DATA_ENUM type, unsigned value, bool) {
    return value <= FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(type);
}

bool TAVRO_DELAY_CHAIN_OP::is_valid_atom_delay_chain_pair(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) {
    return !FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type) && cut_is_io_pad_atom(atom);
}

bool TAVRO_DELAY_CHAIN_OP::is_pad_on_side(const CDB_ATOM_NODE* atom, bool horizontal) {
    const DEV_PAD* pad = nullptr;
    // An index of -1 means the atom has no location yet, so its pin assignment has to decide the
    // side; otherwise the pad at that location does.
    if (atom->get_location_index() == -1) {
        const FITCC_DESIGN* design = m_env->get_design();
        if (!design) return false;
        const FMAIN_LOCATION_CONSTRAINT constraint = design->get_atom_location_constraint(atom->get_id());
        if (!constraint.has_locked_constraint(FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT)) return false;
        const FMAIN_LOCKED_CONSTRAINT& locked = constraint.get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
        if (!locked.is_specified_exactly()) {
            // A range reaching the first or the last column (row) lies on that edge.
            const int low = horizontal ? locked.get_xmin() : locked.get_ymin();
            const int high = horizontal ? locked.get_xmax() : locked.get_ymax();
            const FITCC_DEVICE* device = m_env->get_device();
            const int size = device ? (horizontal ? device->get_nx() : device->get_ny()) : 0;
            // With 50 columns, a range of 40 to 49 gives 50 == 49 + 1 and lies on the edge, while
            // 10 to 20 does not. Without a device the size is 0, so for a high end of 0 or more
            // only low == 0 can succeed.
            return low == 0 || size == high + 1;
        }
        pad = constrained_pad(atom);
    } else {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        const DEV_PAD_INFO* pads = device ? device->get_pad_info() : nullptr;
        pad = pads ? pads->get_pad_by_global_id(static_cast<DEV_GID>(atom->get_location_index())) : nullptr;
    }
    if (!pad) return false;
    if (horizontal) {
        // Each flag's validity is tested first, so its value is read only where the pad has that
        // flag.
        return (pad->is_valid_bool_enum(DEV_PAD_BOOL_LEFT) && pad->get_bool_data(DEV_PAD_BOOL_LEFT)) ||
               (pad->is_valid_bool_enum(DEV_PAD_BOOL_RIGHT) && pad->get_bool_data(DEV_PAD_BOOL_RIGHT));
    }
    return pad->is_valid_bool_enum(DEV_PAD_BOOL_TOP) || pad->is_valid_bool_enum(DEV_PAD_BOOL_BOTTOM);
}

bool TAVRO_DELAY_CHAIN_OP::is_horizontal_pad(const CDB_ATOM_NODE* atom) { return is_pad_on_side(atom, true); }

bool TAVRO_DELAY_CHAIN_OP::is_vertical_pad(const CDB_ATOM_NODE* atom) { return is_pad_on_side(atom, false); }

bool TAVRO_DELAY_CHAIN_OP::is_dq(const CDB_ATOM_NODE* atom) {
    TAVRO_ASSERT(atom != NULL);
    return m_delay_chain_util_body->is_dq(atom);
}

// Reads the table filled by init_bool_atom_is_dqs_vec, which must run first: until then, and for
// ids beyond the table, the answer is false.
bool TAVRO_DELAY_CHAIN_OP::is_dqs(const CDB_ATOM_NODE* atom) {
    TAVRO_ASSERT(atom != NULL);
    return atom->get_id() < m_atom_is_dqs.size() && m_atom_is_dqs[atom->get_id()];
}

void TAVRO_DELAY_CHAIN_OP::init_bool_atom_is_dqs_vec() {
    const FITCC_DESIGN* design = m_env->get_design();
    // Ids index the table directly, so a highest id of 9 needs 10 entries. Widening to size_t
    // before adding 1 keeps the largest id from wrapping to 0.
    const size_t length = design ? size_t(design->get_max_atom_id(false)) + 1 : 0;
    // A table of the right length is kept, which makes repeated calls cheap; only a changed length
    // triggers a rebuild.
    if (m_atom_is_dqs.size() == length) return;
    m_atom_is_dqs.assign(length, false);
    CDB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (!netlist) return;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (cut_is_io_pad_atom(atom) && m_cut_delay_chain_util->is_dqs(atom) && atom->get_id() < length)
            m_atom_is_dqs[atom->get_id()] = true;
}
