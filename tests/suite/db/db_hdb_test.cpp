// Project options, assignments and instance names.
#include "db/db_acf.h"
#include "db/db_hdb_namespace.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Checks how option texts are judged against their value type, how typed options are found along
// an instance hierarchy, and how names, wildcard assignments, sections, flags and IP ids behave.
// The variable table behind the acf functions is shared by the process, so tests that depend on
// its contents reset it first. The hierarchy tests each build their own HIERARCHY, whose namespace
// holds the project options and the instances. An option set on an instance is then read back
// either from that instance alone or through its parents up to the project section.
struct PARSE_CASE {
    ACF_VALUE_TYPE_ENUM type;
    const char* text;
    bool ok;
    int number;
};

TEST(DbAcf, ValueTextsAreCheckedAgainstTheirType) {
    // Words are compared without case ("off", "True"). Times are counted in picoseconds, so "500"
    // and "500 ps" both give 500 and "2.5ns" gives 2500, while "ms" is refused. An enumeration
    // takes the number, not a word such as "ALL", and 99999999999 is refused because it does not
    // fit a 32-bit int.
    const PARSE_CASE cases[] = {
        {ACF_VALUE_TYPE_BOOLEAN, "ON", true, 1},       {ACF_VALUE_TYPE_BOOLEAN, "off", true, 0},
        {ACF_VALUE_TYPE_BOOLEAN, "True", true, 1},     {ACF_VALUE_TYPE_BOOLEAN, "0", true, 0},
        {ACF_VALUE_TYPE_BOOLEAN, "yes", false, 0},     {ACF_VALUE_TYPE_BOOLEAN, "", false, 0},
        {ACF_VALUE_TYPE_INTEGER, "-12", true, -12},    {ACF_VALUE_TYPE_INTEGER, "12a", false, 0},
        {ACF_VALUE_TYPE_INTEGER, "99999999999", false, 0},
        {ACF_VALUE_TYPE_ENUMERATION, "219", true, 219}, {ACF_VALUE_TYPE_ENUMERATION, "ALL", false, 0},
        {ACF_VALUE_TYPE_TIME, "500", true, 500},        {ACF_VALUE_TYPE_TIME, "500 ps", true, 500},
        {ACF_VALUE_TYPE_TIME, "2.5ns", true, 2500},     {ACF_VALUE_TYPE_TIME, "2 ms", false, 0},
        {ACF_VALUE_TYPE_TIME, "-5", false, 0},          {ACF_VALUE_TYPE_TIME, "ns", false, 0},
        {ACF_VALUE_TYPE_STRING, "AUTO", true, 0},       {ACF_VALUE_TYPE_UNKNOWN, "1", false, 0},
    };
    for (const PARSE_CASE& c : cases) {
        // Starting from 0 on each pass keeps one row's result out of the next; the accepted string
        // row "AUTO" expects exactly this 0.
        int number = 0;
        EXPECT_EQ(acf_parse_value(c.type, c.text, &number), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
}

TEST(DbAcf, FamiliesOfAVariable) {
    acf_reset_variables();
    EXPECT_TRUE(acf_variable_includes_family(1233, 29));  // built in: every family
    EXPECT_FALSE(acf_variable_includes_family(4711, 29));  // unknown variable
    // Registering a known variable replaces its family list: 29 was accepted while 1233 was built
    // in, but is not in {50, 52}.
    acf_register_variable(1233, ACF_VALUE_TYPE_BOOLEAN, {50, 52});
    EXPECT_TRUE(acf_variable_includes_family(1233, 52));
    EXPECT_FALSE(acf_variable_includes_family(1233, 29));
    // The reset brings the built-in entry back, and also keeps the narrowed list from reaching
    // later tests.
    acf_reset_variables();
    EXPECT_TRUE(acf_variable_includes_family(1233, 29));
    EXPECT_EQ(acf_get_value_type(1919), ACF_VALUE_TYPE_STRING);
    EXPECT_EQ(acf_get_value_type(4711), ACF_VALUE_TYPE_UNKNOWN);
}

TEST(DbAcf, AUserNamesAVariableByItsNameOrItsId) {
    acf_reset_variables();
    // Names are matched without case but in full, so "location" is found and the prefix "ZIPI" is
    // not. A number counts only when it is the id of a known variable: 1262 is, 4711 is not.
    const struct {
        const char* text;
        bool found;
        ACF_VARIABLE_TYPE_ENUM variable;
    } cases[] = {
        {"ZIPI_RETIMER", true, ACF_ZIPI_RETIMER}, {"location", true, ACF_LOCATION}, {"1262", true, 1262},
        {"4711", false, 0},                      {"ZIPI", false, 0},               {"", false, 0},
    };
    for (const auto& c : cases) {
        ACF_VARIABLE_TYPE_ENUM variable = 0;
        EXPECT_EQ(acf_find_variable(c.text, &variable), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(variable, c.variable) << c.text;
        }
    }
}

TEST(DbAcf, LocationValues) {
    // The three parts must come in the order X, Y, N, each with an unsigned number, and nothing
    // may follow. "X2_Y3" lacks a part, "X-1_Y3_N0" has a sign and "X2_Y3_N1_" has a trailing
    // character.
    const struct {
        const char* text;
        bool ok;
        int x, y, sub_location;
    } cases[] = {
        {"X2_Y3_N1", true, 2, 3, 1}, {"x10_y0_n15", true, 10, 0, 15}, {"X2_Y3", false, 0, 0, 0},
        {"X2_Y3_N", false, 0, 0, 0}, {"X-1_Y3_N0", false, 0, 0, 0},   {"X2_Y3_N1_", false, 0, 0, 0},
        {"Y3_X2_N1", false, 0, 0, 0}, {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ACF_LOCATION_VALUE site{};
        EXPECT_EQ(acf_parse_location(c.text, &site), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::tie(site.x, site.y, site.sub_location), std::tie(c.x, c.y, c.sub_location)) << c.text;
        }
    }
}

// top "" > "core" > "reg"; the project sets 1262 ON and 1096 to 301, core sets 1096 to 17.
struct HIERARCHY {
    // Members are initialised in declaration order, so ns must stay first: the names below are
    // created from it, each parent before its child.
    HDB_NAMESPACE ns{"top"};
    HDB_INSTANCE_NAME* top = ns.get_or_create_instance_name(nullptr, "");
    HDB_INSTANCE_NAME* core = ns.get_or_create_instance_name(top, "core", "core_ent");
    HDB_INSTANCE_NAME* reg = ns.get_or_create_instance_name(core, "reg");
    // EXPECT is used because a googletest ASSERT returns from its function, which a constructor
    // does not allow.
    HIERARCHY() {
        EXPECT_TRUE(ns.get_default_section().set_option(1262, "ON"));
        EXPECT_TRUE(ns.get_default_section().set_option(1096, "301"));
        EXPECT_TRUE(core->set_option(1096, "17"));
    }
};

TEST(DbHdb, TypedLookUpFollowsTheHierarchyWhenAsked) {
    HIERARCHY h;
    using BOOL_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>;
    using ENUM_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;
    // Stops the test here on a null result, because the next line dereferences the same look-up.
    ASSERT_NE(ENUM_OPTION::get_single_option(h.reg, 1096, true), nullptr);
    EXPECT_EQ(ENUM_OPTION::get_single_option(h.reg, 1096, true)->get_value(), 17);  // nearest level wins
    // Without the hierarchy flag only reg itself is searched, and 1096 is set on core.
    EXPECT_EQ(ENUM_OPTION::get_single_option(h.reg, 1096, false), nullptr);
    // top has no 1096 of its own, so the search ends in the project section with 301.
    EXPECT_EQ(ENUM_OPTION::get_single_option(h.top, 1096, true)->get_value(), 301);
    EXPECT_TRUE(BOOL_OPTION::get_single_option(h.reg, 1262, true)->get_value());
    EXPECT_EQ(BOOL_OPTION::get_single_option(h.reg, 1096, true), nullptr);  // another value type
    EXPECT_EQ(BOOL_OPTION::get_single_option(nullptr, 1262, true), nullptr);
    EXPECT_EQ(HDB_OPTION::get_option(&h.ns, 1262, true, 4)->get_value_str(), "ON");
    EXPECT_EQ(HDB_OPTION::get_option(nullptr, 1262, true, 4), nullptr);
}

TEST(DbHdb, ABadValueTextChangesNothing) {
    HIERARCHY h;
    // The text is checked before anything is stored, so core still holds 17 afterwards.
    EXPECT_FALSE(h.core->set_option(1096, "many"));
    EXPECT_FALSE(h.core->set_option(4711, "1"));  // unregistered variable
    EXPECT_EQ(h.core->find_option(1096, false)->get_enum_value(), 17);
    EXPECT_EQ(h.core->find_option(4711, true), nullptr);
    EXPECT_TRUE(h.core->remove_option(1096));
    EXPECT_FALSE(h.core->remove_option(1096));
    // With core's own 17 removed, the same look-up falls through to the project's 301.
    EXPECT_EQ(h.core->find_option(1096, true)->get_enum_value(), 301);
}

TEST(DbHdb, PathsAndIds) {
    HIERARCHY h;
    // The root's empty name adds neither text nor a leading bar. The full path below also puts the
    // entity before the name, as in "core_ent:core", and reg shows its name alone because it was
    // created without an entity.
    EXPECT_EQ(h.reg->get_short_hpath(HDB_HPATH_FORMAT_SHORT), "core|reg");
    EXPECT_EQ(h.reg->get_hierarchy_path(), "core_ent:core|reg");
    EXPECT_EQ(h.top->get_short_hpath(), "");
    EXPECT_EQ(h.ns.find_instance_name_by_path("core|reg"), h.reg);
    EXPECT_EQ(h.ns.find_instance_name_by_path("core|none"), nullptr);
    EXPECT_EQ(h.ns.get_instance_name_by_id(h.reg->get_id()), h.reg);
    EXPECT_EQ(h.ns.get_instance_name_by_id(0), nullptr);
    // Asking for a child that exists returns the same object instead of a duplicate.
    EXPECT_EQ(h.ns.get_or_create_instance_name(h.core, "reg"), h.reg);
    EXPECT_EQ(h.reg->get_namespace(), &h.ns);
}

TEST(DbHdb, SynthesizedNames) {
    HIERARCHY h;
    // With the third argument false the base is joined to reg's own name by "~"; with true, as for
    // "inner", it becomes a child below a bar. The last bool asks for a fresh name: the second
    // call finds "reg~WIRELUT" taken and gets "~1", while the third passes false and is given the
    // first object back.
    HDB_INSTANCE_NAME* first = HDB_INSTANCE_NAME::create_synthesized_name(h.reg, "WIRELUT", false, true);
    HDB_INSTANCE_NAME* second = HDB_INSTANCE_NAME::create_synthesized_name(h.reg, "WIRELUT", false, true, 8);
    HDB_INSTANCE_NAME* again = HDB_INSTANCE_NAME::create_synthesized_name(h.reg, "WIRELUT", false, false);
    HDB_INSTANCE_NAME* child = HDB_INSTANCE_NAME::create_synthesized_name(h.reg, "inner", true, true);
    EXPECT_EQ(first->get_short_hpath(), "core|reg~WIRELUT");
    EXPECT_EQ(second->get_short_hpath(), "core|reg~WIRELUT~1");
    EXPECT_EQ(again, first);
    EXPECT_EQ(child->get_short_hpath(), "core|reg|inner");
    EXPECT_EQ(first->flags(), HDB_INSTANCE_NAME::FLAG_SYNTHESIZED);
    // The extra flags argument, 8, is combined with the synthesized flag rather than replacing it.
    EXPECT_EQ(second->flags(), HDB_INSTANCE_NAME::FLAG_SYNTHESIZED | 8u);
    EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(nullptr, "x", false, true), nullptr);
}

TEST(DbHdb, WildcardPatterns) {
    // A star takes a run of characters that may be empty and may cross a bar, and a question mark
    // takes exactly one. The pattern must cover the whole text, so "core" does not match
    // "core|reg". In "aXbYbZc" a star can absorb an inner "b", but without a final "c" the match
    // fails.
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"core|*", "core|reg", true}, {"*reg", "core|reg", true}, {"c?re|reg", "core|reg", true},
        {"*", "", true},              {"core", "core|reg", false}, {"*|x*", "core|reg", false},
        {"a*b*c", "aXbYbZc", true},   {"a*b*c", "aXbYbZ", false},  {"?", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hdb_wildcard_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(DbHdb, WildcardAssignmentsApplyToMatchingInstances) {
    HIERARCHY h;
    HDB_INSTANCE_NAME* other = h.ns.get_or_create_instance_name(h.core, "other");
    EXPECT_TRUE(h.reg->set_option(459, "OFF"));
    // The value is checked when the assignment is added, so "maybe" never reaches post processing.
    EXPECT_FALSE(h.ns.add_wildcard_assignment("core|*", 459, "maybe"));
    ASSERT_TRUE(h.ns.add_wildcard_assignment("core|*", 459, "ON"));
    // With false, an instance that already has its own value keeps it: other becomes ON and reg
    // stays OFF. The later call with true applies the same stored assignment over reg's value, so
    // the two calls must stay in this order.
    h.ns.post_process_wildcard(false);
    EXPECT_TRUE(other->find_option(459, false)->get_bool_value());
    EXPECT_FALSE(h.reg->find_option(459, false)->get_bool_value());  // its own assignment stays
    // The pattern needs a bar after "core", so core itself does not match.
    EXPECT_EQ(h.core->find_option(459, false), nullptr);
    h.ns.post_process_wildcard(true);
    EXPECT_TRUE(h.reg->find_option(459, false)->get_bool_value());
}

TEST(DbHdb, SectionsFlagsAndIpInstances) {
    HIERARCHY h;
    EXPECT_EQ(HDB_SECTION::find_section(&h.ns, ACF_SECTION_TYPE_DEFAULT, ""), &h.ns.get_default_section());
    EXPECT_EQ(HDB_SECTION::find_section(&h.ns, 3, "x"), nullptr);
    EXPECT_EQ(HDB_SECTION::find_section(nullptr, ACF_SECTION_TYPE_DEFAULT, ""), nullptr);

    const HDB_OPTION* option = h.core->find_option(1096, false);
    // Flags can be changed through a pointer to a const option. Flag 13 is read to show that
    // setting 14 leaves its neighbour alone.
    option->set_flag(14);
    option->set_flag(40);  // out of range: ignored
    EXPECT_TRUE(option->has_flag(14));
    EXPECT_FALSE(option->has_flag(13));
    EXPECT_FALSE(option->has_flag(40));

    EXPECT_FALSE(HDB_IP::get_basic_ip_info(h.reg).is_valid());
    // The id needs more than 32 bits, so a narrowed copy would be noticed. It is inherited
    // downwards: reg gets it from core, while top, above core, stays without one.
    h.core->set_ip_id(0x1234567890ull);
    EXPECT_EQ(HDB_IP::get_basic_ip_info(h.reg).get_ip_id(), 0x1234567890ull);
    EXPECT_FALSE(HDB_IP::get_basic_ip_info(h.top).is_valid());
    EXPECT_FALSE(HDB_IP::get_basic_ip_info(nullptr).is_valid());
}

}  // namespace
