// Retiming, project assignments and the repair gate in whole compiles: the retiming engine's
// moves with the setup slack around them, the route-stage operations the host calls, finalize
// with the repair gate open, and assignments refused before any stage runs.
#include "host_runner.h"
#include "test_support.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string BENCHMARKS = std::string(KORMUND_SOURCE_DIR) + "/../shared/benchmarks/";
constexpr const char* NOT_ENABLED = "Surge-Retiming optimizations are disabled";

// The figures printed after the retime stage: registers moved, worst setup slack before and after
// ("<n> ps", or "not analysed" without an analysis).
struct RETIMING_FIGURES {
    int moved = -1;
    std::string before, after;
};

RETIMING_FIGURES retime_stage_figures(const std::string& output) {
    static const std::regex moved(
        R"(Retiming engine moved ([0-9]+) registers\nWorst setup slack before retiming: (-?[0-9]+ ps|not analysed), )"
        R"(after: (-?[0-9]+ ps|not analysed)\nStage retime )");
    std::smatch match;
    if (!std::regex_search(output, match, moved)) return {};
    return {std::stoi(match[1].str()), match[2].str(), match[3].str()};
}

// The connections of "Zipi placement along <n> routed connections succeeded"; -1 without the line.
int zipi_placement_connections(const std::string& output) {
    static const std::regex placed(R"(Zipi placement along ([0-9]+) routed connections succeeded)");
    std::smatch match;
    return std::regex_search(output, match, placed) ? std::stoi(match[1].str()) : -1;
}

// The JSON netlist dump of the run whose name ends so; null when there is none.
nlohmann::json json_dump(const SCRATCH_DIR& scratch, const std::string& ending) {
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path)) {
        if (!entry.path().string().ends_with(ending)) continue;
        std::ifstream in(entry.path());
        return nlohmann::json::parse(in);
    }
    return nullptr;
}

TEST(KormundFitRetime, AZipiCompileRetimesForRealAndPrintsTheFigures) {
    const struct {
        std::string design;
        int family;
        bool moves;  // the design's critical path is one the engine shortens
    } cases[] = {{"builtin", 29, false}, {"builtin", 50, false}, {BENCHMARKS + "bbara.blif", 29, false},
                 {BENCHMARKS + "s1423.blif", 29, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design + " " + std::to_string(c.family));
        const HOST_RUN run = run_kormund_fit("--design " + c.design + " --family " + std::to_string(c.family) +
                                             " --ini tavro_skip_final_lutarm_check=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_FALSE(has(run.output, NOT_ENABLED)) << run.output;
        const RETIMING_FIGURES figures = retime_stage_figures(run.output);
        ASSERT_GE(figures.moved, 0) << run.output;
        EXPECT_NE(figures.before, "not analysed");
        EXPECT_NE(figures.after, "not analysed");
        if (c.moves) {
            EXPECT_GE(figures.moved, 1);
            EXPECT_GT(std::stoi(figures.after), std::stoi(figures.before)) << "the moves shorten the worst path";
        } else {
            EXPECT_EQ(figures.moved, 0) << "no move shortens the critical path (an adder's carry chain in the built-in design)";
        }
        EXPECT_TRUE(has(run.output, "Stage fastforward")) << run.output;
    }
}

// A retime run whose re-routed chip ends with a worse worst setup slack is taken back: the
// figures show nothing moved and the slack as before, and the placement, routing and netlist
// written are those of a compile that skips the retime stage. A run that helps stays.
TEST(KormundFitRetime, ARunThatLeavesTheSlackWorseIsTakenBack) {
    const struct {
        std::string design;
        int family;
        bool taken_back;
    } cases[] = {{"s5378", 50, true}, {"s1423", 29, false}};
    const std::string written[] = {"top.place", "top.route", "top.post_fit_netlist.json"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design + " " + std::to_string(c.family));
        const std::string options = "--design " + BENCHMARKS + c.design + ".blif --family " + std::to_string(c.family) +
                                    " --ini tavro_skip_final_lutarm_check=on --ini debug_dump_netlist_to_json=on";
        SCRATCH_DIR retimed, skipped;
        const HOST_RUN run = run_kormund_fit(options + " --out " + retimed.path.string());
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const RETIMING_FIGURES figures = retime_stage_figures(run.output);
        EXPECT_EQ(has(run.output, "Retiming run taken back: worst setup slack "), c.taken_back) << run.output;
        if (!c.taken_back) {
            EXPECT_GE(figures.moved, 1) << run.output;
            continue;
        }
        EXPECT_EQ(figures.moved, 0) << run.output;
        EXPECT_EQ(figures.after, figures.before) << run.output;
        const HOST_RUN without = run_kormund_fit(options + " --ini flow_skip_retime_stage=on --out " + skipped.path.string());
        ASSERT_EQ(without.exit_status, 0) << without.output;
        for (const std::string& file : written) {
            SCOPED_TRACE(file);
            const std::string text = file_text(retimed.path / file);
            EXPECT_FALSE(text.empty());
            EXPECT_TRUE(text == file_text(skipped.path / file));
        }
    }
}

