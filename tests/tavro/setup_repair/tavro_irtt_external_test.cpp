// The external slack files read line by line: headers, bad rows skipped and counted, number
// forms, repeated keys, a missing file, random bytes; and the criticality an external slack gives.
#include "setup_repair/tavro_irtt_external.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, named after the test, and makes it the current folder. The
// loaders take no path and open their files by fixed names, so this is what points them at the
// test's files and keeps the tests apart.
class TavroIrttExternalFiles : public testing::Test {
protected:
    void SetUp() override {
        folder = test_temp_folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        // Remembered before the change, so that TearDown() can go back and later tests do not
        // start inside this folder.
        previous_folder = fs::current_path();
        fs::current_path(folder);
        // The tests read the loaded and skipped texts from the debug lines.
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
    }
    void TearDown() override {
        fs::current_path(previous_folder);
        cfg_clear_values();
    }
    // Writes the lines (each ended by '\n'), or removes the file for nothing.
    static void write(const char* name, const std::optional<std::string>& text) {
        // Removing first means that nothing to write leaves no file, even when an earlier case
        // wrote one; removing a file that does not exist is no error.
        fs::remove(name);
        // Binary mode keeps "\r\n" and odd bytes as given. The stream is a temporary that closes
        // at the end of the statement, so the file is complete before a loader opens it.
        if (text) std::ofstream(name, std::ios::binary) << *text;
    }
    static bool printed(const std::string& text) { return debug_text().find(text) != std::string::npos; }

    fs::path folder;
    fs::path previous_folder;
};

// Eleven numeric fields after the first.
const std::string SLACK_ROW_REST = ",1,2,-120,4,5,6,7,8,9,10,11";

// A row needs twelve fields; more are ignored and fewer refuse it. The common tail puts -120 in
// the fourth field, the slack, and 11 in the twelfth.
TEST_F(TavroIrttExternalFiles, SlackLines) {
    struct CASE {
        const char* name;
        std::optional<std::string> text;
        // Counts lines, not table entries: the same id twice is 2 rows but leaves one entry.
        int rows, refused;
        uint32_t key;        // looked up when rows > 0
        int32_t slack = -120;
    };
    // The first field is kept as 32 unsigned bits: 2147483905 is 2^31 + 257 and stays as it is, -5
    // wraps to 0xFFFFFFFB, and 99999999999 is refused. The other fields are signed, so 2147483648,
    // one above the largest int, refuses the row.
    const CASE cases[] = {
        {"header, skipped", "tlp_gid,launch_clock_id,anything\n12" + SLACK_ROW_REST + "\n", 1, 0, 12},
        {"header in capitals is a bad row", "TLP_GID,x\n", 0, 1, 0},
        {"blank line", "\n12" + SLACK_ROW_REST + "\n", 1, 1, 12},
        {"first field not a number", "abc" + SLACK_ROW_REST + "\n", 0, 1, 0},
        {"11 fields", "12,1,2,3,4,5,6,7,8,9,10\n", 0, 1, 0},
        {"first field out of range", "99999999999" + SLACK_ROW_REST + "\n", 0, 1, 0},
        {"other field out of range", "12,1,2,3,4,5,6,7,8,9,10,2147483648\n", 0, 1, 0},
        {"CRLF line", "12" + SLACK_ROW_REST + "\r\n", 1, 0, 12},
        {"13 fields", "12" + SLACK_ROW_REST + ",extra\n", 1, 0, 12},
        {"leading white space", " 12" + SLACK_ROW_REST + "\n", 1, 0, 12},
        {"trailing text", "12abc" + SLACK_ROW_REST + "\n", 1, 0, 12},
        {"unsigned id with bit 31", "2147483905" + SLACK_ROW_REST + "\n", 1, 0, 2147483905u},
        {"negative id", "-5" + SLACK_ROW_REST + "\n", 1, 0, 0xFFFFFFFBu},
        {"the same id twice: the later row", "7,1,2,-1,4,5,6,7,8,9,10,11\n7" + SLACK_ROW_REST + "\n", 2, 0, 7},
        {"missing file", std::nullopt, 0, 0, 0},
        {"no line end at the end of the file", "12" + SLACK_ROW_REST, 1, 0, 12},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        write("psyracad_tlp_slacks.csv", c.text);
        msg_clear_debug_lines();
        IRTT_TLP_SLACK_TABLE table;
        EXPECT_EQ(irtt_load_tlp_slacks(table), std::make_pair(c.rows, c.refused));
        // The count is printed in each case, also as 0 for a missing file.
        EXPECT_TRUE(printed("Loaded " + std::to_string(c.rows) + " rows from psyracad_tlp_slacks.csv."));
        EXPECT_EQ(printed("psyracad_tlp_slacks.csv line "), c.refused > 0) << debug_text();
        if (c.rows == 0) continue;
        const auto row = table.find(c.key);
        ASSERT_NE(row, table.end());
        EXPECT_EQ(row->value.tlp_gid, c.key);
        EXPECT_EQ(row->value.slack, c.slack);
        // The twelfth field is the one next to a line end or an extra field, so this shows that
        // "\r" or ",extra" behind it does no damage to the number.
        EXPECT_EQ(row->value.zipi_cell_delay, 11);
    }
}

