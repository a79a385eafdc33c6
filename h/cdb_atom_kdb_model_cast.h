#pragma once
// The down-cast of a database model to the atom-netlist model, decided by the model's type text.
#include "db/db_cdb_atom_kdb_model.h"

// The model as an atom-netlist model; null for a null model or a model of another type.
inline CDB_ATOM_KDB_MODEL* cast_to_cdb_atom_kdb_model(KDB_MODEL* model) {
    if (model == nullptr || model->get_type() != CDB_ATOM_KDB_MODEL::s_model_type_string) return nullptr;
    return static_cast<CDB_ATOM_KDB_MODEL*>(model);
}
