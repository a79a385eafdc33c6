#pragma once
// The module's objects of one fitter run; null outside a run.
class FITCC_ENV;
class TAVRO_PERIPHERY_PLACEMENT_UTIL;

extern FITCC_ENV* s_env;  // made by tavro_initialize_fitter, deleted by tavro_shutdown_fitter
extern TAVRO_PERIPHERY_PLACEMENT_UTIL* s_periphery_placement_util;
