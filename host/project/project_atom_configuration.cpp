/*
 * Writes a project design's per-atom settings into two stores, configuration values by atom id and
 * metadata by atom, reading the design without changing it.
 */
#include "project/project_atom_configuration.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"

namespace {

// Whether a MAC's two halves share the second operand's sign: synthesis writes it on every MAC.
constexpr int MAC_SECOND_OPERAND_SIGN_SHARED = 489;

}  // namespace

void project_apply_atom_configuration(const PROJECT_DESIGN& design, CGA_INTERFACE& configuration) {
    // A design without a netlist skips the MAC defaults but still gets its own values.
    if (design.netlist)
        for (const CDB_ATOM_NODE* atom : design.netlist->cnodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_mac()) configuration.set_value(atom->get_id(), MAC_SECOND_OPERAND_SIGN_SHARED, 0);
    // Comes after the MAC loop so that a value the design gives for the same atom and parameter
    // wins.
    for (const PROJECT_CONFIG_VALUE& value : design.config_values)
        configuration.set_value(value.atom_id, value.parameter, value.value);
}

// Metadata entries need a netlist, since their atoms are looked up in it by id.
void project_apply_atom_metadata(const PROJECT_DESIGN& design, A2C_INTERFACE& a2c) {
    for (const PROJECT_ATOM_METADATA& entry : design.metadata) {
        const CDB_ATOM_NODE* atom = design.netlist->get_atom_by_id(entry.atom_id);
        a2c.set_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, entry.key),
                              KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, entry.value));
    }
}
