// Appends that leave a file whole or as it was, and lines of outside files read with a bound.
#include "ccl/ccl_fio.h"
#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged. A file that cannot be opened also gives an empty string,
// so an empty result alone does not prove that the file exists.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FioAppend, AppendsOrRefusesWithTheReason) {
    const fs::path folder = fs::temp_directory_path() / ("ccl_fio_append_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "old.bin") << "old";
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    // The append creates a missing file but not a missing parent folder: fresh.bin appears, while
    // missing/x.bin is refused with the system's own text, as is the empty path.
    const struct {
        fs::path path;
        const char* reason;  // empty: appended
        const char* after;   // the file's text afterwards (regular files)
    } cases[] = {
        {folder / "old.bin", "", "old+new"},
        {folder / "fresh.bin", "", "+new"},
        {folder / "sub", "it is a folder", nullptr},
        {folder / "pipe", "it is not a regular file", nullptr},
        {folder / "missing" / "x.bin", "No such file or directory", nullptr},
        {"", "No such file or directory", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fio_append_to_file(c.path, "+new"), c.reason);
        // Null marks the rows without a regular file to read back; opening the pipe here would
        // wait for a writer.
        if (c.after) EXPECT_EQ(contents(c.path), c.after);
    }
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    fs::remove_all(folder);
}

// A file-size limit fails the write as a full disk does: the file keeps none of the bytes.
TEST(FioAppend, AFailedAppendLeavesTheFileAsItWas) {
    const fs::path path = fs::temp_directory_path() / ("ccl_fio_full_" + std::to_string(::getpid()));
    std::ofstream(path) << "old";
    std::string reason;
    // The file already holds 3 bytes, so at most 997 of the 200000 fit under the limit of 1000.
    // Whatever was written before the failure has to be taken out again for the file to read old
    // below.
    ASSERT_TRUE(with_file_size_limit(1000, [&] { reason = fio_append_to_file(path, std::string(200000, 'x')); }));
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(contents(path), "old");
    fs::remove(path);
}

TEST(FioReadLine, LinesUpToTheBound) {
    using LINES = std::vector<std::pair<FIO_LINE, std::string>>;
    // The bound is 4 bytes without the line end: abcd is read whole, while abcde is TOO_LONG and
    // leaves its first four bytes in the line. An empty line is READ with empty text, so END alone
    // tells that the input is over. A final newline adds no extra empty line.
    const struct {
        const char* what;
        std::string text;
        LINES lines;  // what each call reads, up to END
    } cases[] = {
        {"empty text", "", {}},
        {"lines with and without an end", "a\n\nbc", {{FIO_LINE::READ, "a"}, {FIO_LINE::READ, ""}, {FIO_LINE::READ, "bc"}}},
        {"a CR stays", "a\r\n", {{FIO_LINE::READ, "a\r"}}},
        {"a line at the bound", "abcd\nx", {{FIO_LINE::READ, "abcd"}, {FIO_LINE::READ, "x"}}},
        {"a line past the bound ends the reading", "abcde\nx", {{FIO_LINE::TOO_LONG, "abcd"}}},
        {"no line end at all", std::string(100, 'z'), {{FIO_LINE::TOO_LONG, "zzzz"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        LINES read;
        std::string line;
        for (FIO_LINE result; (result = fio_read_line(in, line, 4)) != FIO_LINE::END;) {
            read.emplace_back(result, line);
            // TOO_LONG ends the loop as END does, so the x after abcde is not asked for and that
            // row expects one entry.
            if (result == FIO_LINE::TOO_LONG) break;
        }
        EXPECT_EQ(read, c.lines);
    }
}

}  // namespace
