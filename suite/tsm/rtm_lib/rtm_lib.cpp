// The retiming-engine library that the fitter module loads by name at run time. Its entry has a
// C name so that the loader finds it by its bare name.
#include "tsm/tsm_rtm.h"

extern "C" RTM_UTILITY* rtm_utility_factory(RTM_ENV* env) { return new RTM_UTILITY(env); }
