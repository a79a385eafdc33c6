// The place stage: device caches built concurrently, then the DNC hook, the prefit operations, the
// placer flow and, for one ordering, port translation. The re-CRPR status, the trace and the
// retiming utility are put back on every path out, an exception included.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cut.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_blacklisting.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_expert_rtm_env.h"
#include "expert/tavro_timing_model_load.h"
#include "fitter/fit/fit_trace.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "fitter/fmain/fitter_pca.h"
#include "frame/tavro_debug.h"
#include "parallel_hand_off.h"
#include "pti/pti_dem.h"
#include "tsm/tsm_rtm.h"

#include <chrono>
#include <memory>

namespace {

constexpr int PLACEMENT_CHECK_TRAIT = 219;

void start_trace() { FIT::get_trace_singleton()->start(); }
void stop_trace() { FIT::get_trace_singleton()->stop(); }
TAVRO_PCA_DEVICE_HOLDER create_placement_check_device() {
    return PCA::KI::create_device(DMGR_UTILITY::get_current_device());
}
void load_delay_estimation_engine() { PTI_DEM::get_instance(FITCC_ENV::get_env()->get_cmp(), 0); }

// Puts the re-CRPR status back to true and stops the trace: at finish(), or when the scope ends
// without it (an exception).
class PLACE_STAGE_STATUS {
public:
    explicit PLACE_STAGE_STATUS(FITCC_ENV* env) : m_env(env) { start_trace(); }
    ~PLACE_STAGE_STATUS() { finish(); }
    PLACE_STAGE_STATUS(const PLACE_STAGE_STATUS&) = delete;
    PLACE_STAGE_STATUS& operator=(const PLACE_STAGE_STATUS&) = delete;
    void finish() {
        if (m_finished) return;
        m_finished = true;
        m_env->set_re_crpr_status(true);
        stop_trace();
    }

private:
    FITCC_ENV* m_env;
    bool m_finished = false;
};

void setup_routing_graph_blacklisting() {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device && device->get_die_info())
        DYGR_BLACKLISTING_LOADER::setup_blacklisting(device->get_die_info()->get_dygr_die_info());
}

// Builds the placement-check device data and the delay-estimation engine side by side; the device
// data goes to the holder. An exception of either task leaves through the wait.
void load_device_caches_concurrently(TAVRO_PCA_DEVICE_HOLDER& holder) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Load_placer_device_caches", 0x7fffffff);
    float load_seconds = 0;
    tbb::task_group_context context;
    par::task_group tasks(context);
    tasks.run([&holder, &load_seconds] {
        const auto start = std::chrono::steady_clock::now();
        holder = create_placement_check_device();
        load_seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    });
    tasks.run([] { load_delay_estimation_engine(); });
    try {
        tasks.wait();
    } catch (...) {
        tasks.cancel();
        tasks.wait();
        throw;
    }
    if (tavro_debug_enabled(MSG_D_LEVEL_2)) tavro_debug_text(tavro_format_braces("PCA device data loaded in {:.2}s", load_seconds));
}

}  // namespace

bool TAVRO_EXPERT::place() {
    if (FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter()) return true;
    PLACE_STAGE_STATUS status(m_env);
    setup_routing_graph_blacklisting();

    // Released in reverse order on every path out: the device data, the utility, the environment.
    TAVRO_RTM_ENV rtm_env;
    const std::unique_ptr<RTM_UTILITY> rtm_utility = rtm_env.create_rtm_utility_with_racad();
    TAVRO_PCA_DEVICE_HOLDER holder(nullptr, [](PCA::DEVICE_DATA*) {});

    m_env->set_re_crpr_status(false);
    tavro_start_timing_model_load();
    const bool preload = DEV_FAMILY_MANAGER().test_trait_of(m_cmp->get_device_family(), PLACEMENT_CHECK_TRAIT) &&
                         cfg_is_on("tavro_preload_pca", true);
    if (preload)
        load_device_caches_concurrently(holder);
    else
        load_delay_estimation_engine();
    if (m_env->tdc_is_on() && !m_env->get_tdc_utility_ptr() && cfg_is_on("tavro_place_read_tdc_early")) {
        tavro_debug("Reading TDC from disc early in place");
        m_env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::READ_FROM_DISK, 3, 6, false, false, true, true, nullptr,
                                                      false, false);
    }

    bool placed = run_dnc_flow_stage(nullptr) && place_pre_vpr() && run_place(std::move(holder));
    if (get_port_translation_order() == PORT_TRANSLATION_AFTER_PLACEMENT) placed = placed && perform_port_translation();
    CUT_ATOM_UTIL::check_preserved_ffs_from_rtl(m_env->get_atom_netlist(), "End of Place");
    status.finish();
    return placed && run_dnc_flow_stage("end_place");
}
