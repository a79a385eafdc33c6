#pragma once
// The local routing annotator of one corner: for a sink terminal, routing wires that are free
// (in no routing tree) and hang off the sink's routed path, up to three wires deep, each with the
// cumulative delay increase that attaching it and every candidate before it gives the sink. A
// candidate's parent is a wire of the path outside the clock network, or an earlier candidate.
// One annotator per thread: annotators share nothing mutable but the timing netlist's hop
// manager, which is thread-safe.
#include "tsm/tsm_tdb.h"

#include <cstdint>
#include <vector>

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;
class CDB_ATOM_ITERM;

// Seven 32-bit fields.
struct PTI_DANGLING_RE_DELAY {
    int32_t parent_hop = -1;        // hop of the element the wire attaches to (TDB_RE_HOP_MANAGER)
    uint32_t child_gid = 0;         // the wire to attach (bit 31 set)
    int32_t depth = 0;              // 1 when it attaches to the path, up to 3
    int32_t anchor_hop = -1;        // hop of the path wire whose load it adds to
    int32_t reserved = 0;
    float max_delay_increase = 0;   // seconds, all candidates up to this one attached
    float min_delay_increase = 0;
};
static_assert(sizeof(PTI_DANGLING_RE_DELAY) == 28, "seven 32-bit fields");

class PTI_LOCAL_ROUTING_ANNOTATOR {
public:
    PTI_LOCAL_ROUTING_ANNOTATOR(const CDB_CHIP_DB_ENTRY* chip, const TDB_CORNER* corner, CMP_FACADE* cmp);
    // Appends the candidates for the sink, path wires of larger delay first; with a positive
    // target (seconds) it stops once the minimum increase reaches it. Nothing for a sink without
    // a routed path or without a timing netlist. The routing graph is the routing's, else the
    // current device's.
    void find_dangling_routes_to_increase_iterm_delay(std::vector<PTI_DANGLING_RE_DELAY>& candidates,
                                                      const CDB_ATOM_ITERM* iterm, float target_seconds) const;

private:
    const CDB_CHIP_DB_ENTRY* m_chip;
    TDB_TIMING_MODEL m_model;
};
