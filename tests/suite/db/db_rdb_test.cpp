// Report database: report trees, locked access, written reports.
#include "ccl/ccl_msg.h"
#include "db/db_hdb_namespace.h"
#include "db/db_rdb.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Exercises report trees, the lock that gives one access at a time to a report, and the files
// written from reports. Reports sit in a process-wide registry keyed by name and type. Guarded use
// goes through lock_nothrow, then load, then get_report, while the tree tests take reports from
// the registry directly. Locking and loading return their errors as values with a message, and
// write_report returns false; the journal can script such failures by function name.
const RDB_REPORT_TYPE FIT_NONE{RDB_REPORT_TYPE_LABEL_FIT, KHD_SNAPSHOT::NONE};

// Registry and journal outlive a single test, so both are emptied first; otherwise an old report
// or scripted failure could change a later result.
struct DbRdbAccess : ::testing::Test {
    DbRdbAccess() {
        rdb_reset();
        journal_clear();
    }
    ~DbRdbAccess() override { rdb_reset(); }
};

// The result must hold an error. to_message hands over a message that has to be deleted here, so
// its text is copied out first.
std::string error_text(const DCL_RESULT<void>& result) {
    MSG_POST* message = result.error().to_message();
    const std::string text = message->get_text();
    delete message;
    return text;
}

TEST(DbRdb, ReportTypeTexts) {
    // The snapshot follows an "@" and is left out for NONE. A label without a text of its own is
    // shown by its number, as in "label5".
    const struct {
        RDB_REPORT_TYPE type;
        const char* text;
    } cases[] = {
        {FIT_NONE, "fit"},
        {{RDB_REPORT_TYPE_LABEL_TIMING_ANALYZER, KHD_SNAPSHOT::NONE}, "sta"},
        {{RDB_REPORT_TYPE_LABEL_FIT_TIMING, KHD_SNAPSHOT::FINAL}, "fit_sta@final"},
        {{RDB_REPORT_TYPE_LABELS(5), KHD_SNAPSHOT::ROUTED}, "label5@routed"},
    };
    for (const auto& c : cases) EXPECT_EQ(rdb_report_type_to_string(c.type), c.text);
}

TEST_F(DbRdbAccess, OneAccessHoldsAReportAtATime) {
    {
        // The inner block ends the life of first, and with it the lock; without it the access
        // named later would be refused.
        RDB_CONCURRENT_ACCESS first;
        EXPECT_TRUE(first.lock_nothrow("top", FIT_NONE, true).has_value());
        // The lock alone gives no report: the weak pointer stays empty until load has succeeded.
        EXPECT_TRUE(first.get_report().expired());
        ASSERT_TRUE(first.load().has_value());
        EXPECT_EQ(first.get_report().lock()->get_name(), "top");

        RDB_CONCURRENT_ACCESS second;
        const DCL_RESULT<void> refused = second.lock_nothrow("top", FIT_NONE, true);
        ASSERT_TRUE(refused.has_error());
        EXPECT_EQ(error_text(refused), "Report top is locked by another access");
        // The refused access holds no lock, so its load fails for that reason and not because of
        // the report.
        EXPECT_EQ(error_text(second.load()), "The report database is not locked");
    }
    RDB_CONCURRENT_ACCESS later;  // the first access has ended
    // False means that a missing report is not created. It succeeds here because the first access
    // created "top".
    EXPECT_TRUE(later.lock_nothrow("top", FIT_NONE, false).has_value());
}

TEST_F(DbRdbAccess, MissingReportsAndScriptedFailures) {
    RDB_CONCURRENT_ACCESS access;
    EXPECT_EQ(error_text(access.lock_nothrow("none", FIT_NONE, false)), "No report none");
    journal_script_failure("RDB_CONCURRENT_ACCESS::lock_nothrow");
    EXPECT_EQ(error_text(access.lock_nothrow("top", FIT_NONE, true)), "Cannot lock report top");
    // Clearing the journal also drops the scripted failure. The same access object can then lock,
    // since its two failed attempts left nothing held.
    journal_clear();
    ASSERT_TRUE(access.lock_nothrow("top", FIT_NONE, true).has_value());
    journal_script_failure("RDB_CONCURRENT_ACCESS::load");
    EXPECT_EQ(error_text(access.load()), "Cannot load report top");
}

