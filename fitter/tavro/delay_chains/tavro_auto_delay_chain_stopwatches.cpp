#include "delay_chains/tavro_auto_delay_chain_stopwatches.h"

#include "delay_chains/tavro_delay_chain_statics.h"
#include "frame/tavro_module_load.h"

TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES& tavro_auto_delay_chain_stopwatches() {
    auto& watches = tavro_delay_chain_statics().stopwatches;
    static TAVRO_AUTO_DELAY_CHAIN_STOPWATCHES stopwatches{TAVRO_PHASE_STOPWATCH(watches[0]), TAVRO_PHASE_STOPWATCH(watches[1]),
                                                          TAVRO_PHASE_STOPWATCH(watches[2])};
    return stopwatches;
}
