#pragma once
// The instance-name object of an atom: the one that the current design's namespace holds under
// the atom's hierarchical path. Assignments on an atom are read from it.
class CDB_ATOM_NODE;
class HDB_INSTANCE_NAME;

// Null without a current design or when the namespace does not know the path.
HDB_INSTANCE_NAME* tavro_find_instance_name(const CDB_ATOM_NODE* atom);
