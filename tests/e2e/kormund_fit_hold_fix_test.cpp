// Parasitic hold fixing shown end to end on the hold_fix design: its capture registers take the
// clock through logic, so short paths fail hold by a little after routing; with the pass on,
// dangling wires raise the worst hold slack of a failing corner and fewer endpoints fail.
#include "host_runner.h"
#include "host_timing_summary.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// The wires the pass reports as added over all its calls; -1 when it reported none.
int dangling_wires_added(const std::string& output) {
    static const std::regex line(R"((\d+) dangling wires were added to fix hold failures\.)");
    int total = -1;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        total = (total < 0 ? 0 : total) + std::stoi((*it)[1].str());
    return total;
}

TEST(KormundFitHoldFix, DanglingWiresRaiseHoldSlackWhereItFailed) {
    const struct {
        const char* family;
        const char* options;
    } cases[] = {
        {"29", ""},
        {"52", " --ini tavro_force_run_spar_and_parasitics=on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("family ") + c.family);
        const std::string compile = std::string("--design hold_fix --family ") + c.family + c.options +
                                    " --ini tavro_finalize_irspar=off --ini tavro_finalize_run_spar=off --ini debug_msg=on"
                                    " --ini fit_finalize_runs_parasitics_hold_fixing=";
        const HOST_RUN off = run_kormund_fit(compile + "off");
        const HOST_RUN on = run_kormund_fit(compile + "on");
        ASSERT_EQ(off.exit_status, 0) << off.output;
        ASSERT_EQ(on.exit_status, 0) << on.output;
        EXPECT_EQ(dangling_wires_added(off.output), -1);
        EXPECT_GT(dangling_wires_added(on.output), 0) << on.output;

        const std::vector<CORNER_LINE> before = summary(off.output), after = summary(on.output);
        ASSERT_EQ(before.size(), after.size());
        bool improved = false;
        for (const CORNER_LINE& b : before) {
            const CORNER_LINE* a = corner(after, b.name);
            ASSERT_NE(a, nullptr) << b.name;
            ASSERT_TRUE(b.worst_hold && a->worst_hold) << b.name;
            // The pass takes failures no worse than its range: the design stays within it.
            EXPECT_GE(*b.worst_hold, -200) << b.name;
            EXPECT_LE(a->failing_hold, b.failing_hold) << b.name;
            if (b.failing_hold > 0 && *a->worst_hold > *b.worst_hold && a->failing_hold < b.failing_hold) improved = true;
        }
        EXPECT_TRUE(improved) << off.output << on.output;
    }
}

}  // namespace
