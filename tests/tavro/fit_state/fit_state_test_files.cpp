// Files of the state tests, in a folder of the running test.
#include "fit_state_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// The folder is named after suite and test, so equal file names in different tests do not collide.
// It is created on the way; the file is not.
std::string temp_path(const std::string& name) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        test_temp_folder() / (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// Binary mode keeps line endings unchanged; a file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces existing content; the temporary stream closes when the statement ends.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
