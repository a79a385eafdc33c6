#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "test_support.h"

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
        gen_set_clock({});
        TAVRO_AUTO_DELAY_CHAIN_FIXTURE::TearDown();
    }
    bool has_line(const std::string& text) const {
        const std::vector<std::string> lines = debug_lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

// Without pin edges the run asks for the timing utility, analyses once, builds nothing and
// closes the accessories last.
TEST_F(TavroAutoDelayChainRun, WithoutIoEdgesNothingIsAnalysedPerCorner) {
    open_auto(DEV_FAMILY_OBDANA);
    set_project_option(967, "on");
    cfg_set_on("debug_msg");
    gen_set_clock([] { return 50.0; });
    TAVRO_AUTO_DELAY_CHAIN_OP& optimiser = make_optimiser();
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

TEST_F(TavroAutoDelayChainRun, TimeFileIsAppendedWithoutLineEnd) {
    open_auto(DEV_FAMILY_OBDANA);
    gen_set_clock([] { return 1000.0; });
    cfg_set_on("tavro_write_auto_delay_chain_time_file");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(test_temp_folder());
    std::filesystem::remove("auto_delay_time");
    for (int run = 0; run < 2; ++run) EXPECT_TRUE(make_optimiser().work_new());
    std::ifstream file("auto_delay_time");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "Time spent in AUTO DELAY CHAIN: 0.00Time spent in AUTO DELAY CHAIN: 0.00");
    std::filesystem::remove("auto_delay_time");
    std::filesystem::current_path(before);
}

}  // namespace
