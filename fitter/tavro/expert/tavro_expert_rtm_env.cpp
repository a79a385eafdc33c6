/*
 * Gives the retiming engine its view of the design and obtains a utility from the engine's library
 * at run time. One creation routine copies the design pointers from the fitter environment, checks
 * them, and only then passes the environment itself to the library's factory. The wrappers turn
 * the raw result into an owning pointer and can add a resynthesis callback. Since the utility
 * works on the environment it was given, the environment must be filled first and destroyed last.
 */
#include "expert/tavro_expert_rtm_env.h"

#include "ccl/ccl_thr.h"
#include "db/db_amm.h"
#include "fitter/fitcc/fitter_bsyn.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"

namespace {

// The retimer's algorithm for its atom-modification utility.
constexpr int RETIMER_ALGORITHM = 7;

using RTM_UTILITY_FACTORY = RTM_UTILITY* (*)(RTM_ENV* env);

// Takes the line from the caller so that the error points at the loader step that failed and not
// at this helper.
[[noreturn]] void rtm_loader_error(int line) {
    tavro_internal_error(thr_drl_get_error().c_str(), TAVRO_EXPERT_SOURCE, line);
}

template <class T>
void require_member(const T* member, const char* name, int line) {
    if (!member) tavro_internal_error(name, TAVRO_EXPERT_SOURCE, line);
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the
// atom-modification utility, and deleting it through the unique_ptr needs the complete type.
TAVRO_RTM_ENV::TAVRO_RTM_ENV() = default;
TAVRO_RTM_ENV::~TAVRO_RTM_ENV() = default;

bool TAVRO_RTM_ENV::is_option_set(int index) {
    return index >= 0 && index < static_cast<int>(m_options.size()) && m_options[index];
}

// Stricter than the query: with three options, index 3 reads as off in is_option_set() but is an
// internal error here.
void TAVRO_RTM_ENV::set_option(int index, bool on) {
    if (index < 0 || index >= static_cast<int>(m_options.size()))
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "index < m_options.size()");
    m_options[index] = on;
}

bool TAVRO_RTM_ENV::copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first,
                                                   bool second) {
    // The design pointer is null until create_rtm_utility() has filled it, so the engine may call
    // this only after that.
    return m_design->copy_atom_location_constraints(from, to, first, second);
}

void TAVRO_RTM_ENV::create_rtm_utility(RTM_UTILITY*& utility, FITCC_RDB_TABLE* table) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "env");
    m_cmp = env->get_cmp();
    m_atom_netlist = env->get_atom_netlist();
    // A second creation on the same environment deletes the previous atom-modification utility, so
    // a retiming utility made earlier must not use it any more.
    m_amu.reset(env->create_atom_mod_utility_for_algorithm(RETIMER_ALGORITHM, table));
    m_design = env->get_design();
    require_member(m_cmp, "m_cmp", __LINE__);
    require_member(m_atom_netlist, "m_atom_netlist", __LINE__);
    require_member(m_amu.get(), "m_amu", __LINE__);
    require_member(m_design, "m_design", __LINE__);

    // The library is loaded again for every utility and never unloaded: the utility's code must
    // stay while the caller holds it.
    THR_DRL_HANDLE library = thr_drl_load("tsm_rtm");
    if (!library) rtm_loader_error(__LINE__);
    // The cast is unchecked: the library's function must match RTM_UTILITY_FACTORY exactly, and
    // the compiler cannot verify that.
    auto factory = reinterpret_cast<RTM_UTILITY_FACTORY>(thr_drl_find_function(library, "rtm_utility_factory"));
    if (!factory) rtm_loader_error(__LINE__);
    // A null result is passed on as it is; tavro_create_rtm_utility() turns it into an internal
    // error.
    utility = factory(this);
}

std::unique_ptr<RTM_UTILITY> tavro_create_rtm_utility(TAVRO_RTM_ENV& rtm_env, FITCC_RDB_TABLE* table) {
    RTM_UTILITY* created = nullptr;
    rtm_env.create_rtm_utility(created, table);
    if (!created) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "rtm_util");
    return std::unique_ptr<RTM_UTILITY>(created);
}

std::unique_ptr<RTM_UTILITY> TAVRO_RTM_ENV::create_rtm_utility_with_racad() {
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(*this);
    if (!utility->get_post_route_resynthesis_callback()) utility->set_post_route_resynthesis_callback(bsyn_racad);
    return utility;
}
