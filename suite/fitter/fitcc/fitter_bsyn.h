#pragma once
// Physical resynthesis (bsyn): recorded in the call journal, with the strategy, the options and
// the bsyn INI values in force at the call, and answered from its script (true by default; a
// test may make it fail or throw). The recorded text is also a debug line "bsyn <text>" of
// module BSYN.
#include <cstdint>

enum BSYN_STRATEGY_TYPE : int {
    BSYN_STRATEGY_POST_ROUTE = 32,
    BSYN_STRATEGY_WIRELUT_ONLY = 64,
    BSYN_STRATEGY_EARLY_ZIPI = 128,
    BSYN_STRATEGY_POST_OPTIMIZATION_CLOCK_SKEW = 256,
    BSYN_STRATEGY_CLOCK_SKEW = 512,
};

struct BSYN_OPTIONS {
    int32_t values[6] = {};
};

bool bsyn(BSYN_STRATEGY_TYPE strategy, BSYN_OPTIONS options);

// The post-route resynthesis callback that the retiming utility runs after retiming; recorded.
bool bsyn_racad();
