#pragma once
// The three module stopwatches of the automatic optimiser (timing analysis, delay-chain
// processing, delay annotation) with the time each run spends under them.
#include "ccl/ccl_gen.h"

#include <cmath>
#include <string>

// One module stopwatch and the seconds spent under it since the last reset.
class TAVRO_PHASE_STOPWATCH {
public:
    explicit TAVRO_PHASE_STOPWATCH(GEN_STOPWATCH& watch) : m_watch(watch) {}
    template <typename WORK>
    void time(WORK&& work) {
        m_watch.lap_sec(0);
        work();
        m_total += m_watch.lap_sec(0);
    }
    // The same, answering the whole seconds this piece of work took.
    template <typename WORK>
    int time_whole_seconds(WORK&& work) {
        const double before = m_total;
        time(work);
        return static_cast<int>(std::floor(m_total - before));
    }
    void reset() { m_total = 0; }
    // The time spent, in the stopwatch's lap format.
    std::string lap_text() const { return gen_format_elapsed_time(m_total, 7); }

private:
    GEN_STOPWATCH& m_watch;
    double m_total = 0;
};

struct TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES {
    TAVRO_PHASE_STOPWATCH analysis;
    TAVRO_PHASE_STOPWATCH processing;
    TAVRO_PHASE_STOPWATCH annotation;
};
// Over the module's stopwatches (made at load); host thread only.
TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES& tavro_auto_delay_chain_stopwatches();
