// The fitter API's trace: packet bytes, the buffer, and writing it to the trace file.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fit/fit_trace.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using BYTES = std::vector<uint8_t>;

BYTES file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class FitTrace : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "fit_trace_test";
    std::filesystem::path file = dir / "trace.bin";
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        cfg_clear_values();
        std::filesystem::remove_all(dir);
    }
};

TEST(FitTracePacket, EachFieldIsLittleEndianAtItsWidth) {
    FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::PARTITION);
    EXPECT_EQ(packet.write_uint8(0xab), 1);
    EXPECT_EQ(packet.write_uint16(0x1234), 2);
    EXPECT_EQ(packet.write_int16(-2), 2);
    EXPECT_EQ(packet.write_uint32(0x01020304), 4);
    EXPECT_EQ(packet.write_float(-1.0f), 4);
    EXPECT_EQ(packet.write_string("ab"), 6);
    EXPECT_EQ(packet.write_string(nullptr), 4);
    const BYTES expected{0xab, 0x34, 0x12, 0xfe, 0xff, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0xbf,
                         0x02, 0x00, 0x00, 0x00, 'a',  'b',  0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(packet.bytes(), expected);
    EXPECT_EQ(packet.type(), 19);
}

TEST_F(FitTrace, DisabledTraceBuffersNothing) {
    for (const char* value : std::initializer_list<const char*>{"", nullptr}) {
        if (value) cfg_set_value("fit_trace_file", value);
        FIT::TRACE trace;
        EXPECT_FALSE(trace.enabled());
        trace.start();
        EXPECT_TRUE(trace.started());
        trace.phase("Partitioning");
        FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::DEVICE);
        packet.write_uint8(1);
        trace.write_packet(packet);
        EXPECT_TRUE(trace.buffered().empty());
        trace.stop();
        EXPECT_FALSE(trace.started());
    }
}

TEST_F(FitTrace, PhasesAndPacketsAreBufferedRecordsAndFlushesAppend) {
    cfg_set_value("fit_trace_file", file.string());
    FIT::TRACE trace;
    ASSERT_TRUE(trace.enabled());
    trace.phase("P");
    FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::PLACEMENT);
    packet.write_uint16(7);
    trace.write_packet(packet);
    const BYTES first{0, 0, 1, 0, 0, 0, 'P', 1, 5, 2, 0, 0, 0, 7, 0};
    EXPECT_EQ(trace.buffered(), first);
    trace.flush();
    EXPECT_TRUE(trace.buffered().empty());
    EXPECT_EQ(file_bytes(file), first);
    trace.write_packet(packet);
    trace.flush();
    BYTES both = first;
    both.insert(both.end(), first.begin() + 7, first.end());
    EXPECT_EQ(file_bytes(file), both);
}

TEST_F(FitTrace, StoppingWritesWhatTheStageTraced) {
    cfg_set_value("fit_trace_file", file.string());
    FIT::TRACE trace;
    trace.start();
    trace.phase("P");
    const BYTES traced = trace.buffered();
    trace.stop();
    EXPECT_TRUE(trace.buffered().empty());
    EXPECT_EQ(file_bytes(file), traced);
}

TEST_F(FitTrace, UnwritableFileKeepsTheBuffer) {
    const std::string unwritable = (dir / "missing" / "trace.bin").string();
    cfg_set_value("fit_trace_file", unwritable);
    cfg_set_on("debug_msg");
    msg_initialize();
    msg_clear_debug_lines();
    FIT::TRACE trace;
    trace.phase("P");
    const BYTES kept = trace.buffered();
    ASSERT_FALSE(kept.empty());
    trace.flush();
    EXPECT_EQ(debug_text(), "Could not write file " + unwritable + "\n");
    EXPECT_EQ(trace.buffered(), kept);
    // The next flush to a writable file writes what was kept.
    cfg_set_value("fit_trace_file", file.string());
    trace.flush();
    EXPECT_EQ(file_bytes(file), kept);
}

// A trace that cannot be written is a warning naming the file and why, once while the same file
// keeps failing; a device or a pipe is never written.
TEST_F(FitTrace, UnwritableFileIsAWarningOnce) {
    std::filesystem::create_directories(dir / "sub");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/dev/full", "it is not a regular file"},
        {(dir / "sub").string(), "it is a folder"},
        {(dir / "missing" / "trace.bin").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        msg_get_default_report()->clear();
        cfg_set_value("fit_trace_file", c.path);
        FIT::TRACE trace;
        trace.phase("P");
        trace.flush();
        trace.phase("Q");
        trace.flush();
        const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
        ASSERT_EQ(records.size(), 1u) << c.path;
        EXPECT_EQ(records[0].severity, MSG_SEVERITY::WARNING);
        EXPECT_EQ(records[0].text, "Cannot write file " + c.path + ": " + c.reason);
    }
    msg_get_default_report()->clear();
}

}  // namespace
