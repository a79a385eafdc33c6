#pragma once
// The automatic optimiser on the tiny timing netlists of the delay-chain tests: project options
// of the compile, and a delay-chain operation the optimiser is built on.
#include "delay_chains/tavro_auto_delay_chains.h"
#include "tavro_auto_delay_chain_probe.h"
#include "tavro_delay_chain_timing_fixture.h"

#include <memory>
#include <string>

class TAVRO_AUTO_DELAY_CHAIN_FIXTURE : public TAVRO_DELAY_CHAIN_TIMING_FIXTURE {
protected:
    void TearDown() override;

    // A die-less device of the family with the property model and several chains per path.
    void open_auto(DEV_FAMILY_ENUM family);
    // An option of the project's own section (type 12, no name); the text must fit the variable.
    void set_project_option(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value);
    // A top-level option of the compile.
    void set_top_level_option(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value);
    // A delay-chain operation and an optimiser built on it (replacing earlier ones).
    TAVRO_AUTO_DELAY_CHAIN_OP& make_optimiser();
    TAVRO_AUTO_DELAY_CHAIN_OP_PROBE& probe() { return *m_probe; }
    TAVRO_DELAY_CHAIN_OP& delay_chain_op() { return *m_op; }
    // Destroys the optimiser and its operation (before the environment is opened again).
    void close_optimiser();

    // An input buffer feeding a logic cell (pin-to-core edge, chain 446) and a logic cell feeding an
    // output buffer (core-to-pin edge, chain 430), each edge with the slack given.
    void make_io_edges(int32_t in_slack, int32_t out_slack);
    CDB_ATOM_NODE* ibuf = nullptr;
    CDB_ATOM_NODE* obuf = nullptr;
    TDB_EDGE* into_core = nullptr;
    TDB_EDGE* into_pin = nullptr;

private:
    std::unique_ptr<TAVRO_DELAY_CHAIN_OP> m_op;
    std::unique_ptr<TAVRO_AUTO_DELAY_CHAIN_OP> m_optimiser;
    std::unique_ptr<TAVRO_AUTO_DELAY_CHAIN_OP_PROBE> m_probe;
};
