// The built-in design's sector-gated clock through the host. A gate drives the spines of its own
// sector only, so the route stage succeeds only when each gated register is driven by the gate of
// its sector; the final netlist shows every gated register on a gate of the group.
#include "host_runner.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr int CLOCK_PORT = 7;

// Gated register name -> the name of the atom driving its clock, from the final JSON dump.
std::map<std::string, std::string> gated_clock_drivers(const fs::path& folder) {
    fs::path final_dump;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().string().ends_with(".post_fit_netlist.json")) final_dump = entry.path();
    std::map<std::string, std::string> drivers;
    if (final_dump.empty()) return drivers;
    std::ifstream in(final_dump);
    const nlohmann::json document = nlohmann::json::parse(in);
    std::map<int64_t, std::string> names;
    for (const nlohmann::json& node : document["nodes"]) names[node["id"].get<int64_t>()] = node["name"];
    for (const nlohmann::json& node : document["nodes"]) {
        const std::string name = node["name"];
        if (!name.starts_with("gated_reg")) continue;
        for (const nlohmann::json& input : node["inputs"])
            if (input["port"].get<int>() == CLOCK_PORT) drivers[name] = names[input["driver"].get<int64_t>()];
    }
    return drivers;
}

// Atom name -> its sector in the final placement file ("<id>\t<name>\t<x>\t<y>\t..."), sectors
// being the generated dies' 6 x 5 tiles.
std::map<std::string, std::pair<int, int>> placed_sectors(const fs::path& folder) {
    std::map<std::string, std::pair<int, int>> sectors;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".place") continue;
        std::ifstream in(entry.path());
        std::string id, name;
        int x = 0, y = 0;
        std::string rest;
        while (in >> id >> name >> x >> y && std::getline(in, rest)) sectors[name] = {x / 6, y / 5};
    }
    return sectors;
}

// The lines of the gated registers in an atom-netlist dump (with their clock drivers).
std::string gated_register_lines(const fs::path& dump) {
    std::ifstream in(dump);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (has(line, " gated_reg[")) lines += line + "\n";
    return lines;
}

TEST(KormundFitClkgate, EveryGatedRegisterIsDrivenByTheGateOfItsSector) {
    bool moved_somewhere = false;  // the rewiring moved a gated register on some family
    for (int family : {15, 29, 50, 52}) {
        SCOPED_TRACE(family);
        SCRATCH_DIR scratch;
        const HOST_RUN run = run_kormund_fit("--family " + std::to_string(family) +
                                             " --ini debug_dump_netlist_to_json=on --ini tavro_skip_final_lutarm_check=on"
                                             " --ini tavro_clkgate_fanout_rewirer_debug_dump=on --out " +
                                             scratch.path.string());
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "Stage route")) << run.output;
        const std::map<std::string, std::string> drivers = gated_clock_drivers(scratch.path);
        EXPECT_EQ(drivers.size(), 4u);
        const std::map<std::string, std::pair<int, int>> sectors = placed_sectors(scratch.path);
        for (const auto& [reg, gate] : drivers) {
            EXPECT_TRUE(gate.starts_with("clk_gate[")) << reg << " <- " << gate;
            ASSERT_TRUE(sectors.contains(reg) && sectors.contains(gate)) << reg;
            EXPECT_EQ(sectors.at(reg), sectors.at(gate)) << reg << " <- " << gate;
        }
        EXPECT_NE(sectors.at("clk_gate[0]"), sectors.at("clk_gate[1]"));
        for (const char* dump : {"atom_netlist.before_clkgate_fanout_rewiring", "atom_netlist.after_clkgate_fanout_rewiring",
                                 "atom_netlist.before_clkgate_fanout_rewiring.rt", "atom_netlist.after_clkgate_fanout_rewiring.rt"})
            EXPECT_TRUE(fs::exists(scratch.path / dump)) << dump;
        const std::string before = gated_register_lines(scratch.path / "atom_netlist.before_clkgate_fanout_rewiring");
        EXPECT_EQ(count_of(before, "gated_reg["), 4) << before;
        moved_somewhere |= before != gated_register_lines(scratch.path / "atom_netlist.after_clkgate_fanout_rewiring");
    }
    EXPECT_TRUE(moved_somewhere);
}

TEST(KormundFitClkgate, DesignWithoutGatesStillCompiles) {
    const HOST_RUN run = run_kormund_fit("--design random:2000 --family 52");
    EXPECT_EQ(run.exit_status, 0) << run.output;
}

}  // namespace