TEST_F(DbRdbAccess, FoldersTablesAndLinks) {
    std::shared_ptr<RDB_REPORT> report = rdb_get_or_create_report("top", "fit");
    RDB_FOLDER_OBJECT& main = report->get_main_folder_r();
    EXPECT_EQ(report->get_current_folder(), &main);
    // With false the folder is only searched for; with true it is created once, and later calls
    // return that one.
    EXPECT_EQ(rdb_get_folder_by_name(&main, RDB_REC_FINALIZE_STAGE_FOLDER, false), nullptr);
    RDB_FOLDER_OBJECT* stage = rdb_get_folder_by_name(&main, RDB_REC_FINALIZE_STAGE_FOLDER, true);
    EXPECT_EQ(rdb_get_folder_by_name(&main, RDB_REC_FINALIZE_STAGE_FOLDER, true), stage);
    EXPECT_EQ(rdb_get_folder_by_name(nullptr, "x", true), nullptr);

    HDB_NAMESPACE ns;
    HDB_INSTANCE_NAME* reg = ns.get_or_create_instance_name(ns.get_or_create_instance_name(nullptr, "core"), "reg");
    RDB_TABLE_OBJECT* table = rdb_create_table(RDB_REC_TOP_LARGE_FAILING_ARCS_TBL);
    // The new elements are passed to the table and not deleted here. The null cell gives no text,
    // so this row of three cells yields the two texts "-120" and "core|reg".
    table->add_row({new RDB_TABLE_STRING_ELEMENT("-120"), nullptr, rdb_create_table_element_from_iname(reg)});
    stage->add_object(table);
    EXPECT_EQ(stage->find_object(RDB_REC_TOP_LARGE_FAILING_ARCS_TBL), table);
    EXPECT_EQ(table->get_row_texts(0), (std::vector<std::string>{"-120", "core|reg"}));
    EXPECT_TRUE(table->get_row_texts(5).empty());

    RDB_LINK_RPT_OBJECT* link = rdb_get_link_rpt_obj_by_name(&main, "Timing Analyzer", true);
    // The linked report is entered in the same registry, so asking for "top" and "sta" returns
    // this very object.
    RDB_REPORT* linked = rdb_create_link_report(link, "top", "sta");
    EXPECT_EQ(linked, rdb_get_or_create_report("top", "sta").get());
    EXPECT_EQ(link->get_report_type_text(), "sta");
    EXPECT_EQ(rdb_create_link_report(nullptr, "top", "sta"), nullptr);

    // Each level is indented by two more spaces. The linked report is still empty, so nothing
    // follows its link line.
    EXPECT_EQ(report->to_text(),
              "report top (fit)\n"
              "  folder Finalize Stage\n"
              "    table Top Large Hold Failing Connections\n"
              "      -120 | core|reg\n"
              "  link Timing Analyzer -> top (sta)\n");
    EXPECT_TRUE(stage->remove_object(RDB_REC_TOP_LARGE_FAILING_ARCS_TBL));
    EXPECT_FALSE(stage->remove_object(RDB_REC_TOP_LARGE_FAILING_ARCS_TBL));
}

TEST_F(DbRdbAccess, EveryReportIsListedByNameThenType) {
    EXPECT_TRUE(rdb_get_reports().empty());
    // Created in an order that differs from the expected one, so the list must be sorted: "core"
    // before "top", then "fit" before "sta".
    for (const auto& [name, type] : {std::pair{"top", "sta"}, {"core", "fit"}, {"top", "fit"}}) rdb_get_or_create_report(name, type);
    std::vector<std::string> listed;
    for (const auto& report : rdb_get_reports()) listed.push_back(report->get_name() + " " + report->get_type_text());
    EXPECT_EQ(listed, (std::vector<std::string>{"core fit", "top fit", "top sta"}));
}

