#pragma once
// Console output plus a closing table of ratios: every benchmark is named "<case>/<contender>",
// and each contender's CPU time (steadier than wall time on a shared machine) is divided by that
// of the reference contender of its case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
    explicit RATIO_REPORTER(std::string reference) : m_reference(std::move(reference)) {}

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
            if (made || median) time->second = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time relative to %s (below 1 is faster):\n", m_reference.c_str());
        for (const auto& [name, contenders] : m_cases) {
            double reference = 0;
            for (const auto& [contender, time] : contenders) {
                if (contender == m_reference) reference = time;
            }
            if (reference == 0) continue;
            std::printf("  %-34s", name.c_str());
            for (const auto& [contender, time] : contenders) {
                if (contender != m_reference) std::printf("  %s %.2f", contender.c_str(), time / reference);
            }
            std::printf("\n");
        }
    }

private:
    std::string m_reference;
    std::map<std::string, std::map<std::string, double>> m_cases;  // case -> contender -> time
};

inline int run_with_ratios(int argc, char** argv, const char* reference) {
    benchmark::Initialize(&argc, argv);
    RATIO_REPORTER reporter(reference);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
