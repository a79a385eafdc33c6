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

// A step of the host's own, run with a progress line of its name once the stages have succeeded
// and before the run is shut down (the user's Tcl script).
struct HOST_STEP {
    std::string name;
    std::function<bool()> run;
};

// Runs initialize_fitter, the selected stages (all when `selected` is empty) up to the first that
// fails, then the host's steps, the closing report (when given and everything succeeded so far;
// it prints its own lines) and shutdown_fitter. True when every step that ran succeeded.
bool host_run_compile(const HOST_MODULE& module, CMP_FACADE* cmp, const std::vector<std::string>& selected,
                      const std::vector<HOST_STEP>& before_shutdown, const std::function<void()>& closing_report = {});