// Depopulation makes the built-in path's middle register a zipi register, the retime stage runs
// (its critical path, an adder's carry chain, leaves the engine no move), the depopulated
// registers stay unplaced through place and route, the route-stage operations merge and
// repopulate, and the host places them along their routed connections: every zipi register of
// the final netlist sits on a routing element.
TEST(KormundFitRetime, DepopulatedRegistersEndOnRouting) {
    SCRATCH_DIR scratch;
    const HOST_RUN run = run_kormund_fit("--family 29 --ini debug_msg=on --ini tavro_router_rtm_repop=on "
                                         "--ini debug_dump_netlist_to_json=on --out " + scratch.path.string());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    for (const char* placeholder : {"not built yet: TAVRO_RETIMER::depopulate", "not built yet: TAVRO_RETIMER::retimer_merge",
                                    "not built yet: TAVRO_RETIMER::retimer_prep_update"})
        EXPECT_FALSE(has(run.output, placeholder)) << placeholder;
    EXPECT_FALSE(has(run.output, NOT_ENABLED)) << run.output;
    EXPECT_EQ(retime_stage_figures(run.output).moved, 0) << run.output;
    EXPECT_FALSE(has(run.output, "Info: ZIPI FF merge performed 0 checks")) << run.output;
    EXPECT_GT(zipi_placement_connections(run.output), 0) << run.output;

    const nlohmann::json document = json_dump(scratch, ".post_fit_netlist.json");
    ASSERT_FALSE(document.is_null());
    std::vector<std::string> zipi_registers;
    for (const nlohmann::json& node : document["nodes"]) {
        if (!node["zipi"].get<bool>()) continue;
        zipi_registers.push_back(node["name"]);
        EXPECT_LT(node["location"].get<int64_t>(), -1) << node["name"];
    }
    EXPECT_NE(std::find(zipi_registers.begin(), zipi_registers.end(), "rt_mid"), zipi_registers.end());
}

// Register duplication before retiming leaves equivalent registers behind one driver; kept
// unplaced through place and route, the route-stage merge finds and merges them.
TEST(KormundFitRetime, DuplicatedRegistersMergeAtTheRouteStage) {
    const HOST_RUN run = run_kormund_fit("--design " + BENCHMARKS + "s1423.blif --family 29 --ini debug_msg=on "
                                         "--ini tavro_router_rtm_repop=on --ini early_retiming_pre_dup_regs=on");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    static const std::regex merged(R"(Info: ZIPI FF merge performed ([0-9]+) checks and ([0-9]+) merges)");
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(run.output, counts, merged)) << run.output;
    EXPECT_GT(std::stoi(counts[1].str()), 0);
    EXPECT_GT(std::stoi(counts[2].str()), 0);
    EXPECT_GT(zipi_placement_connections(run.output), 0) << run.output;
}

