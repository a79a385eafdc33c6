/*
 * Serves the static tables of families, devices and parts, and the traits of the base families.
 * Rows refer to each other by enum value, from part to device to family to base family, and
 * lookups by key go through find_row, which returns the first match in table order. The catalogue
 * functions hand out rows or null, while the manager methods turn a miss into 0 or false. Family
 * traits are found in two steps through the base family; device and part traits come from the row
 * itself.
 */
#include "ddb/ddb_dev_family.h"

#include <algorithm>
#include <array>

namespace {

// Each base family has a row that names itself as its base, so asking for the base of Halvik gives
// Halvik and trait tests work on base families too. A new base family needs such a row and one in
// BASE_TRAITS, or its trait tests all answer false.
constexpr std::array FAMILIES = std::to_array<DEV_FAMILY_INFO>({
    {DEV_FAMILY_FEROLIN, DEV_FAMILY_CORVANE, "Ferolin"},
    {DEV_FAMILY_LUMBRAVGZ, DEV_FAMILY_HALVIK, "Lumbravgz"},
    {DEV_FAMILY_FEROLIN_GX, DEV_FAMILY_CORVANE, "Ferolin GX"},
    {DEV_FAMILY_CORVANE, DEV_FAMILY_CORVANE, "Corvane"},
    {DEV_FAMILY_FEROLIN_SX, DEV_FAMILY_CORVANE, "Ferolin SX"},
    {DEV_FAMILY_OBDANA, DEV_FAMILY_OBDANA, "Obdana"},
    {DEV_FAMILY_OBDANA_SX, DEV_FAMILY_OBDANA, "Obdana SX"},
    {DEV_FAMILY_HALVIK, DEV_FAMILY_HALVIK, "Halvik"},
    {DEV_FAMILY_PELKOR, DEV_FAMILY_PELKOR, "Pelkor"},
    {DEV_FAMILY_PELKOR_DX, DEV_FAMILY_PELKOR, "Pelkor DX"},
    {DEV_FAMILY_VERDANEV, DEV_FAMILY_HALVIK, "Verdanev"},
});

struct BASE_FAMILY_TRAITS {
    DEV_FAMILY_ENUM base_family;
    // Obdana fills all five places, so a sixth trait needs a larger array. The padding value 0 is
    // the reason test_trait_of has to refuse trait 0.
    std::array<int, 5> traits;  // zero-padded
};

constexpr std::array BASE_TRAITS = std::to_array<BASE_FAMILY_TRAITS>({
    {DEV_FAMILY_CORVANE, {151, 152, 219, 0, 0}},
    {DEV_FAMILY_OBDANA, {151, 152, 158, 203, 219}},
    {DEV_FAMILY_HALVIK, {151, 152, 203, 219, 0}},
    {DEV_FAMILY_PELKOR, {151, 152, 158, 219, 0}},
});

// The enums name no real device or part, so the tables cast plain numbers. Their fixed underlying
// type int makes any int a valid value.
DEV_DEVICE_ENUM device(int value) { return static_cast<DEV_DEVICE_ENUM>(value); }
DEV_PART_ENUM part(int value) { return static_cast<DEV_PART_ENUM>(value); }

// Device values are rows of the PLL counter delay table, so that PLL step delays exist for them.
const std::vector<DEV_DEVICE_INFO>& devices() {
    // Built on the first call and never changed, so pointers and spans into it stay valid while
    // the program runs. Row order matters: the first device of a family decides its default part.
    static const std::vector<DEV_DEVICE_INFO> table = {
        {device(741), "KV741", DEV_FAMILY_FEROLIN, 10, 8, DEV_DEVICE_INVALID, {}},
        {device(804), "KO804", DEV_FAMILY_OBDANA, 14, 12, DEV_DEVICE_INVALID, {42}},
        {device(840), "KH840", DEV_FAMILY_HALVIK, 14, 12, DEV_DEVICE_INVALID, {}},
        {device(845), "KO845", DEV_FAMILY_OBDANA_SX, 14, 12, device(804), {42}},
        {device(885), "KP885", DEV_FAMILY_PELKOR, 14, 12, DEV_DEVICE_INVALID, {}},
        {device(889), "KH889", DEV_FAMILY_VERDANEV, 12, 10, device(840), {}},
        {device(899), "KO899", DEV_FAMILY_OBDANA, 44, 40, DEV_DEVICE_INVALID, {42}},
        {device(911), "KC911", DEV_FAMILY_CORVANE, 12, 10, DEV_DEVICE_INVALID, {}},
    };
    return table;
}

const std::vector<DEV_PART_INFO>& parts() {
    // Order counts here as well, since the first row of a device is the one dev_first_part_of
    // returns.
    static const std::vector<DEV_PART_INFO> table = {
        {part(7411), "KV741-6", device(741), 6, {}},
        {part(8041), "KO804-6", device(804), 6, {43}},
        {part(8042), "KO804-12V", device(804), 12, {32, 51}},
        {part(8401), "KH840-6", device(840), 6, {43}},
        {part(8402), "KH840-12V", device(840), 12, {32, 43}},
        {part(8451), "KO845-12", device(845), 12, {}},
        {part(8851), "KP885-12", device(885), 12, {}},
        {part(8852), "KP885-16V", device(885), 16, {32}},
        {part(8891), "KH889-6", device(889), 6, {}},
        {part(8991), "KO899-6", device(899), 6, {43}},
        {part(9111), "KC911-16", device(911), 16, {}},
    };
    return table;
}

// Searches by whichever member the field argument points to, so one helper serves both unique keys
// and columns with repeated values. The result points into the table passed in, which must outlive
// it; the tables used here are static.
template <typename ROW, typename KEY, typename TABLE>
const ROW* find_row(const TABLE& table, KEY key, KEY ROW::*field) {
    auto it = std::find_if(table.begin(), table.end(), [&](const ROW& row) { return row.*field == key; });
    return it != table.end() ? &*it : nullptr;
}

bool contains(const std::vector<int>& traits, int trait) {
    return std::find(traits.begin(), traits.end(), trait) != traits.end();
}

}  // namespace

