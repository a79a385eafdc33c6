// Value maps: ids by position, the look-up index, repeated values and the size limit.
#include "ktl_strong_id_value_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SPACE {};
using ID16 = KTL::STRONG_ID<SPACE, unsigned short, 65535>;
using MAP = KTL::STRONG_ID_VALUE_MAP<ID16, std::string>;

TEST(StrongIdValueMap, IdsNameTheirPositions) {
    // Reports are kept outside the map and outlast a test, so they are cleared before being
    // counted.
    MSG_INTERNAL_ERROR::clear_reports();
    const MAP names(std::vector<std::string>{"LUT", "FF", "RAM"});
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.value(ID16(1)), "FF");
    EXPECT_EQ(names.find("RAM"), ID16(2));
    // A value that is not in the map gives an invalid id, not an error report.
    EXPECT_FALSE(names.find("DSP").is_valid());
    EXPECT_EQ(MAP(std::vector<std::string>{}).size(), 0u);
    EXPECT_TRUE(MSG_INTERNAL_ERROR::reports().empty());
}

TEST(StrongIdValueMap, RepeatedValueLooksUpToItsLowestId) {
    MSG_INTERNAL_ERROR::clear_reports();
    // A repeated value is reported but construction goes on: both positions keep their value, so
    // ids 0 and 2 read "a", while find returns 0.
    const MAP map({"a", "b", "a"});
    // ASSERT stops the test here, since the next lines index the first report.
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].condition, "Given values weren't unique");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/ktl_strong_id_sys");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].line, 113);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.value(ID16(2)), "a");
    EXPECT_EQ(map.find("a").value, 0);
    EXPECT_EQ(map.find("c"), ID16());
}

TEST(StrongIdValueMap, AddKeepsValuesDistinct) {
    MAP map;
    EXPECT_EQ(map.add("x").value, 0);
    EXPECT_EQ(map.add("y").value, 1);
    // Adding a value already held returns its existing id and leaves the list unchanged, unlike
    // the constructor, which keeps repeats.
    EXPECT_EQ(map.add("x").value, 0);
    EXPECT_EQ(map.values(), (std::vector<std::string>{"x", "y"}));
}

TEST(StrongIdValueMap, SizeLimit) {
    // The size must stay below 65535, the largest unsigned short and also the invalid value of
    // ID16. 65534 values pass; one more throws from the constructor, where a repeat is merely
    // reported.
    EXPECT_EQ(MAP(std::vector<std::string>(65534)).size(), 65534u);
    try {
        MAP too_many(std::vector<std::string>(65535));
        FAIL() << "a list reaching the largest id was accepted";
    } catch (const MSG_INTERNAL_ERROR_ABORT& error) {
        EXPECT_EQ(error.condition, "m_values.size() < std::numeric_limits<underlying_integral_t<ID>>::max()");
        EXPECT_EQ(error.file, "h/ktl_strong_id_sys");
        EXPECT_EQ(error.line, 104);
    }
}

}  // namespace
