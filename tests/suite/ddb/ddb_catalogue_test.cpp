// Families, parts, user strings and enumeration symbols of the device database.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dstr.h"
#include "ddb/ddb_dsym.h"

#include <gtest/gtest.h>

namespace {

// ASSERT macros return void and cannot be used in a function with a result, so an unknown name is
// reported here and the caller goes on with DEV_PART_INVALID.
DEV_PART_ENUM part(const char* name) {
    const DEV_PART_ENUM value = dev_find_part_by_name(name);
    EXPECT_NE(value, DEV_PART_INVALID) << name;
    return value;
}

TEST(DdbFamilies, TraitsFollowTheBaseFamily) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        DEV_FAMILY_ENUM base;
        int trait;
        bool expected;
    };
    // A variant family answers with its base: FEROLIN_GX gives CORVANE and PELKOR_DX gives PELKOR.
    // Trait 158 separates the bases, being true for OBDANA and false for CORVANE and HALVIK. In
    // the last row 77 is no family, so the base is DEV_FAMILY_INVALID and the trait is plainly
    // false instead of an error.
    const CASE cases[] = {
        {DEV_FAMILY_CORVANE, DEV_FAMILY_CORVANE, 152, true},  {DEV_FAMILY_CORVANE, DEV_FAMILY_CORVANE, 158, false},
        {DEV_FAMILY_FEROLIN_GX, DEV_FAMILY_CORVANE, 219, true}, {DEV_FAMILY_OBDANA, DEV_FAMILY_OBDANA, 158, true},
        {DEV_FAMILY_OBDANA, DEV_FAMILY_OBDANA, 203, true},    {DEV_FAMILY_OBDANA_SX, DEV_FAMILY_OBDANA, 151, true},
        {DEV_FAMILY_HALVIK, DEV_FAMILY_HALVIK, 203, true},    {DEV_FAMILY_HALVIK, DEV_FAMILY_HALVIK, 158, false},
        {DEV_FAMILY_VERDANEV, DEV_FAMILY_HALVIK, 152, true},  {DEV_FAMILY_PELKOR, DEV_FAMILY_PELKOR, 203, false},
        {DEV_FAMILY_PELKOR_DX, DEV_FAMILY_PELKOR, 158, true}, {DEV_FAMILY_PELKOR, DEV_FAMILY_PELKOR, 42, false},
        {static_cast<DEV_FAMILY_ENUM>(77), DEV_FAMILY_INVALID, 152, false},
    };
    DEV_FAMILY_MANAGER manager;
    for (const CASE& c : cases) {
        EXPECT_EQ(manager.get_base_family_enum(c.family), c.base) << c.family;
        EXPECT_EQ(manager.test_trait_of(c.family, c.trait), c.expected) << c.family << " trait " << c.trait;
    }
}

TEST(DdbFamilies, PartsGiveDeviceSpeedBaseDeviceAndTraits) {
    struct CASE {
        const char* part_name;
        int device;
        int speed;
        int base_device;
        bool vid;
        bool pulse_width_0;
    };
    // The digits before the dash are the device and those after it the speed, so "KO804-12V" is
    // device 804 at speed 12, and the rows ending in V have the VID trait. The pulse width trait
    // does not follow from speed alone: KO804-12V and KH840-12V are both speed 12 and differ in
    // it. A base device of 0 means there is none; of these rows only 845 has one, 804.
    const CASE cases[] = {
        {"KO804-6", 804, 6, 0, false, true},
        {"KO804-12V", 804, 12, 0, true, false},
        {"KO845-12", 845, 12, 804, false, false},
        {"KH840-12V", 840, 12, 0, true, true},
        {"KC911-16", 911, 16, 0, false, false},
    };
    DEV_PART_MANAGER manager;
    for (const CASE& c : cases) {
        const DEV_PART_ENUM p = part(c.part_name);
        EXPECT_EQ(manager.get_device_of(p), c.device) << c.part_name;
        EXPECT_EQ(manager.get_speed_of(p), c.speed) << c.part_name;
        // The base device is asked of the device, not of the part, so the result of get_device_of
        // is passed on.
        EXPECT_EQ(manager.get_base_device_of(manager.get_device_of(p)), c.base_device) << c.part_name;
        EXPECT_EQ(manager.test_part_trait_of(p, DEV_PART_TRAIT_VID), c.vid) << c.part_name;
        EXPECT_EQ(manager.test_part_trait_of(p, DEV_PART_TRAIT_PULSE_WIDTH_0), c.pulse_width_0) << c.part_name;
    }
    // The generic part stands for no device, and asking it for a trait must answer false instead
    // of failing.
    EXPECT_EQ(manager.get_device_of(DEV_PART_GENERIC), DEV_DEVICE_INVALID);
    EXPECT_FALSE(manager.test_part_trait_of(DEV_PART_GENERIC, DEV_PART_TRAIT_VID));
    EXPECT_EQ(dev_find_part_by_name("no such part"), DEV_PART_INVALID);
}

