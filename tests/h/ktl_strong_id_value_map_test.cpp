#include "internal_error_capture.h"
#include "ktl_strong_id.h"
#include "ktl_strong_id_value_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TYPE_SPACE {};
using TYPE_ID = KTL::STRONG_ID<TYPE_SPACE, unsigned short, 65535>;
using NAMES = KTL::STRONG_ID_VALUE_MAP<TYPE_ID, std::string>;

TEST(KtlStrongIdValueMap, IdsNameTheirPositions) {
    MSG_INTERNAL_ERROR::clear_reports();
    const NAMES names(std::vector<std::string>{"LUT", "FF", "RAM"});
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.value(TYPE_ID(1)), "FF");
    EXPECT_EQ(names.id("RAM"), TYPE_ID(2));
    EXPECT_FALSE(names.id("DSP").is_valid());
    EXPECT_TRUE(MSG_INTERNAL_ERROR::reports().empty());
    EXPECT_EQ(NAMES(std::vector<std::string>{}).size(), 0u);
    EXPECT_TRUE(MSG_INTERNAL_ERROR::reports().empty());
}

TEST(KtlStrongIdValueMap, RepeatedValuesAreReportedAndNameTheirLowestId) {
    MSG_INTERNAL_ERROR::clear_reports();
    const NAMES names(std::vector<std::string>{"LUT", "FF", "LUT"});
    const auto reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].condition, "Given values weren't unique");
    EXPECT_EQ(reports[0].file, "h/ktl_strong_id_sys");
    EXPECT_EQ(reports[0].line, 113);
    EXPECT_EQ(names.id("LUT"), TYPE_ID(0));
    EXPECT_EQ(names.value(TYPE_ID(2)), "LUT");
}

TEST(KtlStrongIdValueMap, ListsReachingTheLargestIdStop) {
    std::vector<std::string> values;
    for (int i = 0; i < 65534; ++i) values.push_back(std::to_string(i));
    EXPECT_EQ(NAMES(values).id("65533"), TYPE_ID(65533));
    values.push_back("65534");
    const MSG_INTERNAL_ERROR_ABORT error = internal_error_of([&] { NAMES too_many(values); });
    EXPECT_EQ(error.condition, "m_values.size() < std::numeric_limits<underlying_integral_t<ID>>::max()");
    EXPECT_EQ(error.file, "h/ktl_strong_id_sys");
    EXPECT_EQ(error.line, 104);
}

}  // namespace
