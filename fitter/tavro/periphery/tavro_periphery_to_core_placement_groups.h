#pragma once
// The groups of one direction of a discovery run: transfers that share a constraint matrix and
// whose registers have the same control signals, with the top-level ports they end at. Entry i
// of the registers, the destination sets and the caller's matrices belong to group i.
#include "periphery/tavro_periphery_to_core_placement.h"

#include <set>
#include <vector>

class TAVRO_P2C_GROUPS {
public:
    TAVRO_P2C_GROUPS(std::vector<TAVRO_P2C_MATRIX>& matrices, bool p2c) : m_matrices(matrices), m_p2c(p2c) {}

    // Joins the first group of an equal matrix whose latest register has the same control
    // signals, else opens a group: a constrained one at the front, any other at the end. False
    // (after a continuing report) when the run's vectors disagree and the netlist walk must end.
    bool add(CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix, int destination);
    // Appends each group's destinations in ascending order; the number of destinations.
    int write_port_lists(std::vector<std::vector<int>>& groups) const;

private:
    std::vector<TAVRO_P2C_MATRIX>& m_matrices;
    bool m_p2c;
    std::vector<std::vector<CDB_ATOM_NODE*>> m_registers;
    std::vector<std::set<int>> m_destinations;
};
