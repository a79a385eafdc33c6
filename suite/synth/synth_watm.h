#pragma once
// The technology-mapping environment. Built on an atom netlist alone (no facade, no modification
// utility, no delay engine), it serves only for statistics texts. Host thread only.
#include <string>

class CDB_ATOM_NETLIST;

class WATM_ENV {
public:
    explicit WATM_ENV(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
    WATM_ENV(const WATM_ENV&) = delete;
    WATM_ENV& operator=(const WATM_ENV&) = delete;

    // The title and then the counts of logic cells and registers of the netlist (its blackboxes'
    // child netlists included), as level-2 debug lines of module "WATM".
    void report_stats(const std::string& title) const;

private:
    CDB_ATOM_NETLIST* m_netlist;
};
