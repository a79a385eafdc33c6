/*
 * Checks a table of named settings that is filled by set calls, by name=value assignments and by
 * INI files, and read through typed getters. CFG_INI_BOOL and CFG_INI_INT objects register a
 * default under a name. Unreadable values and malformed lines go to the default message report,
 * which the tests read back for counts and texts. The last test covers names that were assigned
 * but that nothing registers or reads, and the suggestion of a close known name.
 */
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(CfgIni, LookUpOrderIsSetValueThenCallDefaultThenObjectDefault) {
    CFG_INI_BOOL object("cfg_test_switch", true);
    EXPECT_TRUE(cfg_is_on("cfg_test_switch"));          // object default
    EXPECT_FALSE(cfg_is_on("cfg_test_switch", false));  // call default wins over the object's
    cfg_set_off("cfg_test_switch");
    EXPECT_FALSE(cfg_is_on("cfg_test_switch", true));
    cfg_set_value("cfg_test_switch", "");  // empty unsets
    EXPECT_FALSE(cfg_is_set("cfg_test_switch"));
    // With the set value gone, the object gives the true it registered, not the off that was set
    // last.
    EXPECT_TRUE(object.value());
    EXPECT_FALSE(cfg_is_on("cfg_never_registered"));
    EXPECT_EQ(cfg_get_value("cfg_never_registered"), "");
}

TEST(CfgIni, TypedValuesParse) {
    struct CASE { const char* text; bool on; int number; double real; };
    // The getters below get 7 and 1.5 as call defaults, so a 7 or 1.5 in a row means the text
    // could not be read as that type: 2.25 is a double but not an int, so its number is 7.
    const CASE cases[] = {
        {"on", true, 7, 1.5}, {"TRUE", true, 7, 1.5}, {"1", true, 1, 1.0}, {"off", false, 7, 1.5},
        {"0", false, 0, 0.0}, {"-12", false, -12, -12.0}, {"2.25", false, 7, 2.25},
    };
    for (const CASE& c : cases) {
        cfg_set_value("cfg_test_value", c.text);
        EXPECT_EQ(cfg_is_on("cfg_test_value", false), c.on) << c.text;
        EXPECT_EQ(cfg_get_int_value("cfg_test_value", 7), c.number) << c.text;
        EXPECT_DOUBLE_EQ(cfg_get_double_value("cfg_test_value", 1.5), c.real) << c.text;
        EXPECT_EQ(cfg_get_value("cfg_test_value"), c.text);
    }
}

TEST(CfgIni, UnreadableValueUsesDefaultAndWarnsOnce) {
    CFG_INI_INT object("cfg_test_count", 4);
    cfg_set_value("cfg_test_count", "many");
    EXPECT_EQ(cfg_get_int_value("cfg_test_count"), 4);
    // This read meets the same unreadable text as the one above, yet the report holds a single
    // warning for both.
    EXPECT_EQ(object.value(), 4);
    EXPECT_EQ(msg_get_default_report()->get_warning_count(), 1);
}

TEST(CfgIni, TwoObjectsMayShareAKey) {
    auto first = std::make_unique<CFG_INI_INT>("cfg_test_shared", 3);
    CFG_INI_INT second("cfg_test_shared", 3);
    // The value is kept under the key and not in either object, so both see 9.
    cfg_set_int_value("cfg_test_shared", 9);
    EXPECT_EQ(first->value(), 9);
    EXPECT_EQ(second.value(), 9);
    first.reset();
    cfg_set_value("cfg_test_shared", "");
    EXPECT_EQ(second.value(), 3);  // the remaining object still registers the default
}

TEST(CfgIni, FileLinesAndMalformedLinesReported) {
    const auto path = std::filesystem::temp_directory_path() / "cfg_ini_test.ini";
    // The temporary stream closes at the end of the statement, so the text is written before the
    // load. The fourth line has no equals sign and the sixth has no name. The comment and the
    // blank line leave no record but still count, which is why the reports say 4 and 6.
    std::ofstream(path) << "# comment\n\nalpha = on\nnot an assignment\nbeta=12\n=x\n";
    ASSERT_TRUE(cfg_load_ini_file(path.string()));
    EXPECT_TRUE(cfg_is_on("alpha"));
    EXPECT_EQ(cfg_get_int_value("beta"), 12);
    const auto records = msg_get_default_report()->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].text.find(path.string() + ":4"), std::string::npos);
    EXPECT_NE(records[1].text.find(path.string() + ":6"), std::string::npos);
    EXPECT_FALSE(cfg_load_ini_file((path.string() + ".missing")));
    std::filesystem::remove(path);
}

