/*
 * Runs the compile as a fixed table of stages, each a call into the module with its snapshot, its
 * family limit and the stage it depends on. The selection helpers and the runner read the same
 * table, so its order is the order of execution. Each step goes through one path that times it,
 * takes up a script's exit request, makes sure a failure is counted as an error and remembers the
 * first step that failed. That first failure keeps the remaining stages, host steps and closing
 * report from running, but not the shutdown.
 */
#include "host_stages.h"

#include "ccl/ccl_msg.h"
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "ddb/ddb_dev_family.h"
#include "host_console.h"
#include "host_route_and_retime.h"
#include "host_output.h"
#include "host_rudi.h"
#include "host_tcl.h"
#include "host_transcript.h"
#include "kcl/kcl_zipi.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

namespace {

// One row of the table. The name is what a stage selection is matched against, and it also appears
// in the progress line and is passed to the module's timing-driven toggle.
struct STAGE {
    const char* name;
    // The table's lambdas capture nothing, which is what lets them convert to this plain function
    // pointer.
    bool (*run)(const HOST_MODULE& module, CMP_FACADE* cmp);  // a stage without a result succeeds
    const char* snapshot = nullptr;  // made the design database's current snapshot first; null: kept
    bool zipi_only = false;          // run only for a family with zipi registers (the retiming stages)
    const char* needs = nullptr;     // the stage whose result this one works on: placement or routing
};

constexpr const char* PLACED = "place";
constexpr const char* ROUTED = "route";

// Arguments are the host's: constraints loaded without the programmable clock skew, plan
// operations without a forced write, the full final check, one first post-route fix-up
// iteration, and the timing-netlist write as a zipi write that is not forced.
constexpr STAGE STAGES[] = {
    {"initialize_fitter", [](const auto& m, auto* cmp) { return m.tavro_initialize_fitter(cmp); }},
    {"process_design_without_device", [](const auto& m, auto*) { return m.tavro_process_design_without_device(); }},
    {"load_user_constraints", [](const auto& m, auto*) { return m.tavro_load_user_constraints(false); }},
    {"clear_and_reload_zorvel_constraints",
     [](const auto& m, auto*) { return m.tavro_clear_and_reload_zorvel_constraints(); }},
    {"run_u2b2_prefit", [](const auto& m, auto*) { return m.tavro_run_u2b2_prefit(); }},
    {"post_plan_ops", [](const auto& m, auto*) { return m.tavro_post_plan_ops(false); }, "planned"},
    {"perform_port_translation", [](const auto& m, auto*) { return m.tavro_perform_port_translation(); }},
    {"perform_p2c", [](const auto& m, auto*) { return m.tavro_perform_p2c(); }},
    {"perform_user_logic_duplication", [](const auto& m, auto*) { return m.tavro_perform_user_logic_duplication(); }},
    {"cio_translate_current_strengths", [](const auto& m, auto*) { return m.tavro_cio_translate_current_strengths(); }},
    {"place", [](const auto& m, auto*) { return m.tavro_place(); }, "placed"},
    {"global_route", [](const auto& m, auto*) { return m.tavro_global_route(); }, nullptr, false, PLACED},
    {"route", [](const auto& m, auto*) { return host_route_with_stage_ops(m); }, "routed", false, PLACED},
    {"check_and_report",
     [](const auto& m, auto*) {
         // Lives until the return expression has been evaluated, so the check runs with the full
         // design in view and the design is put back afterwards. The comma makes the stage succeed
         // whatever the check found; errors it posts still count in the summary.
         const HOST_RUDI_REPORT_SCOPE full_design(m);
         return m.tavro_check_and_report(true, true), true;
     },
     nullptr, false, ROUTED},
    {"bsyn", [](const auto& m, auto*) { return m.tavro_bsyn("post_route"); }, nullptr, false, ROUTED},
    {"bsyn_post_route_fixup_iter",
     [](const auto& m, auto*) {
         // The call needs somewhere to put these two results, which are not used here.
         bool out1 = false, out2 = false;
         return m.tavro_bsyn_post_route_fixup_iter(true, false, out1, out2);
     },
     nullptr, false, ROUTED},
    {"retime", [](const auto& m, auto*) { return host_retime_with_figures(m.tavro_retime); }, "retimed", true, ROUTED},
    {"fastforward", [](const auto& m, auto*) { return host_retime_with_figures(m.tavro_fastforward); }, "fastforward",
     true, ROUTED},
    {"convert_lutram", [](const auto& m, auto*) { return m.tavro_convert_lutram(); }, nullptr, false, ROUTED},
    {"finalize", [](const auto& m, auto*) { return m.tavro_finalize(); }, "final", false, ROUTED},
    {"write_out_tdb_netlist", [](const auto& m, auto*) { return m.tavro_write_out_tdb_netlist(true, false); }, nullptr,
     false, ROUTED},
    {"shutdown_fitter", [](const auto& m, auto*) { return m.tavro_shutdown_fitter(), true; }},
};

// The stage's snapshot in the current-snapshot record of the design's database state.
void set_current_snapshot_name(const char* snapshot) {
    if (KHD_DESIGN* design = KHD_ROOT::get()->get_design(""))
        design->get_state()->get_kdb_state().get_current_snapshot().m_name = snapshot;
}

// The steady clock does not jump when the system time is changed, so a duration cannot come out
// negative.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool run_with_progress_line(const std::string& name, const std::function<bool()>& step) {
    const auto start = std::chrono::steady_clock::now();
    const bool succeeded = step();
    // The columns line up because the longest stage name, clear_and_reload_zorvel_constraints, has
    // 35 characters and fits the width of 36.
    host_print_line(fmt::format("Stage {:<36} {:<9} {:8.3f} s", name, succeeded ? "succeeded" : "FAILED", seconds_since(start)));
    return succeeded;
}

