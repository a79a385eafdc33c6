// Value maps: ids by position, the look-up index, repeated values and the size limit.
#include "ktl_strong_id_value_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SPACE {};
using ID16 = KTL::STRONG_ID<SPACE, unsigned short, 65535>;
using MAP = KTL::STRONG_ID_VALUE_MAP<ID16, std::string>;

TEST(StrongIdValueMap, RepeatedValueLooksUpToItsLowestId) {
    MSG_INTERNAL_ERROR::clear_reports();
    const MAP map({"a", "b", "a"});
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].condition, "Given values weren't unique");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/ktl_strong_id_sys");
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.value(ID16(2)), "a");
    EXPECT_EQ(map.find("a").value, 0);
    EXPECT_EQ(map.find("c"), ID16());
}

TEST(StrongIdValueMap, AddKeepsValuesDistinct) {
    MAP map;
    EXPECT_EQ(map.add("x").value, 0);
    EXPECT_EQ(map.add("y").value, 1);
    EXPECT_EQ(map.add("x").value, 0);
    EXPECT_EQ(map.values(), (std::vector<std::string>{"x", "y"}));
}

TEST(StrongIdValueMap, SizeLimit) {
    EXPECT_EQ(MAP(std::vector<std::string>(65534)).size(), 65534u);
    EXPECT_INTERNAL_ERROR(MAP(std::vector<std::string>(65535)),
                          "m_values.size() < std::numeric_limits<underlying_integral_t<ID>>::max()");
}

}  // namespace
