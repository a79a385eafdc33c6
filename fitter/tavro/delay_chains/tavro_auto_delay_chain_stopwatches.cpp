/*
 * Adds the laps of a module stopwatch, chosen by index, to a running total. The reading start_lap
 * discards begins the lap, so end_lap adds only the work between the two.
 */
#include "delay_chains/tavro_auto_delay_chain_stopwatches.h"

#include "ccl/ccl_gen.h"
#include "delay_chains/tavro_delay_chain_statics.h"
#include "frame/tavro_module_load.h"

namespace {

constexpr int LAP_DECIMALS = 7;  // as the module's stopwatches are made

GEN_STOPWATCH& module_stopwatch(int index) { return tavro_delay_chain_statics().stopwatches[size_t(index)]; }

}  // namespace

void TAVRO_PHASE_STOPWATCH::start_lap() { module_stopwatch(m_index).lap_sec(0); }

void TAVRO_PHASE_STOPWATCH::end_lap() { m_total += module_stopwatch(m_index).lap_sec(0); }

std::string TAVRO_PHASE_STOPWATCH::lap_text() const { return gen_format_elapsed_time(m_total, LAP_DECIMALS); }

TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES& tavro_auto_delay_chain_stopwatches() {
    // One shared set, made on first use, keeps the totals across runs.
    static TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES stopwatches;
    return stopwatches;
}
