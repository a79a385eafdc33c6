#pragma once
// The design the timing libraries work on: the atom netlist being fitted and the chip's routing
// trees (null before routing). Whoever owns them (the fitter environment, the host, a test) sets
// them; the timing netlist is built from, and annotated against, what is set here.
class CDB_ATOM_NETLIST;
class CDB_RE_ROUTING;

class TSM_DESIGN {
public:
    static void set(CDB_ATOM_NETLIST* netlist, const CDB_RE_ROUTING* routing);
    static void clear() { set(nullptr, nullptr); }
    static CDB_ATOM_NETLIST* get_atom_netlist();
    static const CDB_RE_ROUTING* get_routing();
};
