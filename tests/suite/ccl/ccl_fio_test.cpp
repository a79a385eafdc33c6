/*
 * Checks path handling and file system helpers: making paths absolute, creating folders, opening
 * files, removing trees, and naming why an input or settings file cannot be used. The path tests
 * compare text and need no files, so they are plain tests. The others use a fixture that gives
 * them a real folder under the system's temporary directory, and check the result on disk after
 * each call.
 */
#include "ccl/ccl_fio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh directory of its own for each test, removed afterwards.
class FioTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders. Tests within one process share the name, so the folder is removed first in case
        // an earlier run left something behind.
        m_root = fs::temp_directory_path() / ("ccl_fio_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }
    // Writes the single byte x, which the fopen test reads back. ASSERT_NE needs a function
    // returning void and leaves only this helper when it fails, so the calling test goes on. The
    // parent folder must exist already.
    static void write_file(const fs::path& path) {
        FILE* file = FIO_FILE_SYSTEM::fopen(path, "w");
        ASSERT_NE(file, nullptr) << path;
        std::fputs("x", file);
        std::fclose(file);
    }
    fs::path m_root;
};

TEST(Fio, FullPathIsAbsoluteAndNormal) {
    const std::string cwd = fs::current_path().generic_string();
    struct CASE {
        const char* input;
        std::string expected;
    };
    // The files need not exist. Null and empty input both give an empty path and not the current
    // folder, so a caller can still tell that no path was given.
    const CASE cases[] = {
        {"a/b.txt", cwd + "/a/b.txt"},
        {"./a/../b.txt", cwd + "/b.txt"},
        {"/tmp/x/../y", "/tmp/y"},
        {"", ""},
        {nullptr, ""},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(fio_get_unc_full_path(c.input).generic_string(), c.expected) << (c.input ? c.input : "(null)");
}

TEST(Fio, PathBecomesAbsoluteAgainstItsBase) {
    const std::string cwd = fs::current_path().generic_string();
    struct CASE {
        const char* path;
        const char* base;
        std::string expected;
    };
    // An empty base means the current folder, and a relative base is itself taken from there: out
    // against rel becomes cwd/rel/out. An absolute path ignores the base but is still normalized.
    // A trailing slash is dropped.
    const CASE cases[] = {
        {"out/dir/", "", cwd + "/out/dir"},
        {"out", "/srv/project", "/srv/project/out"},
        {"../out", "/srv/project/", "/srv/out"},
        {"out", "rel", cwd + "/rel/out"},
        {"/abs/./out", "/srv", "/abs/out"},
    };
    for (const CASE& c : cases) {
        FIO_PATH path(c.path);
        EXPECT_TRUE(path.become_absolute(c.base));
        EXPECT_EQ(path.fullpath(), c.expected) << c.path << " against " << c.base;
    }
}

TEST_F(FioTest, CreateMakesParentsAndMkdirOneLevel) {
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(m_root / "a"));
    // Fails because the parent a does not exist yet; mkdir adds one level, while create below
    // makes c, c/d and c/d/e in one call.
    EXPECT_FALSE(FIO_FILE_SYSTEM::mkdir(m_root / "a/b"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir(m_root / "a"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir(m_root / "a"));  // already there
    EXPECT_TRUE(FIO_FILE_SYSTEM::create(m_root / "c/d/e"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists(m_root / "c/d/e"));
    write_file(m_root / "file");
    EXPECT_FALSE(FIO_FILE_SYSTEM::create(m_root / "file"));  // a file is in the way
    EXPECT_FALSE(FIO_FILE_SYSTEM::mkdir(m_root / "file"));
}

TEST_F(FioTest, FopenOpensOrGivesNull) {
    write_file(m_root / "in.txt");
    FILE* file = FIO_FILE_SYSTEM::fopen(m_root / "in.txt", "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);
    EXPECT_EQ(FIO_FILE_SYSTEM::fopen(m_root / "missing.txt", "r"), nullptr);
    EXPECT_EQ(FIO_FILE_SYSTEM::fopen("", "r"), nullptr);
}

TEST_F(FioTest, RemoveRecursivelyRemovesTheTreeAndCounts) {
    ASSERT_TRUE(FIO_FILE_SYSTEM::create(m_root / "stage/sub"));
    write_file(m_root / "stage/a.txt");
    write_file(m_root / "stage/sub/b.txt");
    // Starting at -1 shows that the call really writes the count.
    int removed = -1;
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_recursively(m_root / "stage", {}, &removed));
    // Folders count as well as files: a.txt, sub/b.txt, sub and stage itself make 4.
    EXPECT_EQ(removed, 4);
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(m_root / "stage"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists(m_root));
    // A tree that was never there counts as removed, so cleaning up twice is no error.
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_recursively(m_root / "never_made"));
}

TEST_F(FioTest, RemoveRecursivelyWithFilterKeepsTheRest) {
    ASSERT_TRUE(FIO_FILE_SYSTEM::create(m_root / "stage/sub"));
    write_file(m_root / "stage/a.dump");
    write_file(m_root / "stage/sub/b.dump");
    write_file(m_root / "stage/keep.txt");
    int removed = -1;
    auto dumps = [](const fs::path& path) { return path.extension() == ".dump"; };
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_recursively(m_root / "stage", dumps, &removed));
    // Only the two dump files match. The folder sub stays although it is now empty, because the
    // filter did not accept it either.
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(m_root / "stage/sub/b.dump"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists(m_root / "stage/keep.txt"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists(m_root / "stage/sub"));
}

TEST_F(FioTest, RemoveRecursivelyNeverFollowsLinksNorTakesAnEmptyPath) {
    ASSERT_TRUE(FIO_FILE_SYSTEM::create(m_root / "outside"));
    write_file(m_root / "outside/precious.txt");
    ASSERT_TRUE(FIO_FILE_SYSTEM::create(m_root / "stage"));
    // The link points out of the tree being removed. Following it would delete precious.txt, so
    // the link itself must go and its target stay.
    fs::create_directory_symlink(m_root / "outside", m_root / "stage/link");
    EXPECT_TRUE(FIO_FILE_SYSTEM::remove_recursively(m_root / "stage"));
    EXPECT_TRUE(FIO_FILE_SYSTEM::exists(m_root / "outside/precious.txt"));
    int removed = -1;
    EXPECT_FALSE(FIO_FILE_SYSTEM::remove_recursively("", {}, &removed));
    // The refusal still sets the count, to 0, so a caller does not read an old value.
    EXPECT_EQ(removed, 0);
}

// Input files are judged without opening them: a pipe never blocks the caller.
TEST_F(FioTest, InputAndSettingsFilesThatCannotBeReadAreNamedWithTheReason) {
    write_file(m_root / "in.txt");
    ASSERT_TRUE(FIO_FILE_SYSTEM::create(m_root / "sub"));
    ASSERT_EQ(mkfifo((m_root / "pipe").c_str(), 0600), 0);
    std::ofstream(m_root / "large.ini").close();
    // One byte over the limit is the smallest size that must be refused. Resizing sets the length
    // without the test writing 64 MiB, and it needs the file to exist, hence the empty file made
    // above.
    fs::resize_file(m_root / "large.ini", FIO_MAX_SETTINGS_FILE_BYTES + 1);
    // The two checks differ in the last row alone: the size limit applies to settings files, so
    // the same large file is accepted as plain input.
    const struct {
        fs::path path;
        const char* input_fault;
        const char* settings_fault;
    } cases[] = {
        {m_root / "in.txt", "", ""},
        {m_root / "missing.txt", "it does not exist", "it does not exist"},
        {m_root / "sub", "it is a folder", "it is a folder"},
        {m_root / "pipe", "it is not a regular file", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file", "it is not a regular file"},
        {m_root / "large.ini", "", "it is larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fio_input_file_fault(c.path), c.input_fault) << c.path;
        EXPECT_EQ(fio_settings_file_fault(c.path), c.settings_fault) << c.path;
    }
}

}  // namespace
