#pragma once
// A device of the stand-in database: basic information (family, device, part, device data and
// element descriptions), the die with its routing graph and placement grid, and the pads.
// Devices are built by the synthetic generator from the catalogue (ddb_dev_family.h) and are
// read-only afterwards, so concurrent readers are safe.
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dev_family.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class DYGR_DIE_INFO;

// Device-level data of DEV_BASIC_INFO.
enum DEV_BASIC_INFO_INT_DATA_ENUM : int {
    DEV_BASIC_INFO_INT_ALE_SIZE = 32,
    DEV_BASIC_INFO_INT_LAB_HALF_OUTPUTS = 33,
    DEV_BASIC_INFO_INT_LAB_HALF_CELLS = 34,
    DEV_BASIC_INFO_INT_ADDRESS_REGISTER_ROW = 52,
};
enum DEV_BASIC_INFO_BOOL_DATA_ENUM : int {
    DEV_BASIC_INFO_BOOL_AUTO_DELAY_CHAINS = 53,
    DEV_BASIC_INFO_BOOL_IO_DELAY_CHAIN_PROPERTY_MODEL = 77,
    DEV_BASIC_INFO_BOOL_EXCLUDE_DQ_DQS = 105,
    DEV_BASIC_INFO_BOOL_MULTIPLE_CHAINS_PER_PATH = 114,
    DEV_BASIC_INFO_BOOL_INPUT_REGISTER_CHAIN_VARIANT = 119,
    DEV_BASIC_INFO_BOOL_PLL_AUTO_DELAY_CHAINS = 154,
};

class DEV_BASIC_INFO {
public:
    DEV_BASIC_INFO(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device, DEV_PART_ENUM part,
                   std::vector<std::pair<int, int>> int_data, std::vector<std::pair<int, bool>> bool_data,
                   std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> element_descs);

    DEV_FAMILY_ENUM get_family_enum() const { return m_family; }
    DEV_FAMILY_ENUM get_base_family_enum() const;
    DEV_DEVICE_ENUM get_device_enum() const { return m_device; }
    DEV_PART_ENUM get_part_enum() const { return m_part; }

    bool is_valid_int_enum(int datum) const;
    int get_int_data(int datum) const;  // 0 when not valid
    bool is_valid_bool_enum(int datum) const;
    bool get_bool_data(int datum) const;  // false when not valid
    // Stores the value in *value and returns whether the datum is valid (*value false when not).
    bool get_bool_data(int datum, bool* value) const;

    bool is_valid_element_enum(DEV_ELEMENT_ENUM kind) const { return get_element_by_enum(kind) != nullptr; }
    const DEV_ELEMENT_DESC* get_element_by_enum(DEV_ELEMENT_ENUM kind) const;  // null when absent
    const std::vector<DEV_ELEMENT_DESC>& get_element_descs() const { return *m_element_descs; }

private:
    DEV_FAMILY_ENUM m_family;
    DEV_DEVICE_ENUM m_device;
    DEV_PART_ENUM m_part;
    std::vector<std::pair<int, int>> m_int_data;
    std::vector<std::pair<int, bool>> m_bool_data;
    std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> m_element_descs;
};

// Coordinates of a location.
enum DEV_LOCATION_ENUM : int { DEV_LOCATION_X = 13, DEV_LOCATION_Y = 14, DEV_LOCATION_SUBLOC = 15 };

class DEV_LOCATION {
public:
    DEV_LOCATION() = default;
    DEV_LOCATION(int x, int y, int sub_location) : m_x(x), m_y(y), m_sub_location(sub_location) {}
    int get_coordinate(DEV_LOCATION_ENUM coordinate) const;  // -1 for another coordinate
    bool operator==(const DEV_LOCATION&) const = default;

private:
    int m_x = -1;
    int m_y = -1;
    int m_sub_location = -1;
};

// Turns a location index (a place-block gid, or a routing gid for a register sitting in routing)
// into its coordinates.
class DEV_LOCATION_CONVERTER {
public:
    explicit DEV_LOCATION_CONVERTER(const DYGR_DIE_INFO* die) : m_die(die) {}
    // False (and *location untouched) for an unknown location.
    bool convert(DEV_GID location, DEV_LOCATION* location_out) const;

private:
    const DYGR_DIE_INFO* m_die;
};

