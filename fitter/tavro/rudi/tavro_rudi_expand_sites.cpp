// Expansion by place on the device: LUTRAM atoms of one ALM slice, RAM atoms of one site, and the
// logic of a slice that holds a kept bypassed zipi register.
#include "rudi/tavro_rudi_expand_passes.h"
#include "rudi/tavro_rudi_keep_lookups.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "frame/tavro_debug.h"
#include "ktl_hash_set_lite.h"

#include <optional>
#include <tuple>

namespace {

constexpr int ALE_SIZE = 6;  // cells per ALM slice

// (x, y, slice) of an ALM slice, or (x, y, 0) of a RAM site.
struct RUDI_SITE_KEY {
    int32_t x = 0;
    int32_t y = 0;
    int32_t slice = 0;
    auto ktl_members() const { return std::tie(x, y, slice); }
};
using RUDI_SITE_KEYS = KTL_HASH_SET_LITE<RUDI_SITE_KEY>;

// The current device's location converter; missing device data is an internal error.
const DEV_LOCATION_CONVERTER& location_converter(bool check_ale_size) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_DEVICE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_DIE_INFO);
    const DEV_LOCATION_CONVERTER* converter = die->get_location_converter();
    if (converter == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_LOCATION_CONVERTER);
    if (check_ale_size && device->get_basic_info()->get_int_data(DEV_BASIC_INFO_INT_ALE_SIZE) != ALE_SIZE)
        RUDI_EXPANSION_ERROR(RUDI_TEXT::ALE_SIZE_NOT_SIX);
    return *converter;
}

std::optional<DEV_LOCATION> location_of(const CDB_ATOM_NODE* atom, const DEV_LOCATION_CONVERTER& converter) {
    const int32_t index = atom->get_location_index();
    DEV_LOCATION location;
    if (index == -1 || !converter.convert(static_cast<DEV_GID>(index), &location)) return std::nullopt;
    return location;
}

std::optional<RUDI_SITE_KEY> slice_key(const CDB_ATOM_NODE* atom, const DEV_LOCATION_CONVERTER& converter) {
    const std::optional<DEV_LOCATION> location = location_of(atom, converter);
    if (!location) return std::nullopt;
    return RUDI_SITE_KEY{location->get_coordinate(DEV_LOCATION_X), location->get_coordinate(DEV_LOCATION_Y),
                         location->get_coordinate(DEV_LOCATION_SUBLOC) / ALE_SIZE};
}

std::optional<RUDI_SITE_KEY> ram_site_key(const CDB_ATOM_NODE* atom, const DEV_LOCATION_CONVERTER& converter) {
    const std::optional<DEV_LOCATION> location = location_of(atom, converter);
    if (!location) return std::nullopt;
    return RUDI_SITE_KEY{location->get_coordinate(DEV_LOCATION_X), location->get_coordinate(DEV_LOCATION_Y), 0};
}

// Inserts every atom of the kind that is not kept and whose key is among the keys; the count.
template <class KIND, class KEY_OF>
size_t keep_atoms_at(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, const RUDI_SITE_KEYS& keys, KIND is_kind, KEY_OF key_of) {
    size_t added = 0;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (!is_kind(atom) || keep_set.contains(atom)) continue;
        const std::optional<RUDI_SITE_KEY> key = key_of(atom);
        if (key && keys.contains(*key)) added += keep_set.insert(atom);
    }
    return added;
}

// The atoms of one kind that share a key with a kept atom of that kind; the count.
template <class KIND, class KEY_OF>
size_t keep_same_site(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, KIND is_kind, KEY_OF key_of) {
    RUDI_SITE_KEYS keys;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (is_kind(atom) && keep_set.contains(atom))
            if (const std::optional<RUDI_SITE_KEY> key = key_of(atom)) keys.insert(*key);
    return keep_atoms_at(netlist, keep_set, keys, is_kind, key_of);
}

// A pass that keeps the atoms of a kind that share an ALM slice (the ALE size checked) or a RAM
// site with a kept one of that kind, and prints how many it added.
struct SAME_SITE_PASS {
    const char* option;
    bool on_by_default;
    bool (*is_kind)(const CDB_ATOM_NODE*);
    bool by_slice;
    const char* line;
};

void expand_same_sites(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, const SAME_SITE_PASS& pass) {
    if (!cfg_is_on(pass.option, pass.on_by_default)) return;
    const DEV_LOCATION_CONVERTER& converter = location_converter(pass.by_slice);
    const auto key_of = [&](const CDB_ATOM_NODE* atom) {
        return pass.by_slice ? slice_key(atom, converter) : ram_site_key(atom, converter);
    };
    tavro_debug(pass.line, keep_same_site(netlist, keep_set, pass.is_kind, key_of));
}

}  // namespace

void expand_lutram_slices(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    expand_same_sites(netlist, keep_set,
                      {RUDI_TEXT::EXPAND_LUTRAM_SLICES_INI, true, [](const CDB_ATOM_NODE* atom) { return atom->is_lutram(); },
                       true, RUDI_TEXT::LUTRAM_SLICES});
}

void expand_ram_slices(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    expand_same_sites(netlist, keep_set,
                      {RUDI_TEXT::EXPAND_RAM_SLICES_INI, false, [](const CDB_ATOM_NODE* atom) { return atom->is_ram(); }, false,
                       RUDI_TEXT::RAM_SLICES});
}

void expand_bypassed_ffs(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_BYPASSED_FFS_INI, false)) return;
    const DEV_LOCATION_CONVERTER& converter = location_converter(false);
    const auto key_of = [&](const CDB_ATOM_NODE* atom) { return slice_key(atom, converter); };
    RUDI_SITE_KEYS keys;
    size_t found = 0;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (!atom->is_ff() || !keep_set.contains(atom) || !CUT_ZIPI_UTIL::is_ff_bypassed(atom)) continue;
        ++found;
        if (const std::optional<RUDI_SITE_KEY> key = key_of(atom)) keys.insert(*key);
    }
    const size_t added = keys.empty() ? 0
                                      : keep_atoms_at(
                                            netlist, keep_set, keys,
                                            [](const CDB_ATOM_NODE* atom) { return atom->is_lcell() || atom->is_ff(); }, key_of);
    tavro_debug(RUDI_TEXT::BYPASSED_FFS, found, added);
}
