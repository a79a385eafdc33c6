#pragma once
// The netlist consistency check at the end of place pre-processing: the family-support netlist
// check, then, on families with the LUTRAM trait, the prefit LUTRAM checks. True when the netlist
// passed; a failure is told only by the result and debug lines.
class FITCC_ENV;

class TAVRO_PREFIT_NETLIST_CHECK_OP {
public:
    // A null environment is internal error "m_env!=0".
    explicit TAVRO_PREFIT_NETLIST_CHECK_OP(FITCC_ENV* env);
    bool work();

private:
    FITCC_ENV* m_env;
};