// Early retiming at plan runs the engine for real, after the clock-enable and clear removal.
TEST(KormundFitRetime, EarlyRetimingRunsAtPlanAfterItsWorkaround) {
    for (int family : {29, 50}) {
        SCOPED_TRACE(family);
        const HOST_RUN run = run_kormund_fit("--family " + std::to_string(family) +
                                             " --assign ZIPI_EARLY_RETIMING=on --ini debug_msg=on --ini fit_hack_ce_aclr=on"
                                             " --ini tavro_skip_final_lutarm_check=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_FALSE(has(run.output, "not built yet: TAVRO_RETIMER::run_prefit_early_retiming_flow")) << run.output;
        EXPECT_TRUE(has(run.output, "Running Early Retiming Flow")) << run.output;
        EXPECT_TRUE(has(run.output, "Early retiming moved ")) << run.output;
        EXPECT_TRUE(has(run.output, "Info: Removed ")) << run.output;
    }
}

// Register duplication before early retiming splits the built-in design's two registers of mixed
// fanout: one for the child partition's input, one for the MAC on the PLL clock.
TEST(KormundFitRetime, EarlyRetimingDuplicatesRegistersOfMixedFanout) {
    SCRATCH_DIR scratch;
    const HOST_RUN run = run_kormund_fit("--family 29 --ini early_retiming_pre_dup_regs=on --ini debug_msg=on "
                                         "--ini debug_dump_netlist_to_json=on --out " + scratch.path.string());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    for (const char* line : {"Num dup registers for partitions:  1", "Num dup registers for diff clocks: 1",
                             "Total dup registers for retiming: total dups: 2; max per reg: 1."})
        EXPECT_TRUE(has(run.output, line)) << line;

    const nlohmann::json document = json_dump(scratch, ".post_fit_prep.json");
    ASSERT_FALSE(document.is_null());
    std::map<int64_t, std::string> names;
    for (const nlohmann::json& node : document["nodes"]) names[node["id"].get<int64_t>()] = node["name"];
    std::map<std::string, std::string> drivers;  // "<sink>:<port>" by driver name
    for (const nlohmann::json& node : document["nodes"])
        for (const nlohmann::json& input : node["inputs"])
            drivers[node["name"].get<std::string>() + ":" + std::to_string(input["port"].get<int>())] =
                names[input["driver"].get<int64_t>()];
    EXPECT_EQ(drivers["sub|sub_mix2:1"].rfind("mixed_part~DUP", 0), 0u) << drivers["sub|sub_mix2:1"];
    EXPECT_EQ(drivers["mac[0]:410"].rfind("mixed_clk~DUP", 0), 0u) << drivers["mac[0]:410"];

    const HOST_RUN generated = run_kormund_fit("--design random:2000 --family 29 --ini early_retiming_pre_dup_regs=on");
    EXPECT_EQ(generated.exit_status, 0) << generated.output;
}

// A register fed by an input buffer and assigned to the dedicated periphery-core transfer leaves
// the I/O cell for a routing site next to the buffer; assigned to both directions it stops the plan.
TEST(KormundFitRetime, AnAssignedPeripheryTransferRegisterMovesOntoTheRouting) {
    SCRATCH_DIR scratch;
    const HOST_RUN run = run_kormund_fit("--family 29 --assign '894=2@din_reg[0]' --ini debug_dump_netlist_to_json=on "
                                         "--out " + scratch.path.string());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const nlohmann::json document = json_dump(scratch, ".post_fit_prep.json");
    ASSERT_FALSE(document.is_null());
    const auto reg = std::find_if(document["nodes"].begin(), document["nodes"].end(),
                                  [](const nlohmann::json& node) { return node["name"] == "din_reg[0]"; });
    ASSERT_NE(reg, document["nodes"].end());
    EXPECT_LT((*reg)["location"].get<int64_t>(), -1) << *reg;
    EXPECT_TRUE((*reg)["zipi"].get<bool>()) << *reg;

    const HOST_RUN both = run_kormund_fit("--family 29 --assign '894=2@din_reg[0]' --assign '896=2@din_reg[0]'");
    EXPECT_EQ(both.exit_status, 1) << both.output;
    EXPECT_TRUE(has(both.output, "Error (20777): Register din_reg[0] is targeted with both")) << both.output;
}

TEST(KormundFitRetime, TheProjectCanSwitchTheRetimerOff) {
    const HOST_RUN run = run_kormund_fit("--design builtin --family 29 --assign ZIPI_RETIMER=OFF");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, NOT_ENABLED)) << run.output;
    EXPECT_EQ(retime_stage_figures(run.output).moved, 0) << run.output;
}

// The gate opened by the INI and, on zipi families, by the retimer; the hold repair through IRSPAR
// or through the suite's route fix-up.
TEST(KormundFitRetime, FinalizeFinishesWithTheRepairGateOpen) {
    const struct {
        std::string design;
        int family;
    } cases[] = {{"builtin", 29}, {"builtin", 52}, {BENCHMARKS + "bbara.blif", 29}, {BENCHMARKS + "dk14.blif", 29}};
    for (const auto& c : cases) {
        for (const char* irspar : {"on", "off"}) {
            SCOPED_TRACE(c.design + " " + std::to_string(c.family) + " IRSPAR " + irspar);
            const HOST_RUN run =
                run_kormund_fit("--design " + c.design + " --family " + std::to_string(c.family) +
                                " --ini tavro_force_run_spar_and_parasitics=on --ini tavro_finalize_irspar=" + irspar);
            EXPECT_EQ(run.exit_status, 0) << run.output;
            EXPECT_TRUE(has(run.output, "Stage finalize                             succeeded")) << run.output;
            EXPECT_FALSE(has(run.output, "Internal Error")) << run.output;
        }
    }
}

