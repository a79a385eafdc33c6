#pragma once
// Instance names of atoms: the design's name object (where the user's assignments are kept) and
// the short hierarchical path used in messages.
#include <string>

class CDB_ATOM_NODE;
class FITCC_ENV;
class HDB_INSTANCE_NAME;

// The atom's name object in the current design's namespace; null when there is no design or the
// namespace has no such name.
HDB_INSTANCE_NAME* tavro_design_instance_name(const CDB_ATOM_NODE* atom);
// The atom's short hierarchical path, through its name object in the run's compiler namespace.
std::string tavro_atom_short_hpath(FITCC_ENV* env, const CDB_ATOM_NODE* atom);
