/*
 * Checks general helpers: nested profile bins and their event list, a replaceable clock with a
 * stopwatch, facts set by the host, project-relative paths, string functions and a fixed-size bit
 * set. Opening or closing a bin changes the list of open bins and adds an event stamped with the
 * clock's time. Bins and clock are global state, so the fixture resets the bins before each of its
 * tests, and tests that replace the clock put it back at their end.
 */
#include "ccl/ccl_gen.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"

namespace {

struct GenProfileBins : testing::Test {
    void SetUp() override { GEN_PROFILE_BINS::reset(); }
};

TEST_F(GenProfileBins, NestedBinsCloseInOrderAndRecordTheirTags) {
    gen_set_clock([] { return 10.0; });
    GEN_PROFILE_BINS::open_with_tag("TAVRO", "outer", 0x7fffffff, "Prefit - Other");
    {
        // The profiler opens its bin here and closes it when the block ends, so inner is closed
        // before outer.
        GEN_PROFILER inner("TAVRO", "inner", 0x7fffffff, nullptr, "Finalize");
        EXPECT_EQ(GEN_PROFILE_BINS::open_bins(), (std::vector<std::string>{"outer", "inner"}));
    }
    GEN_PROFILE_BINS::close("outer");
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
    // Two opens and two closes, in the order they happened: outer opens, inner opens, inner
    // closes, outer closes.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].category, "Prefit - Other");
    EXPECT_EQ(events[1].user_tag, "Finalize");
    EXPECT_EQ(events[2].kind, GEN_PROFILE_EVENT::CLOSE);
    EXPECT_EQ(events[2].name, "inner");
    EXPECT_EQ(events[3].time_seconds, 10.0);
    gen_set_clock({});
}

TEST_F(GenProfileBins, BalanceCheckCatchesWhatIsLeftOpenOrClosedOutOfOrder) {
    struct CASE {
        const char* what;
        std::function<void()> steps;
        bool balanced;
        std::vector<std::string> left_open;
    };
    // Balance is more than having nothing open. Closing a while b is still open leaves the list
    // empty, yet the mistake is remembered and the check fails. A recursive close takes the
    // children along without counting as a mistake, but the named bin must be open.
    const CASE cases[] = {
        {"left open", [] { GEN_PROFILE_BINS::open_with_tag("T", "a", 1, nullptr); }, false, {"a"}},
        {"closed out of order",
         [] {
             GEN_PROFILE_BINS::open_with_tag("T", "a", 1, nullptr);
             GEN_PROFILE_BINS::open_with_tag("T", "b", 1, nullptr);
             GEN_PROFILE_BINS::close("a");
         },
         false, {}},
        {"closed but never opened", [] { GEN_PROFILE_BINS::close("x"); }, false, {}},
        {"closed recursively with children",
         [] {
             GEN_PROFILE_BINS::open_with_tag("T", "run_vpr", 1, nullptr);
             GEN_PROFILE_BINS::open_with_tag("T", "child", 1, nullptr);
             GEN_PROFILE_BINS::close_recursively("run_vpr");
         },
         true, {}},
        {"recursive close of a bin that is not open", [] { GEN_PROFILE_BINS::close_recursively("x"); }, false, {}},
    };
    for (const CASE& c : cases) {
        // SetUp runs once for the whole test, so each case needs its own reset; otherwise the
        // first case's open bin and failed balance would carry over.
        GEN_PROFILE_BINS::reset();
        c.steps();
        EXPECT_EQ(GEN_PROFILE_BINS::is_balanced(), c.balanced) << c.what;
        EXPECT_EQ(GEN_PROFILE_BINS::open_bins(), c.left_open) << c.what;
    }
}

TEST(GenTime, ClockIsInjectableAndElapsedTimeIsFormatted) {
    double now = 1000.75;
    gen_set_clock([&now] { return now; });
    // The fraction is cut, not rounded: 1000.75 gives 1000.
    EXPECT_EQ(gen_get_current_time_seconds(), 1000);
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {-5, "00:00:00"}, {360000, "100:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(gen_format_elapsed_time(c.seconds), c.text) << c.seconds;

    GEN_STOPWATCH watch(true, 2);
    now += 3600.5;
    EXPECT_DOUBLE_EQ(watch.lap_sec(1), 3600.5);
    now += 1.25;
    EXPECT_DOUBLE_EQ(watch.lap_sec(0), 1.25);  // since the previous lap
    // This figure runs from the start and not from the last lap: 3600.5 + 1.25 = 3601.75 seconds,
    // which is 1 hour and 1.75 seconds.
    EXPECT_EQ(watch.lap_str(1), "01:00:01.75");
    // The clock refers to the local variable now, so it must be replaced before that variable goes
    // out of scope.
    gen_set_clock({});
}

TEST(GenHostFacts, SetByTheHostWithSafeDefaults) {
    EXPECT_FALSE(gen_get_is_qt());
    EXPECT_FALSE(gen_debug_is_customer_build());
    EXPECT_EQ(gen_get_command_line(), "");
    const char* argv[] = {"kormund_fit", "--design", "builtin"};
    gen_set_command_line(3, argv);
    EXPECT_EQ(gen_get_command_line(), "kormund_fit --design builtin");
    gen_set_is_qt(true);
    EXPECT_TRUE(gen_get_is_qt());
    gen_log_cookie("Atom Netlist (Initial fitcc)", 42);
    EXPECT_EQ(journal_entries().back(), (JOURNAL_ENTRY{"gen_log_cookie", "Atom Netlist (Initial fitcc), 42"}));
}

TEST(GenProjectDir, RelativeOnlyForPathsInsideTheProjectFolder) {
    EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir("/work/p/out"), "/work/p/out");  // no project yet
    gen_set_project_dir_path("/work/p/");
    EXPECT_EQ(gen_get_project_dir_path(), "/work/p/");
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/work/p/verification/x.tcl", "verification/x.tcl"},
        {"/work/p/a/../b", "b"},
        {"/work/project2/x", "/work/project2/x"},  // a shared text prefix is not a parent folder
        {"/work/other", "/work/other"},
        {"/work/p/../q/x", "/work/p/../q/x"},
        {"relative/x", "relative/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(gen_get_relative_path_if_starts_with_project_dir(c.path), c.expected) << c.path;
}

TEST(GenStrings, StrcmpReadsNullAsEmptyAndItoaWritesAnyRadix) {
    EXPECT_EQ(gen_strcmp(nullptr, ""), 0);
    EXPECT_LT(gen_strcmp("a", "b"), 0);
    EXPECT_GT(gen_strcmp("b", nullptr), 0);
    const struct {
        long long value;
        int radix;
        const char* text;
    } cases[] = {{0, 10, "0"},   {12, 10, "12"}, {-7, 10, "-7"}, {255, 16, "ff"}, {5, 2, "101"},
                 {35, 36, "z"},  {1, 1, ""},     {1, 37, ""},    {LLONG_MIN, 10, "-9223372036854775808"}};
    for (const auto& c : cases) EXPECT_EQ(gen_itoa(c.value, c.radix), c.text) << c.value << " radix " << c.radix;
}

TEST(GenBitset, IgnoresIndexesOutsideTheSet) {
    GEN_BITSET<64> bits;
    EXPECT_FALSE(bits.any());
    EXPECT_TRUE(bits.set(63));
    // Valid indexes are 0 to 63. The count of 1 below shows that index 64 did not wrap round and
    // set another bit.
    EXPECT_FALSE(bits.set(64));
    EXPECT_FALSE(bits.test(64));
    EXPECT_TRUE(bits.test(63));
    EXPECT_EQ(bits.count(), 1u);
    bits.clear();
    EXPECT_FALSE(bits.any());
}

}  // namespace
