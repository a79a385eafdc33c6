#pragma once
// Network-on-chip queries on atoms (noc_design_util): an initiator is an atom whose default device
// element is a network-on-chip initiator unit. The protocol selects nothing here.
class CDB_ATOM_NODE;

namespace NOC {

class DESIGN_UTIL {
public:
    static bool is_initiator(const CDB_ATOM_NODE* atom, int protocol);
};

}  // namespace NOC