// A file that is no regular file is never opened (a pipe would block); a line without an end
// cannot take the memory; a flood of bad lines is named a few times, then counted.
TEST(CfgIni, FilesThatCannotBeReadAreRefused) {
    const auto folder = std::filesystem::temp_directory_path() / ("cfg_ini_files_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    // The value alone is as long as the limit, so the five bytes of name= carry the line past it.
    std::ofstream(folder / "long.ini") << "name=" << std::string(FIO_MAX_LINE_BYTES, 'v') << "\n";
    const struct {
        std::filesystem::path path;
        std::string warning;  // empty: none
    } cases[] = {
        {folder / "sub", ""},
        {folder / "pipe", ""},
        {"/dev/zero", ""},
        {folder / "long.ini", "INI line " + (folder / "long.ini").string() + ":1 is longer than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        // The report gathers across loads, so it is emptied to make the records below belong to
        // this path alone.
        msg_get_default_report()->clear();
        EXPECT_FALSE(cfg_load_ini_file(c.path.string())) << c.path;
        const auto records = msg_get_default_report()->records();
        EXPECT_EQ(records.empty() ? std::string() : records[0].text, c.warning);
        EXPECT_LE(records.size(), 1u);
    }

    std::ofstream flood(folder / "flood.ini");
    for (int i = 0; i < 25; ++i) flood << "not a line\n";
    // Closing flushes the stream; without it the load could find some or all of the lines still in
    // the buffer.
    flood.close();
    msg_get_default_report()->clear();
    EXPECT_TRUE(cfg_load_ini_file((folder / "flood.ini").string()));
    const auto records = msg_get_default_report()->records();
    // Twenty lines are named one by one and the other 25 - 20 = 5 share a closing record, which
    // makes 21. The load still returned true, since malformed lines are skipped and do not fail
    // the file.
    ASSERT_EQ(records.size(), 21u);
    EXPECT_EQ(records[19].text, "Ignored malformed INI line " + (folder / "flood.ini").string() + ":20: not a line");
    EXPECT_EQ(records[20].text, "Ignored 5 more malformed INI lines in " + (folder / "flood.ini").string());
    msg_get_default_report()->clear();
    std::filesystem::remove_all(folder);
}

TEST(CfgIni, ByteOrderMarkBeforeTheFirstNameIsSkipped) {
    const auto path = std::filesystem::temp_directory_path() / "cfg_ini_bom_test.ini";
    // The letter after the last escape matters: a hex escape takes in all hex digits that follow,
    // so a name starting with a to f would be drawn into it, while g ends it.
    std::ofstream(path) << "\xEF\xBB\xBFgamma=on\n";
    ASSERT_TRUE(cfg_load_ini_file(path.string()));
    EXPECT_TRUE(cfg_is_on("gamma"));
    EXPECT_EQ(msg_get_default_report()->get_warning_count(), 0);
    std::filesystem::remove(path);
}

TEST(CfgIni, NamesThatNothingRegistersOrReadsAreUnknown) {
    CFG_INI_BOOL object("cfg_test_registered", false);
    for (const char* name : {"cfg_test_registered", "cfg_test_read", "cfg_test_unread", "CFG_TEST_READ"})
        ASSERT_TRUE(cfg_apply_assignment(std::string(name) + "=on"));
    cfg_set_on("cfg_test_set_by_the_program");  // for a reader elsewhere: not the user's doing
    EXPECT_TRUE(cfg_is_on("cfg_test_read", false));
    // A name is known once an object registers it or a getter asks for it, so the read above has
    // to come first. Case counts, which leaves CFG_TEST_READ unknown although cfg_test_read was
    // read. The list does not follow the order of assignment: the capitals come before the small
    // letters.
    EXPECT_EQ(cfg_unknown_names(), (std::vector<std::string>{"CFG_TEST_READ", "cfg_test_unread"}));
    const struct {
        const char* name;
        const char* closest;
    } spellings[] = {
        {"CFG_TEST_READ", "cfg_test_read"},       // case only
        {"cfg_tset_read", "cfg_test_read"},       // two letters swapped
        {"cfg_test_registred", "cfg_test_registered"},
        {"cfg_test_unread", "cfg_test_read"},     // two letters removed
        {"something_else", ""},
    };
    // Suggestions come from known names only: cfg_test_unread was assigned, yet it gets
    // cfg_test_read and not itself.
    for (const auto& s : spellings) EXPECT_EQ(cfg_close_name(s.name), s.closest) << s.name;
    EXPECT_EQ(cfg_close_name(std::string(1 << 20, 'c')), "") << "a name of a megabyte is compared with no name";
}

}  // namespace
