// Trait values of objects and their bulk reset.
#include "ddb/dni_dtrait.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

namespace {

// Stores trait values in the global table under object type, address and trait number, resets them
// in bulk for a set of objects, and checks what is left and what was journaled. Table and journal
// are shared by the process, so both are cleared before use.
struct NODE {
    int id;
};
struct OTHER {
    int id;
};

TEST(DniTraits, BulkResetRemovesTheValuesOfTheGivenObjectsOfThatTypeOnly) {
    DTRAIT::TRAIT_TABLE& table = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    table.clear();
    journal_clear();
    NODE a{1}, b{2}, c{3};
    OTHER shared_address_type{4};
    table.set_value(typeid(NODE), &a, 7, 70);
    table.set_value(typeid(NODE), &a, 8, 80);
    table.set_value(typeid(NODE), &b, 7, 71);
    table.set_value(typeid(NODE), &c, 7, 72);
    table.set_value(typeid(OTHER), &a, 7, 90);  // same address, other type
    table.set_value(typeid(OTHER), &shared_address_type, 7, 91);

    table.bulk_reset_values_impl(typeid(NODE), DTRAIT::FIXED_HASH_SET({&a, &b, &a}));

    EXPECT_FALSE(table.get_value(typeid(NODE), &a, 7).has_value());
    EXPECT_FALSE(table.get_value(typeid(NODE), &a, 8).has_value());
    EXPECT_FALSE(table.get_value(typeid(NODE), &b, 7).has_value());
    EXPECT_EQ(table.get_value(typeid(NODE), &c, 7), 72);
    EXPECT_EQ(table.get_value(typeid(OTHER), &a, 7), 90);
    // Of six values, two of a and one of b are removed, leaving three.
    EXPECT_EQ(table.size(), 3u);
    ASSERT_EQ(journal_entries().size(), 1u);
    EXPECT_EQ(journal_entries()[0].operation, "DTRAIT::TRAIT_TABLE::bulk_reset_values_impl");
    // The journal gives 2 objects, not 3, because the set holds a once.
    EXPECT_EQ(journal_entries()[0].arguments, std::string(typeid(NODE).name()) + ",2");
    table.clear();
}

}  // namespace
