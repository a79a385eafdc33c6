#pragma once
// The family-support checks of the atom netlist, child netlists included. Each problem found is
// posted as an error naming the atom ("Netlist check: <atom>: <problem>", the first 20 named,
// the rest counted); the check fails when there is one. A check also answers from the call
// journal's script (a test can make it fail), after checking.
//
// The netlist check: an input connected inside its netlist whose signal nothing drives across the
// hierarchy (a boundary left open outside), an atom of a kind the netlist library does not know.
// (A second driver cannot arise: an input has one source and a netlist's port numbers are unique.)
// The LUTRAM check: a LUTRAM whose data input, address, write enable or clock is not driven.
#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class FITCC_ENV;

struct FSAC_NETLIST_PROBLEM {
    const CDB_ATOM_NODE* atom;
    std::string what;
};

std::vector<FSAC_NETLIST_PROBLEM> fsac_netlist_problems(CDB_ATOM_NETLIST& netlist);
std::vector<FSAC_NETLIST_PROBLEM> fsac_lutram_problems(CDB_ATOM_NETLIST& netlist);
// Posts the problems; true when there is none.
bool fsac_report_netlist_problems(const std::vector<FSAC_NETLIST_PROBLEM>& problems);

class FSAC_NETLIST_CHECK_OP {
public:
    explicit FSAC_NETLIST_CHECK_OP(FITCC_ENV* env) : m_env(env) {}
    // The netlist check on the environment's atom netlist (none: nothing to check).
    bool netlist_is_ok();

private:
    FITCC_ENV* m_env;
};
