#include "netlist_ops/tavro_register_packer.h"

#include "frame/tavro_placeholder.h"

#include <string>

bool TAVRO_REGISTER_PACKER::do_packing(FITCC_ENV*, FSAC::REGPACK_TYPE kind) {
    return tavro_not_built_yet("TAVRO_REGISTER_PACKER::do_packing", std::to_string(kind));
}
