/*
 * Keeps two RAM settings as numbered parameters on the atom and derives the logical RAM's instance
 * name from the atom's own name and its netlist's parent blackbox. The setting functions need a
 * non-null atom, while get_logical_name() accepts null.
 */
#include "db/db_cut_ram.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_hdb_namespace.h"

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
    // Going through uint32_t stores a negative value without sign extension; read_setting()
    // narrows it back to the same int32_t.
    ram->set_parameter(TARGET_BLOCK_TYPE_PARAMETER, static_cast<uint32_t>(block_type));
}

int32_t CUT_RAM_UTIL::get_optimization_option(const CDB_ATOM_NODE* ram) {
    return read_setting(ram, OPTIMIZATION_OPTION_PARAMETER);
}

void CUT_RAM_UTIL::set_optimization_option(CDB_ATOM_NODE* ram, int32_t option) {
    ram->set_parameter(OPTIMIZATION_OPTION_PARAMETER, static_cast<uint32_t>(option));
}

HDB_INSTANCE_NAME* CUT_RAM_UTIL::get_logical_name(const CDB_ATOM_NODE* ram) {
    if (ram == nullptr || !ram->is_ram()) return nullptr;
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (design == nullptr) return nullptr;
    HDB_NAMESPACE& names = design->get_namespace();
    const CDB_ATOM_NETLIST* netlist = ram->get_parent_netlist();
    const CDB_ATOM_BLACKBOX* box = netlist ? netlist->get_parent_blackbox() : nullptr;
    // Without a parent blackbox the parent stays null and the name is made with no parent.
    HDB_INSTANCE_NAME* parent = box ? cdb_get_or_create_instance_name(&names, box) : nullptr;
    const std::string& name = ram->get_instance_name();
    // "mem~5" gives "mem". Without a '~', find() returns npos and substr() keeps the whole name.
    return names.get_or_create_instance_name(parent, std::string_view(name).substr(0, name.find('~')));
}
