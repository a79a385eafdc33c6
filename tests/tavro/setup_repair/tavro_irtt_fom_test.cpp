// The figures of merit that compare routing states: raw (squared deficits per domain and their
// mean ratio) and statistical (geometric-mean median Fmax under Gaussian path slack).
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "setup_repair/tavro_irtt_fom.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>

namespace {

IRTT_SLACK_LISTS slack_lists(std::map<CLOCK_DOMAIN, std::vector<int>> lists) {
    IRTT_SLACK_LISTS table;
    for (auto& [domain, slacks] : lists) table[domain] = std::move(slacks);
    return table;
}

IRTT_WNS_TABLE wns_table(std::map<CLOCK_DOMAIN, int> worst) {
    IRTT_WNS_TABLE table;
    for (auto [domain, slack] : worst) table[domain] = slack;
    return table;
}

std::map<CLOCK_DOMAIN, IRTT_RAW_FOM> as_map(const IRTT_FOM_TABLE& table) {
    std::map<CLOCK_DOMAIN, IRTT_RAW_FOM> map;
    for (const auto& entry : table) map[entry.key] = entry.value;
    return map;
}

constexpr int RANGE = 200;  // irtt_slack_range's default

TEST(TavroIrttRawFom, SumsSquaredDeficitsBelowTheBaseWorstSlackPlusTheRange) {
    const IRTT_SLACK_LISTS lists = slack_lists({{{0, 1}, {-350, -300, -50}}, {{1, 1}, {-10}}});
    const IRTT_WNS_TABLE wns = wns_table({{{0, 1}, -300}, {{1, 1}, -10}, {{2, 2}, 40}});

    // The base state: each domain against its own worst slack; a domain without arcs scores 0.
    const IRTT_FOM_TABLE base = irtt_raw_fom_per_domain(lists, wns, {}, RANGE);
    EXPECT_EQ(as_map(base), (std::map<CLOCK_DOMAIN, IRTT_RAW_FOM>{
                                {{0, 1}, {-300, 250 * 250 + 200 * 200}}, {{1, 1}, {-10, 40000}}, {{2, 2}, {40, 0}}}));
    EXPECT_EQ(irtt_raw_fom_total(base, base), 1.0f) << "the base state scores exactly 1.0";

    // A later state is measured against the base table's worst slacks, not its own.
    const IRTT_FOM_TABLE later = irtt_raw_fom_per_domain(slack_lists({{{0, 1}, {-250}}}), wns_table({{{0, 1}, -250}}),
                                                         base, RANGE);
    EXPECT_EQ(as_map(later).at({0, 1}), (IRTT_RAW_FOM{-250, 150 * 150}));
}

TEST(TavroIrttRawFom, DomainWithoutBaseEntryIsMeasuredFromZeroWhileTheBaseIsEmpty) {
    const IRTT_FOM_TABLE fom = irtt_raw_fom_per_domain(slack_lists({{{3, 4}, {-100}}}), {}, {}, RANGE);
    EXPECT_EQ(as_map(fom).at({3, 4}), (IRTT_RAW_FOM{0, 300 * 300}));
}

TEST(TavroIrttRawFom, LargeDeficitsAndLongListsSumExactlyIn64Bits) {
    // Slack s against base worst slack 0 has the deficit s - RANGE.
    const IRTT_FOM_TABLE large = irtt_raw_fom_per_domain(slack_lists({{{0, 0}, {RANGE - 50000}}}),
                                                         wns_table({{{0, 0}, 0}}), {}, RANGE);
    EXPECT_EQ(as_map(large).at({0, 0}).raw, int64_t(2500000000));

    const IRTT_FOM_TABLE many = irtt_raw_fom_per_domain(slack_lists({{{0, 0}, std::vector<int>(60000, RANGE - 1000)}}),
                                                        wns_table({{{0, 0}, 0}}), {}, RANGE);
    EXPECT_EQ(as_map(many).at({0, 0}).raw, int64_t(60000000000));

    const IRTT_FOM_TABLE extreme = irtt_raw_fom_per_domain(slack_lists({{{0, 0}, {INT_MIN + 1, 0}}}),
                                                           wns_table({{{0, 0}, INT_MAX}}), {}, RANGE);
    EXPECT_EQ(as_map(extreme).at({0, 0}).raw, INT64_MAX) << "saturated, not wrapped";
}

TEST(TavroIrttRawFom, DomainRatiosGuardZeroBases) {
    struct CASE {
        int64_t new_raw, base_raw;
        float ratio;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<CASE> cases = {{50, 100, 0.5f}, {100, 100, 1.0f}, {0, 0, 1.0f}, {7, 0, inf}, {0, 40, 0.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.new_raw << " / " << c.base_raw);
        EXPECT_EQ(irtt_raw_fom_ratio(c.new_raw, c.base_raw), c.ratio);
    }

    // One domain without arcs in both states, one whose raw value halves.
    IRTT_FOM_TABLE base, latest;
    base[{0, 0}] = {-10, 0};
    base[{1, 1}] = {-20, 800};
    latest[{0, 0}] = {-10, 0};
    latest[{1, 1}] = {-20, 400};
    EXPECT_EQ(irtt_raw_fom_total(base, latest), 0.75f);
}

TEST(TavroIrttRawFom, TotalNeedsEveryBaseDomainMeasuredAndAtLeastOneDomain) {
    IRTT_FOM_TABLE base;
    base[{0, 0}] = {0, 1};
    EXPECT_INTERNAL_ERROR(irtt_raw_fom_total(base, {}), "it != m_new_fom_pair_per_domain.end()");
    EXPECT_INTERNAL_ERROR(irtt_raw_fom_total({}, {}), "num_domains >= 1");
}

TEST(TavroIrttRawFom, VerboseTextsPrintTheSumsWhole) {
    cfg_set_on("debug_msg");
    cfg_set_int_value("tavro_irtt_debug_level", 1);
    msg_clear_debug_lines();
    irtt_raw_fom_per_domain(slack_lists({{{0, 0}, {RANGE - 50000}}}), wns_table({{{0, 0}, 0}}), {}, RANGE);
    EXPECT_NE(debug_text().find("clock_domain=[0, 0], base_wns=0, new_wns=0, base_raw_fom=2500000000, "
                                "new_raw_fom=2500000000"),
              std::string::npos)
        << debug_text();
    cfg_clear_values();  // the debug settings would reach the tests that run after this one
}

// ---- Statistical ------------------------------------------------------------------------------

constexpr double SIGMA_S = 60e-12;

TEST(TavroIrttStatFom, LogProbabilityFloorsSkipsAndSums) {
    const double f_req = 1e9;  // 1 ns
    EXPECT_EQ(irtt_log_probability_of_meeting_timing(f_req, 2e9, {}, SIGMA_S), 0.0);
    // At the required frequency: slack 0 is a coin toss, one more than 2 sigma below zero is hopeless.
    EXPECT_NEAR(irtt_log_probability_of_meeting_timing(f_req, f_req, {0}, SIGMA_S), std::log(0.5), 1e-12);
    EXPECT_EQ(irtt_log_probability_of_meeting_timing(f_req, f_req, {-121}, SIGMA_S), -1000.0);
    // More than 5 sigma above zero counts nothing; the hopeless floor holds even before such a slack.
    EXPECT_EQ(irtt_log_probability_of_meeting_timing(f_req, f_req, {301, 1000}, SIGMA_S), 0.0);
    EXPECT_EQ(irtt_log_probability_of_meeting_timing(f_req, f_req, {-121, 1000}, SIGMA_S), -1000.0);
    // Two coin tosses pass below -1: the early end.
    EXPECT_EQ(irtt_log_probability_of_meeting_timing(f_req, f_req, {0, 0}, SIGMA_S), -1000.0);
}

TEST(TavroIrttStatFom, MedianFmaxOfASingleZeroSlackArcIsTheRequiredFrequency) {
    const auto period = [](int clock) { return clock == 1 ? 1000 : 0; };
    EXPECT_NEAR(irtt_stat_fom(slack_lists({{{0, 1}, {0}}}), 60.0, period), 1000.0, 1000.0 * 2e-6);
}

TEST(TavroIrttStatFom, ClockWithoutPeriodIsLeftOutOfTheMean) {
    cfg_set_on("debug_msg");
    msg_clear_debug_lines();
    const auto period = [](int clock) { return clock == 1 ? 1000 : 0; };
    const double valid_only = irtt_stat_fom(slack_lists({{{0, 1}, {0}}}), 60.0, period);
    EXPECT_EQ(irtt_stat_fom(slack_lists({{{0, 1}, {0}}, {{0, 9}, {0}}}), 60.0, period), valid_only);
    EXPECT_NE(debug_text().find("latch clock 9 has no period"), std::string::npos) << debug_text();
    EXPECT_EQ(irtt_stat_fom(slack_lists({{{0, 9}, {0}}}), 60.0, period), 0.0) << "no domain measured";
}

TEST(TavroIrttStatFom, DomainFailingAtTheLowestFrequencyIsReportedAndEndsTheMeasuring) {
    std::vector<std::string> reported;
    MSG_INTERNAL_ERROR::set_report_listener(
        [&](const MSG_INTERNAL_ERROR_ABORT& report) { reported.push_back(report.condition); });
    // -20 us of slack fails even at 100 kHz.
    const auto period = [](int) { return 1000; };
    const double fom = irtt_stat_fom(slack_lists({{{0, 1}, {-20000000}}}), 60.0, period);
    MSG_INTERNAL_ERROR::set_report_listener({});
    EXPECT_EQ(reported, std::vector<std::string>{"pmin>log05"});
    EXPECT_EQ(fom, 0.0);
    EXPECT_INTERNAL_ERROR(irtt_stat_fom({}, 60.0, period), "num_clock_domains>=1");
}

}  // namespace
