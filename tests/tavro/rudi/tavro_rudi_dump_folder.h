#pragma once
// Runs a blackboxing test in a fresh working folder of its own, where the numbered dumps land.
#include "tavro_run_reset.h"
#include "test_support.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_a2c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

struct RUDI_DUMP_FOLDER_TEST : testing::Test {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path folder = test_temp_folder() / testing::UnitTest::GetInstance()->current_test_info()->name();

    void SetUp() override {
        cfg_set_on("debug_msg");
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        A2C_INTERFACE::destroy_instance();
        tavro_close_run_and_reset_state();
    }
    // The names of the files written so far, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
