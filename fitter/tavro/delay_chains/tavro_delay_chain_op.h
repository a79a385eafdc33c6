#pragma once
// The I/O delay-chain operation: one object per series of steps, built on the run's environment;
// each step's work answers whether it succeeded. It comes with the I/O delay chains; until then
// work is a placeholder (tavro_placeholder.h) that records the step and answers true unless
// scripted.
#include "tavro_exports.h"

class FITCC_ENV;

enum DELAY_CHAIN_STEP : int {};

class TAVRO_EXPORT TAVRO_DELAY_CHAIN_OP {
public:
    explicit TAVRO_DELAY_CHAIN_OP(FITCC_ENV* env) : m_env(env) {}
    bool work(DELAY_CHAIN_STEP step);

private:
    FITCC_ENV* m_env;
};
