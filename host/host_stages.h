#pragma once
// The compile: the module's stage functions in the order of a full compile, each reported by a
// progress line (stage, result, elapsed time), then a summary.
#include "host_module.h"

#include <string>
#include <vector>

class CMP_FACADE;

// Stage names: the export names without "tavro_", in compile order.
const std::vector<std::string>& host_stage_names();

// Runs initialize_fitter, the selected stages (all when `selected` is empty) up to the first that
// fails, and shutdown_fitter. True when every stage that ran succeeded.
bool host_run_compile(const HOST_MODULE& module, CMP_FACADE* cmp, const std::vector<std::string>& selected);
