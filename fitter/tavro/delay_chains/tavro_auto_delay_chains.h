#pragma once
// The automatic multi-corner optimisation of I/O delay-chain settings, built on a delay-chain
// operation that has run, and the export that runs it after routing.
#include "tavro_exports.h"

class FITCC_ENV;
class TAVRO_DELAY_CHAIN_OP;

class TAVRO_EXPORT TAVRO_AUTO_DELAY_CHAIN_OP {
public:
    TAVRO_AUTO_DELAY_CHAIN_OP(FITCC_ENV* env, TAVRO_DELAY_CHAIN_OP* delay_chain_op)
        : m_env(env), m_delay_chain_op(delay_chain_op) {}
    // The optimisation; until it lands a placeholder (frame/tavro_placeholder.h) that answers true.
    bool work_new();

private:
    FITCC_ENV* m_env;
    TAVRO_DELAY_CHAIN_OP* m_delay_chain_op;
};

// Builds a delay-chain operation on the environment and, where the device has automatic delay
// chains (device boolean 53), runs the optimisation on it; true otherwise. On family 50 with
// enable_vd10_io_delay_chain off it only prints the workaround note and answers true.
TAVRO_EXPORT bool tavro_auto_delay_chain_work(FITCC_ENV* env);