TEST(DdbFamilies, EachBaseFamilyHasADefaultPart) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        const char* part_name;
    };
    const CASE cases[] = {{DEV_FAMILY_CORVANE, "KC911-16"}, {DEV_FAMILY_OBDANA, "KO804-6"},
                          {DEV_FAMILY_HALVIK, "KH840-6"},   {DEV_FAMILY_PELKOR, "KP885-12"}};
    // The default part is turned into its user string and compared as text, so a failure shows the
    // part's name and not its number.
    for (const CASE& c : cases) EXPECT_STREQ(dstr_get_user_string(dev_default_part_of_family(c.family)).c_str(), c.part_name);
    // Only a base family has a default part; PELKOR_DX does not inherit the one its base PELKOR
    // has.
    EXPECT_EQ(dev_default_part_of_family(DEV_FAMILY_PELKOR_DX), DEV_PART_INVALID);
}

TEST(DdbFamilies, EveryPartBuildsItsDevice) {
    // Walking the catalogue itself means a newly added part is built and checked without touching
    // this test.
    for (const DEV_PART_INFO& row : dev_part_catalogue()) {
        if (row.device == static_cast<DEV_DEVICE_ENUM>(899)) continue;  // the benchmark-size die
        auto device = ddb_create_device(row.part);
        const DEV_BASIC_INFO* basic = device->get_basic_info();
        EXPECT_EQ(basic->get_part_enum(), row.part);
        EXPECT_EQ(basic->get_device_enum(), row.device);
        EXPECT_EQ(basic->get_int_data(DEV_BASIC_INFO_INT_ALE_SIZE), 6);
        // The device's name and the user string of its enumerator come by different calls and have
        // to stay the same text.
        EXPECT_EQ(dstr_get_user_string(basic->get_device_enum()), device->get_name());
    }
    // A part without a device is refused with an exception, not with a null device.
    EXPECT_THROW(ddb_create_device(DEV_PART_GENERIC), std::invalid_argument);
    // KO804-6 builds at its default size elsewhere in these tests, so it is the size given here, 3
    // by 12, that is refused.
    EXPECT_THROW(ddb_create_device(part("KO804-6"), 3, 12), std::invalid_argument);
}

TEST(DdbFamilies, UserStrings) {
    struct CASE {
        std::string actual;
        const char* expected;
    };
    // The strings are all made while the table is initialised, before the first comparison. Values
    // without a name, family 77 and the invalid timing model, give an empty string. The slow
    // corners begin with "2_" and the fast one with "MIN_", so the prefix is part of the expected
    // text.
    const CASE cases[] = {
        {dstr_get_user_string(DEV_FAMILY_OBDANA), "Obdana"},
        {dstr_get_user_string(DEV_FAMILY_PELKOR_DX), "Pelkor DX"},
        {dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(77)), ""},
        {dstr_get_user_string(DEV_TIMING_MODEL_SLOW_900MV_100C), "2_slow_900mv_100c"},
        {dstr_get_user_string(DEV_TIMING_MODEL_SLOW_900MV_0C), "2_slow_900mv_0c"},
        {dstr_get_user_string(DEV_TIMING_MODEL_FAST_900MV_0C), "MIN_fast_900mv_0c"},
        {dstr_get_user_string(DEV_TIMING_MODEL_INVALID), ""},
        {dstr_get_user_string(part("KO804-6")), "KO804-6"},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(DdbTimingModels, FixtureCornersHaveTheirKindsAndTemperatures) {
    struct CASE {
        DEV_TIMING_MODEL_ENUM model;
        DEV_DAT_TIMING_MODEL dat_kind;
        int model_kind;
        int temperature;
    };
    // Both slow corners share their kinds and differ only in temperature, 100 against 0, so the
    // two rows would catch a lookup that mixed them up. The fast corner has a model kind of its
    // own, 47.
    const CASE cases[] = {
        {DEV_TIMING_MODEL_SLOW_900MV_100C, DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_KIND_FULL, 100},
        {DEV_TIMING_MODEL_SLOW_900MV_0C, DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_KIND_FULL, 0},
        {DEV_TIMING_MODEL_FAST_900MV_0C, DEV_DAT_TIMING_MODEL_FAST, 47, 0},
    };
    for (const CASE& c : cases) {
        const DEV_TIMING_MODEL_INFO* info = dev_timing_model_info(c.model);
        // The assertion leaves the test before a null row could be dereferenced below.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->dat_kind, c.dat_kind);
        EXPECT_EQ(info->model_kind, c.model_kind);
        EXPECT_EQ(info->temperature_c, c.temperature);
        // The three corners share one voltage, so it is checked here and has no column in the
        // table.
        EXPECT_EQ(info->voltage_mv, 900);
    }
}

// Checks one enum's symbol table in both directions, value to name and name to value. ENUM needs a
// DSYM_ENUM_TRAITS specialisation with entries(). A failed ASSERT returns from this helper only,
// so the other tables are still checked.
template <typename ENUM>
void expect_symbols_round_trip() {
    // With an empty table the loop below would pass without having checked a thing.
    ASSERT_FALSE(DSYM_ENUM_TRAITS<ENUM>::entries().empty());
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<ENUM>::entries()) {
        // The enum's name comes back as a C string; wrapping it in a string_view compares the
        // characters instead of the addresses.
        EXPECT_EQ(std::string_view(dsym_enum_to_string(static_cast<ENUM>(entry.value))), entry.name);
        // Two entries with the same name but different values would fail here, because a name can
        // lead back to only one of them.
        EXPECT_EQ(dsym_string_to_enum<ENUM>(entry.name), static_cast<ENUM>(entry.value)) << entry.name;
        // The maximum is an upper bound and need not be an entry of the table, hence
        // less-or-equal.
        EXPECT_LE(entry.value, int(dsym_get_max_enum<ENUM>()));
    }
    // An unknown name gives an empty optional, which cannot be mistaken for a value such as the
    // enum's invalid one.
    EXPECT_FALSE(dsym_string_to_enum<ENUM>("NO_SUCH_SYMBOL").has_value());
}

