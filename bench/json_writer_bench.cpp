// Writing one JSON document of a million members (numbers, texts, booleans) as tab-indented
// text into a file stream: the module's writer beside nlohmann-json's dump and RapidJSON's pretty
// writer. The document is built once; only the writing is timed. Prints each peer's CPU time
// relative to the module's writer at the end (the medians when run with repetitions).
//
// Release build, on a shared machine: nlohmann-json takes 2.36x and RapidJSON 2.06x the module
// writer's CPU time in one run at load 15, 3.60x and 3.67x in one at load 12 (3.15x and 2.70x,
// median of 3 repetitions at load 14, before).
#include "bench_ratio.h"
#include "frame/tavro_json_writer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/ostreamwrapper.h>

#include <fstream>
#include <iomanip>
#include <string>

namespace {

constexpr int MEMBER_COUNT = 1'000'000;
constexpr const char* SINK = "/dev/null";

std::string member_name(int i) { return "node_" + std::to_string(i); }
double member_number(int i) { return i * 0.37; }
std::string member_text(int i) { return "top|block_" + std::to_string(i % 97) + "|reg\t" + std::to_string(i); }

void BM_TavroJsonWriter(benchmark::State& state) {
    json::Object root;
    for (int i = 0; i < MEMBER_COUNT; ++i) {
        switch (i % 3) {
            case 0: root.insert(member_name(i), json::Number(member_number(i))); break;
            case 1: root.insert(member_name(i), json::String(member_text(i))); break;
            default: root.insert(member_name(i), json::Boolean(i % 2 == 0)); break;
        }
    }
    for (auto _ : state) {
        std::ofstream stream(SINK);
        json::Writer::write(root, stream);
    }
}

void BM_NlohmannDump(benchmark::State& state) {
    // The library's insertion-ordered object searches linearly on every insert; its default
    // object (sorted by name) writes the same members.
    nlohmann::json root = nlohmann::json::object();
    for (int i = 0; i < MEMBER_COUNT; ++i) {
        switch (i % 3) {
            case 0: root[member_name(i)] = member_number(i); break;
            case 1: root[member_name(i)] = member_text(i); break;
            default: root[member_name(i)] = i % 2 == 0; break;
        }
    }
    for (auto _ : state) {
        std::ofstream stream(SINK);
        stream << std::setw(1) << std::setfill('\t') << root;
        stream.flush();
    }
}

void BM_RapidJsonPrettyWriter(benchmark::State& state) {
    rapidjson::Document root(rapidjson::kObjectType);
    auto& allocator = root.GetAllocator();
    for (int i = 0; i < MEMBER_COUNT; ++i) {
        rapidjson::Value name(member_name(i).c_str(), allocator);
        switch (i % 3) {
            case 0: root.AddMember(name, rapidjson::Value(member_number(i)), allocator); break;
            case 1: root.AddMember(name, rapidjson::Value(member_text(i).c_str(), allocator), allocator); break;
            default: root.AddMember(name, rapidjson::Value(i % 2 == 0), allocator); break;
        }
    }
    for (auto _ : state) {
        std::ofstream stream(SINK);
        rapidjson::OStreamWrapper wrapper(stream);
        rapidjson::PrettyWriter<rapidjson::OStreamWrapper> writer(wrapper);
        writer.SetIndent('\t', 1);
        root.Accept(writer);
        stream.flush();
    }
}

BENCHMARK(BM_TavroJsonWriter)->Name("json_1e6/tavro")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Name("json_1e6/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonPrettyWriter)->Name("json_1e6/rapidjson")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_with_ratios(argc, argv, "tavro"); }
