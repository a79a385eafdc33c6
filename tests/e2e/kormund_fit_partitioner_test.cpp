// The partitioner through the host: in place of the standalone placement it places designs that
// then compile to the end, each cluster of a clustered design whole at a location of its own, and
// kept near it by the final placement; a demand beyond the die fails the compile without ending the process
// early; the test switch ends it; the trace it writes; the cut command of the Tcl interpreter.
#include "host_runner.h"
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string PARTITIONER_PLACES = " --ini part_instead_of_apl_ble=on --ini debug_msg=on";

// The records of a trace file: a phase's name, "placement <label>" or "packet <type>".
std::vector<std::string> trace_records(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> records;
    const auto uint32_at = [&bytes](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    for (size_t at = 0; at + 6 <= bytes.size();) {
        const uint8_t kind = bytes[at], type = bytes[at + 1];
        const uint32_t length = uint32_at(at + 2);
        const size_t data = at + 6;
        if (data + length > bytes.size()) break;
        if (kind == 0) {
            records.emplace_back(bytes.begin() + long(data), bytes.begin() + long(data + length));
        } else if (type == 5) {  // uint8 1, then the label as a string
            records.push_back("placement " + std::string(bytes.begin() + long(data + 5),
                                                         bytes.begin() + long(data + 5 + uint32_at(data + 1))));
        } else {
            records.push_back("packet " + std::to_string(type));
        }
        at = data + length;
    }
    return records;
}

TEST(KormundFitPartitioner, PlacesInsteadOfTheStandalonePlacerAndTheCompileGoesToTheEnd) {
    const struct {
        const char* design;
        int family;
    } cases[] = {{"part_clusters", 29}, {"builtin", 15}, {"builtin", 29}, {"builtin", 50},
                 // zipi registers whose locations pin them to one site each, among logic placed
                 // near its part
                 {"tbff", 29}, {"tbff", 50}};
    const std::regex line(R"(\nPartitioner: cut (\d+) -> (\d+) \(\d+ cut edges\), max load/capacity ([0-9.]+)\n)");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.design) + " on family " + std::to_string(c.family));
        const HOST_RUN run =
            run_kormund_fit(std::string("--design ") + c.design + " --family " + std::to_string(c.family) + PARTITIONER_PLACES);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "FIT <=> Partitioner integration: SUCCESS"));
        EXPECT_TRUE(has(run.output, "Debug (TAVRO): Running PCA"));
        EXPECT_FALSE(has(run.output, " failed;")) << run.output;
        std::smatch figures;
        ASSERT_TRUE(std::regex_search(run.output, figures, line)) << run.output;
        EXPECT_LT(std::stol(figures[2]), std::stol(figures[1]));
        EXPECT_LE(std::stod(figures[3]), 1.0);
    }
}

// The float location ("x: X, y: Y") of each node of part_clusters by its name ("c0_lut[3]"), read
// from the text of a saved state: the hierarchy entries name their nodes ("(c0_lut[3] [Node(48)],
// ..."), and the float placement is the state's second placement, one location per node id.
std::map<std::string, std::string> cluster_float_locations(const std::string& state_text) {
    std::map<std::string, std::string> located;
    const std::regex placement_start(R"(\n  PLACEMENT\(\n    locations: \[)");
    auto placements = std::sregex_iterator(state_text.begin(), state_text.end(), placement_start);
    if (placements == std::sregex_iterator() || ++placements == std::sregex_iterator()) return located;
    const size_t first = size_t(placements->position()), end = state_text.find("\n    ]", first);
    std::vector<std::string> locations;
    const std::regex location(R"(\(x: ([^,]+), y: ([^,]+), z: [^)]+\))");
    const std::string listed = state_text.substr(first, end - first);
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), location); it != std::sregex_iterator(); ++it)
        locations.push_back("x: " + (*it)[1].str() + ", y: " + (*it)[2].str());
    const std::regex entry(R"(\((c\d_(?:lut|reg)\[\d\]) \[Node\((\d+)\)\])");
    for (auto it = std::sregex_iterator(state_text.begin(), state_text.end(), entry); it != std::sregex_iterator(); ++it) {
        const size_t id = std::stoul((*it)[2].str());
        if (id < locations.size()) located[(*it)[1].str()] = locations[id];
    }
    return located;
}

// A cluster fits one LAB tile and two do not: each cluster's cells and registers share one
// location, and no two clusters share one.
TEST(KormundFitPartitioner, EachClusterSitsWholeAtALocationOfItsOwnInTheSavedState) {
    SCRATCH_DIR scratch;
    const std::string state = (scratch.path / "part.fit").string();
    const HOST_RUN run = run_kormund_fit("--design part_clusters --family 29 --ini part_instead_of_apl_ble=on"
                                         " --ini apl_ble_save_state=" + state);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    std::ifstream file(state + ".txt");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::map<std::string, std::string> located = cluster_float_locations(text);
    ASSERT_EQ(located.size(), 64u) << "4 clusters of 8 cells and 8 registers";
    std::set<std::string> cluster_locations;
    for (const char cluster : {'0', '1', '2', '3'}) {
        std::set<std::string> at;
        for (const auto& [name, location] : located)
            if (name[1] == cluster) at.insert(location);
        EXPECT_EQ(at.size(), 1u) << "cluster " << cluster;
        cluster_locations.insert(at.begin(), at.end());
    }
    EXPECT_EQ(cluster_locations.size(), 4u);
}

