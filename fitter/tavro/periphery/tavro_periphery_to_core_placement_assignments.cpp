// The user's periphery-core assignments of an atom: delay or wire limits of each direction, the
// locked wire count, and the optimisation mode.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "frame/tavro_instance_names.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <climits>

namespace {

// The assignment ids of one direction.
struct P2C_ASSIGNMENT_IDS {
    ACF_VARIABLE_TYPE_ENUM max_delay, min_delay, max_wires, min_wires, locked_wires;
};
// The values are positional and follow the field order of the struct, not numeric order: 902 is
// max_delay, 903 min_delay, 899 max_wires, 901 min_wires and 900 locked_wires. Reordering the
// fields would silently swap the limits.
constexpr P2C_ASSIGNMENT_IDS P2C_IDS{902, 903, 899, 901, 900};
constexpr P2C_ASSIGNMENT_IDS C2P_IDS{908, 909, 904, 907, 906};
constexpr ACF_VARIABLE_TYPE_ENUM OPTIMIZATION_MODE = 897;
constexpr int DEFAULT_MODE = 3;
constexpr int MIN_DELAY_ONLY_SPAN_PS = 500;
constexpr int MIN_WIRES_ONLY_SPAN = 2;

using TIME_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_TIME, 0>;
using INT_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_INTEGER, 0>;
using MODE_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;

template <typename OPTION>
const OPTION* assignment(const HDB_INSTANCE_NAME* name, ACF_VARIABLE_TYPE_ENUM id) {
    // A null name counts as "not assigned", so callers need only test the returned pointer.
    return name ? OPTION::get_single_option(name, id, true) : nullptr;
}

BIG_TIME picoseconds(int value) { return BIG_TIME(value, BIG_TIME::UNIT_PS); }

// min + span, held at INT_MAX.
int saturating_sum(int value, int span) { return value > INT_MAX - span ? INT_MAX : value + span; }

// Marks the atom with the same locked value under both no-touch keys. It runs only when limits are
// written to a matrix, so a mere query leaves the atom's metadata alone.
void lock_routing(const CDB_ATOM_NODE* atom) {
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    if (!a2c) tavro_internal_error(P2C_TEXT::NO_A2C_FOR_LOCK, P2C_TEXT::SOURCE, __LINE__);
    const KSYM locked = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, P2C_TEXT::META_LOCKED);
    a2c->set_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, P2C_TEXT::META_RETIMER_NO_TOUCH), locked);
    a2c->set_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, P2C_TEXT::META_SPAR_NO_TOUCH), locked);
}

// Delays first; wire counts only when neither delay is set, so the two kinds never mix.
bool read_assignments(const CDB_ATOM_NODE* atom, const P2C_ASSIGNMENT_IDS& ids, TAVRO_P2C_MATRIX* matrix) {
    const HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
    const TIME_OPTION* max_delay = assignment<TIME_OPTION>(name, ids.max_delay);
    const TIME_OPTION* min_delay = assignment<TIME_OPTION>(name, ids.min_delay);
    const INT_OPTION* max_wires = assignment<INT_OPTION>(name, ids.max_wires);
    const INT_OPTION* min_wires = assignment<INT_OPTION>(name, ids.min_wires);
    const INT_OPTION* locked_wires = assignment<INT_OPTION>(name, ids.locked_wires);
    const bool has_delays = max_delay || min_delay;
    const bool has_wires = max_wires || min_wires || locked_wires;
    // A null matrix turns the call into a query: it tells whether any assignment exists, without
    // storing limits or locking the routing.
    if (!matrix) return has_delays || has_wires;
    if (has_delays) {
        if (max_delay) {
            matrix->m_max_delay = picoseconds(max_delay->get_time_value());
            // With only a maximum set, the minimum is a default-constructed BIG_TIME.
            matrix->m_min_delay = min_delay ? picoseconds(min_delay->get_time_value()) : BIG_TIME();
        } else {
            matrix->m_min_delay = picoseconds(min_delay->get_time_value());
            // A lone minimum gets a window of fixed width: 800 ps gives 800 to 1300 ps.
            matrix->m_max_delay = matrix->m_min_delay + picoseconds(MIN_DELAY_ONLY_SPAN_PS);
        }
    } else if (has_wires) {
        matrix->m_min_wire = min_wires ? min_wires->get_value() : 0;
        // An explicit maximum wins over the locked count. In the last branch min_wires can't be
        // null, since has_wires is true and the other two are unset. A locked count of 4 alone
        // gives 0 to 4 wires; a minimum of 3 alone gives 3 to 5.
        if (max_wires) matrix->m_max_wire = max_wires->get_value();
        else if (locked_wires) matrix->m_max_wire = locked_wires->get_value();
        else matrix->m_max_wire = saturating_sum(min_wires->get_value(), MIN_WIRES_ONLY_SPAN);
        // The lock applies even when max_wires supplied the limit, but not when a delay is set, as
        // this branch is then skipped.
        if (locked_wires) {
            lock_routing(atom);
            matrix->m_lock_routing = true;
        }
    }
    return has_delays || has_wires;
}

}  // namespace

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::have_p2c_assignment(CDB_ATOM_NODE* atom, TAVRO_P2C_MATRIX* matrix) const {
    return read_assignments(atom, P2C_IDS, matrix);
}

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::have_c2p_assignment(CDB_ATOM_NODE* atom, TAVRO_P2C_MATRIX* matrix) const {
    return read_assignments(atom, C2P_IDS, matrix);
}

int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::get_p2c_optimization_mode(const CDB_ATOM_NODE* periphery,
                                                                 const CDB_ATOM_NODE* reg) const {
    for (const CDB_ATOM_NODE* atom : {periphery, reg}) {
        const MODE_OPTION* mode = assignment<MODE_OPTION>(tavro_design_instance_name(atom), OPTIMIZATION_MODE);
        // The periphery atom is asked first. A value other than 2 or 57 is passed over like an
        // unset one, so 1 on the periphery and 57 on the register yield 57.
        if (mode && (mode->get_value() == 2 || mode->get_value() == 57)) return mode->get_value();
    }
    return DEFAULT_MODE;
}
