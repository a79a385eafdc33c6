/*
 * Manages a single heap object, reached through g_expert, that lives from create to destroy. Its
 * constructor checks the environment, loads the fitter API from a library at run time and then
 * reads the finalize switches; its destructor lets the API go. The API object is made and deleted
 * by functions found in that library, which fixes the order of loading and release.
 */
#include "expert/tavro_expert.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_a2c.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_workaround_notes.h"
#include "pti/pti_dem.h"
#include "setup_repair/tavro_irtt_compile_memory.h"
#include "tavro_internal_error.h"

namespace {
TAVRO_EXPERT* g_expert = nullptr;

[[noreturn]] void loader_error(int line) { tavro_internal_error(thr_drl_get_error().c_str(), TAVRO_SOURCE_FILE, line); }
}  // namespace

void TAVRO_EXPERT::create(CMP_FACADE* cmp, FITCC_ENV* env) {
    if (exists()) TAVRO_INTERNAL_ERROR("!exists()");
    // g_expert is set only once the constructor has returned, so exists() is still false while it
    // runs, and a throwing constructor leaves no expert behind.
    g_expert = new TAVRO_EXPERT(cmp, env);
    if (!exists()) TAVRO_INTERNAL_ERROR("exists()");
}

bool TAVRO_EXPERT::exists() { return g_expert != nullptr; }

TAVRO_EXPERT* TAVRO_EXPERT::get() {
    if (!exists()) TAVRO_INTERNAL_ERROR("exists()");
    return g_expert;
}

void TAVRO_EXPERT::destroy() {
    if (!exists()) return;
    delete g_expert;
    g_expert = nullptr;
}

TAVRO_EXPERT::TAVRO_EXPERT(CMP_FACADE* cmp, FITCC_ENV* env)
    : m_cmp(cmp), m_env(env), m_irtt_compile_memory(std::make_shared<IRTT_COMPILE_MEMORY>()) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::TAVRO_EXPERT", 0x7fffffff, "Prefit - Other");
    if (!env) TAVRO_INTERNAL_ERROR("m_env != NULL");
    m_design = env->get_design();
    if (!m_design) TAVRO_INTERNAL_ERROR("m_design != NULL");
    m_is_eco_compile = env->get_eco()->is_eco_compile();
    m_skip_vpr = m_is_eco_compile && env->get_eco()->eco_skip_vpr();

    tavro_debug_text("***** TAVRO_EXPERT is dynamically loading FITAPI *****");
    // A construction that does not complete leaves nothing loaded behind.
    try {
        load_fitapi();
        if (!A2C_INTERFACE::get_or_create_instance()) TAVRO_INTERNAL_ERROR("Could not create A2C interface");
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the release has
        // to happen here before the exception is passed on.
        release_fitapi();
        throw;
    }

    m_finalize_irspar = cfg_is_on("tavro_finalize_irspar", true);
    m_finalize_spar_flow = cfg_is_on("tavro_finalize_spar_flow", true);
    m_force_run_spar_and_parasitics = cfg_is_on("tavro_force_run_spar_and_parasitics", false);
    if (m_finalize_irspar) {
        tavro_debug_text("tavro_finalize_irspar=on -> hydra_test_incremental_router=off, hydra_incremental_router=on");
        tavro_debug_text("VPR SPaR disabled, using IRSPaR.");
    } else {
        tavro_debug_text("tavro_finalize_irspar=off, read INI for hydra_test_incremental_router");
    }
}

TAVRO_EXPERT::~TAVRO_EXPERT() {
    PTI_DEM::shutdown();
    release_fitapi();
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::FF_MODES_EXPERT_DESTRUCTOR>("fit_ffmodes", 66797,
                                                                                 "Implement FF modes, maybe");
}

void TAVRO_EXPERT::load_fitapi() {
    m_fitapi_library = thr_drl_load("fitter_fitapi");
    if (!m_fitapi_library) loader_error(__LINE__);
    m_fitapi_factory = reinterpret_cast<FITAPI_FACTORY>(thr_drl_find_function(m_fitapi_library, "fitapi_fitcc_factory"));
    if (!m_fitapi_factory) loader_error(__LINE__);
    m_fitapi_delete = reinterpret_cast<FITAPI_DELETE>(thr_drl_find_function(m_fitapi_library, "fitapi_delete_fitapi"));
    if (!m_fitapi_delete) loader_error(__LINE__);
    // The delete function was looked up before this call, so whenever m_fit_api is set it can also
    // be deleted.
    m_fit_api = m_fitapi_factory(m_env);
    if (!m_fit_api) TAVRO_INTERNAL_ERROR("m_fit_api != 0");
}

// The object goes first, because its delete function lives in the library that is unloaded next.
// The null checks and resets let this run after a partial load, or a second time.
void TAVRO_EXPERT::release_fitapi() {
    if (m_fit_api) m_fitapi_delete(m_fit_api);
    m_fit_api = nullptr;
    if (m_fitapi_library) thr_drl_unload(m_fitapi_library);
    m_fitapi_library = nullptr;
}
