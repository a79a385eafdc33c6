#pragma once
// Atom utilities of the netlist library. The stand-in keeps no partition-id cache: dropping it
// is recorded in the call journal.
class LUTIL_ATOM {
public:
    static void invalidate_partition_id_for_atom_id_cache();
};
