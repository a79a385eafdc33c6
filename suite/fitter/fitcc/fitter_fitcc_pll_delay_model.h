#pragma once
// The configurable delay model of one kind of PLL: its input (reference) chains, feedback chains,
// one group per output counter and the LVDS groups. The model keeps copies of the groups it is
// given and records each call in the call journal. An output or LVDS group whose chains have the
// parameters of a group already held replaces that group, so a model built twice holds each group
// once.
//
// Settings are chosen in one timing corner, the one of the loaded slow timing model when the
// model was finalized: the delay of a chain at setting s is s times its step delay in that corner.
#include "ccl/ccl_big.h"
#include "fitter/fitcc/fitter_fitcc_delay_chain.h"

#include <cstdint>
#include <string>
#include <vector>

class CDB_ATOM_NODE;

class FITCC_PLL_CONFIGURABLE_DELAY_MODEL {
public:
    void set_input_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group);
    void set_feedback_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group);
    void add_output_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group);
    void add_lvds_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group);

    // Takes the name of the loaded slow timing model as the model's timing corner ("" when none).
    void on_timing_corner_change();
    void set_is_finalized(bool finalized);
    // on_timing_corner_change, then the finalized flag.
    void finalize();

    const FITCC_DELAY_CHAIN_GROUP& get_input_delay_chains() const { return m_input; }
    const FITCC_DELAY_CHAIN_GROUP& get_feedback_delay_chains() const { return m_feedback; }
    const std::vector<FITCC_DELAY_CHAIN_GROUP>& get_output_delay_chains() const { return m_outputs; }
    const std::vector<FITCC_DELAY_CHAIN_GROUP>& get_lvds_delay_chains() const { return m_lvds; }
    const std::string& get_timing_corner() const { return m_timing_corner; }
    bool is_finalized() const { return m_finalized; }

    // The setting (0 to num_steps - 1) whose delay in the model's corner comes nearest the target;
    // the smaller setting on a tie.
    uint32_t nearest_setting(const FITCC_DELAY_CHAIN_INFO& chain, int64_t target_ps) const;
    // Writes to the atom, as its uint parameter under each chain's parameter, the setting of each
    // chain of the group nearest the chain's target delay.
    void set_group_to_target(CDB_ATOM_NODE* atom, const FITCC_DELAY_CHAIN_GROUP& group) const;
    // The same for every chain of the model with the one value as target; false for a null atom.
    bool set_delay_chains_to_engineering_value(CDB_ATOM_NODE* atom, BIG_TIME value) const;

private:
    void write_setting(CDB_ATOM_NODE* atom, const FITCC_DELAY_CHAIN_INFO& chain, int64_t target_ps) const;
    std::vector<const FITCC_DELAY_CHAIN_GROUP*> all_groups() const;

    FITCC_DELAY_CHAIN_GROUP m_input;
    FITCC_DELAY_CHAIN_GROUP m_feedback;
    std::vector<FITCC_DELAY_CHAIN_GROUP> m_outputs;
    std::vector<FITCC_DELAY_CHAIN_GROUP> m_lvds;
    std::string m_timing_corner;
    bool m_finalized = false;
};
