#pragma once
// The family-support check of the final atom netlist; recorded in the call journal and answering
// from its script (the netlist is fine by default).
class FITCC_ENV;

class FSAC_NETLIST_CHECK_OP {
public:
    explicit FSAC_NETLIST_CHECK_OP(FITCC_ENV* env) : m_env(env) {}
    bool netlist_is_ok();

private:
    FITCC_ENV* m_env;
};
