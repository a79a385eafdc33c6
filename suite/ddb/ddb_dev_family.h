#pragma once
// Families, devices and parts of the stand-in device database, with their traits.
//
// Every family belongs to one of the base families 15, 29, 50 and 52, whose traits it shares. A
// device belongs to a family, has a die size and may name a base device; a part is a device at a
// speed grade with part traits. DEV_PART_GENERIC stands for "no particular part".
#include <span>
#include <string_view>
#include <vector>

enum DEV_FAMILY_ENUM : int {
    DEV_FAMILY_INVALID = 0,
    DEV_FAMILY_FEROLIN = 8,
    DEV_FAMILY_LUMBRAVGZ = 9,
    DEV_FAMILY_FEROLIN_GX = 12,
    DEV_FAMILY_CORVANE = 15,
    DEV_FAMILY_FEROLIN_SX = 19,
    DEV_FAMILY_OBDANA = 29,
    DEV_FAMILY_OBDANA_SX = 40,
    DEV_FAMILY_HALVIK = 50,
    DEV_FAMILY_PELKOR = 52,
    DEV_FAMILY_PELKOR_DX = 56,
    DEV_FAMILY_VERDANEV = 63,
};

enum DEV_DEVICE_ENUM : int { DEV_DEVICE_INVALID = 0 };
enum DEV_PART_ENUM : int { DEV_PART_INVALID = 0, DEV_PART_GENERIC = 1 };

// Family traits that the module tests.
enum DEV_FAMILY_TRAIT_ENUM : int {
    DEV_FAMILY_TRAIT_LUTRAM = 151,
    DEV_FAMILY_TRAIT_PREFIT_FPP = 152,
    DEV_FAMILY_TRAIT_ANNOTATED_DELAY_CHAINS = 158,
    DEV_FAMILY_TRAIT_LUTRAM_INPUT_REGISTERS = 203,
    DEV_FAMILY_TRAIT_PLACEMENT_CHECK = 219,
};
// Traits of a device, and of a part.
enum DEV_DEVICE_TRAIT_ENUM : int { DEV_DEVICE_TRAIT_LUTRAM_INPUT_REGISTERS = 42 };
enum DEV_PART_TRAIT_ENUM : int {
    DEV_PART_TRAIT_VID = 32,
    DEV_PART_TRAIT_PULSE_WIDTH_0 = 43,
    DEV_PART_TRAIT_51 = 51,
};

struct DEV_FAMILY_INFO {
    DEV_FAMILY_ENUM family;
    DEV_FAMILY_ENUM base_family;
    std::string_view user_name;
};

struct DEV_DEVICE_INFO {
    DEV_DEVICE_ENUM device;
    std::string_view name;
    DEV_FAMILY_ENUM family;
    int width;   // columns of the die grid
    int height;  // rows of the die grid
    DEV_DEVICE_ENUM base_device;  // DEV_DEVICE_INVALID when none
    std::vector<int> traits;
};

struct DEV_PART_INFO {
    DEV_PART_ENUM part;
    std::string_view name;
    DEV_DEVICE_ENUM device;
    int speed_grade;
    std::vector<int> traits;
};

std::span<const DEV_FAMILY_INFO> dev_family_catalogue();
std::span<const DEV_DEVICE_INFO> dev_device_catalogue();
std::span<const DEV_PART_INFO> dev_part_catalogue();
const DEV_FAMILY_INFO* dev_family_info(DEV_FAMILY_ENUM family);  // null when unknown
const DEV_DEVICE_INFO* dev_device_info(DEV_DEVICE_ENUM device);  // null when unknown
const DEV_PART_INFO* dev_part_info(DEV_PART_ENUM part);          // null when unknown
// The first part of a device in the catalogue; DEV_PART_INVALID when it has none.
DEV_PART_ENUM dev_first_part_of(DEV_DEVICE_ENUM device);
// The part a compile uses for a family when none is named: the first part of the family's first
// device; DEV_PART_INVALID for a family without devices.
DEV_PART_ENUM dev_default_part_of_family(DEV_FAMILY_ENUM family);

class DEV_FAMILY_MANAGER {
public:
    // The family's base family; DEV_FAMILY_INVALID for an unknown family.
    DEV_FAMILY_ENUM get_base_family_enum(DEV_FAMILY_ENUM family) const;
    // Traits come from the base family; false for an unknown family.
    bool test_trait_of(DEV_FAMILY_ENUM family, int trait) const;
    bool is_valid_family_enum(DEV_FAMILY_ENUM family) const;
};

class DEV_PART_MANAGER {
public:
    DEV_DEVICE_ENUM get_base_device_of(DEV_DEVICE_ENUM device) const;  // 0 when none
    DEV_DEVICE_ENUM get_device_of(DEV_PART_ENUM part) const;           // 0 for unknown or generic
    int get_speed_of(DEV_PART_ENUM part) const;                        // 0 for unknown or generic
    bool test_part_trait_of(DEV_PART_ENUM part, int trait) const;
    bool test_device_trait_of(DEV_DEVICE_ENUM device, int trait) const;
};
