/*
 * Builds device objects from a part: the catalogue gives the part's device, the base family
 * selects a profile, the profile shapes the generated die, and ddb_make_device joins die, pads and
 * data tables. ddb_make_device can also be called directly with a ready die. Creating a device for
 * an unknown part throws, while the lookups on a finished device answer an unknown datum or id
 * with null, false or a default value. Pointers they return refer to data held by the device's
 * objects, not to copies.
 */
#include "ddb/ddb_dev.h"

#include "ddb/ddb_dev_timing_model.h"
#include "ddb/ddb_dygr_generator.h"
#include "ddb/ddb_dygr_layout.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace {

// The first entry with the key wins. Null keeps a missing datum apart from one stored as 0 or
// false, which the is_valid_ methods depend on.
template <typename VALUE>
const VALUE* find_datum(const std::vector<std::pair<int, VALUE>>& data, int datum) {
    for (const auto& [key, value] : data)
        if (key == datum) return &value;
    return nullptr;
}

// What sets the base families apart on the die and in the device data.
struct FAMILY_PROFILE {
    // profile_of fills these fields by position, so a reordered or inserted field must be carried
    // into each of its returns; swapped booleans would still compile.
    bool has_noc = false;
    bool has_clk_delay_ctrl = false;
    bool has_virtual_dsp = false;
    bool has_address_register_row = false;
    int dsp_groups = 1;
    std::vector<std::pair<int, bool>> bool_data;
};

// The device boolean of I/O delay-chain type t is 1000 + t: the device has that chain.
std::vector<std::pair<int, bool>> with_delay_chains(std::vector<std::pair<int, bool>> data, std::initializer_list<int> types) {
    // Type 12 becomes datum 1012. Types that are not listed get no entry, so they read as unknown,
    // not as a stored false.
    for (int type : types) data.emplace_back(1000 + type, true);
    return data;
}

FAMILY_PROFILE profile_of(DEV_FAMILY_ENUM base_family) {
    // A pair with false and a missing pair both read as false, but only the first counts as valid:
    // datum 119 is known and false for DEV_FAMILY_OBDANA and unknown for DEV_FAMILY_HALVIK. Base
    // families without a case of their own share the default profile.
    switch (base_family) {
        case DEV_FAMILY_OBDANA:
            return {true, true, false, false, 2,
                    with_delay_chains({{53, true}, {77, true}, {105, false}, {114, true}, {119, false}, {154, true}},
                                      {12, 13, 14, 15, 16, 144, 145, 146, 147, 418, 430, 431, 446, 447, 448})};
        case DEV_FAMILY_HALVIK:
            return {false, false, true, true, 2,
                    with_delay_chains({{53, true}, {77, false}, {105, true}, {114, true}, {154, false}},
                                      {12, 13, 14, 15, 16, 144, 145, 146, 147, 430})};
        case DEV_FAMILY_PELKOR:
            return {false, false, false, false, 1, with_delay_chains({{53, false}, {77, true}, {114, false}}, {12, 13, 14, 15, 16})};
        default:
            return {false, false, false, false, 1,
                    with_delay_chains({{53, true}, {105, false}, {119, true}}, {12, 13, 14, 15, 16, 294, 296})};
    }
}

class DDB_DIE : public DEV_DIE_INFO {
public:
    // The converter borrows the die, so m_die must stay declared before m_converter: it is then
    // set first and destroyed last. The parameter is already moved from when the converter is
    // made.
    explicit DDB_DIE(std::unique_ptr<DYGR_DIE_INFO> die) : m_die(std::move(die)), m_converter(m_die.get()) {}
    DYGR_DIE_INFO* get_dygr_die_info() const override { return m_die.get(); }
    const DEV_LOCATION_CONVERTER* get_location_converter() const override { return &m_converter; }
    // Nothing is loaded here: the request is journalled and reported as done, and a given error
    // text is cleared so that no earlier message remains in it.
    bool request_data(int data_kind, std::string* error_text) override {
        journal_record("DEV_DIE_INFO::request_data", std::to_string(data_kind));
        if (error_text) error_text->clear();
        return true;
    }

private:
    std::unique_ptr<DYGR_DIE_INFO> m_die;
    DEV_LOCATION_CONVERTER m_converter;
};

}  // namespace

DEV_BASIC_INFO::DEV_BASIC_INFO(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device, DEV_PART_ENUM part,
                               std::vector<std::pair<int, int>> int_data, std::vector<std::pair<int, bool>> bool_data,
                               std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> element_descs)
    : m_family(family),
      m_device(device),
      m_part(part),
      m_int_data(std::move(int_data)),
      m_bool_data(std::move(bool_data)),
      m_element_descs(std::move(element_descs)) {}

DEV_FAMILY_ENUM DEV_BASIC_INFO::get_base_family_enum() const { return DEV_FAMILY_MANAGER().get_base_family_enum(m_family); }

bool DEV_BASIC_INFO::is_valid_int_enum(int datum) const { return find_datum(m_int_data, datum) != nullptr; }

