/*
 * Checks how the vorlig file streams open, fail, share and write files, mainly through the stream
 * state and the bytes on disk. The fixture gives each test a folder of its own and removes it
 * afterwards. Written files are mostly read back with a plain std::ifstream, so a fault in the
 * tested reader cannot hide one in the writer. A writer has to be closed or flushed before its
 * file is read.
 */
#include "frame/tavro_file_streams.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

namespace {

constexpr int SHARE_ALL = 64;
namespace fs = std::filesystem;

class TavroFileStreams : public testing::Test {
protected:
    void SetUp() override {
        m_previous_directory = fs::current_path();
        m_directory = test_temp_folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test has a slash in its name, as in
        // SetsFailbitWithoutThrowing/MissingFile, so more than one folder level may have to be
        // made.
        fs::create_directories(m_directory);
    }
    void TearDown() override {
        // The working directory goes back first; otherwise RelativeNameOpensItsFullPath would
        // leave the process inside a folder that is being deleted.
        fs::current_path(m_previous_directory);
        fs::remove_all(m_directory);
    }
    std::string path(const char* name) const { return (m_directory / name).string(); }
    // A file that cannot be opened gives an empty string, not an error.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_directory;
    fs::path m_previous_directory;
};

TEST_F(TavroFileStreams, RelativeNameOpensItsFullPath) {
    fs::current_path(m_directory);
    {
        // The inner block destroys the stream, which writes out its buffer before the file is
        // read.
        std::vorlig_ofstream out;
        out.open("relative.txt", std::ios::out, SHARE_ALL);
        ASSERT_TRUE(out.good());
        out << "line\n";
    }
    EXPECT_EQ(contents(path("relative.txt")), "line\n");
    // The mode is 0, yet the stream must still open for reading.
    std::vorlig_ifstream in("relative.txt", 0, SHARE_ALL);
    std::string word;
    EXPECT_TRUE(in >> word);
    EXPECT_EQ(word, "line");
}

TEST_F(TavroFileStreams, SecondOpenKeepsTheFirstFileAndTheState) {
    std::vorlig_ofstream out;
    out.open(path("first").c_str(), std::ios::out, SHARE_ALL);
    out << "kept";
    // eofbit serves as a marker: an open that cleared the state or added failbit would change the
    // exact value compared below.
    out.setstate(std::ios::eofbit);
    out.open(path("second").c_str(), std::ios::out, SHARE_ALL);
    EXPECT_EQ(out.rdstate(), std::ios::eofbit);
    EXPECT_FALSE(fs::exists(path("second")));
    out.close();
    EXPECT_EQ(contents(path("first")), "kept");
}

TEST_F(TavroFileStreams, FailedOpenOnlySetsFailbitAndALaterOpenClearsIt) {
    std::vorlig_ofstream out;
    out.open(path("missing/dir/file").c_str(), std::ios::out, SHARE_ALL);
    // The exact comparison also rules out badbit. The write that follows has no effect, because
    // the stream is in a failed state.
    EXPECT_EQ(out.rdstate(), std::ios::failbit);
    out << "dropped";
    out.open(path("file").c_str(), std::ios::out, SHARE_ALL);
    EXPECT_TRUE(out.good());
}

// The path is a function because the test's folder is not known until SetUp has run, long after
// the cases are registered.
struct FAILED_INPUT_CASE {
    const char* name;
    std::function<std::string(const std::string& directory)> path;
};
void PrintTo(const FAILED_INPUT_CASE& c, std::ostream* out) { *out << c.name; }

class TavroFailedInput : public TavroFileStreams, public testing::WithParamInterface<FAILED_INPUT_CASE> {};

TEST_P(TavroFailedInput, SetsFailbitWithoutThrowing) {
    const std::string file = GetParam().path(m_directory.string());
    // An empty path stands for the null name, since the case function can return nothing but a
    // string.
    std::vorlig_ifstream in(file.empty() ? nullptr : file.c_str(), std::ios::binary, SHARE_ALL);
    EXPECT_EQ(in.rdstate(), std::ios::failbit);
    EXPECT_FALSE(in.rdbuf()->is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TavroFailedInput,
    testing::Values(FAILED_INPUT_CASE{"MissingFile", [](const std::string& dir) { return dir + "/absent"; }},
                    FAILED_INPUT_CASE{"MissingDirectory", [](const std::string& dir) { return dir + "/no/file"; }},
                    FAILED_INPUT_CASE{"NullName", [](const std::string&) { return std::string(); }}),
    [](const testing::TestParamInfo<FAILED_INPUT_CASE>& info) { return std::string(info.param.name); });

TEST_F(TavroFileStreams, BinaryModeIsByteExact) {
    // The length is given because of the zero byte: without it the string would end after "a\r\n",
    // three bytes instead of seven.
    const std::string bytes("a\r\n\0\x1a\xff\n", 7);
    {
        std::vorlig_ofstream out;
        out.open(path("state.bin").c_str(), std::ios::out | std::ios::binary, SHARE_ALL);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::vorlig_ifstream in(path("state.bin").c_str(), std::ios::binary, SHARE_ALL);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

TEST_F(TavroFileStreams, OthersMayReadAndWriteAnOpenFile) {
    std::vorlig_ofstream out;
    out.open(path("shared").c_str(), std::ios::out, SHARE_ALL);
    // The stream stays open, so without the flush the text could still sit in its buffer when the
    // file is read.
    out << "module" << std::flush;
    EXPECT_EQ(contents(path("shared")), "module");
    std::ofstream other(path("shared"), std::ios::app);
    EXPECT_TRUE(other << "+other" << std::flush);
    EXPECT_EQ(contents(path("shared")), "module+other");
}

}  // namespace
