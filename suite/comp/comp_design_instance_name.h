#pragma once
// The instance name of an atom in the design database's current design (design ""): the name
// object the host made for the atom's hierarchical path, where the user's assignments are kept.
class CDB_ATOM_NODE;
class HDB_INSTANCE_NAME;

// Null when there is no current design or its namespace has no such name.
HDB_INSTANCE_NAME* comp_design_instance_name(const CDB_ATOM_NODE* atom);
