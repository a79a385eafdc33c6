// Whole compiles through the host, judged by what they leave in the output folder and the
// router's own figures: every atom placed exactly once in <design>.place, every routing
// connection in <design>.route (none unrouted, no routing element used by two nets, the clock
// input of every register clocked from a placed driver among them), a numeric worst slack for
// every check a corner analyses, and the compile report.
#include "host_runner.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> tab_separated_lines(const fs::path& path) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The one file of the folder whose name ends so.
fs::path file_ending(const fs::path& folder, const std::string& ending) {
    fs::path found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            EXPECT_TRUE(found.empty()) << "two files end with " << ending;
            found = entry.path();
        }
    }
    return found;
}

// A connection: driver atom id, sink atom id, sink port as "<type>.<index>".
using CONNECTION = std::tuple<uint32_t, uint32_t, std::string>;

// A register's clock input, as the dump and the routing name its port.
const std::string CLOCK_INPUT = "7.0";

// The netlist the module dumped after the fit.
struct REFERENCE {
    std::map<uint32_t, nlohmann::json> atoms;  // by id
    std::set<CONNECTION> connections;
};

REFERENCE read_reference(const fs::path& json) {
    REFERENCE reference;
    const nlohmann::json document = nlohmann::json::parse(read_text(json));
    for (const nlohmann::json& atom : document["nodes"]) {
        const uint32_t id = atom["id"];
        reference.atoms[id] = atom;
        for (const nlohmann::json& input : atom["inputs"])
            reference.connections.insert({input["driver"].get<uint32_t>(), id,
                                          std::to_string(input["port"].get<int>()) + "." +
                                              std::to_string(input["index"].get<int>())});
    }
    EXPECT_EQ(reference.atoms.size(), document["selected"].get<size_t>()) << "the dump writes every atom it counts";
    return reference;
}

// Registers the retiming engine removed (a move merges registers into one); 0 without moves.
int retimed_registers(const std::string& output) {
    static const std::regex moved(R"(Retiming engine moved (\d+) registers)");
    int count = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), moved); it != std::sregex_iterator(); ++it)
        count += std::stoi((*it)[1].str());
    return count;
}

void expect_every_atom_placed_once(const fs::path& place, const REFERENCE& reference, int retimed) {
    std::map<uint32_t, int> lines_of;
    for (const std::vector<std::string>& fields : tab_separated_lines(place)) {
        ASSERT_TRUE(fields.size() == 6u || fields.size() == 7u) << place;  // 7: a register on a routing element
        const uint32_t id = std::stoul(fields[0]);
        ++lines_of[id];
        EXPECT_GE(std::stoi(fields[2]), 0) << fields[1];
        EXPECT_GE(std::stoi(fields[3]), 0) << fields[1];
        EXPECT_GE(std::stoi(fields[4]), 0) << fields[1];
        EXPECT_TRUE(fields[5] == "locked" || fields[5] == "unlocked") << fields[5];
        const auto atom = reference.atoms.find(id);
        if (retimed == 0 && atom != reference.atoms.end()) {
            EXPECT_EQ(atom->second["name"], fields[1]);
        }
    }
    int missing_registers = 0;
    for (const auto& [id, atom] : reference.atoms) {
        const std::string type = atom["type"];
        if (type == "PORT_IN" || type == "PORT_OUT") continue;  // no site of their own
        if (lines_of.count(id) == 0 && type == "FF") ++missing_registers;
        else EXPECT_EQ(lines_of[id], 1) << atom["name"] << " placed " << lines_of[id] << " times";
    }
    EXPECT_LE(missing_registers, retimed) << "only registers the retiming engine merged may be gone";
    for (const auto& [id, count] : lines_of) EXPECT_EQ(count, 1) << "atom " << id;
}

// The site (x, y, z) of each atom of the place file, by id.
std::map<uint32_t, std::tuple<int, int, int>> sites_of(const fs::path& place) {
    std::map<uint32_t, std::tuple<int, int, int>> sites;
    for (const std::vector<std::string>& fields : tab_separated_lines(place))
        if (fields.size() >= 6u) sites[std::stoul(fields[0])] = {std::stoi(fields[2]), std::stoi(fields[3]), std::stoi(fields[4])};
    return sites;
}

// The registers that register packing puts into I/O cells: a register fed only by an input
// buffer, or feeding only an output buffer; by id, with its buffer.
std::map<uint32_t, uint32_t> io_cell_registers(const REFERENCE& reference) {
    std::map<uint32_t, std::vector<CONNECTION>> fanout;
    for (const CONNECTION& connection : reference.connections) fanout[std::get<0>(connection)].push_back(connection);
    std::map<uint32_t, uint32_t> registers;
    for (const auto& [id, atom] : reference.atoms) {
        if (fanout[id].size() != 1) continue;
        const auto& [driver, sink, port] = fanout[id].front();
        const std::string sink_type = reference.atoms.at(sink)["type"];
        if (atom["type"] == "IO_IBUF" && sink_type == "FF" && port == "20.0") registers[sink] = id;
        if (atom["type"] == "FF" && sink_type == "IO_OBUF") registers[id] = sink;
    }
    return registers;
}

