/*
 * Runs the writer of the formal-verification script against a throwaway project folder and checks
 * the text it writes, the stage folders it removes and the cases in which it does nothing. The
 * fixture first sets up the project folder, a design, the writer switch, the family and the
 * netlist tool; single tests then change or take away one of these, call the writer with a
 * snapshot, and look at the folder tree and the debug lines. The last test goes further: it
 * sources the script in a separate Tcl interpreter and compares the words that reach the checker
 * commands, not the file's text.
 */
#include "tavro_run_reset.h"
#include "tcl/tavro_formal_verification.h"
#include "test_support.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "tpi/tpi_tset.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int WRITER_SWITCH = 657;
constexpr int FAMILY = 395;
constexpr int NETLIST_TOOL = 2;
// In flow order. The removal test indexes its expected flags by position in this list, so a change
// of order here must be made there too.
const char* const STAGE_FOLDERS[] = {"planned", "placed", "routed", "retimed"};

// The dollar signs are part of the expected text: the script leaves both substitutions to Tcl, and
// only the device name is filled in by the writer.
const std::string HEADER_FOR_VERDANE10 =
    "set kormund_root $::env(KORMUND_DIR);\n"
    "set device \"verdane10\"\n"
    "load_settings ec_fpga_vorlig:${device}_kpro\n"
    "\n";
// The same for each netlist type and snapshot, so the script test appends it unchanged after the
// read commands.
const std::string COMPARE_LINES =
    "elaborate -golden\n"
    "puts \"resource_usage_after_golden_elaboration\"\n"
    "report_resource_usage\n"
    "elaborate -revised\n"
    "puts \"resource_usage_after_revised_elaboration\"\n"
    "report_resource_usage\n"
    "set_mode ec\n"
    "puts \"resource_usage_after_ec_mode_setup\"\n"
    "report_resource_usage\n"
    "map\n"
    "puts \"resource_usage_after_map\"\n"
    "report_resource_usage\n"
    "compare\n"
    "puts \"resource_usage_after_compare\"\n"
    "report_resource_usage\n"
    "::vorlig::kormund::get_failing_compare_points\n";

