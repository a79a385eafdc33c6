#pragma once
// The fitter core's and the family-support library's operations that a family module runs on the
// netlist before placement: the logic-cell legality check, the RAM address-line and
// data-duplication operations, the simplified opportunistic register packing and the
// netlist-reuse utility of incremental compiles (the MAC
// location check is in fitter_location_checks.h). Their inner work is the suite's: each call is
// recorded in the call journal and answers from its script (success by default).
class FITCC_ENV;

class FITCC_CHECK_LCELL_LEGALITY_OP {
public:
    explicit FITCC_CHECK_LCELL_LEGALITY_OP(FITCC_ENV* env) : m_env(env) {}
    bool check_netlist_lcells_prefit();

private:
    FITCC_ENV* m_env;
};

class FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP {
public:
    explicit FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP(FITCC_ENV* env) : m_env(env) {}
    bool work();

private:
    FITCC_ENV* m_env;
};

class FSAC_RAM_DUP_DATA_OP {
public:
    explicit FSAC_RAM_DUP_DATA_OP(FITCC_ENV* env) : m_env(env) {}
    bool work();

private:
    FITCC_ENV* m_env;
};

class FITCC_ATOM_MOD_DRC;

namespace FSAC {
// The simplified opportunistic register packing of a kind (REGPACK_TYPE).
bool pack_registers_opportunistically_simplified(FITCC_ENV* env, FITCC_ATOM_MOD_DRC* drc, int regpack_type);
}  // namespace FSAC

