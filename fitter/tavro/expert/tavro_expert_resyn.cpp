// Resynthesis before placement belongs to the netlist operations, which are not built yet.
#include "expert/tavro_expert.h"
#include "frame/tavro_placeholder.h"

bool TAVRO_EXPERT::run_resyn() { return tavro_not_built_yet("TAVRO_RESYN_WRAPPER::run"); }
