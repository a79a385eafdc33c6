// The thread count of a whole compile (INI kormund_threads): the placement, routing and timing of
// a generated design do not depend on it, and a count that is not a positive whole number is
// refused before anything runs.
#include "host_runner.h"
#include "test_support.h"

#include <sstream>
#include <string>

namespace {

// The closing timing summary of a run: from its first corner line on, without the stage lines,
// which carry times.
std::string timing_summary(const std::string& output) {
    std::string lines;
    const size_t start = output.find("Timing corner ");
    if (start == std::string::npos) return lines;
    std::istringstream in(output.substr(start));
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("Stage ") && !line.starts_with("Summary: ")) lines += line + "\n";
    return lines;
}

TEST(KormundFitThreads, AGeneratedDesignCompilesAlikeAtEveryThreadCount) {
    const HOST_RUN_FILES files{{}, {"*.place", "*.route"}};
    HOST_RUN one_thread;
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        HOST_RUN run = run_kormund_fit("--design random:800 --out . --ini kormund_threads=" + std::to_string(threads),
                                       {}, files);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        ASSERT_EQ(run.kept.size(), 2u) << "a placement and a routing file";
        ASSERT_FALSE(timing_summary(run.output).empty()) << run.output;
        if (threads == 1) {
            one_thread = std::move(run);
            continue;
        }
        EXPECT_TRUE(run.kept == one_thread.kept) << "placement or routing differs from one thread's";
        EXPECT_EQ(timing_summary(run.output), timing_summary(one_thread.output));
    }
}

// A count beyond any machine's cores would take oneTBB more memory than there is.
TEST(KormundFitThreads, ACountThatIsNotAWholeNumberFrom1To1024IsRefused) {
    for (const char* value : {"0", "-2", "two", "2.5", "4x", "99999999999", "1025", "100000000"}) {
        SCOPED_TRACE(value);
        const HOST_RUN run = run_kormund_fit(std::string("--ini kormund_threads=") + value);
        EXPECT_EQ(run.exit_status, 2) << run.output;
        EXPECT_TRUE(has(run.output, std::string("kormund_fit: INI kormund_threads needs a whole number of threads "
                                                "from 1 to 1024, not \"") + value + "\"\n"))
            << run.output;
        EXPECT_FALSE(has(run.output, "Stage ")) << run.output;
    }
}

}  // namespace
