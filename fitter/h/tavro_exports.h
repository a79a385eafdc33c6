#pragma once
// The stage functions of the fitter module, in the order in which the host calls them in a full
// compile. The host binds each by its name and full parameter list. A bool result is true on
// success.
#include "khd_enum_sys.h"

#include <string>

class CMP_FACADE;

#define TAVRO_EXPORT __attribute__((visibility("default")))

TAVRO_EXPORT bool tavro_initialize_fitter(CMP_FACADE* cmp);
TAVRO_EXPORT bool tavro_process_design_without_device();
TAVRO_EXPORT bool tavro_load_user_constraints(bool run_programmable_clock_skew);
TAVRO_EXPORT bool tavro_clear_and_reload_zorvel_constraints();
TAVRO_EXPORT bool tavro_run_u2b2_prefit();
TAVRO_EXPORT bool tavro_post_plan_ops(bool write_flag);
TAVRO_EXPORT bool tavro_perform_port_translation();
TAVRO_EXPORT bool tavro_perform_p2c();
TAVRO_EXPORT bool tavro_perform_user_logic_duplication();
TAVRO_EXPORT bool tavro_cio_translate_current_strengths();
TAVRO_EXPORT bool tavro_place();
TAVRO_EXPORT bool tavro_global_route();
TAVRO_EXPORT bool tavro_route();
TAVRO_EXPORT void tavro_check_and_report(bool enabled, bool full_check);
TAVRO_EXPORT bool tavro_bsyn(const char* step_name);
TAVRO_EXPORT bool tavro_bsyn_post_route_fixup_iter(bool first, bool second, bool& out1, bool& out2);
TAVRO_EXPORT bool tavro_retime();
TAVRO_EXPORT bool tavro_fastforward();
TAVRO_EXPORT bool tavro_convert_lutram();
TAVRO_EXPORT bool tavro_finalize();
TAVRO_EXPORT bool tavro_write_out_tdb_netlist(bool zipi_write, bool forced_write);
TAVRO_EXPORT void tavro_shutdown_fitter();
// Called by the host before a stage; needs only a current fitter environment.
TAVRO_EXPORT void tavro_toggle_timing_driven_compile_per_stage(const std::string& stage);
// Whether intermediate snapshots are committed, with the reason when `reason` is not null.
TAVRO_EXPORT bool tavro_write_intermediate_snapshot(std::string* reason);
// Called by the host after each stage that sets a snapshot: the formal-verification script of the
// snapshot, when the project asks for one (tcl/tavro_formal_verification.h).
TAVRO_EXPORT void tavro_write_formal_verification_flow(KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE> snapshot);
