#pragma once
// The timing tamer's tests on a routed design (the built-in design unless `open_run` opens
// another): its clocks constrained, the
// timing-driven-compile utility made, the design routed, debug output on, the journal empty, and a folder of the test's own as the
// current folder (the files the tamer reads and writes live there).
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_route_fixture.h"
#include "test_support.h"
#include "tsm/tsm_sta_constraints.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class TAVRO_IRTT_FIXTURE : public TAVRO_ROUTE_FIXTURE {
protected:
    // Opens the placed run of the design under test.
    virtual void open_run() { open_placed_run(DEV_FAMILY_PELKOR); }
    void SetUp() override {
        open_run();
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& clock : design->clocks) clocks.push_back({clock.name, clock.driver_id, clock.period_ps});
        ASSERT_TRUE(sta_set_clock_constraints(clocks));
        FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5,
                                                                     false, false, false, false, nullptr, false, false);
        ASSERT_TRUE(tavro_route());
        folder = test_temp_folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
        previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
        journal_clear();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_folder);
        cfg_clear_values();
        TAVRO_ROUTE_FIXTURE::TearDown();
    }

    std::string routing_text() const {
        std::ostringstream text;
        routing().debug_dump(text, CDB_RE_ROUTING_ZIPI_SKIP{});
        return text.str();
    }
    std::set<std::string> files_written() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
        return names;
    }
    static bool printed(const std::string& text) { return debug_text().find(text) != std::string::npos; }

    std::filesystem::path folder;
    std::filesystem::path previous_folder;
};