bool contains(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A Tcl script that called exit during a step stops the compile after it: the step fails unless
// it is a host step whose script asked for status 0.
bool honour_script_exit(const std::string& step, bool host_step) {
    const std::optional<HOST_TCL_EXIT> request = host_take_tcl_exit_request();
    if (!request) return true;
    // A module stage fails on any exit request, even with status 0; a host step fails only on
    // another status.
    const bool clean = host_step && request->status == 0;
    msg_post_text(clean ? MSG_SEVERITY::INFO : MSG_SEVERITY::ERROR,
                  fmt::format("The Tcl script {} called exit {} during {}; the compile stops", request->script,
                              request->status, step));
    return clean;
}

// The errors of the compile so far: posted error messages and reported internal errors.
int error_count() { return msg_get_default_report()->get_error_count() + host_internal_error_count(); }

// The module writes the snapshot's formal-verification script when the project asks for one.
void write_formal_verification_script(const HOST_MODULE& module, const char* snapshot) {
    // A negative value means that the name is not a known snapshot, and then nothing is written.
    const int value = KHD_SNAPSHOT::find_value(snapshot);
    if (value >= 0) module.tavro_write_formal_verification_flow(KHD_SNAPSHOT(KHD_SNAPSHOT::ENUM(value)));
}

void print_snapshot_answer(const HOST_MODULE& module) {
    std::string reason;
    const bool committed = module.tavro_write_intermediate_snapshot(&reason);
    host_out(fmt::format("Intermediate snapshots: {}{}\n", committed ? "committed" : "not committed",
                         reason.empty() ? "" : " (" + reason + ")"));
}

}  // namespace

std::string host_check_stage_selection(const std::vector<std::string>& selected) {
    // Only the direct need is tested, but every selected stage is tested, so chains are covered:
    // "route, retime" is refused because route needs place, and "place, retime" because retime
    // needs route. An empty selection contains no stage and so passes.
    for (const STAGE& stage : STAGES)
        if (stage.needs && contains(selected, stage.name) && !contains(selected, stage.needs))
            return fmt::format("--stages: {} works on the result of {}, which is not selected", stage.name, stage.needs);
    return {};
}

bool host_stages_place(const std::vector<std::string>& selected) {
    return selected.empty() || contains(selected, PLACED);
}

bool host_stages_route(const std::vector<std::string>& selected) {
    return selected.empty() || contains(selected, ROUTED);
}

const std::vector<std::string>& host_stage_names() {
    // Built on the first call and kept, so the returned reference stays valid. The names include
    // the first and last stages, which run whether selected or not.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const STAGE& stage : STAGES) list.push_back(stage.name);
        return list;
    }();
    return names;
}

