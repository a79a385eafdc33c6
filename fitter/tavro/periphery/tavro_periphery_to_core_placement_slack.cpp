// Slack estimation: estimated clock delays written into the timing netlist (core registers are
// not placed yet), quick setup and hold analyses, and per transfer its setup slack and hold
// shortfall.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc_utility.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// Estimation runs for this base family only; perform_slack_estimation returns false for the
// others.
constexpr DEV_FAMILY_ENUM SLACK_ESTIMATION_FAMILY = DEV_FAMILY_ENUM(52);
// A slack whose magnitude reaches this bound is not recorded as a usable result for the transfer.
constexpr int SLACK_BOUND = 100000;
constexpr int TWO_CORNER_MODELS = 5;
constexpr int SLOW_MODEL = 0;
constexpr int INVOKE_MODE = 2;
// The two path ends differ only in this last element, so each clock network gets one delay to a
// core register and one to the periphery.
constexpr DEV_ELEMENT_ENUM CORE_END = DEV_ELEMENT_ENUM(910);
constexpr DEV_ELEMENT_ENUM PERIPHERY_END = DEV_ELEMENT_ENUM(911);

// The clock network of a global type: its name and the device path before the common tail.
struct CLOCK_NETWORK {
    int global_type;
    const char* name;
    std::vector<int> head;
};

// The first number of each entry is the key under which delays are stored and later looked up by a
// terminal's global type, so a type not listed here gets no annotation. The table is built once,
// on the first call.
const std::array<CLOCK_NETWORK, 3>& clock_networks() {
    static const std::array<CLOCK_NETWORK, 3> networks{{
        {5, "GCLK", {656, 1810}},
        {6, "RCLK", {1541, 1808, 1810}},
        {11, "PCLK", {1062, 1811}},
    }};
    return networks;
}
constexpr std::array<int, 6> CLOCK_PATH_TAIL{659, 311, 311, 341, 607, 1198};

// Seconds in single precision to whole picoseconds, truncated toward zero.
int to_picoseconds(float seconds) { return static_cast<int>(static_cast<double>(seconds) * 1e12); }

// Joins head, tail and end in that order. For type 5 and the core end this gives 656, 1810, 659,
// 311, 311, 341, 607, 1198, 910.
FDI_PATH clock_path(const CLOCK_NETWORK& network, DEV_ELEMENT_ENUM end) {
    FDI_PATH path;
    for (int element : network.head) path << DEV_ELEMENT_ENUM(element);
    for (int element : CLOCK_PATH_TAIL) path << DEV_ELEMENT_ENUM(element);
    path << end;
    return path;
}

// A location element of 0 means not placed. The code below relies on this to tell core registers,
// which have no location yet, from atoms that already have one.
bool has_location(const CDB_ATOM_NODE* atom) { return atom->get_location_element() != 0; }

// A connected input that a real signal drives.
bool is_live_input(const CDB_ATOM_ITERM* iterm) { return iterm && !iterm->is_tied_to_vcc_or_gnd(); }

// Picoseconds scaled in single precision, truncated toward zero.
int scaled(int delay, float factor) { return static_cast<int>(static_cast<float>(delay) * factor); }

}  // namespace

// Returns false, leaving the slack maps as they were, when timing-driven compilation is off or the
// family is another one. Otherwise the steps depend on each other: average delays feed the
// annotation, the annotation feeds the analysis, and the transfer windows come last.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::perform_slack_estimation() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_SLACK_ESTIMATION, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
    if (!m_env->tdc_is_on() || m_env->get_base_family_code() != SLACK_ESTIMATION_FAMILY) return false;
    const int64_t start = gen_get_current_time_seconds();
    // The utility is requested so that it must reflect netlist changes, which
    // annotate_core_clock_delay_on_tdb_netlist checks again before it writes delays.
    m_tdc_utility = m_env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, INVOKE_MODE,
                                                                  m_use_two_corners ? TWO_CORNER_MODELS : SLOW_MODEL,
                                                                  false, false, false, false, nullptr, false, false);
    if (!m_tdc_utility) tavro_internal_error(P2C_TEXT::NO_TDC_UTILITY, P2C_TEXT::SOURCE, __LINE__);
    compute_global_clock_average_delays();
    annotate_core_clock_delay_on_tdb_netlist(SETUP);
    compute_slack_window(SETUP);
    // With one corner the hold figures would equal those already written for setup, because
    // scaling applies only with two corners, so the second annotation is left out.
    if (m_use_two_corners) annotate_core_clock_delay_on_tdb_netlist(HOLD);
    compute_slack_window(HOLD);
    compute_p2c_slack_windows();
    compute_c2p_slack_windows();
    if (m_verbose) tavro_debug(P2C_TEXT::ELAPSED, gen_format_elapsed_time(gen_get_current_time_seconds() - start));
    return true;
}

