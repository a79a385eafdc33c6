// Files that INI options name, through the host: the placement state saved by one compile and
// loaded by the next, state files that cannot be read or written, and the optional outputs that
// belong in the output folder rather than the working folder.
#include "host_runner.h"
#include "test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string PLACE_ONLY = "--design builtin --family 29 --stages place ";

TEST(KormundFitFiles, AStateSavedByACompileLoadsInTheNextOne) {
    const std::string state = (test_temp_folder() / "placed.state").string();
    const HOST_RUN saved = run_kormund_fit(PLACE_ONLY + "--ini apl_ble_save_state=" + state);
    ASSERT_EQ(saved.exit_status, 0) << saved.output;
    ASSERT_TRUE(fs::is_regular_file(state));
    EXPECT_TRUE(fs::is_regular_file(state + ".txt"));

    const HOST_RUN loaded = run_kormund_fit(PLACE_ONLY + "--ini debug_msg=on --ini apl_ble_load_state=" + state);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.output;
    EXPECT_NE(loaded.output.find("ZOV URE: ZOV URE standalone returned 1"), std::string::npos) << loaded.output;
    EXPECT_EQ(loaded.output.find("Error ("), std::string::npos) << loaded.output;
}

// A whole compile that saves the fitter state still succeeds, and the state's text twin shows
// what gathering gives the partitioner: the fixed node types, the carry-chain and LUTRAM macros,
// clock sinks as On global edges and the sites of each cell.
TEST(KormundFitFiles, ASavedStatesTextShowsTheGatheredRecords) {
    const std::string state = (test_temp_folder() / "state.fit").string();
    const HOST_RUN compiled = run_kormund_fit("--design builtin --family 29 --ini apl_ble_save_state=" + state);
    ASSERT_EQ(compiled.exit_status, 0) << compiled.output;
    std::ifstream file(state + ".txt");
    std::string text, line;
    std::set<std::string> lines;  // without their indentation
    while (std::getline(file, line)) {
        lines.insert(line.substr(std::min(line.find_first_not_of(' '), line.size())));
        text += line + "\n";
    }
    for (const char* type : {"LCELL_COMB", "LOGIC_MODULE", "FF:LAB", "FF:ZIPI", "FF:IO", "LUTRAM", "RAM", "MAC", "FP_MAC"})
        EXPECT_TRUE(lines.contains(type + std::string(","))) << type;
    for (const char* part : {"type: Clique", "type: LUTRAM", "): On,"}) EXPECT_TRUE(has(text, part)) << part;
    for (const char* empty : {"resource_count: [0;", "phys_loc: [0;", "phys_loc_index: [0;"}) {
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(empty); }))
            << empty;
    }
}

// A state that does not load fails the place stage with an error naming the file and the reason;
// a named pipe is refused without being opened, so the compile does not hang on it.
TEST(KormundFitFiles, AStateFileThatDoesNotLoadFailsThePlaceStageWithTheReason) {
    const fs::path folder = test_temp_folder();
    std::ofstream(folder / "garbage.state") << "not a state";
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.state", "it does not exist"},
        {"", "it is a folder"},
        {"pipe", "it is not a regular file"},
        {"garbage.state", "it is not a fitter state file"},
    };
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        SCOPED_TRACE(path);
        const HOST_RUN run = run_kormund_fit(PLACE_ONLY + "--ini 'apl_ble_load_state=" + path + "'");
        EXPECT_EQ(run.exit_status, 1) << run.output;
        EXPECT_NE(run.output.find("Error (0): Cannot load the fitter state from " + path + ": " + c.reason),
                  std::string::npos)
            << run.output;
    }
}

TEST(KormundFitFiles, AStateThatCannotBeSavedIsAWarningNamingIt) {
    const std::string path = (test_temp_folder() / "no_such_folder" / "placed.state").string();
    const HOST_RUN run = run_kormund_fit(PLACE_ONLY + "--ini apl_ble_save_state=" + path);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("Warning (0): Cannot write file " + path + ": No such file or directory"),
              std::string::npos)
        << run.output;
}

// The timing snapshot and the test-option dumps land in the output folder, under their own names,
// and the compile's reports are named after the design.
TEST(KormundFitFiles, OptionalOutputsGoToTheOutputFolder) {
    const fs::path out = test_temp_folder() / "out";
    const HOST_RUN compiled = run_kormund_fit("--design builtin --family 29 --out " + out.string());
    EXPECT_EQ(compiled.exit_status, 0) << compiled.output;
    EXPECT_TRUE(fs::is_regular_file(out / "kormund_tdb_netlist.tdb"));
    EXPECT_EQ(compiled.working_files, std::vector<std::string>{});
    for (const fs::directory_entry& file : fs::directory_iterator(out))  // reports are named after the design
        EXPECT_FALSE(file.path().filename().string().starts_with("top.")) << file.path();

    const fs::path dumps = test_temp_folder() / "dumps";
    const HOST_RUN dumped =
        run_kormund_fit("--design builtin --family 29 --ini test_fit=on --out " + dumps.string());
    EXPECT_NE(dumped.exit_status, 0) << "the test-option dumps end the run";
    for (const char* file : {"fit_netlist.gz", "fit_placement.txt", "fit_netlist_hierarchy.txt"})
        EXPECT_TRUE(fs::is_regular_file(dumps / file)) << file;
    EXPECT_EQ(dumped.working_files, std::vector<std::string>{});
}

// Each switch that dumps the atom netlist writes the file, one line per atom sorted by id with its
// type, name, location and inputs; the output folder holds the stage dumps, the working folder the
// route fix-up's.
TEST(KormundFitFiles, NetlistDumpSwitchesWriteTheAtomNetlist) {
    const std::string ROUTE_REPAIR = "--design builtin --family 15 --ini tavro_fit_route_ending_tdc_rebuild=on ";
    const struct {
        std::string arguments;
        std::string file;
        bool in_output_folder;
    } cases[] = {
        {ROUTE_REPAIR + "--ini tavro_route_irspar=on --assign 854=219 --ini tavro_spar_dump_netlist=on",
         "builtin_f15.spar_pre_atom_netlist.txt", true},
        {ROUTE_REPAIR + "--ini tavro_route_irtt=on --ini tavro_irtt_dump_netlist=on", "builtin_f15.irtt_pre_atom_netlist.txt", true},
        {"--design builtin --family 29 --ini route_fixup_flow_verbose=on", "routing_fixup_parasitics_atom_netlist.echo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path out = test_temp_folder() / "out";
        const HOST_RUN run = run_kormund_fit(c.arguments + " --out " + out.string(), {}, HOST_RUN_FILES{{}, {c.file}});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        std::string text;
        if (c.in_output_folder) {
            std::ifstream file(out / c.file);
            std::getline(file, text, '\0');
        } else if (run.kept.contains(c.file)) {
            text = run.kept.at(c.file);
        }
        EXPECT_TRUE(text.starts_with("0 PORT_IN clk\n1 IO_PAD clk~pad @")) << text.substr(0, 200);
        EXPECT_TRUE(has(text, " CLKGATE clk_gate[0] @")) << text.substr(0, 200);
        std::istringstream lines(text);
        std::vector<unsigned long> ids;
        for (unsigned long id = 0; lines >> id;) {
            ids.push_back(id);
            lines.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        EXPECT_GT(ids.size(), 50u);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        fs::remove_all(out);
    }
}

}  // namespace
