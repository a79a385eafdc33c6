// Writing one JSON document of a million members (numbers, texts, booleans) as tab-indented
// text into a file stream: the module's writer beside nlohmann-json's dump and RapidJSON's pretty
// writer. The document is built once; only the writing is timed. Prints the time ratios at the
// end.
#include "frame/tavro_json_writer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/ostreamwrapper.h>

#include <cstdio>
#include <map>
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

BENCHMARK(BM_TavroJsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonPrettyWriter)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time so that the ratios can be printed after the runs.
class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RATIO_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double writer_time = reporter.times["BM_TavroJsonWriter"];
    for (const char* peer : {"BM_NlohmannDump", "BM_RapidJsonPrettyWriter"}) {
        if (writer_time > 0 && reporter.times.count(peer))
            std::printf("%s time / json::Writer time: %.2f\n", peer, reporter.times[peer] / writer_time);
    }
    benchmark::Shutdown();
    return 0;
}