// Each register packed behind an input buffer sits on its cell's input register site, two
// sub-locations after the buffer.
void expect_input_registers_in_io_cells(const fs::path& place, const REFERENCE& reference) {
    const auto sites = sites_of(place);
    int packed = 0;
    for (const auto& [reg, buffer] : io_cell_registers(reference)) {
        if (reference.atoms.at(buffer)["type"] != "IO_IBUF") continue;
        const auto [x, y, z] = sites.at(buffer);
        EXPECT_EQ(sites.at(reg), std::make_tuple(x, y, z + 2)) << reference.atoms.at(reg)["name"];
        ++packed;
    }
    EXPECT_GT(packed, 0) << "no register fed by an input buffer alone";
}

struct ROUTER_FIGURES {
    uint64_t connections = 0, unrouted = 0, congested = 0;
};

// The router's figures of its last run.
ROUTER_FIGURES last_router_figures(const std::string& output) {
    static const std::regex figures(R"(Debug \(FMAIN\): \S+: (\d+) connections, (\d+) unrouted, (\d+) congested nets)");
    ROUTER_FIGURES last;
    bool found = false;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), figures); it != std::sregex_iterator(); ++it) {
        last = {std::stoull((*it)[1].str()), std::stoull((*it)[2].str()), std::stoull((*it)[3].str())};
        found = true;
    }
    EXPECT_TRUE(found) << "the router reports its figures";
    return last;
}

void expect_every_connection_routed(const fs::path& route, const REFERENCE& reference, const ROUTER_FIGURES& router,
                                    int retimed) {
    EXPECT_EQ(router.unrouted, 0u);
    EXPECT_EQ(router.congested, 0u);
    std::set<CONNECTION> routed;
    std::map<std::string, std::set<std::string>> elements_of_net;  // by driver terminal
    std::string net;
    uint32_t driver = 0;
    for (const std::vector<std::string>& fields : tab_separated_lines(route)) {
        ASSERT_GE(fields.size(), 4u) << route;
        if (fields[0] == "net") {
            driver = std::stoul(fields[1]);
            net = fields[1] + " " + fields[3];
            EXPECT_TRUE(elements_of_net.emplace(net, std::set<std::string>{}).second) << "net " << net << " twice";
            continue;
        }
        ASSERT_EQ(fields[0], "sink");
        ASSERT_EQ(fields.size(), 5u) << fields[1];
        const CONNECTION connection{driver, std::stoul(fields[1]), fields[3]};
        EXPECT_TRUE(routed.insert(connection).second) << fields[2] << " twice";
        if (retimed == 0) {
            EXPECT_TRUE(reference.connections.count(connection)) << "not in the netlist: " << fields[2];
        }
        std::istringstream path(fields[4]);
        int elements = 0;
        for (std::string element; path >> element; ++elements) elements_of_net[net].insert(element);
        EXPECT_GT(elements, 0) << "a routed connection runs through routing elements: " << fields[2];
    }
    EXPECT_EQ(routed.size(), router.connections) << "every connection the router routes is written";
    // A clock from a placed driver (a clock buffer, a PLL) reaches every register it clocks but
    // those in I/O cells (their cell's clock lane clocks them); netlist ports have no site, and
    // nothing they drive is routed.
    const std::map<uint32_t, uint32_t> in_io_cells = io_cell_registers(reference);
    for (const CONNECTION& connection : reference.connections) {
        const nlohmann::json& sink = reference.atoms.at(std::get<1>(connection));
        const nlohmann::json& driver = reference.atoms.at(std::get<0>(connection));
        if (std::get<2>(connection) != CLOCK_INPUT || sink["type"] != "FF" || driver["location"] == -1 ||
            in_io_cells.count(std::get<1>(connection)))
            continue;
        EXPECT_TRUE(routed.count(connection)) << "clock input of " << sink["name"];
    }
    std::map<std::string, int> nets_using;
    for (const auto& [name, elements] : elements_of_net)
        for (const std::string& element : elements) ++nets_using[element];
    int over_used = 0;
    for (const auto& [element, nets] : nets_using) over_used += nets > 1;
    EXPECT_EQ(over_used, 0) << "routing elements used by more than one net";
}

