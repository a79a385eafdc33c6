#pragma once
// The compile: the module's stage functions in the order of a full compile, each reported by a
// progress line (stage, result, elapsed time), then a summary.
#include "host_module.h"

#include <functional>
#include <string>
#include <vector>

class CMP_FACADE;

// Stage names: the export names without "tavro_", in compile order.
const std::vector<std::string>& host_stage_names();

// A selection of stages (empty: all) must hold what each selected stage works on: global_route
// and route need place, the stages after route need route. The error names the first stage
// whose prerequisite is missing; empty when the selection is whole.
std::string host_check_stage_selection(const std::vector<std::string>& selected);
// True when the selection places the design, and when it routes it.
bool host_stages_place(const std::vector<std::string>& selected);
bool host_stages_route(const std::vector<std::string>& selected);

// A step of the host's own, run with a progress line of its name once the stages have succeeded
// and before the run is shut down (the user's Tcl script).
struct HOST_STEP {
    std::string name;
    std::function<bool()> run;
};

// Runs initialize_fitter, the selected stages (all when `selected` is empty) up to the first that
// fails (each stage that sets a snapshot and succeeds is followed by the module's
// formal-verification writer for that snapshot), then the host's steps, the closing report (when given and everything succeeded so far;
// it prints its own lines), shutdown_fitter and `after_shutdown` (before the summary line). The
// summary counts as errors the posted error messages and the internal errors reported; a step
// that fails without posting an error gets one ("The step <name> failed"). True when every step
// that ran succeeded and the summary counts no error.
//
// A Tcl script that calls exit during a step (the user's script, or one a stage sources) ends
// there: the request is posted, as an error that fails the step unless it is a host step's
// script asking for status 0, and the compile goes on to shut down.
bool host_run_compile(const HOST_MODULE& module, CMP_FACADE* cmp, const std::vector<std::string>& selected,
                      const std::vector<HOST_STEP>& before_shutdown, const std::function<void()>& closing_report = {},
                      const std::function<void()>& after_shutdown = {});