TEST(DdbSymbols, TablesRoundTrip) {
    expect_symbols_round_trip<DEV_ELEMENT_ENUM>();
    expect_symbols_round_trip<DEV_FAMILY_ENUM>();
    expect_symbols_round_trip<DEV_TIMING_MODEL_ENUM>();
}

TEST(DdbSymbols, InternedSymbolsConvertBackToTheirValues) {
    // A symbol carries a namespace besides its text. The namespace is what lets
    // dsym_symbol_to_enum refuse a symbol with matching text that belongs to something else.
    const KSYM lab_re = dsym_enum_to_symbol(DEV_ELEMENT_LAB_RE);
    EXPECT_STREQ(lab_re.cname(), "LAB_RE");
    EXPECT_EQ(lab_re.get_namespace(), KSYM::from_value(KSYM_NAMESPACE_DEVICE_ELEMENT));
    EXPECT_EQ(dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(lab_re), DEV_ELEMENT_LAB_RE);
    EXPECT_EQ(dsym_symbol_to_enum<DEV_FAMILY_ENUM>(dsym_enum_to_symbol(DEV_FAMILY_HALVIK)), DEV_FAMILY_HALVIK);
    // Element 5 has no name, so it becomes the null symbol and not a symbol with empty text.
    EXPECT_TRUE(dsym_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(5)).is_null());
    // The same text in another namespace, an unknown name and the null symbol stand for nothing.
    EXPECT_FALSE(dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(KSYM::use(KSYM_NAMESPACE_NAME, "LAB_RE")).has_value());
    EXPECT_FALSE(dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(KSYM::use(KSYM_NAMESPACE_DEVICE_ELEMENT, "NOPE")).has_value());
    EXPECT_FALSE(dsym_symbol_to_enum<DEV_ELEMENT_ENUM>(KSYM()).has_value());
}

TEST(DdbSymbols, ElementNamesAndTheGenericBound) {
    EXPECT_STREQ(dsym_enum_to_string(DEV_ELEMENT_LAB_RE), "LAB_RE");
    EXPECT_STREQ(dsym_enum_to_string(DEV_ELEMENT_FF), "FF");
    EXPECT_STREQ(dsym_enum_to_string(DEV_FAMILY_OBDANA_SX), "OBDANA_SX");
    // A value without a name gives an empty C string, not a null pointer, so callers can print it
    // unchecked.
    EXPECT_STREQ(dsym_enum_to_string(static_cast<DEV_ELEMENT_ENUM>(5)), "");
    // The generic element is the enum's maximum but has no catalogue row, so the kinds of the
    // catalogue lie strictly between DEV_ELEMENT_INVALID and it. A new kind has to be numbered
    // inside these bounds.
    EXPECT_EQ(dsym_get_max_enum<DEV_ELEMENT_ENUM>(), dsym_get_generic_dev_element_enum());
    for (const DEV_ELEMENT_KIND_INFO& row : dev_element_catalogue()) {
        EXPECT_GT(row.kind, DEV_ELEMENT_INVALID);
        EXPECT_LT(row.kind, dsym_get_generic_dev_element_enum());
    }
}

TEST(DdbCatalogue, EveryKindFindsItsOwnRowAndOthersNone) {
    // Addresses are compared, so the lookup must return the catalogue's own row and not a copy. It
    // also means a kind may occur only once: a second row with the same kind could not be found as
    // well.
    for (const DEV_ELEMENT_KIND_INFO& row : dev_element_catalogue()) EXPECT_EQ(dev_element_kind_info(row.kind), &row);
    // The probes are the extremes of int, the values at and just past the generic bound, the
    // invalid kind and 5, which has no row. A lookup that indexes by kind has to check both ends
    // of its range first.
    for (const int kind : {INT32_MIN, -1, int(DEV_ELEMENT_INVALID), 5, int(DEV_ELEMENT_GENERIC), int(DEV_ELEMENT_GENERIC) + 1, INT32_MAX})
        EXPECT_EQ(dev_element_kind_info(static_cast<DEV_ELEMENT_ENUM>(kind)), nullptr) << kind;
}

}  // namespace
