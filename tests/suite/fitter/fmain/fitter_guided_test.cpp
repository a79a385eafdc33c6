// The guided placement hints reader: good files fill the placement, bad files change nothing and
// say which line is wrong.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "fitter/fmain/fitter_guided.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Exercises the hints reader with real files on disk: a test writes hint text, names the file in
// the configuration, calls the reader and looks at the placement and the last message in the
// default report. The state is a 4 by 3 grid with nodes 0, 2 and 5. The file must be written and
// named before the read, because the reader takes its path from the configuration. The 99 in the
// starting placement shows whether anything was written.
class FitterGuided : public testing::Test {
protected:
    void SetUp() override {
        state.device.nx = 4;
        state.device.ny = 3;
        state.netlist.nodes = {FIT::NODE_ID(0), FIT::NODE_ID(2), FIT::NODE_ID(5)};
        untouched.nx = 99;
        msg_get_default_report()->clear();
    }
    // The configuration values and the default report outlive the fixture, so both are cleared
    // here. Removing the file does no harm in a test that never wrote one.
    void TearDown() override {
        std::remove(path.c_str());
        cfg_clear_values();
        msg_get_default_report()->clear();
    }
    void write_hints(const std::string& text) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the reader opens it.
        std::ofstream(path) << text;
        cfg_set_value("guided_placement_hints_file", path);
    }
    std::string last_message() const {
        const auto records = msg_get_default_report()->records();
        return records.empty() ? "" : records.back().text;
    }

    // One file per test: the tests run as separate processes at the same time.
    const std::string path =
        testing::TempDir() + "fitter_guided_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    FIT::STATE state;
    FIT::PLACEMENT untouched;
};

TEST_F(FitterGuided, GoodFileGivesEachHintedNodeItsTile) {
    // Covers a comment, a blank line, leading spaces and a carriage return before the line feed.
    write_hints("# hints\n\n2 1 2 0\n  5 3 0 7\r\n");
    FIT::PLACEMENT hints = untouched;
    ASSERT_TRUE(GUIDED().read_hints_from_file(state, hints));
    EXPECT_EQ(hints.nx, 4);
    EXPECT_EQ(hints.ny, 3);
    const FIT::LOC_BASE<short> unplaced{FIT::UNPLACED, FIT::UNPLACED, 0};
    // The vector is indexed by node id, so ids 0 to 5 need six entries. Node 0, which has no hint,
    // and ids 1, 3 and 4, which are not in the netlist, look alike.
    EXPECT_EQ(hints.locations, (std::vector<FIT::LOC_BASE<short>>{unplaced, unplaced, {1, 2, 0}, unplaced, unplaced, {3, 0, 7}}));
    EXPECT_EQ(last_message(), "");
}

TEST_F(FitterGuided, NoFileNamedLeavesThePlacementAlone) {
    FIT::PLACEMENT hints = untouched;
    EXPECT_TRUE(GUIDED().read_hints_from_file(state, hints));
    EXPECT_EQ(hints.nx, 99);
}

TEST_F(FitterGuided, BadFilesChangeNothingAndNameTheFault) {
    struct CASE {
        const char* text;
        const char* fault;
    };
    const CASE cases[] = {
        {"2 1 2\n", "line 1: expected a node id, x, y and z"},
        {"2 1 2 0 9\n", "line 1: expected a node id, x, y and z"},
        {"0 0 0 0\n2 1x 2 0\n", "line 2: \"1x\" is not a whole number"},
        {"2 1 2 99999999999999999999\n", "line 1: \"99999999999999999999\" is not a whole number"},
        {"3 1 1 0\n", "line 1: node 3 is not in the netlist"},
        {"-2 1 1 0\n", "line 1: node -2 is not in the netlist"},
        {"4294967298 1 1 0\n", "line 1: node 4294967298 is not in the netlist"},  // 2 in 32 bits
        {"2 4 0 0\n", "line 1: tile (4, 0) is outside the device grid"},
        {"2 0 -1 0\n", "line 1: tile (0, -1) is outside the device grid"},
        {"2 0 0 32767\n", "line 1: z 32767 is out of range"},
        {"2 0 0 0\n# again\n2 1 1 0\n", "line 3: the node has a hint already"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        write_hints(c.text);
        FIT::PLACEMENT hints = untouched;
        EXPECT_FALSE(GUIDED().read_hints_from_file(state, hints));
        EXPECT_EQ(hints.nx, 99) << "nothing written";
        EXPECT_TRUE(hints.locations.empty());
        EXPECT_EQ(last_message(), "Guided placement hints file " + path + " is not used: " + c.fault);
    }
}

// What is not a regular file is refused without being opened: a named pipe would block the read.
TEST_F(FitterGuided, NamesOfNoRegularFileAreRefusedUnopened) {
    const std::string pipe = path + ".pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* fault;
    } cases[] = {
        {path + ".missing", "it does not exist"},
        {testing::TempDir(), "it is a folder"},
        {pipe, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        cfg_set_value("guided_placement_hints_file", c.path);
        FIT::PLACEMENT hints = untouched;
        EXPECT_FALSE(GUIDED().read_hints_from_file(state, hints));
        EXPECT_EQ(last_message(), "Guided placement hints file " + c.path + " is not used: " + c.fault);
    }
    // TearDown removes only the fixture's own path, so the pipe has to go here.
    std::remove(pipe.c_str());
}

}  // namespace
