// The timing analyser's report commands: panels with the figures of the latest analysis, stored
// in the timing analyser report only while the accessories prepare reports; bad words are errors.
#include "tsm_fixture.h"

#include "ccl/ccl_atcl.h"
#include "comp/comp_facade.h"
#include "db/db_rdb.h"
#include "tsm/tsm_sta_report_commands.h"
#include "tsm/tsm_tdc.h"

#include <fmt/format.h>

namespace {

struct REPORT_FACADE : CMP_FACADE {};

// Runs the commands as Tcl scripts, so the tests cover word parsing, return codes and the result
// text together. The interpreter is borrowed, not owned.
class TsmStaReportCommands : public TSM_FIXTURE {
protected:
    void SetUp() override {
        TSM_FIXTURE::SetUp();
        sta_register_report_commands();
        interp = atcl_get_interpreter();
        // The report database outlives a single test, so it is emptied both before and after each
        // one.
        rdb_reset();
    }
    void TearDown() override {
        // Covers a test that an ASSERT ended between preparing and closing reports; closing an
        // already closed report must therefore be harmless here.
        tdc_get_accessories()->close_reports(nullptr);
        rdb_reset();
        TSM_FIXTURE::TearDown();
    }
    int eval(const std::string& script) { return atcl_tcl_eval(interp, script.c_str(), true); }
    // Holds the result of the latest eval, so read it before the next script runs.
    std::string result() const { return Tcl_GetStringResult(interp); }
    // Builds the expected text: panel P with the line a gives "Panel: P", then "  a", each ended
    // by a newline.
    static std::string panel(const std::string& name, const std::vector<std::string>& lines) {
        std::string text = "Panel: " + name + "\n";
        for (const std::string& line : lines) text += "  " + line + "\n";
        return text;
    }
    Tcl_Interp* interp = nullptr;
};

TEST_F(TsmStaReportCommands, SummariesShowWorstSlackAndEndPointTnsPerCornerAndClock) {
    const CDB_ATOM_NODE* r2 = skewed_pair();
    // Setup runs first and hold last, because the check after the loop reads the result of the
    // final command.
    for (const bool setup : {true, false}) {
        std::vector<std::string> lines = {"Corner | Clock | Slack (ps) | End Point TNS (ps)"};
        for (const TDB_TIMING_MODEL& model : models()) {
            const int slack = node_slack(r2, model, setup);
            if (slack == INT_MAX) continue;  // the corner does not analyse this path type
            // The pair has one end point to sum, so its TNS is its slack when negative and
            // otherwise 0: -30 gives -30, 40 gives 0.
            lines.push_back(fmt::format("{} | clk | {} | {}", model.get_debug_string(), slack, std::min(slack, 0)));
        }
        ASSERT_EQ(eval(std::string("create_timing_summary ") + (setup ? "-setup" : "-hold") + " -panel_name Summary"),
                  TCL_OK)
            << result();
        EXPECT_EQ(result(), panel("Summary", lines));
    }
    EXPECT_NE(result().find("| -"), std::string::npos) << "the skewed pair fails hold";
}

TEST_F(TsmStaReportCommands, ChecksTheAnalysisDoesNotMakeGiveHeaderOnlyPanels) {
    skewed_pair();
    for (const char* kind : {"recovery", "removal", "mpw"}) {
        // No panel name is given, so this also checks the default one, such as "recovery summary".
        ASSERT_EQ(eval(std::string("create_timing_summary -") + kind), TCL_OK) << result();
        EXPECT_EQ(result(), panel(std::string(kind) + " summary", {"Corner | Clock | Slack (ps) | End Point TNS (ps)"}));
    }
}

TEST_F(TsmStaReportCommands, ClocksAndFmaxComeFromTheConstraintsAndTheAnalysis) {
    skewed_pair();
    ASSERT_EQ(eval("report_clocks -panel_name \"Clocks\""), TCL_OK) << result();
    // A period of 2.000 ns is 1000 / 2 = 500.00 MHz.
    EXPECT_EQ(result(), panel("Clocks", {"Clock Name | Period (ns) | Frequency (MHz) | Source", "clk | 2.000 | 500.00 | clk"}));
    ASSERT_EQ(eval("report_clock_fmax_summary"), TCL_OK) << result();
    std::vector<std::string> lines = {"Corner | Clock Name | Fmax (MHz)"};
    // Entries that are not constrained are left out of the expected panel, as the command must
    // leave them out.
    for (const STA_CORNER_SUMMARY& s : sta_get_corner_summaries())
        for (const STA_CLOCK_FMAX& f : s.fmax)
            if (f.constrained) lines.push_back(fmt::format("{} | clk | {:.2f}", s.model.get_debug_string(), f.fmax_mhz));
    // Guards against a comparison of two panels that hold nothing but the header.
    EXPECT_GT(lines.size(), 1u);
    EXPECT_EQ(result(), panel("Fmax Summary", lines));
}

TEST_F(TsmStaReportCommands, PanelsGoIntoTheTimingAnalyserReportOnlyWhilePrepared) {
    skewed_pair();
    REPORT_FACADE facade;
    facade.set_report_name("chip");
    // Outside the prepared span the command still succeeds; it just stores nothing.
    ASSERT_EQ(eval("report_clocks"), TCL_OK);
    EXPECT_TRUE(rdb_get_or_create_report("chip", "sta")->get_main_folder_r().objects().empty());

    // The facade's report name selects the report, so it must match the "chip" looked up below.
    tdc_get_accessories()->prepare_for_reports(&facade);
    ASSERT_EQ(eval("report_clocks -panel_name Clocks"), TCL_OK);
    ASSERT_EQ(eval("create_timing_summary -hold -panel_name {Hold Summary} -stdout"), TCL_OK);
    ASSERT_EQ(eval("create_timing_summary -hold -panel_name {Hold Summary}"), TCL_OK);  // replaces the panel
    tdc_get_accessories()->close_reports(&facade);
    ASSERT_EQ(eval("report_clocks -panel_name Late"), TCL_OK);

    const auto& objects = rdb_get_or_create_report("chip", "sta")->get_main_folder_r().objects();
    // Four commands succeeded since the reports were prepared, but the repeated panel replaced its
    // predecessor and "Late" came after closing, so two remain. The ASSERT also protects the
    // indexing below.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->get_name(), "Clocks");
    EXPECT_EQ(objects[1]->get_name(), "Hold Summary");
    // Row 0 is the header, so row 1 is the first clock. The cast is unchecked and relies on this
    // object being a table.
    EXPECT_EQ(static_cast<const RDB_TABLE_OBJECT&>(*objects[0]).get_row_texts(1),
              (std::vector<std::string>{"clk", "2.000", "500.00", "clk"}));
}

TEST_F(TsmStaReportCommands, BadWordsAndAMissingAnalysisAreErrors) {
    // Must run before skewed_pair, which supplies the analysis these commands need.
    for (const char* script : {"create_timing_summary", "report_clock_fmax_summary"})
        EXPECT_EQ(eval(script), TCL_ERROR) << script << ": before any analysis";
    skewed_pair();
    // An analysis now exists, so a failure can come just from the words. The braces in the last
    // script make it a single word, semicolon included.
    const char* scripts[] = {"create_timing_summary -bogus",     "create_timing_summary -setup -hold",
                             "create_timing_summary setup",      "report_clocks -panel_name",
                             "report_clocks -setup",             "report_clock_fmax_summary extra",
                             "report_clocks {-panel_name x; y}"};
    for (const char* script : scripts) {
        EXPECT_EQ(eval(script), TCL_ERROR) << script;
        EXPECT_NE(result().find("unexpected"), std::string::npos) << script << ": " << result();
    }
}

}  // namespace