// A file that is missing or cannot be opened reads as an empty string, so a script that was not
// written shows up as a text mismatch and not as an exception.
std::string read_file(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A project in a folder of its own with the writer switched on, the family "Halvik" and the
// netlists in <project>/eda, written in Verilog.
class TavroFormalVerificationTest : public testing::Test {
protected:
    // The process id and the test name make the folder unique, so test processes running side by
    // side don't delete each other's files.
    void SetUp() override {
        m_project = fs::temp_directory_path() /
                    ("tavro_formal_" + std::to_string(getpid()) + "_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same name may have left; an old script there would
        // count as written by this test.
        fs::remove_all(m_project);
        fs::create_directories(m_project);
        gen_set_project_dir_path(m_project.string());
        KHD_DESIGN* design = KHD_ROOT::get()->create_design();
        m_namespace = &design->get_namespace();
        design->create_partition("top", nullptr, m_namespace->get_or_create_instance_name(nullptr, "top"), nullptr);
        set_option(WRITER_SWITCH, "on");
        set_option(FAMILY, "Halvik");
        set_tool((m_project / "eda").string(), ETI_EDA_NETLIST_TYPE_VERILOG);
        cfg_set_value("debug_msg", "on");
        // Comes last, so that the tests comparing the whole debug text see only lines from their
        // own call of the writer.
        msg_clear_debug_lines();
    }
    void TearDown() override {
        fs::remove_all(m_project);
        tavro_close_run_and_reset_state();
    }

    // The assertion ends only this helper when an option is refused; the calling test is marked
    // failed but runs on.
    void set_option(int variable, const std::string& value) {
        ASSERT_TRUE(m_namespace->get_default_section().set_option(variable, value)) << variable << " " << value;
    }
    // Tests call this again with other arguments to replace the tool that SetUp entered under the
    // same number.
    void set_tool(const std::string& output_dir, ETI_EDA_NETLIST_TYPE type) {
        TSET_UTIL::set_tool(*m_namespace, NETLIST_TOOL, TSET_TOOL(output_dir, type));
    }
    fs::path verification() const { return m_project / "verification"; }
    fs::path script(const char* stage) const { return verification() / stage / "eqcheck.tcl"; }

    // Every stage folder holds a file of an earlier run.
    void make_earlier_runs() const {
        for (const char* stage : STAGE_FOLDERS) {
            fs::create_directories(verification() / stage);
            std::ofstream(verification() / stage / "earlier") << "x";
        }
    }
    bool holds_earlier_run(const char* stage) const { return fs::exists(verification() / stage / "earlier"); }
    // Answers in the order of STAGE_FOLDERS, so a test can compare the result with a plain list.
    std::vector<std::string> scripts_written() const {
        std::vector<std::string> stages;
        for (const char* stage : STAGE_FOLDERS)
            if (fs::exists(script(stage))) stages.push_back(stage);
        return stages;
    }

    fs::path m_project;
    // Borrowed from the design created in SetUp and not deleted here.
    HDB_NAMESPACE* m_namespace = nullptr;
};

// The script compares two netlists: golden is the state before the stage, revised the state the
// stage produced.
struct SNAPSHOT_CASE {
    KHD_SNAPSHOT::ENUM snapshot;
    const char* folder;
    const char* golden;
    const char* revised;
};
// The retimed snapshot shares the routed row's folder and netlists; no script is expected under
// "retimed".
const SNAPSHOT_CASE SNAPSHOTS[] = {
    {KHD_SNAPSHOT::PLANNED, "planned", "synthesized", "planned"},
    {KHD_SNAPSHOT::PLACED, "placed", "planned", "placed"},
    {KHD_SNAPSHOT::ROUTED, "routed", "placed", "routed"},
    {KHD_SNAPSHOT::RETIMED, "routed", "placed", "routed"},
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would find a
    // match at each position without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(TavroFormalVerificationTest, ScriptsForEverySnapshotAndNetlistType) {
    struct TYPE_CASE {
        ETI_EDA_NETLIST_TYPE type;
        const char* reads;  // GOLDEN and REVISED stand for the snapshot names
    };
    // The folders are relative, "eda/...", because the tool's output folder lies inside the
    // project. A type without a known read command, 7 here, still leaves the four line ends of the
    // two empty commands in the script.
    const TYPE_CASE types[] = {
        {2, "read_vhdl -golden eda/GOLDEN/*.vho\n\nread_vhdl -revised eda/REVISED/*.vho\n\n"},
        {3, "read_verilog -golden eda/GOLDEN/*.vo\n\nread_verilog -revised eda/REVISED/*.vo\n\n"},
        {4, "read_verilog -golden -sv eda/GOLDEN/*.sv\n\nread_verilog -revised -sv eda/REVISED/*.sv\n\n"},
        {7, "\n\n\n\n"},
    };
    for (const TYPE_CASE& type : types) {
        set_tool((m_project / "eda").string(), type.type);
        // The scripts of the round before are still in place, so this also checks that a new
        // script replaces the old one; the retimed case likewise overwrites the routed script.
        for (const SNAPSHOT_CASE& snapshot : SNAPSHOTS) {
            SCOPED_TRACE(KHD_SNAPSHOT(snapshot.snapshot).to_string());
            SCOPED_TRACE(type.type);
            tavro_write_formal_verification_flow(snapshot.snapshot);
            const std::string reads =
                replace_all(replace_all(type.reads, "GOLDEN", snapshot.golden), "REVISED", snapshot.revised);
            EXPECT_EQ(read_file(script(snapshot.folder)), HEADER_FOR_VERDANE10 + reads + COMPARE_LINES);
        }
    }
}

TEST_F(TavroFormalVerificationTest, NetlistFolderOutsideTheProjectStaysAbsolute) {
    // The dot and the trailing slash check that the path is normalised: the script must name
    // /elsewhere/eda, with no doubled slash before the snapshot folder.
    set_tool("/elsewhere/./eda/", ETI_EDA_NETLIST_TYPE_VERILOG);
    tavro_write_formal_verification_flow(KHD_SNAPSHOT::PLACED);
    EXPECT_NE(read_file(script("placed")).find("read_verilog -golden /elsewhere/eda/planned/*.vo\n\n"
                                               "read_verilog -revised /elsewhere/eda/placed/*.vo\n\n"),
              std::string::npos);
}

TEST_F(TavroFormalVerificationTest, WritingAStageRemovesItsFolderAndTheLaterOnes) {
    struct CASE {
        KHD_SNAPSHOT::ENUM snapshot;
        // One flag for each entry of STAGE_FOLDERS. A stage's own folder and those after it are
        // outdated once it runs again, while the scripts of earlier stages still hold: for placed,
        // only planned survives.
        std::vector<bool> earlier_run_kept;  // planned, placed, routed, retimed
        const char* written;
    };
    const CASE cases[] = {
        {KHD_SNAPSHOT::PLANNED, {false, false, false, false}, "planned"},
        {KHD_SNAPSHOT::PLACED, {true, false, false, false}, "placed"},
        {KHD_SNAPSHOT::ROUTED, {true, true, false, false}, "routed"},
        {KHD_SNAPSHOT::RETIMED, {true, true, false, false}, "routed"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(KHD_SNAPSHOT(c.snapshot).to_string());
        // Each case removes folders and leaves a script, so the tree is rebuilt to give the next
        // case all four earlier runs again.
        fs::remove_all(verification());
        make_earlier_runs();
        tavro_write_formal_verification_flow(c.snapshot);
        for (size_t stage = 0; stage < std::size(STAGE_FOLDERS); ++stage)
            EXPECT_EQ(holds_earlier_run(STAGE_FOLDERS[stage]), c.earlier_run_kept[stage]) << STAGE_FOLDERS[stage];
        EXPECT_EQ(scripts_written(), std::vector<std::string>{c.written});
        // The folder itself must be gone, not just its old file. This also holds for the retimed
        // snapshot, whose script goes to "routed".
        EXPECT_FALSE(fs::exists(verification() / "retimed"));
    }
}

TEST_F(TavroFormalVerificationTest, NothingIsWrittenOrRemovedWhenSwitchedOffOrUnsupported) {
    struct CASE {
        const char* title;
        const char* writer_switch;  // "" leaves the option unset
        const char* ini_off;        // an INI option set off, or ""
        KHD_SNAPSHOT::ENUM snapshot;
        const char* debug;
    };
    // A switch that is off is silent, while an unsupported snapshot leaves a debug line. The
    // fourth row combines both: snapshot none with its switch off expects no text, so the switches
    // must be looked at before the snapshot is judged.
    const CASE cases[] = {
        {"no project switch", "", "", KHD_SNAPSHOT::PLANNED, ""},
        {"project switch off", "off", "", KHD_SNAPSHOT::PLANNED, ""},
        {"INI switch of the snapshot off", "on", "fitter_write_eqcheck_for_placed", KHD_SNAPSHOT::PLACED, ""},
        {"INI switch of snapshot none off", "on", "fitter_write_eqcheck", KHD_SNAPSHOT::NONE, ""},
        {"snapshot none", "on", "", KHD_SNAPSHOT::NONE, "Unsupported formal verification snapshot stage: none\n"},
        {"snapshot final", "on", "", KHD_SNAPSHOT::FINAL, "Unsupported formal verification snapshot stage: final\n"},
        {"early placed", "on", "", KHD_SNAPSHOT::EARLY_PLACED,
         "Unsupported formal verification snapshot stage: early_placed\n"},
    };
    // Made once for all the cases: none of them may remove anything, so a folder lost in one case
    // also fails those after it.
    make_earlier_runs();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.title);
        if (*c.writer_switch) set_option(WRITER_SWITCH, c.writer_switch);
        else m_namespace->get_default_section().remove_option(WRITER_SWITCH);
        // Drops the INI option that the case before switched off. This clears the debug switch
        // too, which is why it is set again before the writer runs.
        cfg_clear_values();
        cfg_set_value("debug_msg", "on");
        if (*c.ini_off) cfg_set_off(c.ini_off);
        msg_clear_debug_lines();
        tavro_write_formal_verification_flow(c.snapshot);
        for (const char* stage : STAGE_FOLDERS) EXPECT_TRUE(holds_earlier_run(stage)) << stage;
        EXPECT_EQ(scripts_written(), std::vector<std::string>{});
        EXPECT_EQ(debug_text(), c.debug);
    }
}

TEST_F(TavroFormalVerificationTest, IniSwitchOfAnotherSnapshotDoesNotStopTheWriter) {
    // The option for placed must stop only the placed script; the routed one is still written.
    cfg_set_off("fitter_write_eqcheck_for_placed");
    tavro_write_formal_verification_flow(KHD_SNAPSHOT::ROUTED);
    EXPECT_EQ(scripts_written(), std::vector<std::string>{"routed"});
}

TEST_F(TavroFormalVerificationTest, WithoutAProjectFolderNothingIsWrittenOrRemoved) {
    gen_set_project_dir_path("");
    ASSERT_EQ(gen_get_project_dir_path(), "");
    // With an empty project path the stage folders would land under the file system root.
    // Comparing before and after keeps the test valid on a machine that already has such a folder.
    const bool root_folder_existed = fs::exists("/verification");
    tavro_write_formal_verification_flow(KHD_SNAPSHOT::PLANNED);
    EXPECT_EQ(fs::exists("/verification"), root_folder_existed);
    EXPECT_EQ(debug_text(), "Formal verification script not written: no project directory\n");
}

TEST_F(TavroFormalVerificationTest, WithoutADesignNothingIsWritten) {
    // The design is gone from here on, so the rest of the test uses paths only and leaves
    // m_namespace alone.
    KHD_ROOT::get()->reset();
    tavro_write_formal_verification_flow(KHD_SNAPSHOT::PLANNED);
    EXPECT_FALSE(fs::exists(verification()));
}

TEST_F(TavroFormalVerificationTest, MissingFamilyIsAnInternalErrorThatLeavesEarlierRuns) {
    m_namespace->get_default_section().remove_option(FAMILY);
    // The files must outlive the error, so the writer has to look up the family before it removes
    // any stage folder.
    make_earlier_runs();
    EXPECT_INTERNAL_ERROR(tavro_write_formal_verification_flow(KHD_SNAPSHOT::PLANNED), "family_opt");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().back().file, "fitter/tavro/tavro_formal_verification");
    for (const char* stage : STAGE_FOLDERS) EXPECT_TRUE(holds_earlier_run(stage)) << stage;
    EXPECT_EQ(scripts_written(), std::vector<std::string>{});
}

