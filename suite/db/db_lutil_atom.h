#pragma once
// Atom utilities of the netlist library. The stand-in keeps no partition-id cache and no
// port-type order cache: dropping the one and filling the other are recorded in the call journal.
class CDB_ATOM_NETLIST;

class LUTIL_ATOM {
public:
    static void invalidate_partition_id_for_atom_id_cache();
    static void initialize_port_type_order_cache(CDB_ATOM_NETLIST* netlist);
};