// The partitioner's positions seed the final placement and keep each cluster near its part: the
// clusters' atoms end far nearer their parts' centres than a placement without the partitioner
// puts them.
TEST(KormundFitPartitioner, TheFinalPlacementKeepsEachClusterNearItsPart) {
    SCRATCH_DIR scratch;
    const std::string state = (scratch.path / "part.fit").string();
    // The placement file of a compile with the partitioner on or off.
    const auto compile = [&](const std::string& partitioner) {
        const fs::path out = scratch.path / partitioner;
        fs::create_directory(out);
        const HOST_RUN run = run_kormund_fit("--design part_clusters --family 29 --ini part_instead_of_apl_ble=" + partitioner +
                                             " --ini apl_ble_save_state=" + state + " --out " + out.string());
        EXPECT_EQ(run.exit_status, 0) << run.output;
        return out / "part_clusters_f29.place";
    };
    const fs::path seeded = compile("on");
    std::ifstream file(state + ".txt");
    const std::map<std::string, std::string> centres =
        cluster_float_locations(std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    ASSERT_EQ(centres.size(), 64u);
    const fs::path unseeded = compile("off");
    // The summed distances in tiles of the clusters' atoms from their parts' centres.
    const auto distance_to_centres = [&](const fs::path& placement) {
        int distance = 0;
        const std::regex xy(R"(x: (\d+), y: (\d+))");
        for (const auto& [name, centre] : centres) {
            std::smatch at;
            EXPECT_TRUE(std::regex_match(centre, at, xy)) << centre;
            std::istringstream site(site_of(placement, name));
            int x = 0, y = 0;
            EXPECT_TRUE(site >> x >> y) << name;
            distance += std::abs(x - std::stoi(at[1])) + std::abs(y - std::stoi(at[2]));
        }
        return distance;
    };
    const int near = distance_to_centres(seeded), far = distance_to_centres(unseeded);
    EXPECT_LT(near * 2, far) << near << " tiles from the parts' centres with the partitioner, " << far << " without";
}

TEST(KormundFitPartitioner, TheTraceHoldsTheRunsPacketsInOrder) {
    SCRATCH_DIR scratch;
    const std::string trace = (scratch.path / "trace.bin").string();
    const HOST_RUN run = run_kormund_fit("--design part_clusters --family 29" + PARTITIONER_PLACES +
                                         " --ini fit_trace_file=" + trace);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> records = trace_records(trace);
    const auto first = std::find(records.begin(), records.end(), "Partitioning");
    ASSERT_NE(first, records.end());
    ASSERT_GE(records.end() - first, 6);
    // No constraints are registered: the constraints packet is left out.
    EXPECT_EQ(std::vector<std::string>(first, first + 4),
              (std::vector<std::string>{"Partitioning", "packet 3", "packet 4", "placement Part_Initial"}));
    std::vector<std::string> rest;
    for (auto record = first + 4; record != records.end() && (*record == "packet 19" || *record == "placement Part_Update"); ++record)
        rest.push_back(*record);
    EXPECT_GE(std::count(rest.begin(), rest.end(), "packet 19"), 1);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "placement Part_Update") << "the final write-back";
}

TEST(KormundFitPartitioner, ADemandBeyondTheDieFailsThePlaceStageAndTheTestSwitchEndsTheProcess) {
    const std::string compile = "--design part_clusters --family 29" + PARTITIONER_PLACES;
    const HOST_RUN beyond = run_kormund_fit(compile + " --ini tavro_part_target_util_lut=0.001");
    EXPECT_EQ(beyond.exit_status, 1) << beyond.output;
    EXPECT_TRUE(has(beyond.output, "place failed")) << beyond.output;
    EXPECT_TRUE(has(beyond.output, "\nSummary: "));
    EXPECT_TRUE(has(beyond.output, "\nPartitioner: the last solve found no partition within the capacities\n"));
    EXPECT_FALSE(has(beyond.output, "Purposefully exiting"));

    const HOST_RUN ended = run_kormund_fit(compile + " --ini tavro_part_exit_at_end=1");
    EXPECT_EQ(ended.exit_status, 1) << ended.output;
    EXPECT_TRUE(has(ended.output, "Purposefully exiting (result: 1) ..."));
    EXPECT_FALSE(has(ended.output, "\nSummary: "));
}

TEST(KormundFitPartitioner, TheCutCommandMakesRegionsOrFailsWithTheInterpreterRunning) {
    SCRATCH_DIR scratch;
    const std::string script = scratch.write("cuts.tcl", "package require ::kormund::eco_fitter\n"
                                                         "package require ::kormund::tavro\n"
                                                         "set code [catch {tavro_part -create_regions_from_hierarchy "
                                                         "-cuts \"X 2 0 1\"} message]\n"
                                                         "puts \"code <cuts>=$code\"\nputs \"after the command\"\n");
    const std::string compile = "--design builtin --family 29 --stages place --ini debug_msg=on --tcl " + script;
    const HOST_RUN fits = run_kormund_fit(compile);
    ASSERT_EQ(fits.exit_status, 0) << fits.output;
    EXPECT_TRUE(has(fits.output, "code <cuts>=0\n"));
    std::smatch regions;
    ASSERT_TRUE(std::regex_search(fits.output, regions, std::regex(R"(FIT Partitioner - #regions created: (\d+))")));
    EXPECT_GT(std::stoi(regions[1]), 1);

    const HOST_RUN over = run_kormund_fit(compile + " --ini tavro_part_target_util_lut=0.001");
    EXPECT_TRUE(has(over.output, "code <cuts>=1\n")) << over.output;
    EXPECT_TRUE(has(over.output, "after the command\n"));
    EXPECT_FALSE(has(over.output, "#regions created"));
}

}  // namespace
