#pragma once
// Random designs of a given size and mix, for scaling runs. The same options always give the
// same design. Logic is drawn mostly from recently made signals, so nets stay local like those
// of a mapped design; a share of the LUTs forms carry chains of eight. At every size, no path
// between registers and pins crosses more than ten logic atoms (LUTs, memories, multipliers).
// Each hierarchy level is a child partition instantiated by a blackbox in the middle of its
// parent's atoms, its data inputs driven by the parent's registers.
#include "project/project_design.h"

#include <cstdint>
#include <memory>

struct PROJECT_DESIGN_MIX {
    // Shares of the logic atoms; pins, pads, buffers and clock buffers come on top.
    double luts = 0.64;
    double registers = 0.30;
    double rams = 0.01;
    double lutrams = 0.02;
    double macs = 0.03;
    double zipi_registers = 0.05;  // share of the registers
    double carry_chain_luts = 0.2; // share of the LUTs
};

struct PROJECT_GENERATOR_OPTIONS {
    uint64_t atoms = 1000;  // logic atoms in all partitions together
    uint64_t seed = 1;
    int base_family = 52;
    int hierarchy_levels = 1;  // nested child partitions below the top
    PROJECT_DESIGN_MIX mix;
};

std::unique_ptr<PROJECT_DESIGN> project_generate_design(const PROJECT_GENERATOR_OPTIONS& options);