// Evaluates a written script in a fresh interpreter whose checker commands (and puts) only
// record their words, and answers the recorded calls and the variables the script set.
class CHECKER_RECORDER {
public:
    CHECKER_RECORDER() {
        atcl_get_interpreter();  // the Tcl library is set up
        m_interp = Tcl_CreateInterp();
        // Each call is appended to ::calls as one list of its words, which keeps word borders
        // visible even when a word holds spaces. The list is set to empty at the end so that it
        // exists before any call is recorded. If $::secret in a family or path were substituted,
        // SECRET would appear in the recorded words.
        eval("namespace eval ::vorlig::kormund {}\n"
             "proc record {args} { lappend ::calls $args }\n"
             "foreach command {load_settings read_verilog read_vhdl elaborate set_mode map compare\n"
             "                 report_resource_usage puts ::vorlig::kormund::get_failing_compare_points} {\n"
             "    interp alias {} $command {} record $command\n"
             "}\n"
             "set ::calls {}\n"
             "set ::env(KORMUND_DIR) /opt/kormund\n"
             "set ::secret SECRET\n");
    }
    ~CHECKER_RECORDER() { Tcl_DeleteInterp(m_interp); }

    // The encoding is named so that bytes from 128 up are read as UTF-8 whatever the system
    // encoding is.
    int source(const fs::path& script) {
        return eval(atcl_merge_command({"source", "-encoding", "utf-8", script.string()}));
    }
    // The return code is dropped: after an error the answer is Tcl's error message, which then
    // fails the caller's comparison.
    std::string value(const char* script) {
        eval(script);
        return Tcl_GetStringResult(m_interp);
    }
    std::vector<std::vector<std::string>> calls() {
        std::vector<std::vector<std::string>> calls;
        Tcl_Obj* list = Tcl_GetVar2Ex(m_interp, "::calls", nullptr, TCL_GLOBAL_ONLY);
        int count = 0;
        Tcl_Obj** items = nullptr;
        // The element arrays belong to the Tcl lists and are only borrowed; the words are copied
        // into strings before anything else runs in the interpreter.
        Tcl_ListObjGetElements(nullptr, list, &count, &items);
        for (int i = 0; i < count; ++i) {
            int word_count = 0;
            Tcl_Obj** words = nullptr;
            Tcl_ListObjGetElements(nullptr, items[i], &word_count, &words);
            calls.emplace_back();
            for (int w = 0; w < word_count; ++w) calls.back().emplace_back(Tcl_GetString(words[w]));
        }
        return calls;
    }

private:
    // Evaluating at global level makes the script's variables global, so later value() calls can
    // read them. The length -1 lets Tcl measure the text up to its terminating null.
    int eval(const std::string& script) { return Tcl_EvalEx(m_interp, script.c_str(), -1, TCL_EVAL_GLOBAL); }
    Tcl_Interp* m_interp;
};