// Fills the maximum and minimum maps, keyed by global type, with pairs of picoseconds: first is
// the periphery end, second the core end. The annotation step picks from the pair by that order.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::compute_global_clock_average_delays() {
    for (const CLOCK_NETWORK& network : clock_networks()) {
        const std::array<float, 4> core = m_default_timing_model->get_path_delay(clock_path(network, CORE_END));
        const std::array<float, 4> periphery = m_default_timing_model->get_path_delay(clock_path(network, PERIPHERY_END));
        // Of the four delays returned for a path, entry 1 supplies the maximum and entry 3 the
        // minimum.
        const GLOBAL_CLOCK_DELAY max{to_picoseconds(periphery[1]), to_picoseconds(core[1])};
        const GLOBAL_CLOCK_DELAY min{to_picoseconds(periphery[3]), to_picoseconds(core[3])};
        m_global_clock_max_delays[network.global_type] = max;
        m_global_clock_min_delays[network.global_type] = min;
        if (!m_verbose) continue;
        tavro_debug(P2C_TEXT::AVERAGE_CORE, network.name, max.second, min.second);
        tavro_debug(P2C_TEXT::AVERAGE_PERIPHERY, network.name, max.first, min.first);
    }
}

// Writes an estimated clock delay on every live global input whose type has an average. Both
// limits are written in either mode; the type only decides whether they are scaled.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::annotate_core_clock_delay_on_tdb_netlist(TA_TYPE ta_type) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_ANNOTATE, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
    if (!m_env->tdc_utility_reflects_atom_netlist_exactly())
        tavro_internal_error(P2C_TEXT::TDC_OUT_OF_STEP, P2C_TEXT::SOURCE, __LINE__);
    if (ta_type != SETUP && ta_type != HOLD) tavro_internal_error(P2C_TEXT::BAD_TA_TYPE, P2C_TEXT::SOURCE, __LINE__);
    const bool scale_for_hold = ta_type == HOLD && m_use_two_corners;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // A flip-flop without a location is taken as a future core register and gets the core
        // delay; everything else, placed flip-flops included, gets the periphery delay.
        const bool core_end = atom->is_ff() && !has_location(atom);
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            if (!iterm->is_global() || iterm->is_tied_to_vcc_or_gnd()) continue;
            const int global_type = iterm->get_global_type();
            if (m_verbose) tavro_debug(P2C_TEXT::GLOBAL_TYPE, global_type);
            const auto min_entry = m_global_clock_min_delays.find(global_type);
            const auto max_entry = m_global_clock_max_delays.find(global_type);
            // Global signals of a type outside the three clock networks keep the delay they had.
            if (min_entry == m_global_clock_min_delays.end() || max_entry == m_global_clock_max_delays.end()) continue;
            int min = core_end ? min_entry->second.second : min_entry->second.first;
            int max = core_end ? max_entry->second.second : max_entry->second.first;
            // The hold analysis with two corners gets separately scaled limits. Results are
            // truncated, so 1001 with a factor of 0.5 would become 500.
            if (scale_for_hold) {
                min = scaled(min, m_hold_min_scaling_factor);
                max = scaled(max, m_hold_max_scaling_factor);
            }
            if (m_verbose) {
                if (!core_end && ta_type == SETUP) tavro_debug(P2C_TEXT::PERIPHERY_SETUP_ANNOTATION, min, max);
                tavro_debug(P2C_TEXT::ANNOTATING, min, max);
            }
            // The maximum is passed before the minimum, the reverse of the order used in the debug
            // text.
            m_tdc_utility->annotate_delays_of_connection(atom, iterm->get_port_type(), iterm->get_index(), max, min);
        }
    }
}

// Setup slack is stored with its sign, while hold is stored as the shortfall: a hold slack of -120
// is kept as 120 and one of 30 as 0. The two totals track the worst setup slack and the largest
// hold shortfall over all recorded transfers.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::record_p2c_slack(TA_TYPE ta_type, const TAVRO_P2C_KEY& key, int slack,
                                                         const CDB_ATOM_NODE* reg) {
    if (m_verbose) tavro_debug(P2C_TEXT::P2C_SLACK, ta_type == SETUP ? "max" : "min", slack, reg->get_string_hpath());
    if (ta_type == SETUP) {
        m_nodes_p2c_max_delay_map.insert(key, 0).first->value = slack;
        m_p2c_min_setup_slack = std::min(m_p2c_min_setup_slack, slack);
        return;
    }
    m_nodes_repuired_p2c_min_delay_map.insert(key, 0).first->value = slack < 0 ? -slack : 0;
    if (slack < 0) m_p2c_max_hold_requirement = std::max(m_p2c_max_hold_requirement, -slack);
}

