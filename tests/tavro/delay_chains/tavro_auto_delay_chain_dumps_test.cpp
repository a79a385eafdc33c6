// The optimiser's dumps of a one-group fixture against golden files (golden/, where "@ID@"
// stands for the pin's atom id), and when the per-element file is written.
#include "tavro_auto_delay_chain_search_fixture.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;

// A file that cannot be opened gives an empty string, not an error, so a dump that was not written
// shows up as a mismatch with its golden text.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class TavroAutoDelayChainDumps : public TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE {
protected:
    // Two chains of the input pin: 144 on a positive and 152 on a negative edge, two corners.
    OPTIMIZATION_GROUP* one_group() {
        PROBE& p = probe();
        p.set_corners({CUT_TIMING_MODEL_SLOW_HOT, CUT_TIMING_MODEL_FAST});
        OPTIMIZATION_GROUP* group = make_group({{144, {0, 10}, 1}, {152, {0, 5, 9}}}, {{{{0, true}}, 30, -10}, {{{1, false}}, 40, 20}});
        // The second column is derived from the first, 100 more in row 0 and 5 less in row 1, so a
        // dump repeating the first column would not match.
        for (TDB_EDGE_SLACK_INFO* record : p.records()) {
            record->slack[0][1] = record->slack[0][0] + 100;
            record->slack[1][1] = record->slack[1][0] - 5;
        }
        return group;
    }
    void expect_golden(const std::string& file, const std::string& golden) const {
        std::string expected = read_text(std::string(KORMUND_SOURCE_DIR) + "/tests/tavro/delay_chains/golden/" + golden);
        const std::string id = std::to_string(pin_atom->get_id());
        // Each search resumes where the last marker stood; it ends because the id is a plain
        // number and cannot form a new marker.
        for (size_t at = expected.find("@ID@"); at != std::string::npos; at = expected.find("@ID@", at))
            expected.replace(at, 4, id);
        EXPECT_EQ(read_text(file), expected) << file;
    }
};

TEST_F(TavroAutoDelayChainDumps, OneGroupBeforeAndAfterItsSearch) {
    PROBE& p = open_search();
    one_group();
    p.dump_info();
    // Must run before the search changes the group; the argument ends the file name, so the later
    // dump does not overwrite this one.
    p.dump_timing("before_pin_to_core");
    EXPECT_TRUE(p.process_groups(TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN));
    p.dump_timing("after_pin_to_core");
    expect_golden("tavro_opt_elements_info.out", "opt_elements_info.out");
    expect_golden("tavro_opt_elements_timing_info_before_pin_to_core.out", "timing_info_before.out");
    expect_golden("tavro_opt_elements_timing_info_after_pin_to_core.out", "timing_info_after.out");
    expect_golden(OPT_ELEMENT_FILE, "timing_info_for_opt_element.out");
}

TEST_F(TavroAutoDelayChainDumps, WithoutCornersAnEdgeLineEndsAfterItsSlackLabel) {
    PROBE& p = open_search();
    one_group();
    // Must follow one_group, which installs two corners itself.
    p.set_corners({});
    p.dump_timing("x");
    const std::string text = read_text("tavro_opt_elements_timing_info_x.out");
    EXPECT_NE(text.find("\t\tOptimization Element Pos Edge Ids:\n\t\t\t0 - slack: \n"), std::string::npos) << text;
}

TEST_F(TavroAutoDelayChainDumps, PerElementFileOnlyWithVerboseOptimisations) {
    PROBE& p = open_search();
    p.set_verbose(true, false);
    // The search has to succeed, so a missing file means that it was not written, not that nothing
    // ran. A file left in the working directory would fail the next check.
    EXPECT_TRUE(p.process_group(one_group()));
    EXPECT_FALSE(std::filesystem::exists(OPT_ELEMENT_FILE));
}

}  // namespace