TEST_F(TavroFormalVerificationTest, FamilyAndNetlistFolderReachTheCheckerAsData) {
    struct CASE {
        const char* family;
        const char* device;
    };
    // Letters are lowered and outer blanks dropped, then known families map to a device: Halvik to
    // verdane10, Pelkor to lumbra10. The blank in "Verdane 10" goes because the result is a known
    // device, while "Hal vik" matches none and keeps its blank. The last family would close the
    // quoted string and run commands of its own if it were written unescaped.
    const CASE cases[] = {
        {"Halvik", "verdane10"},
        {"HALVIK", "verdane10"},
        {"Verdane 10", "verdane10"},
        {"Pelkor", "lumbra10"},
        {" lumbra 10 ", "lumbra10"},
        {"Foo Bar", "foo bar"},
        {"Hal vik", "hal vik"},
        {"\xC3\x89TOILE 7", "\xC3\x89toile 7"},  // bytes from 128 up stay as they are
        {"X\"; set ::injected 1; set Y \"[set ::injected 2]$::secret\\{}\t#\n$",
         "x\"; set ::injected 1; set y \"[set ::injected 2]$::secret\\{}\t#\n$"},
    };
    // Holds a blank, a variable, a command, a separator, quotes, braces and a backslash, each of
    // which Tcl would act on in an unescaped word.
    const std::string netlist_dir = "eda out/$::secret [set ::injected 3];\"{x}\\";
    set_tool((m_project / netlist_dir).string(), ETI_EDA_NETLIST_TYPE_VERILOG);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.family);
        set_option(FAMILY, c.family);
        tavro_write_formal_verification_flow(KHD_SNAPSHOT::PLANNED);
        // A new interpreter for each case, so neither recorded calls nor an ::injected variable
        // can carry over.
        CHECKER_RECORDER checker;
        ASSERT_EQ(checker.source(script("planned")), TCL_OK) << read_file(script("planned"));
        EXPECT_EQ(checker.value("set device"), c.device);
        EXPECT_EQ(checker.value("set kormund_root"), "/opt/kormund");
        EXPECT_EQ(checker.value("info exists ::injected"), "0");
        // These are the words after Tcl has parsed the script, so they equal the raw strings only
        // if the escaping is undone exactly. The netlist folder appears without the project path
        // because it lies inside the project.
        const std::vector<std::vector<std::string>> expected = {
            {"load_settings", std::string("ec_fpga_vorlig:") + c.device + "_kpro"},
            {"read_verilog", "-golden", netlist_dir + "/synthesized/*.vo"},
            {"read_verilog", "-revised", netlist_dir + "/planned/*.vo"},
            {"elaborate", "-golden"},
            {"puts", "resource_usage_after_golden_elaboration"},
            {"report_resource_usage"},
            {"elaborate", "-revised"},
            {"puts", "resource_usage_after_revised_elaboration"},
            {"report_resource_usage"},
            {"set_mode", "ec"},
            {"puts", "resource_usage_after_ec_mode_setup"},
            {"report_resource_usage"},
            {"map"},
            {"puts", "resource_usage_after_map"},
            {"report_resource_usage"},
            {"compare"},
            {"puts", "resource_usage_after_compare"},
            {"report_resource_usage"},
            {"::vorlig::kormund::get_failing_compare_points"},
        };
        EXPECT_EQ(checker.calls(), expected) << read_file(script("planned"));
    }
}

}  // namespace