// An unknown datum and a stored 0 both give 0; is_valid_int_enum tells them apart.
int DEV_BASIC_INFO::get_int_data(int datum) const {
    const int* value = find_datum(m_int_data, datum);
    return value ? *value : 0;
}

bool DEV_BASIC_INFO::is_valid_bool_enum(int datum) const { return find_datum(m_bool_data, datum) != nullptr; }

bool DEV_BASIC_INFO::get_bool_data(int datum) const {
    const bool* value = find_datum(m_bool_data, datum);
    return value && *value;
}

// The return value says whether the datum is known, not what it holds: a stored false returns true
// and writes false. An unknown datum writes false as well, and value may be null.
bool DEV_BASIC_INFO::get_bool_data(int datum, bool* value) const {
    const bool* stored = find_datum(m_bool_data, datum);
    if (value) *value = stored && *stored;
    return stored != nullptr;
}

// The description list must not be null, which ddb_make_device checks before it builds this
// object. The result points into the shared list and is valid as long as that list lives.
const DEV_ELEMENT_DESC* DEV_BASIC_INFO::get_element_by_enum(DEV_ELEMENT_ENUM kind) const {
    for (const DEV_ELEMENT_DESC& desc : *m_element_descs)
        if (desc.get_element_enum() == kind) return &desc;
    return nullptr;
}

int DEV_LOCATION::get_coordinate(DEV_LOCATION_ENUM coordinate) const {
    switch (coordinate) {
        case DEV_LOCATION_X: return m_x;
        case DEV_LOCATION_Y: return m_y;
        case DEV_LOCATION_SUBLOC: return m_sub_location;
    }
    return -1;
}

// The routing bit of the id decides whether the routing elements or the place blocks are searched.
// The sub-location is the element's index for routing and the block's z for a site. When the
// result is false, location_out is left as it was.
bool DEV_LOCATION_CONVERTER::convert(DEV_GID location, DEV_LOCATION* location_out) const {
    if (location == DEV_ILLEGAL_GLOBAL_ID || !location_out) return false;
    if (location & DEV_GID_ROUTING_BIT) {
        const DYGR_ROUTE_ELEMENT* element = m_die->get_route_info()->get_route_element(location);
        if (!element) return false;
        *location_out = DEV_LOCATION(element->get_x(), element->get_y(), element->get_index());
        return true;
    }
    const DYGR_PLACE_BLOCK* block = m_die->get_place_info()->get_place_block(location);
    if (!block) return false;
    *location_out = DEV_LOCATION(block->get_x(), block->get_y(), block->get_z());
    return true;
}

bool DEV_PAD::is_valid_bool_enum(int datum) const {
    // The side data are numbered in a row from top to right, so the offset from the first is the
    // index into m_sides. The range test must come before the indexing, and a side without a value
    // counts as unknown.
    return datum >= DEV_PAD_BOOL_TOP && datum <= DEV_PAD_BOOL_RIGHT && m_sides[size_t(datum - DEV_PAD_BOOL_TOP)].has_value();
}

bool DEV_PAD::get_bool_data(int datum) const {
    // The validity test guards both the index and the empty optional; an unknown side reads as
    // false.
    return is_valid_bool_enum(datum) && *m_sides[size_t(datum - DEV_PAD_BOOL_TOP)];
}

DEV_PAD_INFO::DEV_PAD_INFO(std::vector<DEV_PAD> pads) : m_pads(std::move(pads)) {
    // The order by id is needed twice: get_pad_by_global_id searches it by halving, and the lane
    // map below stores positions in it. Sorting after the map is filled would make lanes point to
    // the wrong pads.
    std::sort(m_pads.begin(), m_pads.end(),
              [](const DEV_PAD& a, const DEV_PAD& b) { return a.get_global_id() < b.get_global_id(); });
    for (size_t i = 0; i < m_pads.size(); ++i)
        for (DEV_GID site : m_pads[i].get_lane_sites()) m_lane_sites.emplace(site, i);
}

const DEV_PAD* DEV_PAD_INFO::get_pad_by_global_id(DEV_GID gid) const {
    auto it = std::lower_bound(m_pads.begin(), m_pads.end(), gid,
                               [](const DEV_PAD& pad, DEV_GID key) { return pad.get_global_id() < key; });
    // A pad's own id is tried first; otherwise the id may be one of a pad's lane sites, which
    // leads to that pad.
    if (it != m_pads.end() && it->get_global_id() == gid) return &*it;
    const auto lane = m_lane_sites.find(gid);
    return lane != m_lane_sites.end() ? &m_pads[lane->second] : nullptr;
}

DEV_DEVICE::DEV_DEVICE(std::string name, std::unique_ptr<DEV_BASIC_INFO> basic, std::unique_ptr<DEV_DIE_INFO> die,
                       std::unique_ptr<DEV_PAD_INFO> pads)
    : m_name(std::move(name)), m_basic(std::move(basic)), m_die(std::move(die)), m_pads(std::move(pads)) {}

