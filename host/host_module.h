#pragma once
// The fitter module, loaded at run time: each export is bound by its name and full parameter
// list (the symbol of the exact C++ signature), so an export with another signature counts as
// missing.
#include "ccl/ccl_thr.h"
#include "kgl_forest.h"
#include "tavro_exports.h"
#include "tavro_rudi_exports.h"
#include "tavro_rudi_report.h"

#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;

// The wanted register locations along routed sinks and the sinks with their chains' root nodes,
// as TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop takes them.
using HOST_ZIPI_FOREST = KGL::FOREST<int, unsigned int>;
using HOST_ROUTED_SINKS = std::vector<std::pair<CDB_ATOM_ITERM*, int>>;

#define HOST_FOR_EACH_EXPORT(X)                                                                         \
    X(tavro_initialize_fitter) X(tavro_process_design_without_device) X(tavro_load_user_constraints)    \
    X(tavro_clear_and_reload_zorvel_constraints) X(tavro_run_u2b2_prefit) X(tavro_post_plan_ops)        \
    X(tavro_perform_port_translation) X(tavro_perform_p2c) X(tavro_perform_user_logic_duplication)      \
    X(tavro_cio_translate_current_strengths) X(tavro_place) X(tavro_global_route) X(tavro_route)        \
    X(tavro_check_and_report) X(tavro_bsyn) X(tavro_bsyn_post_route_fixup_iter) X(tavro_retime)         \
    X(tavro_fastforward) X(tavro_convert_lutram) X(tavro_finalize) X(tavro_write_out_tdb_netlist)       \
    X(tavro_shutdown_fitter) X(tavro_toggle_timing_driven_compile_per_stage)                            \
    X(tavro_write_intermediate_snapshot) X(tavro_write_formal_verification_flow)                        \
    X(tavro_rudi_initialize) X(tavro_rudi_is_active) X(tavro_rudi_empty_state) X(tavro_rudi_restore_state) \
    X(tavro_rudi_shutdown)

// The loaded module and its bound exports; the module is unloaded with the object.
struct HOST_MODULE {
    HOST_MODULE() = default;
    ~HOST_MODULE();
    HOST_MODULE(const HOST_MODULE&) = delete;
    HOST_MODULE& operator=(const HOST_MODULE&) = delete;

    THR_DRL_HANDLE library = nullptr;
#define HOST_EXPORT_POINTER(name) decltype(&::name) name = nullptr;
    HOST_FOR_EACH_EXPORT(HOST_EXPORT_POINTER)
#undef HOST_EXPORT_POINTER
    // The static TAVRO_POSTROUTE_OPS::run_route_stage_ops, which the host calls after routing.
    bool (*run_route_stage_ops)(bool) = nullptr;
    // The statics TAVRO_POSTROUTE_OPS::is_vcm_zipi_repop_enabled and run_vcm_zipi_repop: whether
    // to place zipi registers along routed connections, and that placement.
    bool (*is_vcm_zipi_repop_enabled)() = nullptr;
    bool (*run_vcm_zipi_repop)(const HOST_ZIPI_FOREST& forest, const HOST_ROUTED_SINKS& sinks) = nullptr;
    // The constructor and destructor of the exported TAVRO_RUDI_REPORT, on storage of its size.
    void (*construct_rudi_report)(TAVRO_RUDI_REPORT* self, KHD_DESIGN& design) = nullptr;
    void (*destroy_rudi_report)(TAVRO_RUDI_REPORT* self) = nullptr;
};

// Loads lib<library_name>.so through the suite's run-time loader and binds every export. False
// with one error line per failure (the loader's text, or each missing export with its signature).
bool host_load_module(const std::string& library_name, HOST_MODULE& module, std::vector<std::string>& errors);