// Each corner line shows a number of picoseconds for each check it analyses; some corner
// analyses setup and every corner analyses hold.
void expect_numeric_slacks(const std::string& output) {
    static const std::regex corner(R"(Timing corner (\S+): worst setup slack ([^,]+), worst hold slack ([^,]+), \d+ endpoints failing hold)");
    static const std::regex picoseconds(R"(-?\d+ ps)");
    int corners = 0, setup_corners = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), corner); it != std::sregex_iterator(); ++it) {
        ++corners;
        const std::string setup = (*it)[2].str(), hold = (*it)[3].str();
        EXPECT_TRUE(std::regex_match(setup, picoseconds) || setup == "not analysed") << (*it)[0].str();
        EXPECT_TRUE(std::regex_match(hold, picoseconds)) << (*it)[0].str();
        setup_corners += std::regex_match(setup, picoseconds);
    }
    EXPECT_GE(corners, 2) << output;
    EXPECT_GE(setup_corners, 1);
}

void expect_compile_report(const fs::path& report, const std::string& output) {
    const std::string text = read_text(report);
    for (const char* line : {"\n== Compile\nStage initialize_fitter ", "\nStage finalize                             succeeded",
                             "\nTiming corner ", "\nSummary: ", "\n== Messages\n", "\n== Report database\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // every message posted, as printed
    static const std::regex message(R"((Info|Warning|Error|Critical Warning) \(\d+\): [^\n]*)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), message); it != std::sregex_iterator(); ++it)
        EXPECT_NE(text.find((*it)[0].str()), std::string::npos) << (*it)[0].str();
}

void compile_and_check_results(const std::string& design_arguments, bool packs_input_registers = false) {
    SCOPED_TRACE(design_arguments);
    SCRATCH_DIR scratch;
    const HOST_RUN run = run_kormund_fit(design_arguments + " --out " + scratch.path.string() +
                                         " --ini debug_msg=on --ini debug_dump_netlist_to_json=on");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const int retimed = retimed_registers(run.output);
    const REFERENCE reference = read_reference(file_ending(scratch.path, ".post_fit_netlist.json"));
    expect_every_atom_placed_once(file_ending(scratch.path, ".place"), reference, retimed);
    if (packs_input_registers) expect_input_registers_in_io_cells(file_ending(scratch.path, ".place"), reference);
    expect_every_connection_routed(file_ending(scratch.path, ".route"), reference, last_router_figures(run.output), retimed);
    expect_numeric_slacks(run.output);
    expect_compile_report(file_ending(scratch.path, ".fit.rpt"), run.output);
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

const std::string BENCHMARKS = std::string(KORMUND_SOURCE_DIR) + "/../shared/benchmarks/";

TEST(KormundFitResults, BuiltInDesignOfTheZipiFamilies) {
    compile_and_check_results("--design builtin --family 29", true);
    // a later netlist pass makes the LUTRAM register zipi
    compile_and_check_results("--design builtin --family 50 --ini tavro_skip_final_lutarm_check=on", true);
}

TEST(KormundFitResults, BuiltInDesignOfTheOtherFamilies) {
    compile_and_check_results("--design builtin --family 52", true);
    compile_and_check_results("--design builtin --family 15", true);
}

TEST(KormundFitResults, GeneratedDesignOf3000Atoms) { compile_and_check_results("--design random:3000"); }

TEST(KormundFitResults, SharedNetlists) {
    for (const char* netlist : {"bbara.blif", "dk14.blif"}) compile_and_check_results("--design " + BENCHMARKS + netlist);
}

// The netlist modifications the module posts (here the registers placed on periphery transfers)
// are in the report database section of the compile report.
TEST(KormundFitResults, TheReportDatabaseHoldsTheModulesReports) {
    SCRATCH_DIR scratch;
    const HOST_RUN run = run_kormund_fit("--design p2c --family 52 --out " + scratch.path.string());
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string text = read_text(file_ending(scratch.path, ".fit.rpt"));
    const size_t section = text.find("\n== Report database\n");
    ASSERT_NE(section, std::string::npos) << text;
    const std::string reports = text.substr(section);
    EXPECT_NE(reports.find(" (fit)\n  table Netlist Modifications\n"), std::string::npos) << reports;
    EXPECT_GE(count_of(reports, "p2c_core["), 8) << reports;
}

// A file in the way of a result is reported by name, the compile exits non-zero and nothing
// half-written is left behind.
TEST(KormundFitResults, AResultThatCannotBeWrittenFailsTheRun) {
    SCRATCH_DIR scratch;
    fs::create_directories(scratch.path / "builtin_f52.place" / "occupied");
    const HOST_RUN run = run_kormund_fit("--design builtin --family 52 --out " + scratch.path.string());
    EXPECT_EQ(run.exit_status, 5) << run.output;
    EXPECT_NE(run.output.find("kormund_fit: cannot write " + (scratch.path / "builtin_f52.place").string()),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::is_directory(scratch.path / "builtin_f52.place" / "occupied"));
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

}  // namespace
