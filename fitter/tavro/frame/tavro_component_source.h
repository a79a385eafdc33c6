#pragma once
// A component whose code is split over several files (tavro_main_*, tavro_expert_*,
// tavro_ir_utils*, tavro_irtt*, tavro_noc*) names itself in internal errors by the component's
// source, as a single file would.
#include "tavro_internal_error.h"

inline constexpr const char* TAVRO_MAIN_SOURCE = "fitter/tavro/tavro_main";
inline constexpr const char* TAVRO_EXPERT_SOURCE = "fitter/tavro/tavro_expert";
inline constexpr const char* TAVRO_IR_UTILS_SOURCE = "fitter/tavro/tavro_ir_utils";
inline constexpr const char* TAVRO_IRTT_SOURCE = "fitter/tavro/tavro_irtt";
inline constexpr const char* TAVRO_NOC_SOURCE = "fitter/tavro/tavro_noc";

#define TAVRO_COMPONENT_INTERNAL_ERROR(source, text) tavro_internal_error((text), (source), __LINE__)
