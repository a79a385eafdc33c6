// The LCELL_AS_VIO assignment of the plan operations: a logic cell that the user marked as a
// virtual I/O and that dangles on one side gets the VIO bit, and its instance name the flag of
// the side that dangles.
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "plan/tavro_plan_ops.h"
#include "tavro_internal_error.h"

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM LCELL_AS_VIO_OPTION = 1239;
constexpr uint32_t VIO_BIT = 41;
constexpr uint32_t VIO_OUTPUT_DANGLES = 8;  // the cell has fan-in only
constexpr uint32_t VIO_INPUT_DANGLES = 4;   // the cell has fan-out only

bool has_lcell_as_vio_assignment(const HDB_INSTANCE_NAME* name) {
    return name && HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(name, LCELL_AS_VIO_OPTION, true);
}

}  // namespace

bool tavro_process_lcell_as_vio(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Process LCELL_AS_VIO assignment", BIN_LEVEL);
    CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (!netlist) return true;
    unsigned modified = 0;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_modifiable() || !atom->is_lcell()) continue;
        HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
        if (!has_lcell_as_vio_assignment(name)) continue;
        const std::string path = name->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
        if (atom->has_fanout() == atom->has_fanin()) {
            tavro_debug("LCELL %s must have only one dangling side.", path.c_str());
        } else if (CDB_ATOM_NODE::bit_is_legal(VIO_BIT)) {
            atom->set_bit(VIO_BIT);
            ++modified;
            name->flags() |= atom->has_fanin() ? VIO_OUTPUT_DANGLES : VIO_INPUT_DANGLES;
        } else {
            tavro_debug("Assignment LCELL_AS_VIO ignored for node %s", path.c_str());
        }
    }
    if (modified > 0) tavro_debug("Modified %u LCELL(s) to have VIO flag", modified);
    return true;
}
