// Timing-driven resynthesis in the pre-placement step, non-physical.
#include "expert/tavro_expert.h"
#include "netlist_ops/tavro_resyn.h"

bool TAVRO_EXPERT::run_resyn() { return TAVRO_RESYN_WRAPPER::run(m_cmp, m_env, false); }
