#include "db/db_cut_ram.h"

namespace {

// The numbered atom parameters that hold the two settings.
constexpr uint32_t TARGET_BLOCK_TYPE_PARAMETER = 0xEF000010u;
constexpr uint32_t OPTIMIZATION_OPTION_PARAMETER = 0xEF000011u;

int32_t read_setting(const CDB_ATOM_NODE* ram, uint32_t parameter) {
    uint64_t value = 0;
    return ram->get_parameter(parameter, &value) ? static_cast<int32_t>(value) : 0;
}

}  // namespace

int32_t CUT_RAM_UTIL::get_target_block_type(const CDB_ATOM_NODE* ram) {
    return read_setting(ram, TARGET_BLOCK_TYPE_PARAMETER);
}

void CUT_RAM_UTIL::set_target_block_type(CDB_ATOM_NODE* ram, int32_t block_type) {
    ram->set_parameter(TARGET_BLOCK_TYPE_PARAMETER, static_cast<uint32_t>(block_type));
}

int32_t CUT_RAM_UTIL::get_optimization_option(const CDB_ATOM_NODE* ram) {
    return read_setting(ram, OPTIMIZATION_OPTION_PARAMETER);
}

void CUT_RAM_UTIL::set_optimization_option(CDB_ATOM_NODE* ram, int32_t option) {
    ram->set_parameter(OPTIMIZATION_OPTION_PARAMETER, static_cast<uint32_t>(option));
}
