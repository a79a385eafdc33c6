#pragma once
// Console output plus a closing table of ratios: every benchmark is named "<case>/<contender>",
// and each contender's CPU time (steadier than wall time on a shared machine) is divided by that
// of the reference contender of its case: the first of the reference names that the case has.
// A contender timed by hand (UseManualTime, e.g. a peer program run as a child process) counts
// with the time it set, which should then be CPU time too. Peer tables follow: one contender's
// CPU time divided by that of each of several peers, case by case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A contender set against each of its peers in every case that has it.
struct PEER_TABLE {
    std::string contender;
    std::vector<std::string> peers;
};

class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
    explicit RATIO_REPORTER(std::vector<std::string> references, std::vector<PEER_TABLE> peer_tables = {})
        : m_references(std::move(references)), m_peer_tables(std::move(peer_tables)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(median || run.run_type == Run::RT_Iteration)) continue;
            const std::string& name = run.run_name.function_name;
            const size_t cut = name.rfind('/');
            if (cut == std::string::npos) continue;
            auto [time, made] = m_cases[name.substr(0, cut)].try_emplace(name.substr(cut + 1), 0.0);
            if (made || median)
                time->second = run.run_name.time_type == "manual_time" ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::string names;
        for (const std::string& reference : m_references) names += (names.empty() ? "" : " or ") + reference;
        std::printf("\nCPU time relative to %s (below 1 is faster):\n", names.c_str());
        for (const auto& [name, contenders] : m_cases) {
            const auto reference = std::find_if(m_references.begin(), m_references.end(),
                                                [&](const std::string& r) { return contenders.count(r) != 0; });
            if (reference == m_references.end() || contenders.at(*reference) == 0) continue;
            const double reference_time = contenders.at(*reference);
            std::printf("  %-34s", name.c_str());
            for (const auto& [contender, time] : contenders) {
                if (contender != *reference) std::printf("  %s %.2f", contender.c_str(), time / reference_time);
            }
            std::printf("\n");
        }
        for (const PEER_TABLE& table : m_peer_tables) print_peer_table(table);
    }

private:
    void print_peer_table(const PEER_TABLE& table) const {
        std::string names;
        for (const std::string& peer : table.peers) names += (names.empty() ? "" : ", ") + peer;
        std::printf("\nCPU time of %s relative to %s (below 1 is faster):\n", table.contender.c_str(), names.c_str());
        for (const auto& [name, contenders] : m_cases) {
            const auto contender = contenders.find(table.contender);
            if (contender == contenders.end()) continue;
            std::printf("  %-34s", name.c_str());
            for (const std::string& peer : table.peers) {
                const auto found = contenders.find(peer);
                if (found != contenders.end() && found->second != 0)
                    std::printf("  %s %.2f", peer.c_str(), contender->second / found->second);
            }
            std::printf("\n");
        }
    }

    std::vector<std::string> m_references;
    std::vector<PEER_TABLE> m_peer_tables;
    std::map<std::string, std::map<std::string, double>> m_cases;  // case -> contender -> time
};

// Without a --benchmark_filter of the command line, default_filter (when given) selects the runs.
inline int run_with_ratios(int argc, char** argv, std::vector<std::string> references,
                           std::vector<PEER_TABLE> peer_tables = {}, const char* default_filter = nullptr) {
    benchmark::Initialize(&argc, argv);
    if (default_filter && benchmark::GetBenchmarkFilter().empty()) benchmark::SetBenchmarkFilter(default_filter);
    RATIO_REPORTER reporter(std::move(references), std::move(peer_tables));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

inline int run_with_ratios(int argc, char** argv, const char* reference) {
    return run_with_ratios(argc, argv, std::vector<std::string>{reference});
}
