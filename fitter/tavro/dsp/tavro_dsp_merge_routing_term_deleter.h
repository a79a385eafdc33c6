#pragma once
// Keeps the chip routing consistent while MACs are merged: when the atom-modification utility
// deletes an atom or moves its inputs away, the routing nodes of the atom's terminals are erased.
// The counts are printed once, when the deleter goes with its utility, and only when non-zero.
#include "db/db_amm.h"
#include "db/db_cdb_re_modifier.h"

#include <cstdint>

class TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER : public AMM_UTILITY_CALLBACK {
public:
    explicit TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER(CDB_RE_ROUTING* routing);
    void on_atom_modified(CDB_ATOM_NODE* atom, AMM_MODIFICATION_KIND kind) override;
    ~TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER() override;

private:
    // Erases the nodes still live among those recorded for the terminal; returns how many.
    uint32_t erase_term_nodes(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port);

    CDB_RE_ROUTING_MODIFIER m_routing_modifier;
    uint32_t m_num_deleted_iterms = 0;
    uint32_t m_num_deleted_oterms = 0;
};