TEST_F(DbRdbAccess, ALinkShowsTheLinkedReportsObjectsAndACycleEnds) {
    std::shared_ptr<RDB_REPORT> fit = rdb_get_or_create_report("top", "fit");
    RDB_REPORT* sta = rdb_create_link_report(rdb_get_link_rpt_obj_by_name(&fit->get_main_folder_r(), "Timing Analyzer", true),
                                             "top", "sta");
    RDB_TABLE_OBJECT* clocks = rdb_create_table("Clocks");
    clocks->add_row({new RDB_TABLE_STRING_ELEMENT("clk"), new RDB_TABLE_STRING_ELEMENT("2.000")});
    sta->get_main_folder_r().add_object(clocks);
    // This closes the cycle from fit to sta and back to fit.
    rdb_create_link_report(rdb_get_link_rpt_obj_by_name(&sta->get_main_folder_r(), "Back", true), "top", "fit");
    // A link is followed by the contents of its report. Going through "Back" lists fit's link once
    // more, but sta has already been opened, so that last line stays without contents and the
    // output ends.
    EXPECT_EQ(fit->to_text(),
              "report top (fit)\n"
              "  link Timing Analyzer -> top (sta)\n"
              "    table Clocks\n"
              "      clk | 2.000\n"
              "    link Back -> top (fit)\n"
              "      link Timing Analyzer -> top (sta)\n");
}

TEST_F(DbRdbAccess, WrittenReportsStayInTheReportFolder) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / "db_rdb_test";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    rdb_set_output_directory(directory.string());
    // Used directly as a path, this name would lead out of the directory. The file name gets an
    // underscore in place of the slash, while the text inside keeps the name unchanged.
    std::shared_ptr<RDB_REPORT> report = rdb_get_or_create_report("../top", "fit");
    // The type passed here decides the "fit_sta" in the file name; the heading still shows the
    // report's own type, "fit".
    ASSERT_TRUE(report->write_report("../top", {RDB_REPORT_TYPE_LABEL_FIT_TIMING, KHD_SNAPSHOT::NONE}));
    std::ifstream file(directory / ".._top.fit_sta.rpt");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "report ../top (fit)\n");
    journal_script_failure("RDB_REPORT::write_report");
    EXPECT_FALSE(report->write_report("../top", FIT_NONE));
    std::filesystem::remove_all(directory);
}

// A report that cannot take its place is a warning naming the file and why; no empty or cut file
// is left under the report's name.
TEST_F(DbRdbAccess, AReportThatCannotBeWrittenIsAWarningAndLeavesNoFile) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / "db_rdb_unwritable_test";
    std::filesystem::remove_all(directory);
    // A folder already occupies the name the first report would be written to.
    std::filesystem::create_directories(directory / "blocked.fit_sta.rpt");
    // On Linux /dev/full can be opened but fails on writing. The expected reason is that it is not
    // a regular file, so the target is judged by its kind.
    std::filesystem::create_symlink("/dev/full", directory / "full.fit_sta.rpt");
    rdb_set_output_directory(directory.string());
    const RDB_REPORT_TYPE sta{RDB_REPORT_TYPE_LABEL_FIT_TIMING, KHD_SNAPSHOT::NONE};
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"blocked", "it is a folder"}, {"full", "it is not a regular file"}};
    for (const auto& c : cases) {
        // Each case starts with no messages, so the single record checked below is its own
        // warning.
        msg_get_default_report()->clear();
        EXPECT_FALSE(rdb_get_or_create_report(c.name, "fit")->write_report(c.name, sta)) << c.name;
        const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
        // Must stop the test when the count is wrong, because records[0] is read next.
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].severity, MSG_SEVERITY::WARNING);
        EXPECT_EQ(records[0].text, "Cannot write file " + (directory / (std::string(c.name) + ".fit_sta.rpt")).string() +
                                       ": " + c.reason);
    }
    EXPECT_TRUE(std::filesystem::is_directory(directory / "blocked.fit_sta.rpt"));
    // Just the folder and the link made above are left, so neither attempt leaves a partly written
    // or temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 2);
    msg_get_default_report()->clear();
    // remove_all deletes the symbolic link itself and does not follow it to the device.
    std::filesystem::remove_all(directory);
}

}  // namespace
