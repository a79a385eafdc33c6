#pragma once
// The periphery flow environment of the run: what the RAM packer left for the later RAM steps.
#include "fitter/fitcc/fitter_frams.h"

#include <vector>

class PFLOW_ENV {
public:
    static PFLOW_ENV* get();
    // The RAM blocks of the latest RAM packing, in netlist order; empty before one.
    const std::vector<FRAMS_RAM_STATE>& frams_state() const { return m_frams_state; }
    void set_frams_state(std::vector<FRAMS_RAM_STATE> rams) { m_frams_state = std::move(rams); }

private:
    std::vector<FRAMS_RAM_STATE> m_frams_state;
};