std::span<const DEV_FAMILY_INFO> dev_family_catalogue() { return FAMILIES; }
std::span<const DEV_DEVICE_INFO> dev_device_catalogue() { return devices(); }
std::span<const DEV_PART_INFO> dev_part_catalogue() { return parts(); }

const DEV_FAMILY_INFO* dev_family_info(DEV_FAMILY_ENUM family) {
    return find_row(FAMILIES, family, &DEV_FAMILY_INFO::family);
}
const DEV_DEVICE_INFO* dev_device_info(DEV_DEVICE_ENUM device) {
    return find_row(devices(), device, &DEV_DEVICE_INFO::device);
}
const DEV_PART_INFO* dev_part_info(DEV_PART_ENUM part) { return find_row(parts(), part, &DEV_PART_INFO::part); }

DEV_PART_ENUM dev_first_part_of(DEV_DEVICE_ENUM device) {
    // Several parts can share a device and the first wins: device 804 gives part 8041, not 8042.
    const DEV_PART_INFO* row = find_row(parts(), device, &DEV_PART_INFO::device);
    return row ? row->part : DEV_PART_INVALID;
}

DEV_PART_ENUM dev_default_part_of_family(DEV_FAMILY_ENUM family) {
    // Matches the exact family and doesn't fall back to its base. Obdana finds device 804 and then
    // part 8041, while Pelkor DX has no device and yields DEV_PART_INVALID although Pelkor has
    // one.
    const DEV_DEVICE_INFO* row = find_row(devices(), family, &DEV_DEVICE_INFO::family);
    return row ? dev_first_part_of(row->device) : DEV_PART_INVALID;
}

DEV_FAMILY_ENUM DEV_FAMILY_MANAGER::get_base_family_enum(DEV_FAMILY_ENUM family) const {
    const DEV_FAMILY_INFO* row = dev_family_info(family);
    return row ? row->base_family : DEV_FAMILY_INVALID;
}

bool DEV_FAMILY_MANAGER::test_trait_of(DEV_FAMILY_ENUM family, int trait) const {
    const DEV_FAMILY_ENUM base = get_base_family_enum(family);
    // An unknown family arrives here as DEV_FAMILY_INVALID, which has no traits row, so the result
    // is false without a separate check.
    const BASE_FAMILY_TRAITS* row = find_row(BASE_TRAITS, base, &BASE_FAMILY_TRAITS::base_family);
    // Without the test for 0, trait 0 would match the padding of Corvane, Halvik and Pelkor.
    // Example: trait 203 holds for Verdanev through Halvik, but not for Ferolin, whose base
    // Corvane lacks it.
    return row && trait != 0 && std::find(row->traits.begin(), row->traits.end(), trait) != row->traits.end();
}

bool DEV_FAMILY_MANAGER::is_valid_family_enum(DEV_FAMILY_ENUM family) const { return dev_family_info(family); }

DEV_DEVICE_ENUM DEV_PART_MANAGER::get_base_device_of(DEV_DEVICE_ENUM device) const {
    const DEV_DEVICE_INFO* row = dev_device_info(device);
    // Goes up one step only: 845 gives 804. An unknown device and a device without a base give the
    // same answer.
    return row ? row->base_device : DEV_DEVICE_INVALID;
}

DEV_DEVICE_ENUM DEV_PART_MANAGER::get_device_of(DEV_PART_ENUM part) const {
    const DEV_PART_INFO* row = dev_part_info(part);
    return row ? row->device : DEV_DEVICE_INVALID;
}

int DEV_PART_MANAGER::get_speed_of(DEV_PART_ENUM part) const {
    const DEV_PART_INFO* row = dev_part_info(part);
    // No part in the table has grade 0, so 0 clearly marks a part without a row, including
    // DEV_PART_GENERIC.
    return row ? row->speed_grade : 0;
}

bool DEV_PART_MANAGER::test_part_trait_of(DEV_PART_ENUM part, int trait) const {
    const DEV_PART_INFO* row = dev_part_info(part);
    // Looks only at the part's own list; traits of its device or family have to be asked for
    // separately.
    return row && contains(row->traits, trait);
}

bool DEV_PART_MANAGER::test_device_trait_of(DEV_DEVICE_ENUM device, int trait) const {
    const DEV_DEVICE_INFO* row = dev_device_info(device);
    // The base device isn't consulted, so a derived device must list what it shares: 845 carries
    // trait 42 in its own row, as 804 does.
    return row && contains(row->traits, trait);
}
