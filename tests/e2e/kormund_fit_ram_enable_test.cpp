// RAM-enable conversion in a whole compile: on the families that convert, the built-in design's
// RAM, written and read under enables, gets a dual enable cell that drives both and that the
// fit report lists among the netlist modifications; the others keep the RAM as it is.
#include "host_runner.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

TEST(KormundFitRamEnable, TheBuiltInRamGetsADualEnableCellOnTheConvertingFamilies) {
    for (const auto& [family, converts] : {std::pair{15, true}, {29, false}, {50, false}, {52, true}}) {
        SCOPED_TRACE(family);
        const fs::path out = test_temp_folder() / ("f" + std::to_string(family));
        const HOST_RUN run = run_kormund_fit("--design builtin --family " + std::to_string(family) + " --out " + out.string());
        EXPECT_EQ(run.exit_status, 0) << run.output;
        std::ifstream report(out / ("builtin_f" + std::to_string(family) + ".fit.rpt"));
        std::string text;
        std::getline(report, text, '\0');
        EXPECT_EQ(has(text, "ram~RAM_ENABLE_DUAL"), converts) << text;
    }
}

}  // namespace
