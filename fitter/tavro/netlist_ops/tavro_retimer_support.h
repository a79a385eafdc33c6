#pragma once
// What the retiming operations share: the timing-utility request, the depopulation report table, the insertion of the engine's
// atoms into the fitter design, the taint after a repopulation and the atom-metadata test.
#include <memory>
#include <vector>

class A2C_INTERFACE;
class CDB_ATOM_NODE;
class FITCC_ENV;
class FITCC_RDB_TABLE;

// The timing netlist brought in line with the atom netlist; internal error "tdc_utility" when the
// environment gives no utility.
void tavro_retimer_request_tdc_utility(FITCC_ENV* env);
// The report table of a depopulation run, its algorithm set and its reason pushed; the caller
// pops the reason before it deletes the table.
std::unique_ptr<FITCC_RDB_TABLE> tavro_retimer_make_depopulation_table(FITCC_ENV* env);
// Each atom into the fitter design, in order, as an atom the engine made.
void tavro_retimer_insert_atoms(FITCC_ENV* env, const std::vector<CDB_ATOM_NODE*>& atoms);
// A global taint, or else a taint of every zipi register of the netlist, in netlist order.
void tavro_retimer_taint_after_repopulation(FITCC_ENV* env, bool global);
// Whether the atom's metadata under the key has the value.
bool tavro_atom_metadata_is(const A2C_INTERFACE& a2c, const CDB_ATOM_NODE* atom, const char* key, const char* value);
