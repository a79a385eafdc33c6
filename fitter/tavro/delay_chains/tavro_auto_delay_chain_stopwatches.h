#pragma once
// The three module stopwatches of the automatic optimiser (timing analysis, delay-chain
// processing, delay annotation) with the time spent under them since the module was loaded.
#include <cmath>
#include <string>

// One of the module's stopwatches (made at load) and the seconds spent under it since then, over
// every run of the process. Host thread only.
class TAVRO_PHASE_STOPWATCH {
public:
    explicit TAVRO_PHASE_STOPWATCH(int index) : m_index(index) {}
    template <typename WORK>
    void time(WORK&& work) {
        start_lap();
        work();
        end_lap();
    }
    // The same, answering the whole seconds this piece of work took.
    template <typename WORK>
    int time_whole_seconds(WORK&& work) {
        const double before = m_total;
        time(work);
        return static_cast<int>(std::floor(m_total - before));
    }
    // The time spent, in the stopwatch's lap format.
    std::string lap_text() const;

private:
    void start_lap();
    void end_lap();
    int m_index;
    double m_total = 0;
};

struct TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES {
    TAVRO_PHASE_STOPWATCH analysis{0};
    TAVRO_PHASE_STOPWATCH processing{1};
    TAVRO_PHASE_STOPWATCH annotation{2};
};
TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES& tavro_auto_delay_chain_stopwatches();
