#pragma once
// The instance-name objects of atoms and output terminals in a namespace (the compile's is
// CMP_FACADE::get_hdb_namespace). An atom's name object sits along its hierarchy: one level per
// enclosing blackbox from the top down, then the atom's own name; an output terminal is named by
// its atom. The atoms keep their names as strings (CDB_ATOM_NODE::get_instance_name).
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

// The name object, made (with any missing level above it) on first request.
HDB_INSTANCE_NAME* cdb_get_or_create_instance_name(HDB_NAMESPACE* ns, const CDB_ATOM_NODE* atom);
HDB_INSTANCE_NAME* cdb_get_or_create_instance_name(HDB_NAMESPACE* ns, const CDB_ATOM_OTERM* oterm);
// The name object when the namespace has it; null otherwise (nothing is made).
HDB_INSTANCE_NAME* cdb_find_instance_name(const HDB_NAMESPACE* ns, const CDB_ATOM_NODE* atom);
HDB_INSTANCE_NAME* cdb_find_instance_name(const HDB_NAMESPACE* ns, const CDB_ATOM_OTERM* oterm);
