// Database paths and the snapshot enumeration.
#include "kdb_path_sys.h"
#include "khd_enum_sys.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(KdbPath, ComponentCheck) {
    // An iteration may be "*", empty or a decimal number without leading zeros, so "0" passes and
    // "01" fails. A model must not be such a number: "0" and "10" fail, while "01" passes because
    // its leading zero keeps it from counting as numeric. A state may be either, as "007" and "17"
    // show.
    const struct {
        int index;
        const char* text;
        const char* error;  // null: passes
        int line;
    } cases[] = {
        {KDB_PATH::ITERATION, "*", nullptr, 0},
        {KDB_PATH::ITERATION, "", nullptr, 0},
        {KDB_PATH::ITERATION, "12", nullptr, 0},
        {KDB_PATH::ITERATION, "0", nullptr, 0},
        {KDB_PATH::ITERATION, "10", nullptr, 0},
        {KDB_PATH::ITERATION, "007", "Iteration is not numeric: \"007\"", 428},
        {KDB_PATH::ITERATION, "01", "Iteration is not numeric: \"01\"", 428},
        {KDB_PATH::ITERATION, "1a", "Iteration is not numeric: \"1a\"", 428},
        {KDB_PATH::ITERATION, "**", "Iteration is not numeric: \"**\"", 428},
        {KDB_PATH::ITERATION, "it", "Iteration is not numeric: \"it\"", 428},
        {KDB_PATH::MODEL, "0", "Cannot have numeric model: \"0\"", 433},
        {KDB_PATH::MODEL, "10", "Cannot have numeric model: \"10\"", 433},
        {KDB_PATH::MODEL, "routing", nullptr, 0},
        {KDB_PATH::MODEL, "a0", nullptr, 0},
        {KDB_PATH::MODEL, "01", nullptr, 0},
        {KDB_PATH::MODEL, "", nullptr, 0},
        {KDB_PATH::STATE, "007", nullptr, 0},
        {KDB_PATH::MODEL, "*", nullptr, 0},
        {KDB_PATH::STATE, "17", nullptr, 0},
    };
    for (const auto& c : cases) {
        // Each case then sees just its own report, which the count and the index 0 below rely on.
        MSG_INTERNAL_ERROR::clear_reports();
        if (!c.error) {
            KDB_PATH::check_component(c.index, c.text);
            // Returning normally isn't enough for a passing component; it must not leave a report
            // either.
            EXPECT_TRUE(MSG_INTERNAL_ERROR::reports().empty()) << c.text;
            continue;
        }
        EXPECT_INTERNAL_ERROR(KDB_PATH::check_component(c.index, c.text), c.error);
        ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/kdb_path_sys");
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].line, c.line);
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].module, "TAVRO");
    }
}

TEST(KdbPath, ComponentsTextAndLength) {
    KDB_PATH path({"db", "top", "a", "final", "DEFAULT", "0", "netlist"});
    EXPECT_EQ(path.to_string(), "db/top/a/final/DEFAULT/0/netlist");
    // The length sums the components without the six separators: 2 + 3 + 1 + 5 + 7 + 1 + 7 = 26.
    // The text above is 32 characters long.
    EXPECT_EQ(path.length(), 26u);
    KDB_PATH copy(path);
    copy.set_component(KDB_PATH::MODEL, "rudi_netlist");
    // Replacing the 7 characters of "netlist" by the 12 of "rudi_netlist" gives 26 - 7 + 12 = 31.
    EXPECT_EQ(copy.length(), 31u);
    EXPECT_EQ(copy.get_component(KDB_PATH::MODEL), "rudi_netlist");
    EXPECT_EQ(path.get_component(KDB_PATH::MODEL), "netlist");
    EXPECT_INTERNAL_ERROR(copy.set_component(KDB_PATH::MODEL, "7"), "Cannot have numeric model: \"7\"");
    EXPECT_EQ(copy.get_component(KDB_PATH::MODEL), "rudi_netlist");  // a refused component changes nothing
    KDB_PATH short_path({"db"});
    // Setting a component beyond the end fills the gap with empty ones. MODEL is the seventh, so
    // five empty components stand between "db" and it, which shows as six slashes.
    short_path.set_component(KDB_PATH::MODEL, "timing_netlist");
    EXPECT_EQ(short_path.to_string(), "db//////timing_netlist");
    // Reading past the last component gives an empty text rather than an error.
    EXPECT_EQ(short_path.get_component(12), "");
}

TEST(KhdSnapshot, NamesInValueOrder) {
    const char* const names[] = {"none",   "source",  "elaborated",  "partitioned", "wysiwyg", "synthesized",
                                 "planned", "early_placed", "placed", "routed",     "retimed", "fastforward",
                                 "final",  "_all",    "legacy",      "live",        "invalid"};
    // A name's position in this list must equal its enum value, so adding or moving a snapshot
    // means changing both. The size check catches a name added on one side only.
    ASSERT_EQ(std::size(names), KHD_SNAPSHOT_BASE::s_names.size());
    for (int value = 0; value < int(std::size(names)); ++value) {
        bool found = false;
        EXPECT_EQ(KHD_SNAPSHOT::from_string(names[value], &found).get_value(), value);
        EXPECT_TRUE(found);
        EXPECT_EQ(KHD_SNAPSHOT(KHD_SNAPSHOT::ENUM(value)).to_string(), names[value]);
    }
    EXPECT_EQ(KHD_SNAPSHOT::FASTFORWARD, 11);
}

TEST(KhdSnapshot, UnknownAndEmptyNames) {
    // It starts as true so that the false below proves from_string() wrote it.
    bool found = true;
    EXPECT_EQ(KHD_SNAPSHOT::from_string("Final", &found), KHD_SNAPSHOT::NONE);  // names are exact
    EXPECT_FALSE(found);
    MSG_INTERNAL_ERROR::clear_reports();
    // Without a found flag an unknown name is an internal error; with one, as above, the caller
    // gets NONE.
    EXPECT_INTERNAL_ERROR(KHD_SNAPSHOT::from_string("later"), "Parse error: invalid enum string 'later'.");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/khd_enum_sys");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].line, 236);
    EXPECT_INTERNAL_ERROR(KHD_SNAPSHOT::from_string(""), "!str.empty()");
    // A value without a name, such as 40, turns into an empty text.
    EXPECT_EQ(KHD_SNAPSHOT(KHD_SNAPSHOT::ENUM(40)).to_string(), "");
}

}  // namespace