bool host_run_compile(const HOST_MODULE& module, CMP_FACADE* cmp, const std::vector<std::string>& selected,
                      const std::vector<HOST_STEP>& before_shutdown, const std::function<void()>& closing_report,
                      const std::function<void()>& after_shutdown) {
    const auto start = std::chrono::steady_clock::now();
    int succeeded = 0;
    std::string failed;
    const auto run = [&](const std::string& name, const std::function<bool()>& step, bool host_step) {
        // Taken before the step so that the count afterwards shows whether the step reported its
        // own failure.
        const int errors_before = error_count();
        const auto step_then_script_exit = [&] {
            const bool step_succeeded = step();
            // The exit request is looked at first, even when the step failed; with the operands
            // swapped, a failed step would leave its request to be blamed on a later step.
            return honour_script_exit(name, host_step) && step_succeeded;
        };
        if (run_with_progress_line(name, step_then_script_exit)) return ++succeeded, true;
        // Every failure counts as an error: a step that failed without saying why gets one.
        if (error_count() == errors_before) msg_post_text(MSG_SEVERITY::ERROR, "The step " + name + " failed");
        // Only the first failure is kept, so a shutdown that fails afterwards does not hide the
        // stage that caused the trouble.
        if (failed.empty()) failed = name;
        return false;
    };
    const auto run_stage = [&](const STAGE& stage) {
        // The snapshot name must be in place before the stage runs, since the stage works under
        // it; the verification script follows only when the stage succeeded.
        if (stage.snapshot) set_current_snapshot_name(stage.snapshot);
        const bool succeeded = run(stage.name, [&] { return stage.run(module, cmp); }, false);
        if (succeeded && stage.snapshot) write_formal_verification_script(module, stage.snapshot);
        return succeeded;
    };
    const auto is_selected = [&selected](const char* name) { return selected.empty() || contains(selected, name); };
    // Without a facade the family is unknown and counts as one without zipi registers, so retime
    // and fastforward are skipped.
    const bool zipi_family =
        cmp && ZIPI::is_zipi_family(DEV_FAMILY_MANAGER().get_base_family_enum(cmp->get_device_family()));
    // The first and last rows are found by position, so initialize_fitter must stay first and
    // shutdown_fitter last when rows are added.
    const STAGE& initialize = STAGES[0];
    const STAGE& shutdown = STAGES[std::size(STAGES) - 1];
    const bool initialized = run_stage(initialize);
    if (initialized) {
        print_snapshot_answer(module);
        // The result is not tested here, because a failure is recorded in failed, which stops the
        // loop below before its first stage.
        run("rudi_initialize", [&] { return host_rudi_initialize(module, cmp); }, true);
        // With "place, route" selected, the steps are initialize_fitter, rudi_initialize, place,
        // route, any host steps and shutdown_fitter. If route fails, the host steps and the
        // closing report are skipped, shutdown_fitter still runs, and the summary shows 4 steps
        // succeeded and route failed.
        for (const STAGE* stage = &initialize + 1; stage != &shutdown && failed.empty(); ++stage) {
            if (!is_selected(stage->name) || (stage->zipi_only && !zipi_family)) continue;
            // Called for each stage about to run, but not for skipped stages or for the first and
            // last ones.
            module.tavro_toggle_timing_driven_compile_per_stage(stage->name);
            run_stage(*stage);
        }
        for (const HOST_STEP& step : before_shutdown)
            if (failed.empty()) run(step.name, step.run, true);
        if (failed.empty() && closing_report) {
            // The scope closes at the end of this block, so the reporting object is gone before
            // the blackboxing is shut down below.
            const HOST_RUDI_REPORT_SCOPE full_design(module);
            closing_report();
        }
    }
    // Depends only on initialize_fitter having succeeded, so it also runs when rudi_initialize or
    // a later stage failed, and it comes before the fitter's own shutdown.
    if (initialized) module.tavro_rudi_shutdown();
    run_stage(shutdown);  // the run is closed whatever happened before
    if (after_shutdown) after_shutdown();

    const MSG_REPORT* report = msg_get_default_report();
    // Counted after the shutdown and after_shutdown, so errors posted by those are included.
    const int errors = error_count();
    host_print_line(fmt::format("Summary: {} step(s) succeeded{}; {} error(s), {} warning(s), {} info message(s); {:.3f} s",
                                succeeded, failed.empty() ? "" : ", " + failed + " failed", errors,
                                report->get_warning_count(), report->get_info_count(), seconds_since(start)));
    // A compile in which every step succeeded still returns false when an error was posted along
    // the way.
    return failed.empty() && errors == 0;
}
