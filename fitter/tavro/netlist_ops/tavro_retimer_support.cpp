/*
 * Stateless helpers that pass a retiming step's work on to the fitter environment, the fitter
 * design and the atom metadata. A step that makes new atoms inserts them into the design first and
 * then reports the netlist as modified, globally or register by register. The metadata test only
 * reads, so it can be used to select atoms before either change.
 */
#include "netlist_ops/tavro_retimer_support.h"

#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "tavro_internal_error.h"

namespace {
constexpr int TDC_INVOKE_MODE = 2;
// The depopulation run's report table: its algorithm and the reason it records.
constexpr int DEPOPULATION_TABLE_ALGORITHM = 5;
constexpr int DEPOPULATION_REASON = 17;
}  // namespace

void tavro_retimer_request_tdc_utility(FITCC_ENV* env) {
    if (!env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, TDC_INVOKE_MODE, 0, false,
                                                     false, false, false, nullptr, false, false))
        TAVRO_INTERNAL_ERROR("tdc_utility");
}

std::unique_ptr<FITCC_RDB_TABLE> tavro_retimer_make_depopulation_table(FITCC_ENV* env) {
    auto table = std::make_unique<FITCC_RDB_TABLE>(env);
    table->set_fitcc_rdb_table_algorithm(DEPOPULATION_TABLE_ALGORITHM);
    table->push_reason(DEPOPULATION_REASON);
    return table;
}

void tavro_retimer_insert_atoms(FITCC_ENV* env, const std::vector<CDB_ATOM_NODE*>& atoms) {
    for (CDB_ATOM_NODE* atom : atoms) env->get_design()->insert_atom(atom, false, true);
}

// The global call names no atom and skips the netlist walk. Otherwise each marked register is
// reported by its id, and a netlist without such registers reports nothing.
void tavro_retimer_taint_after_repopulation(FITCC_ENV* env, bool global) {
    if (global) {
        env->indicate_that_atom_netlist_is_modified();
        return;
    }
    for (const CDB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
}

// Key and value both become symbols of the atom-metadata namespace, so whole symbols are compared,
// not parts of a text.
bool tavro_atom_metadata_is(const A2C_INTERFACE& a2c, const CDB_ATOM_NODE* atom, const char* key, const char* value) {
    return a2c.get_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, key)) ==
           KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, value);
}
