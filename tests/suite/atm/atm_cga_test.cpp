// Atom configuration values and parameter names.
#include "atm/atm_cga.h"
#include "db/db_cdb_atom_node.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// The interface is one shared object whose values outlast a test, so it is cleared on both sides
// of each one. The two atoms differ in id, which is what keeps their values apart.
struct AtmCga : ::testing::Test {
    AtmCga() { cga_current_interface()->clear(); }
    ~AtmCga() override { cga_current_interface()->clear(); }
    CGA_INTERFACE& cga = *cga_current_interface();
    CDB_ATOM_NODE reg{CDB_ATOM_TYPE_FF, 11};
    CDB_ATOM_NODE other{CDB_ATOM_TYPE_FF, 12};
};

TEST_F(AtmCga, AbsentParametersAreReportedNotZero) {
    unsigned setting = 99;
    int level = 99;
    bool flag = true;
    int64_t time = 99;
    EXPECT_FALSE(cga.get_uint_data(&reg, CGA_UINT_DELAY_CHAIN_SETTING, &setting));
    EXPECT_FALSE(cga.get_enum_data(&reg, 73, &level));
    EXPECT_FALSE(cga.get_bool_data(&reg, 5, &flag));
    EXPECT_FALSE(cga.get_time_data(&reg, CGA_TIME_BORROW, &time));
    // Reading without an atom answers false, whereas writing without one raises an internal error.
    EXPECT_FALSE(cga.get_uint_data(nullptr, 73, &setting));
    // A failed read must leave the caller's variable as it was; 99 is a value no read here would
    // produce.
    EXPECT_EQ(setting, 99u);
    EXPECT_EQ(level, 99);
}

// Unsigned and enum access share one slot per atom and parameter: 2 written as unsigned reads back
// as enum 2, and enum 1 then replaces it for both.
TEST_F(AtmCga, OneValuePerAtomAndParameterWhateverTheKind) {
    cga.set_uint_data(&reg, 73, 2);
    int level = -1;
    ASSERT_TRUE(cga.get_enum_data(&reg, 73, &level));
    EXPECT_EQ(level, 2);
    cga.set_enum_data(&reg, 73, 1);  // the pulse-width writer sees and replaces the same value
    unsigned setting = 0;
    ASSERT_TRUE(cga.get_uint_data(&reg, 73, &setting));
    EXPECT_EQ(setting, 1u);
    EXPECT_FALSE(cga.get_uint_data(&other, 73, &setting));  // per atom

    cga.set_time_data(&reg, CGA_TIME_BORROW, -250);
    int64_t time = 0;
    ASSERT_TRUE(cga.get_time_data(&reg, CGA_TIME_BORROW, &time));
    // A negative time must keep its sign through the store.
    EXPECT_EQ(time, -250);
    cga.set_bool_data(&reg, 5, true);
    bool flag = false;
    ASSERT_TRUE(cga.get_bool_data(&reg, 5, &flag));
    EXPECT_TRUE(flag);

    EXPECT_TRUE(cga.remove_data(&reg, 73));
    // The return value tells whether there was something to remove, so the second call answers
    // false.
    EXPECT_FALSE(cga.remove_data(&reg, 73));
    EXPECT_FALSE(cga.get_enum_data(&reg, 73, &level));
}

TEST_F(AtmCga, WritingWithoutAnAtomIsAnInternalError) {
    EXPECT_INTERNAL_ERROR(cga.set_uint_data(nullptr, 73, 1), "atom");
}

TEST_F(AtmCga, TheFamilyChangesNoStoredValue) {
    cga.set_uint_data(&reg, 73, 2);
    // Returns the same shared interface with its family set, not a fresh one; the value stored
    // before must still be there.
    EXPECT_EQ(cga_init_for(29), &cga);
    EXPECT_EQ(cga.get_family(), 29);
    int64_t value = 0;
    // Reads by atom id instead of by pointer and reaches the same value.
    EXPECT_TRUE(cga.get_value(reg.get_id(), 73, &value));
    EXPECT_EQ(value, 2);
}

TEST(CgaTranslator, TimeParametersAreNamedSymbols) {
    const auto symbol = CGA_TRANSLATOR::get_instance()->get_cga_param_symbol_by_enum(62);
    EXPECT_STREQ(symbol.cname(), "TIME_62");
    // The symbol must be the one interned under the parameter namespace, not merely one with the
    // same text.
    EXPECT_EQ(symbol.symbol(), KSYM::use(KSYM::use_namespace(ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM)), "TIME_62"));
    EXPECT_EQ(CGA_TRANSLATOR::get_instance(), CGA_TRANSLATOR::get_instance());
}

}  // namespace