// Mirrors record_p2c_slack for registers that drive the periphery, with its own maps and totals,
// so the two directions never mix.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::record_c2p_slack(TA_TYPE ta_type, const TAVRO_P2C_KEY& key, int slack,
                                                         const CDB_ATOM_NODE* reg) {
    if (m_verbose) tavro_debug(P2C_TEXT::C2P_SLACK, ta_type == SETUP ? "max" : "min", slack, reg->get_string_hpath());
    if (ta_type == SETUP) {
        m_nodes_c2p_max_delay_map.insert(key, 0).first->value = slack;
        m_c2p_min_setup_slack = std::min(m_c2p_min_setup_slack, slack);
        return;
    }
    m_nodes_repuired_c2p_min_delay_map.insert(key, 0).first->value = slack < 0 ? -slack : 0;
    if (slack < 0) m_c2p_max_hold_requirement = std::max(m_c2p_max_hold_requirement, -slack);
}

// Runs the analysis for the given type and then visits each unplaced register once, looking at its
// D input and at its output. The clock delays must already be annotated, or the slacks would not
// include the estimates.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::compute_slack_window(TA_TYPE ta_type) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_SLACK_WINDOW, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
    if (ta_type == SETUP) {
        if (m_verbose) tavro_debug_text(P2C_TEXT::MAX_ANALYSIS);
        m_tdc_utility->perform_quick_timing_analysis();
    } else if (ta_type == HOLD) {
        if (m_verbose) tavro_debug_text(P2C_TEXT::MIN_ANALYSIS);
        m_tdc_utility->perform_quick_min_timing_analysis();
    } else {
        tavro_internal_error(P2C_TEXT::UNSUPPORTED_TA_TYPE, P2C_TEXT::SOURCE, __LINE__);
    }
    for (CDB_ATOM_NODE* reg : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // Only registers still without a location and whose default element is a flip-flop are
        // core candidates.
        if (has_location(reg) || reg->get_default_dev_element() != DEV_ELEMENT_FF) continue;
        const CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK, 0);
        // A register needs a live clock on a global network, since that is the only kind of clock
        // input the annotation gives a delay to.
        if (!is_live_input(clock) || !clock->is_global()) continue;
        const CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D, 0);
        const CDB_ATOM_OTERM* driver = is_live_input(data) ? data->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
        // A driver that already has a location stands for the periphery side of a transfer into
        // the core; constant or unconnected data gives a null driver and is passed over.
        if (driver && has_location(driver->get_my_node())) {
            const int slack = m_tdc_utility->get_slack_of_iterm(reg, DB_PORT_D, 0);
            // Keys hold the source atom's id first and the destination's second, in both
            // directions; here the register is the destination.
            const TAVRO_P2C_KEY key{int(driver->get_my_node()->get_id()), int(reg->get_id())};
            if (m_verbose) tavro_debug(P2C_TEXT::SRC_DST, key.first, key.second, int(ta_type));
            // Widening to long long keeps the absolute value defined even for the smallest int.
            if (std::abs(static_cast<long long>(slack)) >= SLACK_BOUND) {
                if (m_verbose) tavro_debug_text(P2C_TEXT::SLACK_ABOVE);
                // Both maps lose the key, so an out-of-bounds hold result also removes the setup
                // slack stored by the earlier setup pass.
                m_nodes_p2c_max_delay_map.erase(key);
                m_nodes_repuired_p2c_min_delay_map.erase(key);
                continue;
            }
            record_p2c_slack(ta_type, key, slack, reg);
        }
        CDB_ATOM_OTERM* output = reg->get_output_term_by_type(DB_OPORT_REGOUT, 0);
        if (!output) continue;
        // Counts fan-outs that have a location and stops at the second, as two are enough to rule
        // the register out. Unplaced fan-outs are ignored.
        int placed = 0;
        CDB_ATOM_ITERM* sink = nullptr;
        for (CDB_ATOM_ITERM* fanout : output->fanout(CDB_TRAVERSE_HIERARCHY)) {
            if (!has_location(fanout->get_my_node())) continue;
            sink = fanout;
            if (++placed == 2) break;
        }
        // Exactly one placed fan-out is required, which also guarantees that sink is set and is
        // that one terminal.
        if (placed != 1) continue;
        const CDB_ATOM_NODE* destination = sink->get_my_node();
        // The slack is read at the destination's input, not at the register, because that is where
        // the transfer ends.
        const int slack = m_tdc_utility->get_slack_of_iterm(destination, sink->get_port_type(), sink->get_index());
        const TAVRO_P2C_KEY key{int(reg->get_id()), int(destination->get_id())};
        if (std::abs(static_cast<long long>(slack)) < SLACK_BOUND) {
            record_c2p_slack(ta_type, key, slack, reg);
        } else {
            m_nodes_c2p_max_delay_map.erase(key);
            m_nodes_repuired_c2p_min_delay_map.erase(key);
        }
    }
    if (!m_verbose) return;
    // The totals keep accumulating across both passes, so the hold figures printed after the setup
    // pass do not yet include this run's hold results.
    tavro_debug(P2C_TEXT::P2C_GENERAL_WINDOW, m_p2c_max_hold_requirement, m_p2c_min_setup_slack);
    tavro_debug(P2C_TEXT::C2P_GENERAL_WINDOW, m_c2p_max_hold_requirement, m_c2p_min_setup_slack);
}
