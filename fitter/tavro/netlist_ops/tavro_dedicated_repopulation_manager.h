#pragma once
// The dedicated repopulation of periphery-core registers: a core register that sits directly on a
// periphery-to-core (P2C) or core-to-periphery (C2P) transfer is taken out of the core by the
// retiming engine's forced depopulation, marked, and handed back to the engine with the top-level
// routing-graph port of its periphery terminal, where the engine repopulates it as a dedicated
// zipi register. One instance per call, made on its caller's stack; the atoms it records belong to
// the environment's netlist and must outlive it.
#include <unordered_map>
#include <vector>

class A2C_INTERFACE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CGA_INTERFACE;
class FITCC_ENV;

// The classification of one atom; the values order the warning summary.
enum DEDICATED_DEPOP_STATUS : int {
    NOT_A_CANDIDATE = 0,
    SECONDARY_SIGNAL = 1,
    DISCONNECTED = 2,
    MULTIPLE_FANOUT = 3,
    BOUNDARY_CROSSING = 4,
    CONFLICTING_ASSIGNMENTS = 5,
    DEPOPULATED = 6,
};

// The periphery atom that drives a P2C register, and its output.
struct PERIPHERY_OTERM_REF {
    CDB_ATOM_NODE* atom;
    CDB_ATOM_OTERM* oterm;
};
// The periphery atom that a C2P register drives, and its input.
struct PERIPHERY_ITERM_REF {
    CDB_ATOM_NODE* atom;
    CDB_ATOM_ITERM* iterm;
};

class TAVRO_DEDICATED_REPOPULATION_MANAGER {
public:
    // Internal error "m_a2c" without the metadata interface.
    explicit TAVRO_DEDICATED_REPOPULATION_MANAGER(FITCC_ENV* env);

    // The whole operation; true on a family without zipi registers. False when a register could
    // not be classified (an error was posted) or the engine failed.
    bool run();
    // Classifies every atom, prints the refusals' summary, marks the depopulated registers and
    // hands them to the engine's forced depopulation; false after an error (the engine not
    // called) or when the engine fails.
    bool depopulate_candidates();
    // Classifies one atom, recording a P2C or C2P register with its periphery terminal and marks.
    DEDICATED_DEPOP_STATUS evaluate_candidate(CDB_ATOM_NODE* atom);
    // The engine repopulates each recorded register at its periphery terminal's port.
    bool repopulate_with_port_gids();
    // The top-level routing-graph port of the terminal of the periphery atom; -1 unless the
    // terminal has exactly one physical port map.
    int get_p2c_top_level_port_gid(CDB_ATOM_NODE* src_atom, CDB_ATOM_OTERM* term) const;
    int get_c2p_top_level_port_gid(CDB_ATOM_NODE* dst_atom, CDB_ATOM_ITERM* term) const;

    bool has_secondary_signal(const CDB_ATOM_NODE* atom) const;
    bool has_p2c_surge_assignment(const CDB_ATOM_NODE* atom) const;
    bool has_c2p_surge_assignment(const CDB_ATOM_NODE* atom) const;

    const std::vector<CDB_ATOM_NODE*>& get_depopulated_regs() const { return m_depopulated_regs; }
    const std::vector<CDB_ATOM_NODE*>& get_p2c_candidates() const { return m_p2c_candidates; }
    const std::vector<CDB_ATOM_NODE*>& get_c2p_candidates() const { return m_c2p_candidates; }
    const std::unordered_map<CDB_ATOM_NODE*, PERIPHERY_OTERM_REF>& get_p2c_map() const {
        return m_candidate_to_p2c_periphery_atom_oterm_map;
    }
    const std::unordered_map<CDB_ATOM_NODE*, PERIPHERY_ITERM_REF>& get_c2p_map() const {
        return m_candidate_to_c2p_periphery_atom_iterm_map;
    }

private:
    DEDICATED_DEPOP_STATUS evaluate_p2c(CDB_ATOM_NODE* reg, bool p2c, bool& decided);
    DEDICATED_DEPOP_STATUS evaluate_c2p(CDB_ATOM_NODE* reg, bool c2p);
    DEDICATED_DEPOP_STATUS record_p2c(CDB_ATOM_NODE* reg, CDB_ATOM_NODE* periphery, CDB_ATOM_OTERM* source);
    bool has_exact_locked_core_location(const CDB_ATOM_NODE* reg) const;
    void set_metadata(const CDB_ATOM_NODE* atom, const char* key, const char* value) const;

    bool m_verbose;
    FITCC_ENV* m_env;
    A2C_INTERFACE* m_a2c;
    CGA_INTERFACE* m_cga;
    std::vector<CDB_ATOM_NODE*> m_depopulated_regs;
    std::vector<CDB_ATOM_NODE*> m_p2c_candidates;
    std::vector<CDB_ATOM_NODE*> m_c2p_candidates;
    std::unordered_map<CDB_ATOM_NODE*, PERIPHERY_OTERM_REF> m_candidate_to_p2c_periphery_atom_oterm_map;
    std::unordered_map<CDB_ATOM_NODE*, PERIPHERY_ITERM_REF> m_candidate_to_c2p_periphery_atom_iterm_map;
};

// A port of its netlist or a blackbox: an atom at a partition boundary.
bool is_partition_boundary_atom(const CDB_ATOM_NODE* atom);
// The delay-chain setting of a Surge-register delay-chain assignment value: 238, 239 and 240 give
// 1, 2 and 4; any other value is the internal error "Unsupported surge register delay chain setting".
unsigned to_surge_delay_chain_setting(int value);