class DEV_DIE_INFO {
public:
    virtual ~DEV_DIE_INFO() = default;
    virtual DYGR_DIE_INFO* get_dygr_die_info() const = 0;
    virtual const DEV_LOCATION_CONVERTER* get_location_converter() const = 0;
    // Loads a kind of die data; the stand-in holds all data already, records the request and
    // answers true with an empty error text.
    virtual bool request_data(int data_kind, std::string* error_text) = 0;
};

// Pad booleans: the side of the die the pad sits on.
enum DEV_PAD_BOOL_ENUM : int { DEV_PAD_BOOL_TOP = 1, DEV_PAD_BOOL_BOTTOM = 2, DEV_PAD_BOOL_LEFT = 3, DEV_PAD_BOOL_RIGHT = 4 };

// A pad, with the other I/O sites of its lane (its buffers, registers and delay sites). The pad's
// side booleans are those the device describes for it; the generated die describes all four.
class DEV_PAD {
public:
    using SIDES = std::array<std::optional<bool>, 4>;  // top, bottom, left, right
    DEV_PAD(DEV_GID gid, int x, int y, SIDES sides, DEV_GID partner, std::vector<DEV_GID> lane_sites = {})
        : m_gid(gid), m_x(x), m_y(y), m_sides(sides), m_partner(partner), m_lane_sites(std::move(lane_sites)) {}
    DEV_GID get_global_id() const { return m_gid; }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    // The device describes the side boolean for this pad.
    bool is_valid_bool_enum(int datum) const;
    // The side boolean; false where the device does not describe it.
    bool get_bool_data(int datum) const;
    DEV_GID get_partner_global_id() const { return m_partner; }  // the differential partner pad
    const std::vector<DEV_GID>& get_lane_sites() const { return m_lane_sites; }

private:
    DEV_GID m_gid;
    int m_x;
    int m_y;
    SIDES m_sides;
    DEV_GID m_partner;
    std::vector<DEV_GID> m_lane_sites;
};

class DEV_PAD_INFO {
public:
    explicit DEV_PAD_INFO(std::vector<DEV_PAD> pads);
    // The pad of that gid, or the pad whose lane holds the I/O site of that gid; null otherwise.
    const DEV_PAD* get_pad_by_global_id(DEV_GID gid) const;
    const std::vector<DEV_PAD>& get_pads() const { return m_pads; }

private:
    std::vector<DEV_PAD> m_pads;  // sorted by gid
    std::unordered_map<DEV_GID, size_t> m_lane_sites;  // lane site -> index of its pad
};

class DEV_DEVICE {
public:
    DEV_DEVICE(std::string name, std::unique_ptr<DEV_BASIC_INFO> basic, std::unique_ptr<DEV_DIE_INFO> die,
               std::unique_ptr<DEV_PAD_INFO> pads);
    ~DEV_DEVICE();
    const std::string& get_name() const { return m_name; }
    DEV_BASIC_INFO* get_basic_info() const { return m_basic.get(); }
    DEV_DIE_INFO* get_die_info() const { return m_die.get(); }
    DEV_PAD_INFO* get_pad_info() const { return m_pads.get(); }

private:
    std::string m_name;
    std::unique_ptr<DEV_BASIC_INFO> m_basic;
    std::unique_ptr<DEV_DIE_INFO> m_die;
    std::unique_ptr<DEV_PAD_INFO> m_pads;
};

class DEV_OPERATING_CONDITIONS {
public:
    // The slow corner a part's timing is signed off at: the slow-hot model for every known part,
    // DEV_TIMING_MODEL_INVALID (0) for an unknown one.
    int get_default_slow_timing_corner(DEV_PART_ENUM part) const;
};

// Builds a part's device at its catalogue size, or at a chosen size and seed (for tests and
// benchmarks). Throws std::invalid_argument for an unknown part or a size out of range.
std::shared_ptr<DEV_DEVICE> ddb_create_device(DEV_PART_ENUM part);
std::shared_ptr<DEV_DEVICE> ddb_create_device(DEV_PART_ENUM part, int width, int height, uint32_t seed = 1);
// Wraps a die assembled by hand (a test's smallest fixture) as a device of the part, with the
// element descriptions the die was built with and the family's device data. Throws
// std::invalid_argument for an unknown part or a missing die.
std::shared_ptr<DEV_DEVICE> ddb_make_device(DEV_PART_ENUM part, std::unique_ptr<DYGR_DIE_INFO> die,
                                            std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> element_descs,
                                            std::vector<DEV_PAD> pads = {});
// The part of that name; DEV_PART_INVALID when none.
DEV_PART_ENUM dev_find_part_by_name(std::string_view name);
