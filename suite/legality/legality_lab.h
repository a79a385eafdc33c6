#pragma once
// The LAB legality checker of the current device and its packing model of one LAB.
//
// A LAB holds ALEs (the die's ALMs per LAB); an ALE holds 2 LUTs and 4 registers. A transaction
// of atoms applies to a LAB when the committed atoms and the new ones together fit its ALEs, its
// input lines (the nets from outside the LAB that enter its atoms, at most the LAB input limit
// that the placer also honours) and its control signals (at most LAB_CLOCKS distinct clock nets
// and LAB_CLEARS distinct clear nets) and none of them is an atom with a block of its own (RAM, DSP,
// periphery); otherwise the LAB stays as it was and the reasons are kept.
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

class CDB_ATOM_NODE;

// Packing options handed to `apply`; the model reads none of them.
struct LBLK_OPTS {
    std::array<uint8_t, 36> bytes{};
};
static_assert(sizeof(LBLK_OPTS) == 36 && std::is_standard_layout_v<LBLK_OPTS>);

// The atoms to add to a LAB in one step.
class LBLK_TX_ON_ATOMS {
public:
    void clear() { m_atoms.clear(); }
    void add_atom(const CDB_ATOM_NODE* atom) { m_atoms.push_back(atom); }
    const std::vector<const CDB_ATOM_NODE*>& atoms() const { return m_atoms; }

private:
    std::vector<const CDB_ATOM_NODE*> m_atoms;
};

class LBLK_LAB {
public:
    // Reason codes of a failed apply.
    enum REASON : uint32_t {
        TOO_MANY_REGISTERS = 0,
        TOO_MANY_LUTS = 1,
        TOO_MANY_INPUTS = 13,
        TOO_MANY_CLOCKS = 24,
        TOO_MANY_CLEARS = 25,
        NOT_A_LAB_ATOM = 43,
    };
    static constexpr int LUTS_PER_ALE = 2;
    static constexpr int REGISTERS_PER_ALE = 4;
    static constexpr int LAB_CLOCKS = 2;
    static constexpr int LAB_CLEARS = 2;

    // True while a device is current.
    static bool is_supported();
    // Prepares the checker for the current device (recorded in the call journal with its flag).
    static void initialize(bool flag);
    // The ALEs of a LAB.
    static int get_num_ales_per_lab();

    // Adds the transaction's atoms to the LAB; false (the LAB unchanged) when they do not fit.
    bool apply(const LBLK_TX_ON_ATOMS& transaction, const LBLK_OPTS& options);
    // The ALEs the committed atoms take.
    int get_num_ales() const;
    // The reasons the last apply failed, in code order; empty after a successful one.
    const std::vector<uint32_t>& get_illegality_reasons() const { return m_reasons; }
    void swap(LBLK_LAB& other) noexcept;

private:
    std::vector<const CDB_ATOM_NODE*> m_atoms;
    std::vector<uint32_t> m_reasons;
};

// Prepares the LAB library's shared tables for the atom conversion (recorded in the call journal).
void lab_dummy();