// Each operation of the route-stage operations, with the options that make the optional ones run.
TEST(KormundFitRetime, TheHostRunsTheRouteStageOperationsAfterRouting) {
    const fs::path journal = fs::temp_directory_path() / ("kormund_fit_journal_" + std::to_string(::getpid()));
    const HOST_RUN run = run_kormund_fit(
        "--design builtin --family 52 --ini tavro_run_prog_clk_skew_optimization=on --ini fitcc_run_auto_delay_chain=on "
        "--ini debug_msg=on",
        "KORMUND_FIT_TEST_JOURNAL=" + journal.string());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Route-stage operations succeeded\nStage route ")) << run.output;
    EXPECT_TRUE(has(run.output, "* END Auto Delay Chain : ")) << run.output;
    std::ifstream file(journal);
    std::stringstream calls;
    calls << file.rdbuf();
    fs::remove(journal);
    // The calls from the end of the route stage on, in the operations' order.
    const std::string text = calls.str();
    size_t at = text.find("FITCC_ENV::report_fitter_status(95, 2)");
    ASSERT_NE(at, std::string::npos);
    for (const char* call : {"FITCC_ENV::indicate_that_atom_netlist_is_modified(all)", "FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work(3)",
                             "CIO::translate_current_strengths(true)", "FITCC_PLL_DELAY_CHAINS_OP::work(0)",
                             "FSAC_FF_POWER_UP_OP::work(1)", "HSSI_PK_TX_DESKEW_OP::init()"}) {
        const size_t next = text.find(call, at);
        EXPECT_NE(next, std::string::npos) << call;
        if (next != std::string::npos) at = next;
    }
}

TEST(KormundFitRetime, ABadAssignmentIsRefusedBeforeAnyStageRuns) {
    const fs::path file = fs::temp_directory_path() / ("kormund_fit_assignments_" + std::to_string(::getpid()));
    std::ofstream(file) << "# locked\nLOCATION=X1_Y1_N0@rt_q\n\nZIPI_RFPAR=maybe\n";
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--assign NO_SUCH_VARIABLE=ON", "--assign \"NO_SUCH_VARIABLE=ON\": unknown variable \"NO_SUCH_VARIABLE\""},
        {"--assign ZIPI_RETIMER=perhaps", "--assign \"ZIPI_RETIMER=perhaps\": value \"perhaps\" is not a boolean value"},
        {"--assign 1262=ON@no_such_instance", "instance \"no_such_instance\" names nothing in the design"},
        {"--assign ZIPI_RETIMER", "--assign \"ZIPI_RETIMER\": needs VARIABLE=VALUE[@INSTANCE]"},
        {"--assign LOCATION=X1_Y1_N0", "LOCATION needs @INSTANCE"},
        {"--assign LOCATION=here@rt_q", "is not a location (X<x>_Y<y>_N<n>) value of LOCATION"},
        {"--assign 854=12345", "value \"12345\" is not a legal value of 854 (legal values: 3, 218, 219)"},
        {"--assign ZIPI_RETIMER=OFF@rt_q", "ZIPI_RETIMER is set for the whole project only, not for an instance (\"@rt_q\")"},
        {"--assign-file " + file.string(), file.string() + ":4 \"ZIPI_RFPAR=maybe\": value \"maybe\""},
        {"--assign-file " + file.string() + ".missing", "cannot read the assignment file"},
    };
    for (const auto& c : cases) {
        const HOST_RUN run = run_kormund_fit("--design builtin --family 29 " + c.arguments);
        EXPECT_EQ(run.exit_status, 2) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(has(run.output, c.message)) << c.arguments << "\n" << run.output;
        EXPECT_FALSE(has(run.output, "Stage ")) << c.arguments;
    }
    fs::remove(file);
}

// A zipi setting on a family without zipi registers is applied and said to do nothing.
TEST(KormundFitRetime, AZipiSettingOnAFamilyWithoutZipiRegistersIsWarnedAbout) {
    const HOST_RUN run = run_kormund_fit("--design builtin --family 52 --assign ZIPI_RETIMER=ON --stages initialize_fitter");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Assignment ZIPI_RETIMER=ON does nothing on family 52: ZIPI_RETIMER applies")) << run.output;
}

TEST(KormundFitRetime, TheHelpListsTheAssignmentOptionsAndVariables) {
    const HOST_RUN run = run_kormund_fit("--help");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    for (const char* line : {"--assign VARIABLE=VALUE[@INSTANCE]", "--assign-file FILE", "ZIPI_RETIMER", "LOCATION", "1262"})
        EXPECT_TRUE(has(run.output, line)) << line;
}

}  // namespace