DEV_DEVICE::~DEV_DEVICE() = default;

int DEV_OPERATING_CONDITIONS::get_default_slow_timing_corner(DEV_PART_ENUM part) const {
    // Known parts share one corner; the part only decides between that and the invalid value.
    return dev_part_info(part) ? DEV_TIMING_MODEL_SLOW_900MV_100C : DEV_TIMING_MODEL_INVALID;
}

std::shared_ptr<DEV_DEVICE> ddb_create_device(DEV_PART_ENUM part) {
    const DEV_PART_INFO* part_info = dev_part_info(part);
    if (!part_info) throw std::invalid_argument("unknown part " + std::to_string(int(part)));
    const DEV_DEVICE_INFO* device = dev_device_info(part_info->device);
    // The catalogue's size is used here, and the seed keeps its default.
    return ddb_create_device(part, device->width, device->height);
}

std::shared_ptr<DEV_DEVICE> ddb_create_device(DEV_PART_ENUM part, int width, int height, uint32_t seed) {
    const DEV_PART_INFO* part_info = dev_part_info(part);
    if (!part_info) throw std::invalid_argument("unknown part " + std::to_string(int(part)));
    const DEV_DEVICE_INFO* device = dev_device_info(part_info->device);
    const DEV_FAMILY_ENUM base_family = DEV_FAMILY_MANAGER().get_base_family_enum(device->family);
    const FAMILY_PROFILE profile = profile_of(base_family);

    // Size and seed come from the caller, the rest from the base family. The address register row
    // is not part of the die's specification; it appears only as a device datum in
    // ddb_make_device.
    DDB_DIE_SPEC spec;
    spec.base_family = base_family;
    spec.width = width;
    spec.height = height;
    spec.seed = seed;
    spec.has_noc = profile.has_noc;
    spec.has_clk_delay_ctrl = profile.has_clk_delay_ctrl;
    spec.has_virtual_dsp = profile.has_virtual_dsp;
    spec.dsp_groups = profile.dsp_groups;
    DDB_GENERATED_DIE generated = ddb_generate_die(spec);
    std::vector<DEV_PAD> pads;
    for (const DDB_PAD_RECORD& pad : generated.pads)
        // Pads sit on the left and right edges only, so neither top nor bottom holds.
        pads.emplace_back(pad.gid, pad.x, pad.y, DEV_PAD::SIDES{false, false, pad.left_side, pad.right_side}, pad.partner,
                          pad.lane_sites);
    // The profile is not handed on: ddb_make_device derives it again from the part, so a die
    // supplied directly gets the same family data.
    return ddb_make_device(part, std::move(generated.die), std::move(generated.element_descs), std::move(pads));
}

std::shared_ptr<DEV_DEVICE> ddb_make_device(DEV_PART_ENUM part, std::unique_ptr<DYGR_DIE_INFO> die,
                                            std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> element_descs,
                                            std::vector<DEV_PAD> pads) {
    const DEV_PART_INFO* part_info = dev_part_info(part);
    if (!part_info) throw std::invalid_argument("unknown part " + std::to_string(int(part)));
    // Checked before the die is read below and before the descriptions reach DEV_BASIC_INFO, which
    // dereferences them without a test.
    if (!die || !element_descs) throw std::invalid_argument("a device needs a die and element descriptions");
    const DEV_DEVICE_INFO* device = dev_device_info(part_info->device);
    const FAMILY_PROFILE profile = profile_of(DEV_FAMILY_MANAGER().get_base_family_enum(device->family));
    std::vector<std::pair<int, int>> int_data = {{DEV_BASIC_INFO_INT_ALE_SIZE, DYGR_LAYOUT::ALE_SIZE},
                                                 {DEV_BASIC_INFO_INT_LAB_HALF_OUTPUTS, 2},
                                                 {DEV_BASIC_INFO_INT_LAB_HALF_CELLS, 4}};
    // Other families get no entry, so the datum is invalid there instead of 0. The row is half the
    // row count, rounded down: 101 rows give 50. It must be read before the die is moved into
    // DDB_DIE.
    if (profile.has_address_register_row)
        int_data.emplace_back(DEV_BASIC_INFO_INT_ADDRESS_REGISTER_ROW, die->get_place_info()->get_num_rows() / 2);
    // The device keeps its own family here; get_base_family_enum maps it to the base family on
    // request.
    auto basic = std::make_unique<DEV_BASIC_INFO>(device->family, device->device, part, std::move(int_data),
                                                  profile.bool_data, std::move(element_descs));
    return std::make_shared<DEV_DEVICE>(std::string(device->name), std::move(basic), std::make_unique<DDB_DIE>(std::move(die)),
                                        std::make_unique<DEV_PAD_INFO>(std::move(pads)));
}

DEV_PART_ENUM dev_find_part_by_name(std::string_view name) {
    // The name must match in full and in case; anything else gives the invalid part.
    for (const DEV_PART_INFO& part : dev_part_catalogue())
        if (part.name == name) return part.part;
    return DEV_PART_INVALID;
}
