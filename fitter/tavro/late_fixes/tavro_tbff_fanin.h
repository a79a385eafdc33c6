#pragma once
// The fan-in edges of a register's timing node that the pulse-width steps look at: those whose
// two-bit edge-type field (0x180000 of the flags word) is not zero.
#include "tsm/tsm_tdb.h"

inline constexpr uint32_t TBFF_EDGE_TYPE_FIELD = 0x180000;

template <typename VISIT>
void tbff_for_each_typed_fanin(const TDB_NETLIST* netlist, const TDB_NODE* node, VISIT&& visit) {
    for (auto it = node->TDB_FANIN_EDGE_GROUP::begin(netlist, TDB_FANIN_ALL); it != node->TDB_FANIN_EDGE_GROUP::end(); ++it)
        if (((*it)->get_flags() & TBFF_EDGE_TYPE_FIELD) != 0) visit(*it);
}