TEST_F(TavroIrttExternalFiles, BadRowNamesTheFileAndLine) {
    write("psyracad_tlp_slacks.csv", "tlp_gid\n12" + SLACK_ROW_REST + "\n12,x\n");
    IRTT_TLP_SLACK_TABLE table;
    irtt_load_tlp_slacks(table);
    EXPECT_TRUE(printed("IRTT: psyracad_tlp_slacks.csv line 3 skipped: 2 fields, 12 needed")) << debug_text();
    EXPECT_TRUE(printed("IRTT: 1 rows of psyracad_tlp_slacks.csv skipped"));
    EXPECT_TRUE(printed("psyracad_tlp_slacks.csv[1]: 12,x"));
}

// What cannot be read is a warning naming the file and why, and reads as empty; refused rows are
// one warning with their count and the first of them. A pipe is never opened.
TEST_F(TavroIrttExternalFiles, FilesAndRowsThatCannotBeReadAreWarnings) {
    const char* const file = "psyracad_tlp_slacks.csv";
    const struct {
        const char* what;
        std::function<void()> make;
        int rows;
        std::string warning;
    } cases[] = {
        {"missing", [&] { fs::remove_all(file); }, 0, "Cannot read file psyracad_tlp_slacks.csv: it does not exist"},
        {"a folder", [&] { fs::create_directory(file); }, 0, "Cannot read file psyracad_tlp_slacks.csv: it is a folder"},
        {"a pipe", [&] { mkfifo(file, 0600); }, 0, "Cannot read file psyracad_tlp_slacks.csv: it is not a regular file"},
        {"bad rows", [&] { write(file, "tlp_gid\n12,x\n12" + SLACK_ROW_REST + "\nabc\n"); }, 1,
         "Ignored lines of file psyracad_tlp_slacks.csv: 2 row(s) refused; the first, line 2: 2 fields, 12 needed"},
        {"a line without an end", [&] { write(file, "12" + SLACK_ROW_REST + "\n" + std::string(FIO_MAX_LINE_BYTES + 1, '7')); },
         1,
         "Ignored lines of file psyracad_tlp_slacks.csv: 1 row(s) refused; the first, line 2: longer than 1048576 bytes; "
         "the rest of the file is not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all also takes away the folder or the pipe that an earlier case left under this
        // name.
        fs::remove_all(file);
        c.make();
        msg_get_default_report()->clear();
        IRTT_TLP_SLACK_TABLE table;
        EXPECT_EQ(irtt_load_tlp_slacks(table).first, c.rows);
        const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
        // The refused rows share a single warning, so even the case with two bad rows gives
        // exactly one record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, MSG_SEVERITY::WARNING);
        EXPECT_EQ(records[0].text, c.warning);
    }
    fs::remove_all(file);
    msg_get_default_report()->clear();
}

// A row is filed under the ids its clock names have in clock_ids, not under the ids in the file:
// "0,0,clk_a,clk_b,-30" goes to {3, 8}. A name that is not in the table refuses the row, whichever
// of the two clocks it is.
TEST_F(TavroIrttExternalFiles, ClockDomainLines) {
    KTL::DENSE_HASH<std::string, int> clock_ids;
    clock_ids["clk_a"] = 3;
    clock_ids["clk_b"] = 8;
    struct CASE {
        const char* name;
        std::optional<std::string> text;
        int rows, refused;
        CLOCK_DOMAIN domain;  // looked up when rows > 0
        int32_t wns = -30;
    };
    const CASE cases[] = {
        {"header, skipped; ids of the file replaced by the names' ids",
         "launch_clock_id,latch_clock_id,launch_clock_name,latch_clock_name,wns\n0,0,clk_a,clk_b,-30\n", 1, 0, {3, 8}},
        {"blank line, 4 fields, wns not a number", "\n1,2,clk_a,clk_b\n1,2,clk_a,clk_b,x\n", 0, 3, {}},
        {"CRLF line with 6 fields", "1,2,clk_b,clk_b,-30,more\r\n", 1, 0, {8, 8}},
        {"unknown clock name", "1,2,clk_a,clk_z,-30\n1,2,clk_y,clk_a,-30\n", 0, 2, {}},
        {"the same domain twice: the later row", "1,2,clk_a,clk_a,-5\n9,9,clk_a,clk_a,-30\n", 2, 0, {3, 3}},
        {"missing file", std::nullopt, 0, 0, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        write("psyracad_clock_domain_data.csv", c.text);
        msg_clear_debug_lines();
        IRTT_CLOCK_DOMAIN_TABLE rows;
        IRTT_WNS_TABLE wns;
        EXPECT_EQ(irtt_load_clock_domains(clock_ids, rows, wns), std::make_pair(c.rows, c.refused));
        EXPECT_TRUE(printed("Loaded " + std::to_string(c.rows) + " rows from psyracad_clock_domain_data.csv."));
        if (c.rows == 0) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        // Holds for two rows as well: 1,2 and 9,9 both become {3, 3} through clk_a, and the later
        // row replaces the earlier, so -30 is left and not -5.
        EXPECT_EQ(rows.size(), 1u);
        const auto row = rows.find(c.domain);
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(std::make_pair(row->value.launch_clock_id, row->value.latch_clock_id), c.domain);
        EXPECT_EQ(row->value.wns, c.wns);
        // The loader fills two tables from one row, and the slack must be the same in both.
        EXPECT_EQ(wns[c.domain], c.wns);
    }
}

TEST_F(TavroIrttExternalFiles, RandomBytesAreReadWithoutHarm) {
    cfg_clear_values();  // no debug lines: ten thousand of them say nothing here
    // A fixed seed repeats the same bytes on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 60), kind(0, 9);
    std::string text;
    for (int line = 0; line < 10000; ++line) {
        const int k = kind(random);
        // Every hundredth line has 20000 bytes, which makes 100 long lines; the others have at
        // most 60.
        const size_t size = line % 100 == 0 ? 20000 : size_t(length(random));  // a few very long lines
        for (size_t i = 0; i < size; ++i) {
            char c = char(byte(random));
            if (k < 5 && i % 3 == 0) c = ',';  // many fields
            // A random line end would split a line in two. Replacing it keeps the file at exactly
            // 10000 lines, the number the counts below rely on.
            text += c == '\n' ? '\0' : c;
        }
        text += '\n';
    }
    write("psyracad_tlp_slacks.csv", text);
    write("psyracad_clock_domain_data.csv", text);
    IRTT_TLP_SLACK_TABLE tlp_slacks;
    const auto [rows, refused] = irtt_load_tlp_slacks(tlp_slacks);
    // Each line must be either loaded or refused, so none is lost or counted twice, whatever bytes
    // it holds.
    EXPECT_EQ(rows + refused, 10000);
    IRTT_CLOCK_DOMAIN_TABLE domains;
    IRTT_WNS_TABLE wns;
    // With an empty clock table no name can match, so a row that happened to have the right form
    // would be refused too.
    const auto [domain_rows, domain_refused] = irtt_load_clock_domains({}, domains, wns);
    EXPECT_EQ(domain_rows, 0) << "no clock is known";
    EXPECT_EQ(domain_refused, 10000);
}

TEST(TavroIrttExternalCriticality, RatioAgainstTheExternalWorstSlackAndRequiredTime) {
    struct CASE {
        int32_t slack, worst;
        float required, ratio, criticality;
    };
    // The ratio is (slack - worst) / (max(required, slack) - worst + 1). The first case gives 150
    // / 1201, about 0.125, and the criticality 0.989 - 0.125. In the second the ratio is 150 /
    // 151, about 0.993, which would make the criticality negative, so it stops at 0.011. In the
    // last the difference is 4294967294, which needs more than 32 bits.
    const CASE cases[] = {
        {-50, -200, 1000.0f, 150.0f / 1201.0f, 0.989f - 150.0f / 1201.0f},  // about 0.864
        {-50, -200, -100.0f, 150.0f / 151.0f, 0.011f},                      // max(R, S) is S
        {-50, -200, -50.0f, 150.0f / 151.0f, 0.011f},
        {INT_MAX, -INT_MAX, 0.0f, 1.0f, 0.011f},  // differences beyond 32 bits
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.required);
        const IRTT_EXTERNAL_CRITICALITY result = irtt_external_criticality(c.slack, c.worst, c.required);
        EXPECT_FLOAT_EQ(result.ratio, c.ratio);
        EXPECT_FLOAT_EQ(result.criticality, c.criticality);
    }
    // Checks against a plain decimal, so the test does not rest only on expected values written
    // with the same formula.
    EXPECT_NEAR(irtt_external_criticality(-50, -200, 1000.0f).criticality, 0.864f, 0.0005f);
}

}  // namespace
