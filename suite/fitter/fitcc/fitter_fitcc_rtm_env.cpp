/*
 * Passes the retiming engine's requests on to the fitter environment, which must be non-null and
 * outlive this object. The modification utility is created once, in the constructor, and owned
 * here.
 */
#include "fitter/fitcc/fitter_fitcc_rtm_env.h"

#include "db/db_amm.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

namespace {
constexpr int RETIMER_ALGORITHM = 7;
}  // namespace

FITCC_RTM_ENV::FITCC_RTM_ENV(FITCC_ENV* env)
    : m_env(env), m_amu(env->create_atom_mod_utility_for_algorithm(RETIMER_ALGORITHM, nullptr)) {}

FITCC_RTM_ENV::~FITCC_RTM_ENV() = default;

CMP_FACADE* FITCC_RTM_ENV::get_cmp() { return m_env->get_cmp(); }
CDB_ATOM_NETLIST* FITCC_RTM_ENV::get_atom_netlist() { return m_env->get_atom_netlist(); }

bool FITCC_RTM_ENV::copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first,
                                                   bool second) {
    FITCC_DESIGN* design = m_env->get_design();
    // Without a design nothing is copied and the result is false.
    return design && design->copy_atom_location_constraints(from, to, first, second);
}
