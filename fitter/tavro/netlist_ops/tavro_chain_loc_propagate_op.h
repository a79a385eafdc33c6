#pragma once
// The family's answers to the chain-location propagation: a chain runs through a logic cell's
// chain outputs (port types 0 and 256) into the next cell's chain inputs (2 and 273).
#include "fitter/fsac/fitter_fsac_chain_loc_propagate.h"

class TAVRO_CHAIN_LOC_PROPAGATE_OP final : public FSAC_CHAIN_LOC_PROPAGATE_OP {
public:
    using FSAC_CHAIN_LOC_PROPAGATE_OP::FSAC_CHAIN_LOC_PROPAGATE_OP;

    // A logic cell with a chain output that has fanout and whose two chain inputs are missing,
    // unconnected or tied to a constant.
    bool is_chain_start(CDB_ATOM_NODE* atom) override;
    // The atom of the first fanout of chain output 0 when it has fanout, else of output 256; null
    // when neither has. A null atom is internal error "atom != 0".
    CDB_ATOM_NODE* get_next_atom_in_chain(CDB_ATOM_NODE* atom) override;
};

// Propagates the location assignments along the chains (profile bin "Propagate Chain
// Assignments"); the result of the propagation.
bool tavro_propagate_chain_assignments(FITCC_ENV* env);
