/*
 * Merges MAC atoms into fewer atoms by changing the netlist, and decides beforehand whether a pair
 * may be merged. can_merge_mac_pair compares modes, clear inputs, clocks, settings and scan
 * chains, then asks the design rules; merge_mac_atoms carries the merge out without repeating
 * those tests as a whole, so the question must come first. Clock and enable indexes start at 1,
 * with 0 for none, so a terminal bit is the index minus 1. Connections are moved through
 * m_atom_mod_util, whose callback keeps the routing in step.
 */
#include "dsp/tavro_kdsp_merge_util.h"

#include "atm/atm_cga.h"
#include "db/db_amm.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut_iterms.h"
#include "db/db_cut_mac.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "dsp/tavro_dsp_merge_routing_term_deleter.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int ATOM_MOD_ALGORITHM_DSP_MERGE = 4;
constexpr int RDB_TABLE_ALGORITHM_DSP_MERGE = 5;
constexpr int RDB_REASON_DSP_MERGE = 1;
constexpr int RDB_ACTION_DELETED = 12;
constexpr int DSP_GROUP_COUNT_DATUM = 24;

// Pairs a port observed on the atom given up with the port that takes over on the atom kept: the
// fanout of the observable output for AX on mac_atoms[1] ends up on the one for BX on
// mac_atoms[0].
constexpr std::pair<DB_INPUT_PORT_TYPE, DB_INPUT_PORT_TYPE> OBSERVABLE_PORT_MOVES[] = {
    {DB_PORT_MAC_AX, DB_PORT_MAC_BX}, {DB_PORT_MAC_AY, DB_DATA_BY}, {DB_PORT_MAC_AZ, DB_PORT_MAC_BZ}, {DB_PORT_MAC_COEFSELA, DB_PORT_MAC_COEFSELB}};

const CDB_ATOM_ITERM* input(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int bit) {
    return mac->get_input_term_by_type(port, static_cast<uint16_t>(bit));
}

// A terminal that is absent or drives nothing.
bool is_free(const CDB_ATOM_ITERM* iterm) { return !iterm || !iterm->is_connected(); }

// The name a report row gives an atom.
std::string atom_name(const CDB_ATOM_NODE* atom) { return atom->get_string_hpath(); }

}  // namespace

TAVRO_KDSP_MERGE_UTIL_INTERFACE::TAVRO_KDSP_MERGE_UTIL_INTERFACE(FITCC_ENV* env) : m_env(env), m_cga(nullptr) {
    m_rdb_table = std::make_unique<FITCC_RDB_TABLE>(m_env);
    m_rdb_table->set_fitcc_rdb_table_algorithm(RDB_TABLE_ALGORITHM_DSP_MERGE);
    m_rdb_table->push_reason(RDB_REASON_DSP_MERGE);
    m_atom_mod_util.reset(m_env->create_atom_mod_utility_for_algorithm(ATOM_MOD_ALGORITHM_DSP_MERGE, nullptr));
    TAVRO_ASSERT(m_atom_mod_util != nullptr);
    // Registered right after the utility is created, so that no atom is deleted through it before
    // the routing deleter is listening.
    m_atom_mod_util->register_callback(new TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER(m_env->get_chip_db_entry()->get_routing()));
    m_cga = cga_current_interface();
    m_mac_util = std::make_unique<CUT_MAC_UNIFIED_UTIL>(std::make_shared<CUT_MAC_ATOM_PARAM_MOD_INTERFACE>());
}

