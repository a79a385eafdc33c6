// Whole-file output: a written file replaces the old one at once; every failure keeps the old
// file, leaves no temporary file behind and is a warning naming the path and the reason.
#include "file_size_limit.h"
#include "frame/tavro_file_messages.h"
#include "frame/tavro_output_file.h"
#include "test_support.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The tests compare the complete list of messages, so the shared default report is emptied on both
// sides of a test. A message left behind by another test would break those comparisons.
class TavroOutputFile : public testing::Test {
protected:
    void SetUp() override { msg_get_default_report()->clear(); }
    void TearDown() override { msg_get_default_report()->clear(); }

    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, the same as an empty file.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Checks the severity of each record while collecting, so a test that compares the texts also
    // proves that they are warnings.
    static std::vector<std::string> texts() {
        std::vector<std::string> found;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) {
            EXPECT_EQ(record.severity, MSG_SEVERITY::WARNING);
            found.push_back(record.text);
        }
        return found;
    }
    // The text is captured by value: the callers pass temporaries, and the writer runs after the
    // parameter's own scope has ended.
    static TAVRO_OUTPUT_WRITER text_writer(const std::string& text) {
        return [text](std::ostream& out) { out << text; };
    }
    // A fresh folder holding only "old.txt" with the text "old".
    static fs::path folder_with_old_file(const std::string& name) {
        const fs::path folder = test_temp_folder() / name;
        fs::create_directories(folder);
        // The unnamed stream is destroyed at the end of this statement, so "old" is on disk before
        // the test goes on.
        std::ofstream(folder / "old.txt") << "old";
        return folder;
    }
    // Counts the direct entries of the folder, so a temporary file left beside the target raises
    // the number.
    static size_t entries_in(const fs::path& folder) {
        return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

TEST_F(TavroOutputFile, WritesTheWholeTextOverTheOldFile) {
    const fs::path folder = folder_with_old_file("written");
    const std::string large(300000, 'x');  // more than one buffer
    EXPECT_TRUE(tavro_write_output_file((folder / "old.txt").string(), text_writer(large)));
    EXPECT_TRUE(tavro_write_output_file((folder / "new.txt").string(), text_writer("new")));
    EXPECT_EQ(contents(folder / "old.txt"), large);
    EXPECT_EQ(contents(folder / "new.txt"), "new");
    EXPECT_EQ(entries_in(folder), 2u) << "no temporary file is left";
    EXPECT_TRUE(texts().empty());
}

TEST_F(TavroOutputFile, ANameThatCannotTakeAFileIsRefusedAndNothingIsLeft) {
    const fs::path folder = folder_with_old_file("refused");
    fs::create_directory(folder / "sub");
    // Opening a pipe for writing blocks while nobody reads it, so the refusal has to come from the
    // file type, before such an open.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {folder / "sub", "it is a folder"},
        {folder / "pipe", "it is not a regular file"},
        {folder / "missing" / "file.txt", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The report is emptied for each case because the check below expects exactly one message.
        msg_get_default_report()->clear();
        EXPECT_FALSE(tavro_write_output_file(c.path.string(), text_writer("text")));
        EXPECT_EQ(texts(), std::vector<std::string>{"Cannot write file " + c.path.string() + ": " + c.reason});
    }
    EXPECT_TRUE(fs::is_directory(folder / "sub"));
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    // The three entries are old.txt, sub and pipe.
    EXPECT_EQ(entries_in(folder), 3u);
}

// A file-size limit fails the writes as a full disk does.
TEST_F(TavroOutputFile, AFailedWriteKeepsTheOldFile) {
    const fs::path folder = folder_with_old_file("full");
    const std::string path = (folder / "old.txt").string();
    // Starts as true, so the false expected below can come only from the call itself.
    bool written = true;
    // 200000 characters against a limit of 1000 make the write fail part way. The result comes
    // back through the captured reference, apart from the helper's own return value.
    ASSERT_TRUE(with_file_size_limit(1000, [&] { written = tavro_write_output_file(path, text_writer(std::string(200000, 'x'))); }));

    EXPECT_FALSE(written);
    EXPECT_EQ(texts(), std::vector<std::string>{"Cannot write file " + path + ": File too large"});
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries_in(folder), 1u);
}

// Pins the exact wording and severity per problem; "p" and "r" take the places of path and reason.
// Of the three, the state that cannot be loaded is the one error.
TEST(TavroFileMessages, TextsAndSeverities) {
    const struct {
        TAVRO_FILE_PROBLEM problem;
        MSG_SEVERITY severity;
        const char* text;
    } required[] = {
        {TAVRO_FILE_PROBLEM::NOT_WRITTEN, MSG_SEVERITY::WARNING, "Cannot write file p: r"},
        {TAVRO_FILE_PROBLEM::STATE_NOT_LOADED, MSG_SEVERITY::ERROR, "Cannot load the fitter state from p: r"},
        {TAVRO_FILE_PROBLEM::SCRIPT_NOT_SOURCED, MSG_SEVERITY::WARNING, "Tcl script p is not sourced: r"},
    };
    for (const auto& c : required) {
        msg_get_default_report()->clear();
        tavro_post_file_problem(c.problem, "p", "r");
        const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
        // Must stop the test on a mismatch, since the next lines index the first record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, c.severity);
        EXPECT_EQ(records[0].text, c.text);
    }
    // This test has no fixture to clear the report, so it removes the last case's message itself.
    msg_get_default_report()->clear();
}

}  // namespace
