/*
 * Holds the delay-chain groups of one PLL delay model and turns target delays into parameter
 * values on an atom. Groups are stored by the setters, and finalize then fetches the timing
 * corner, whose name selects the step delay of each chain. Both ways of applying the model, to
 * each chain's own target or to one engineering value, go through write_setting and
 * nearest_setting. Changes to the model and engineering requests are recorded in the call journal;
 * setting a group to its targets is not.
 */
#include "fitter/fitcc/fitter_fitcc_pll_delay_model.h"

#include "db/db_cdb_atom_dynamic.h"
#include "ddb/ddb_dmgr.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <cstdlib>

namespace {

// "<type>: <parameter>*<steps> ... [enable <key>]"
std::string describe(const FITCC_DELAY_CHAIN_GROUP& group) {
    // A group of type 2 with a chain P of 8 steps and enable key K gives "2: P*8 enable K".
    std::string text = std::to_string(group.get_delay_model_type()) + ":";
    for (const FITCC_DELAY_CHAIN_INFO& chain : group.get_chains())
        text += std::string(" ") + chain.get_parameter().cname() + "*" + std::to_string(chain.get_num_steps());
    if (!group.get_enable_key().is_null()) text += std::string(" enable ") + group.get_enable_key().cname();
    return text;
}

// Groups match when they name the same parameters in the same order. Step counts, targets and
// enable keys are not compared, and groups of different lengths differ.
bool same_chains(const FITCC_DELAY_CHAIN_GROUP& a, const FITCC_DELAY_CHAIN_GROUP& b) {
    return std::equal(a.get_chains().begin(), a.get_chains().end(), b.get_chains().begin(), b.get_chains().end(),
                      [](const FITCC_DELAY_CHAIN_INFO& x, const FITCC_DELAY_CHAIN_INFO& y) {
                          return x.get_parameter() == y.get_parameter();
                      });
}

// A replaced group keeps its place in the list. For outputs that place is the output number, so
// adding the same chains again does not shift the others.
void add_or_replace(std::vector<FITCC_DELAY_CHAIN_GROUP>& groups, const FITCC_DELAY_CHAIN_GROUP& group) {
    auto held = std::find_if(groups.begin(), groups.end(),
                             [&](const FITCC_DELAY_CHAIN_GROUP& other) { return same_chains(other, group); });
    if (held == groups.end()) {
        groups.push_back(group);
    } else {
        *held = FITCC_DELAY_CHAIN_GROUP(group);
    }
}

void record(const char* operation, std::string arguments) {
    journal_record(std::string("FITCC_PLL_CONFIGURABLE_DELAY_MODEL::") + operation, std::move(arguments));
}

}  // namespace

// There is a single input group, so a later call replaces the earlier one whole; the same holds
// for feedback.
void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::set_input_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group) {
    record("set_input_delay_chains", describe(group));
    m_input = FITCC_DELAY_CHAIN_GROUP(group);
}

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::set_feedback_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group) {
    record("set_feedback_delay_chains", describe(group));
    m_feedback = FITCC_DELAY_CHAIN_GROUP(group);
}

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::add_output_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group) {
    record("add_output_delay_chains", describe(group));
    add_or_replace(m_outputs, group);
}

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::add_lvds_delay_chains(const FITCC_DELAY_CHAIN_GROUP& group) {
    record("add_lvds_delay_chains", describe(group));
    add_or_replace(m_lvds, group);
}

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::on_timing_corner_change() {
    const DEV_TIMING_MODEL_INFO* corner =
        dev_timing_model_info(DMGR_UTILITY::get_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_SLOW));
    // The name is left empty when the loaded timing model has no information. Settings already
    // written to atoms are not recomputed for the new corner.
    m_timing_corner = corner ? std::string(corner->name) : std::string();
    record("on_timing_corner_change", m_timing_corner);
}

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::set_is_finalized(bool finalized) { m_finalized = finalized; }

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::finalize() {
    record("finalize", {});
    // Leaves its own journal entry after the one for finalize. The corner has to be known before
    // any setting is chosen, because the step delay depends on it.
    on_timing_corner_change();
    set_is_finalized(true);
}

// Tries settings 0 to the step count minus one and keeps the closest. With 8 steps of 50 ps and a
// target of 130 ps, setting 3 (150 ps, off by 20) beats setting 2 (100 ps, off by 30). A target
// beyond the range gets the end setting, and a chain with no steps or one gets 0.
uint32_t FITCC_PLL_CONFIGURABLE_DELAY_MODEL::nearest_setting(const FITCC_DELAY_CHAIN_INFO& chain,
                                                             int64_t target_ps) const {
    const int64_t step = chain.get_step_delay_ps(m_timing_corner);
    uint32_t best = 0;
    for (uint32_t setting = 1; setting < chain.get_num_steps(); ++setting) {
        // The strict comparison keeps the lower setting on a tie: for 125 ps in 50 ps steps, 2 and
        // 3 are both off by 25 and 2 stays.
        if (std::llabs(setting * step - target_ps) < std::llabs(best * step - target_ps)) best = setting;
    }
    return best;
}

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::set_group_to_target(CDB_ATOM_NODE* atom,
                                                             const FITCC_DELAY_CHAIN_GROUP& group) const {
    for (const FITCC_DELAY_CHAIN_INFO& chain : group.get_chains()) {
        write_setting(atom, chain, chain.get_target_delay_ps());
    }
}

// Gives every chain of every group the same target, whatever its own target or the group's enable
// key says. Each chain rounds by itself: 130 ps becomes setting 3 with 50 ps steps but setting 1
// with 100 ps steps. A null atom is recorded too, then refused.
bool FITCC_PLL_CONFIGURABLE_DELAY_MODEL::set_delay_chains_to_engineering_value(CDB_ATOM_NODE* atom,
                                                                               BIG_TIME value) const {
    record("set_delay_chains_to_engineering_value", value.to_string(BIG_TIME::UNIT_PS));
    if (!atom) return false;
    const int64_t target_ps = value.convert_to_tsm_delay();
    for (const FITCC_DELAY_CHAIN_GROUP* group : all_groups()) {
        for (const FITCC_DELAY_CHAIN_INFO& chain : group->get_chains()) write_setting(atom, chain, target_ps);
    }
    return true;
}

void FITCC_PLL_CONFIGURABLE_DELAY_MODEL::write_setting(CDB_ATOM_NODE* atom, const FITCC_DELAY_CHAIN_INFO& chain,
                                                       int64_t target_ps) const {
    // What is written is the setting number, not the delay in picoseconds.
    CDB_ATOM_DYNAMIC::set_uint_parameter_value(atom, chain.get_parameter().symbol(), nearest_setting(chain, target_ps));
}

// The pointers lead into this model's own members, so they must not be kept across a call that
// adds an output or LVDS group, which may move the list.
std::vector<const FITCC_DELAY_CHAIN_GROUP*> FITCC_PLL_CONFIGURABLE_DELAY_MODEL::all_groups() const {
    std::vector<const FITCC_DELAY_CHAIN_GROUP*> groups = {&m_input, &m_feedback};
    for (const FITCC_DELAY_CHAIN_GROUP& group : m_outputs) groups.push_back(&group);
    for (const FITCC_DELAY_CHAIN_GROUP& group : m_lvds) groups.push_back(&group);
    return groups;
}
