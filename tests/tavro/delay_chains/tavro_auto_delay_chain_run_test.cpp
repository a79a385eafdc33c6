/*
 * Runs the optimiser on designs without pin edges and checks what can be seen from outside: the
 * journal of calls, the debug lines and the time file. One test calls a single corner analysis
 * through the probe to check its texts. The clock is replaced by a constant one, so every measured
 * time is zero and whole lines can be compared exactly.
 */
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class TavroAutoDelayChainRun : public TAVRO_AUTO_DELAY_CHAIN_FIXTURE {
protected:
    void TearDown() override {
        // Done here as well, so that a test stopped by a failed assertion does not leave its fixed
        // clock to the next one.
        gen_set_clock({});
        TAVRO_AUTO_DELAY_CHAIN_FIXTURE::TearDown();
    }
    // Looks for a whole line, not a part of one, so the text must include the time at its end.
    bool has_line(const std::string& text) const {
        const std::vector<std::string> lines = debug_lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

// Without pin edges the run asks for the timing utility, analyses once, builds nothing and
// closes the accessories last.
TEST_F(TavroAutoDelayChainRun, WithoutIoEdgesNothingIsAnalysedPerCorner) {
    open(DEV_FAMILY_OBDANA);
    set_project_option(967, "on");
    cfg_set_on("debug_msg");
    gen_set_clock([] { return 50.0; });
    TAVRO_AUTO_DELAY_CHAIN_OP& optimiser = make_optimiser();
    // Cleared after the optimiser is built, so that the journal holds only what work_new itself
    // asks for.
    journal_clear();
    msg_clear_debug_lines();
    EXPECT_TRUE(optimiser.work_new());
    const std::vector<JOURNAL_ENTRY> requests = journal_entries_starting_with("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].arguments.substr(0, 5), "0, 3,");
    const std::vector<std::string> operations = journal_operations();
    const auto update = std::find(operations.begin(), operations.end(), "TDC_ACCESSORIES::update");
    EXPECT_NE(update, operations.end());
    EXPECT_EQ(operations.back(), "TDC_ACCESSORIES::close");
    gen_set_clock({});
    EXPECT_TRUE(has_line("AUTO DELAY CHAIN: Created TDC UTILITY... 0 sec"));
    EXPECT_FALSE(has_line("AUTO DELAY CHAIN: Collect pin to core edges"));
    EXPECT_TRUE(journal_entries_starting_with("TDC_ACCESSORIES::incremental_annotate").empty());
    EXPECT_TRUE(journal_entries_starting_with("process_optimization_groups").empty());
}

TEST_F(TavroAutoDelayChainRun, CornerAnalysisTextsNameTheDirectionTheSlackAndTheCorner) {
    // The two cases differ in direction, corner index and hold switch; the first expects the TH
    // line to be missing, the second expects it to be there.
    const struct {
        TAVRO_OPT_ELEMENT_GROUP_TYPE group;
        int corner;
        bool hold;
        const char* setup_line;
        const char* hold_line;
    } cases[] = {
        {TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, 0, false,
         "AUTO DELAY CHAIN: call TAN for Pin-to-Core edges, TSU slack, Slow 900mV 100C Corner... 0 sec",
         "AUTO DELAY CHAIN: call TAN for Pin-to-Core edges, TH slack, Slow 900mV 100C Corner... 0 sec"},
        {TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, 2, true,
         "AUTO DELAY CHAIN: call TAN for Core-to-Pin edges, TSU slack, Fast 900mV 0C Corner... 0 sec",
         "AUTO DELAY CHAIN: call TAN for Core-to-Pin edges, TH slack, Fast 900mV 0C Corner... 0 sec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup_line);
        open(DEV_FAMILY_OBDANA);
        cfg_set_on("debug_msg");
        // Start and end both read 7, which gives the "0 sec" in the expected lines.
        gen_set_clock([] { return 7.0; });
        FITCC_TDC_UTILITY* utility = env()->get_tdc_utility_or_create_if_necessary(
            FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, false, false, true, false, nullptr, false, false);
        ASSERT_NE(utility, nullptr);
        make_optimiser();
        ASSERT_EQ(probe().num_corners(), 3);
        probe().set_hold_time(c.hold);
        msg_clear_debug_lines();
        probe().analyse_corner(c.corner, c.group, utility);
        EXPECT_TRUE(has_line(c.setup_line));
        EXPECT_EQ(has_line(c.hold_line), c.hold);
        // The next round opens the environment again, and the optimiser is built on the current
        // one.
        close_optimiser();
    }
}

TEST_F(TavroAutoDelayChainRun, TimeFileIsAppendedWithoutLineEnd) {
    open_auto(DEV_FAMILY_OBDANA);
    gen_set_clock([] { return 1000.0; });
    cfg_set_on("tavro_write_auto_delay_chain_time_file");
    const std::filesystem::path before = std::filesystem::current_path();
    // The time file has a relative name, so it lands in the current folder.
    std::filesystem::current_path(test_temp_folder());
    // Runs append to the file, so a leftover one would add its text in front.
    std::filesystem::remove("auto_delay_time");
    for (int run = 0; run < 2; ++run) EXPECT_TRUE(make_optimiser().work_new());
    std::ifstream file("auto_delay_time");
    std::stringstream text;
    text << file.rdbuf();
    // Each run adds 1000 - 1000 = 0.00, and the second text follows the first directly.
    EXPECT_EQ(text.str(), "Time spent in AUTO DELAY CHAIN: 0.00Time spent in AUTO DELAY CHAIN: 0.00");
    std::filesystem::remove("auto_delay_time");
    std::filesystem::current_path(before);
}

}  // namespace
