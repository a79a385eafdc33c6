#include "netlist_ops/tavro_prefit_netlist_check_op.h"

#include "frame/tavro_placeholder.h"

bool TAVRO_PREFIT_NETLIST_CHECK_OP::work() { return tavro_not_built_yet("TAVRO_PREFIT_NETLIST_CHECK_OP::work"); }
