// The cuts file: each kind of line, the numbers that do not fit, repeated keys, the counts and
// the missing file.
#include "ccl/ccl_cfg_ini.h"
#include "partitioner/tavro_part_cuts_reader.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using CUT = PARTITIONER::PROBLEM::CUT;
using LINE = TAVRO_CUTS_FILE_LINE;

// The expected priority is the last number of the line plus one, so "X 120 7 3" gives 4; the
// middle number shows up in neither the cut nor its details. X becomes 2 in the cut's second
// member and Y becomes 1. The same plus one sets the upper limit: 2147483646 still gives
// 2147483647, while 2147483647 has no int successor and leaves the line unparsed.
TEST(TavroPartCutsFile, LinesByKind) {
    const struct {
        const char* line;
        LINE::KIND kind;
        CUT cut;
        int priority;
    } cases[] = {
        {"X 120 7 3", LINE::CUT, {120, 2}, 4},
        {"Y 40 0 0", LINE::CUT, {40, 1}, 1},
        {"x 10 0 1", LINE::UNPARSED, {}, 0},
        {"/X 1 0 1", LINE::COMMENT, {}, 0},
        {"//X 1 0 1", LINE::COMMENT, {}, 0},
        {"foo X 3 0 1 bar", LINE::CUT, {3, 2}, 2},
        {"  Y 5 1 2\r", LINE::CUT, {5, 1}, 3},
        {"X 99999999999 0 1", LINE::UNPARSED, {}, 0},
        {"Y 1 0 2147483647", LINE::UNPARSED, {}, 0},
        {"Y 1 0 2147483646", LINE::CUT, {1, 1}, 2147483647},
        {"X 1 0", LINE::UNPARSED, {}, 0},
        {"", LINE::EMPTY, {}, 0},
    };
    const TAVRO_CUTS_FILE_READER reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LINE line = reader.classify(c.line);
        EXPECT_EQ(line.kind, c.kind);
        // The empty cut and the 0 in the rows of other kinds are fillers that are not compared.
        if (c.kind != LINE::CUT) continue;
        EXPECT_EQ(line.cut, c.cut);
        EXPECT_EQ(line.details, (PARTITIONER::PROBLEM::CUT_DETAILS{-1, 0, 0.0, c.priority, true}));
    }
}

TEST(TavroPartCutsFile, LaterLinesReplaceAndCountsAddUp) {
    const TAVRO_CUTS_FILE_READER reader;
    PARTITIONER::PROBLEM::CUT_TABLE cuts;
    // Six lines: three cuts, a comment, a blank and a bad one. The blank line enters no count, so
    // the counts add up to 5. Both X 4 lines count as parsed although they share one key, which
    // leaves two table entries; the later line wins with 6 + 1 = 7.
    std::istringstream in("X 4 0 1\n// note\n\nbad\nX 4 0 6\nY 2 0 0\n");
    const TAVRO_CUTS_FILE_COUNTS counts = reader.read(in, cuts, {});
    EXPECT_EQ(counts.comments, 1);
    EXPECT_EQ(counts.errors, 1);
    EXPECT_EQ(counts.parsed, 3);
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts.at(CUT{4, 2}).priority, 7);

    // The same reader and the already filled table are used again, so zeros here also show that
    // the counts start afresh with each read.
    std::istringstream empty_lines("\n\n\n");
    const TAVRO_CUTS_FILE_COUNTS none = reader.read(empty_lines, cuts, {});
    EXPECT_EQ(none.comments + none.errors + none.parsed, 0);
}

// A separate suite name is needed, because googletest does not allow TEST and TEST_F in one suite.
struct TavroPartCutsFileLoad : PART_TEST {};

TEST_F(TavroPartCutsFileLoad, FileTextsAndAMissingFile) {
    PART_STATE s(2, 2);
    const std::string path = (test_temp_folder() / "cuts.txt").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load reads it.
    std::ofstream(path) << "X 1 0 1\nnonsense\n/Y 1 0 1\n";
    cfg_set_value("tavro_part_cuts_file", path);
    const PART_PROBE part(s.state);
    PARTITIONER::PROBLEM problem;
    // The debug text keeps growing, so the length before the load marks where its own messages
    // begin.
    size_t mark = debug_text().size();
    part.load_cuts_file(problem);
    std::string text = debug_text().substr(mark);
    EXPECT_EQ(problem.get_cuts().size(), 1u);
    EXPECT_NE(text.find("Load cuts file - added cut at X=1, with priority 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Load cuts file - could not parse line: 'nonsense'"), std::string::npos);
    EXPECT_NE(text.find("Load cuts file complete - 1 ignored due to comments; 1 ignored due to errors; 1 parsed"),
              std::string::npos);

    cfg_set_value("tavro_part_cuts_file", path + ".missing");
    const PART_PROBE missing(s.state);
    PARTITIONER::PROBLEM untouched;
    mark = debug_text().size();
    missing.load_cuts_file(untouched);
    text = debug_text().substr(mark);
    EXPECT_TRUE(untouched.get_cuts().empty());
    EXPECT_NE(text.find("Unable to load cuts file: '" + path + ".missing'"), std::string::npos) << text;
    // A missing file ends the load before the summary, so no counts are printed for it.
    EXPECT_EQ(text.find("Load cuts file complete"), std::string::npos);
}

// The partitioning goes on without a file it cannot read, or lines that are not cut statements,
// but a warning says which file and why; a pipe or a device is never opened.
TEST_F(TavroPartCutsFileLoad, AFileThatCannotBeReadAndBadLinesAreWarnings) {
    PART_STATE s(2, 2);
    const std::filesystem::path folder = test_temp_folder() / "cuts_files";
    std::filesystem::create_directories(folder / "sub");
    // The call fails when the pipe already exists, so the folder must be fresh. Opening a pipe
    // that has no writer would block, and reading /dev/zero would not end; a loader that opened
    // either one would hang this test.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::ofstream(folder / "junk.txt") << "X 1 0 1\nnonsense\n\nmore nonsense\n";
    const struct {
        std::string path;
        std::string warning;
        size_t cuts;
    } cases[] = {
        {(folder / "missing.txt").string(), "Cannot read file " + (folder / "missing.txt").string() + ": it does not exist", 0},
        {(folder / "sub").string(), "Cannot read file " + (folder / "sub").string() + ": it is a folder", 0},
        {(folder / "pipe").string(), "Cannot read file " + (folder / "pipe").string() + ": it is not a regular file", 0},
        {"/dev/zero", "Cannot read file /dev/zero: it is not a regular file", 0},
        {(folder / "junk.txt").string(),
         "Ignored lines of file " + (folder / "junk.txt").string() + ": 2 line(s) are not cut statements; the first is line 2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The default report is shared, so it is emptied before each row to make the count of
        // exactly one record hold, and once more after the last row.
        msg_get_default_report()->clear();
        cfg_set_value("tavro_part_cuts_file", c.path);
        const PART_PROBE part(s.state);
        PARTITIONER::PROBLEM problem;
        part.load_cuts_file(problem);
        EXPECT_EQ(problem.get_cuts().size(), c.cuts);
        const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, MSG_SEVERITY::WARNING);
        EXPECT_EQ(records[0].text, c.warning);
    }
    msg_get_default_report()->clear();
}

}  // namespace