TAVRO_KDSP_MERGE_UTIL_INTERFACE::~TAVRO_KDSP_MERGE_UTIL_INTERFACE() {
    // Pending rows are flushed before the reason pushed in the constructor is popped. The utility
    // goes last, and with it the routing deleter, which prints its totals then.
    m_rdb_table->flush();
    m_rdb_table->pop_reason();
    m_rdb_table.reset();
    m_mac_util.reset();
    m_atom_mod_util.reset();
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::merge_mac_atoms(TAVRO_MAC_ATOMS& mac_atoms, int mode) {
    const int new_atom_size = get_new_atom_size_and_check_old_size(mode, static_cast<int>(mac_atoms.size()));
    // The atom that drives the scan chain goes first, since the first atoms are kept and the rest
    // deleted. The swap is made in the caller's vector, which must hold at least two atoms.
    if (is_chained_from(mac_atoms[1], mac_atoms[0])) std::swap(mac_atoms[0], mac_atoms[1]);
    if (static_cast<int>(mac_atoms.size()) < new_atom_size) TAVRO_INTERNAL_ERROR("new_atom_size <= old_atom_size");
    // Every atom is announced as modified up front, including those deleted further down, while
    // their ids can still be read.
    for (const CDB_ATOM_NODE* atom : mac_atoms) m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
    for (int i = 0; i < new_atom_size; ++i) check_or_modify_clock_usage_on_mac(mac_atoms[i], mac_atoms.back(), mode, false);
    for (int i = 0; i < new_atom_size; ++i) m_mac_util->set_basic_mode(mac_atoms[i], mode);
    perform_atom_modifications(mac_atoms, mode);
    // Atoms from new_atom_size on have been merged away: two atoms with a new size of 1 leave
    // index 1 to delete. The row reads the atom's name and type, so it must be written before
    // delete_atom.
    for (size_t r = static_cast<size_t>(new_atom_size); r < mac_atoms.size(); ++r) {
        CDB_ATOM_NODE* deleted = mac_atoms[r];
        FITCC_RDB_NETLIST_MOD row(atom_name(deleted), deleted->get_wysiwyg_type(), RDB_ACTION_DELETED, 0, 0);
        row.set_dest_node(atom_name(mac_atoms[0]));
        row.set_dest_type(mac_atoms[0]->get_wysiwyg_type());
        m_rdb_table->add_netlist_modification(row);
        m_atom_mod_util->delete_atom(deleted);
    }
    return true;
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::can_merge_mac_pair(const TAVRO_MAC_ATOMS& mac_atoms, const std::vector<std::pair<int, int>>* modes) {
    if (mac_atoms.size() != 2) TAVRO_INTERNAL_ERROR("mac_atoms.size() == 2");
    CDB_ATOM_NODE* mac1 = mac_atoms[0];
    CDB_ATOM_NODE* mac2 = mac_atoms[1];
    int mode0 = 0;
    int mode1 = 0;
    if (modes && !modes->empty()) {
        std::tie(mode0, mode1) = modes->front();
    } else {
        mode0 = get_mergeable_mode_of_atom(mac1);
        mode1 = get_mergeable_mode_of_atom(mac2);
    }
    // The first failed test ends the evaluation, so the design rules are asked only about pairs
    // that passed the rest. Passing true asks for a check of the clocks, where merge_mac_atoms
    // passes false to apply the change.
    if (mode0 != mode1 || !is_valid_mode_for_merging(mode0) || !input_ports_are_identical(mac1, mac2, DB_PORT_ACLR) ||
        !check_or_modify_clock_usage_on_mac(mac1, mac2, mode0, true) || !check_misc_mac_settings(mac1, mac2, mode0) ||
        !check_scan_chain_settings(mac1, mac2, mode0))
        return false;
    return design_rules_allow_merge(mac_atoms);
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::design_rules_allow_merge(const TAVRO_MAC_ATOMS& mac_atoms) {
    FITCC_ATOM_MOD_DRC* atom_mod = m_env->get_atom_mod_drc();
    if (!atom_mod) TAVRO_INTERNAL_ERROR("atom_mod != 0");
    return atom_mod->atoms_are_compatible_for_merge(mac_atoms);
}

void TAVRO_KDSP_MERGE_UTIL_INTERFACE::merge_signature(const CDB_ATOM_NODE*, int mode, TAVRO_MAC_MERGE_SIGNATURE& signature) {
    signature.assign(1, static_cast<uintptr_t>(mode));
}

// The key is just the mode, one word long, and decides is false: equal keys do not settle a merge,
// since can_merge_mac_pair tests far more than the mode.
void TAVRO_KDSP_MERGE_UTIL_INTERFACE::merge_key(const CDB_ATOM_NODE* mac, int mode, TAVRO_MAC_MERGE_KEY& key) {
    merge_signature(mac, mode, key.words);
    key.signature_size = key.words.size();
    key.decides = false;
}

double TAVRO_KDSP_MERGE_UTIL_INTERFACE::get_usage_estimate(const CDB_ATOM_NODE* atom) {
    return atom->is_dsp_block() ? 1.0 : m_mac_util->get_usage_estimation(atom);
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::is_chained_from(const CDB_ATOM_NODE* source, const CDB_ATOM_NODE* mac) {
    // The highest scan-in bit in use stands for the whole bus: the atom that drives it, found
    // across hierarchy, must be source. An unused scan port on either side means no chain.
    int last_bit = 0;
    if (!input_port_is_used(mac, DB_PORT_MAC_SCANIN, &last_bit) || !output_port_is_used(source, DB_OPORT_MAC_SCANOUT)) return false;
    const CDB_ATOM_ITERM* scan_in = input(mac, DB_PORT_MAC_SCANIN, last_bit);
    const CDB_ATOM_OTERM* driver = scan_in ? scan_in->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return driver && driver->get_my_node() == source;
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::input_ports_are_identical(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, DB_INPUT_PORT_TYPE port) {
    // The width comes from mac1 alone, so both atoms should have the same mode, as
    // can_merge_mac_pair makes sure before it calls this.
    const int width = FSAC_RP_UTIL::get_kdsp_input_port_width(m_mac_util.get(), mac1, port);
    for (int i = 0; i < width; ++i)
        if (!iterms_are_identical(mac1, mac2, input(mac1, port, i), input(mac2, port, i))) return false;
    return true;
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::input_port_is_used(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int* last_used_bit) {
    // The output is 0 both for bit 0 and for an unused port, so the return value must be looked at
    // first. Bits tied to their default do not count: with bits 0 and 3 driven and 5 tied, the
    // last used bit is 3.
    if (last_used_bit) *last_used_bit = 0;
    bool used = false;
    const int width = FSAC_RP_UTIL::get_kdsp_input_port_width(m_mac_util.get(), mac, port);
    for (int i = 0; i < width; ++i) {
        const CDB_ATOM_ITERM* iterm = input(mac, port, i);
        if (!iterm || !iterm->is_connected() || cut_iterm_is_tied_to_default(iterm)) continue;
        used = true;
        if (last_used_bit) *last_used_bit = i;
    }
    return used;
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::output_port_is_used(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int*) {
    const int width = m_mac_util->get_output_port_width(mac, port);
    for (int i = 0; i < width; ++i)
        if (cdb_is_connected(mac->get_output_term_by_type(port, static_cast<uint16_t>(i)), CDB_TRAVERSE_HIERARCHY)) return true;
    return false;
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::clocks_are_identical(const CDB_ATOM_NODE* mac1, int clk1, const CDB_ATOM_NODE* mac2, int clk2) {
    if (!(mac1 && mac2)) TAVRO_INTERNAL_ERROR("mac1 && mac2");
    if (!(clk1 >= 0 && clk2 >= 0)) TAVRO_INTERNAL_ERROR("clk1 >= 0 && clk2 >= 0");
    // Two atoms without a clock match, but one with and one without do not. Otherwise clock 2 is
    // compared through bit 1 of both CLK and ENA, as a clock matches only together with the enable
    // of the same index.
    if (clk1 == 0 || clk2 == 0) return clk1 == clk2;
    return iterms_are_identical(mac1, mac2, input(mac1, DB_PORT_CLK, clk1 - 1), input(mac2, DB_PORT_CLK, clk2 - 1)) &&
           iterms_are_identical(mac1, mac2, input(mac1, DB_PORT_ENA, clk1 - 1), input(mac2, DB_PORT_ENA, clk2 - 1));
}

bool TAVRO_KDSP_MERGE_UTIL_INTERFACE::clock_enables_are_identical(const CDB_ATOM_NODE* mac1, int ena1, const CDB_ATOM_NODE* mac2, int ena2) {
    if (!(mac1 && mac2)) TAVRO_INTERNAL_ERROR("mac1 && mac2");
    if (!(ena1 >= 0 && ena2 >= 0)) TAVRO_INTERNAL_ERROR("ena1 >= 0 && ena2 >= 0");
    if (ena1 == 0 || ena2 == 0) return ena1 == ena2;
    return iterms_are_identical(mac1, mac2, input(mac1, DB_PORT_ENA, ena1 - 1), input(mac2, DB_PORT_ENA, ena2 - 1));
}

namespace {
int counted_clocks(const CUT_MAC_UNIFIED_UTIL* mac_util, const CDB_ATOM_NODE* mac) {
    const int num_clocks = FSAC_RP_UTIL::get_kdsp_input_port_width(mac_util, mac, DB_PORT_CLK);
    // With 0 standing for no clock, the highest index equals the clock count and must stay below
    // CDB_MAC_CLK_MAX.
    if (!(num_clocks < CDB_MAC_CLK_MAX)) TAVRO_INTERNAL_ERROR("num_clocks < CDB_MAC_CLK_MAX");
    return num_clocks;
}
int counted_enables(const CUT_MAC_UNIFIED_UTIL* mac_util, const CDB_ATOM_NODE* mac) {
    const int num_enables = FSAC_RP_UTIL::get_kdsp_input_port_width(mac_util, mac, DB_PORT_ENA);
    if (!(num_enables < CDB_MAC_CLKEN_MAX)) TAVRO_INTERNAL_ERROR("num_enables < CDB_MAC_CLKEN_MAX");
    return num_enables;
}
// Whether value occurs among map[1..count].
bool is_mapped(const int* map, int count, int value) { return std::find(map + 1, map + count + 1, value) != map + count + 1; }
}  // namespace

int TAVRO_KDSP_MERGE_UTIL_INTERFACE::find_clock_index(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int clk2) {
    const int num_clocks = counted_clocks(m_mac_util.get(), mac1);
    for (int k = CDB_MAC_CLK_CLK0; k <= num_clocks; ++k)
        if (clocks_are_identical(mac1, k, mac2, clk2)) return k;
    return -1;
}

int TAVRO_KDSP_MERGE_UTIL_INTERFACE::find_clock_enable_index(const CDB_ATOM_NODE* mac1, const CDB_ATOM_NODE* mac2, int ena2) {
    const int num_enables = counted_enables(m_mac_util.get(), mac1);
    for (int k = CDB_MAC_CLKEN_ENA0; k <= num_enables; ++k)
        if (clock_enables_are_identical(mac1, k, mac2, ena2)) return k;
    return -1;
}

int TAVRO_KDSP_MERGE_UTIL_INTERFACE::get_clock_usage(const CDB_ATOM_NODE* mac, const int* clock_map) {
    const int num_clocks = counted_clocks(m_mac_util.get(), mac);
    // A slot is free when neither its clock nor its enable is connected, because
    // move_clock_connection fills both, and when clock_map has not promised it yet. With three
    // clocks, 1 connected and 2 in the map, slot 3 is returned if it is free. clock_map is read
    // from entry 1 up to the clock count.
    for (int k = CDB_MAC_CLK_CLK0; k <= num_clocks; ++k)
        if (is_free(input(mac, DB_PORT_CLK, k - 1)) && is_free(input(mac, DB_PORT_ENA, k - 1)) && !is_mapped(clock_map, num_clocks, k))
            return k;
    return -1;
}

int TAVRO_KDSP_MERGE_UTIL_INTERFACE::get_clock_enable_usage(const CDB_ATOM_NODE* mac, const int* enable_map) {
    const int num_enables = counted_enables(m_mac_util.get(), mac);
    for (int k = CDB_MAC_CLKEN_ENA0; k <= num_enables; ++k) {
        const CDB_ATOM_ITERM* enable = input(mac, DB_PORT_ENA, k - 1);
        // Unlike in get_clock_usage, a missing enable terminal does not count as free, so the
        // returned index has a terminal to connect to.
        if (enable && !enable->is_connected() && !is_mapped(enable_map, num_enables, k)) return k;
    }
    return -1;
}

void TAVRO_KDSP_MERGE_UTIL_INTERFACE::move_clock_connection(CDB_ATOM_NODE* to_mac, CDB_ATOM_NODE* from_mac, int to_clk, int from_clk) {
    if (from_clk == 0) return;
    if (!(to_clk >= CDB_MAC_CLK_CLK0 && to_clk < CDB_MAC_CLK_MAX))
        TAVRO_INTERNAL_ERROR("mac_to_clk >= CDB_MAC_CLK_CLK0 && mac_to_clk < CDB_MAC_CLK_MAX");
    if (!(from_clk >= CDB_MAC_CLK_CLK0 && from_clk < CDB_MAC_CLK_MAX))
        TAVRO_INTERNAL_ERROR("mac_from_clk >= CDB_MAC_CLK_CLK0 && mac_from_clk < CDB_MAC_CLK_MAX");
    // An equal clock and enable on the target already serve, so nothing is moved. Otherwise the
    // enable follows its clock to the same index, because clocks_are_identical compares the two
    // together.
    if (find_clock_index(to_mac, from_mac, from_clk) != -1) return;
    m_atom_mod_util->move_input_connection(from_mac, DB_PORT_CLK, uint16_t(from_clk - 1), to_mac, DB_PORT_CLK, uint16_t(to_clk - 1));
    m_atom_mod_util->move_input_connection(from_mac, DB_PORT_ENA, uint16_t(from_clk - 1), to_mac, DB_PORT_ENA, uint16_t(to_clk - 1));
}

void TAVRO_KDSP_MERGE_UTIL_INTERFACE::move_clock_enable_connection(CDB_ATOM_NODE* to_mac, CDB_ATOM_NODE* from_mac, int to_ena, int from_ena) {
    // Index 0 has no enable to move, and one the target already has is left alone. The clock at
    // that index is not touched.
    if (from_ena == 0 || find_clock_enable_index(to_mac, from_mac, from_ena) != -1) return;
    m_atom_mod_util->move_input_connection(from_mac, DB_PORT_ENA, uint16_t(from_ena - 1), to_mac, DB_PORT_ENA, uint16_t(to_ena - 1));
}

int TAVRO_KDSP_MERGE_UTIL_INTERFACE::dsp_group_count(int fallback) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic_info = device ? device->get_basic_info() : nullptr;
    const DEV_ELEMENT_DESC* dsp = basic_info ? basic_info->get_element_by_enum(DEV_ELEMENT_DSP) : nullptr;
    return dsp && dsp->is_valid_int_enum(DSP_GROUP_COUNT_DATUM) ? dsp->get_int_data(DSP_GROUP_COUNT_DATUM) : fallback;
}

void TAVRO_KDSP_MERGE_UTIL_INTERFACE::move_all_observable_ports(const TAVRO_MAC_ATOMS& mac_atoms) {
    const int groups = dsp_group_count(1);
    // group runs up to and including the count, so the fallback of 1 covers groups 0 and 1.
    for (int group = 0; group <= groups; ++group)
        for (const auto& [from_port, to_port] : OBSERVABLE_PORT_MOVES)
            move_observable_port_connections(from_port, to_port, mac_atoms[0], mac_atoms[1], static_cast<uint16_t>(group));
}

void TAVRO_KDSP_MERGE_UTIL_INTERFACE::move_observable_port_connections(DB_INPUT_PORT_TYPE from_port, DB_INPUT_PORT_TYPE to_port,
                                                                       CDB_ATOM_NODE* to_mac, CDB_ATOM_NODE* from_mac, uint16_t group) {
    const DB_OUTPUT_PORT_TYPE source_type = CUT_MAC_UNIFIED_UTIL::get_observable_port_type(from_port, group);
    const DB_OUTPUT_PORT_TYPE target_type = CUT_MAC_UNIFIED_UTIL::get_observable_port_type(to_port, group);
    const int width = m_mac_util->get_input_port_width(from_mac, from_port);
    // The bit range is the width of the observed input port on from_mac, and a bit keeps its
    // number on the new output. Bits without an output terminal are skipped.
    for (int i = 0; i < width; ++i)
        if (CDB_ATOM_OTERM* observed = from_mac->get_output_term_by_type(source_type, static_cast<uint16_t>(i)))
            m_atom_mod_util->move_output_fanout(observed, to_mac, target_type, static_cast<uint16_t>(i), false);
}
