#pragma once
// The groups of one direction of a discovery run: transfers that share a constraint matrix and
// whose registers have the same control signals, with the top-level ports they end at. Groups
// are ordered constrained ones first, the latest opened first, then the others in opening order;
// the caller's matrices receive the groups' matrices in that order when the port lists are
// written.
#include "periphery/tavro_periphery_to_core_placement.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class TAVRO_P2C_GROUPS {
public:
    TAVRO_P2C_GROUPS(std::vector<TAVRO_P2C_MATRIX>& matrices, bool p2c) : m_matrices(matrices), m_p2c(p2c) {}

    // Joins the first group in group order of an equal matrix whose latest register has the same
    // control signals, else opens a group. False (after a continuing report) when the caller's
    // matrices already hold groups and the netlist walk must end.
    bool add(CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix, int destination);
    // Appends each group's matrix to the caller's matrices and its destinations, ascending and
    // without repeats, to `groups`, both in group order; the number of destinations.
    int write_port_lists(std::vector<std::vector<int>>& groups);

private:
    // A hash of the values that matrix equality compares.
    static uint64_t hash(const TAVRO_P2C_MATRIX& matrix);

    struct GROUP {
        TAVRO_P2C_MATRIX matrix;
        bool constrained;
        CDB_ATOM_NODE* latest;
        std::vector<int> destinations;
    };

    // The group the register joins, or -1.
    int64_t find(const CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix, const std::vector<uint32_t>& candidates) const;

    std::vector<TAVRO_P2C_MATRIX>& m_matrices;
    bool m_p2c;
    std::vector<GROUP> m_groups;  // in opening order
    // Matrix hash -> the groups of matrices with that hash, in opening order.
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_by_hash;
};
