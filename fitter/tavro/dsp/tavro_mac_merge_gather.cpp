// Gathering of the DSP atoms: their merge modes, location constraints and regions, the DSP chains
// they form and the merge groups, sorted most constrained first.
#include "dsp/tavro_mac_merge.h"

#include "db/db_cdb_atom.h"
#include "dsp/tavro_mac_merge_signatures.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "ktl_hash_lite.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <set>

namespace {

constexpr DB_INPUT_PORT_TYPE CHAIN_INPUTS[] = {DB_PORT_MAC_SCANIN, DB_PORT_MAC_CHAININ, DB_INPUT_PORT_TYPE(2)};
constexpr DB_OUTPUT_PORT_TYPE CHAIN_OUTPUTS[] = {DB_OPORT_MAC_SCANOUT, DB_OPORT_MAC_CHAINOUT, DB_OUTPUT_PORT_TYPE(0)};

using INFO_BY_ATOM = KTL_HASH_LITE<int, TAVRO_MAC_MERGE_MAC_INFO*>;

TAVRO_MAC_MERGE_MAC_INFO* info_of(const INFO_BY_ATOM& infos, const CDB_ATOM_NODE* curr_mac_atom) {
    if (!curr_mac_atom) TAVRO_INTERNAL_ERROR("curr_mac_atom != nullptr");
    const auto found = infos.find(static_cast<int>(curr_mac_atom->get_id()));
    TAVRO_MAC_MERGE_MAC_INFO* curr_mac_info = found == infos.end() ? nullptr : found->value;
    if (!curr_mac_info) TAVRO_INTERNAL_ERROR("curr_mac_info != nullptr");
    return curr_mac_info;
}

// The MAC one chain step away through bit 0 of the port, or null where the chain ends.
const CDB_ATOM_NODE* chain_predecessor(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) {
    const CDB_ATOM_ITERM* iterm = mac->get_input_term_by_type(port, 0);
    const CDB_ATOM_OTERM* source = iterm && iterm->is_connected() ? iterm->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return source ? source->get_my_node() : nullptr;
}

const CDB_ATOM_NODE* chain_successor(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) {
    CDB_ATOM_OTERM* oterm = mac->get_output_term_by_type(port, 0);
    if (!oterm || !oterm->has_fanout()) return nullptr;
    const auto fanout = oterm->fanout(CDB_TRAVERSE_HIERARCHY);
    return fanout.begin() == fanout.end() ? nullptr : (*fanout.begin())->get_my_node();
}

// Walks from the start through the first port type the start has that leads somewhere, giving
// each MAC passed the chain number. The walk ends where the chain does, or where it comes back
// to the start or to a MAC this chain has numbered already (a cyclic chain). True when it moved.
template <class PORTS, class STEP>
bool walk_chain(const INFO_BY_ATOM& infos, CDB_ATOM_NODE* start, const PORTS& ports, int chain, STEP step) {
    for (const auto port : ports) {
        bool moved = false;
        CDB_ATOM_NODE* current = start;
        while (const CDB_ATOM_NODE* next = step(current, port)) {
            TAVRO_MAC_MERGE_MAC_INFO* info = info_of(infos, next);
            if (next == start || info->chain_id == chain) break;
            info->chain_id = chain;
            current = const_cast<CDB_ATOM_NODE*>(next);
            moved = true;
        }
        if (moved) return true;
    }
    return false;
}

// Numbers the chains from 0 in list order; a MAC in no chain keeps -1. Returns the count.
int number_dsp_chains(const std::vector<std::unique_ptr<TAVRO_MAC_MERGE_MAC_INFO>>& mac_infos, const INFO_BY_ATOM& infos) {
    int chain = 0;
    for (const auto& info : mac_infos) {
        if (info->chain_id != -1) continue;
        const bool backwards = walk_chain(infos, info->atom, CHAIN_INPUTS, chain, chain_predecessor);
        const bool forwards = walk_chain(infos, info->atom, CHAIN_OUTPUTS, chain, chain_successor);
        if (backwards || forwards) info->chain_id = chain++;
    }
    return chain;
}

}  // namespace

bool TAVRO_MAC_MERGE_OP::gather_mac_info() {
    INFO_BY_ATOM infos;
    std::set<int> regions_seen;
    for (CDB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_mac() && !atom->is_dsp_block()) continue;
        auto info = std::make_unique<TAVRO_MAC_MERGE_MAC_INFO>();
        info->atom = atom;
        info->mode = m_merge_util->get_mergeable_mode_of_atom(atom);
        const FMAIN_LOCATION_CONSTRAINT constraint = m_design->get_atom_location_constraint(atom->get_id());
        info->location_constraint = tavro_mac_locked_box(constraint);
        if (constraint.get_region_id() != -1) {
            info->zvr_id = constraint.get_region_id();
            regions_seen.insert(info->zvr_id);
        }
        infos.insert(static_cast<int>(atom->get_id()), info.get());
        m_mac_infos.push_back(std::move(info));
    }
    m_zvr_dsp_bboxes.build(m_env->get_xacto_region_list(), regions_seen, m_dsp_segments);
    m_num_chains = number_dsp_chains(m_mac_infos, infos);
    assign_logical_groups();
    const int unconstrained_area = m_num_cols * m_num_rows;
    std::sort(m_mac_infos.begin(), m_mac_infos.end(), [unconstrained_area](const auto& a, const auto& b) {
        return mac_info_sort(a.get(), b.get(), unconstrained_area);
    });
    return true;
}

// Each ungrouped MAC starts a group that every later ungrouped MAC joins when the two may merge.
// Two MACs of equal settings need only the design rules' consent.
void TAVRO_MAC_MERGE_OP::assign_logical_groups() {
    TAVRO_MAC_MERGE_SIGNATURES signatures(m_merge_util.get());
    const size_t count = m_mac_infos.size();
    std::vector<int> class_of_info(count, -1);
    std::vector<int> settings_of_info(count, -1);
    TAVRO_MAC_ATOMS atoms(count);
    for (size_t i = 0; i < count; ++i) {
        const TAVRO_MAC_MERGE_MAC_INFO& info = *m_mac_infos[i];
        atoms[i] = info.atom;
        if (info.atom->is_dsp_block() || !m_merge_util->is_valid_mode_for_merging(info.mode)) continue;
        const TAVRO_MAC_MERGE_SIGNATURES::CLASS mac_class = signatures.classify(info.atom, info.mode);
        class_of_info[i] = mac_class.mac_class;
        settings_of_info[i] = mac_class.settings;
    }
    TAVRO_MAC_ATOMS pair(2);
    std::vector<std::pair<int, int>> modes(1);
    const std::vector<int> group_of_info = tavro_group_by_first(class_of_info, [&](size_t first, size_t other) {
        pair[0] = atoms[first];
        pair[1] = atoms[other];
        if (settings_of_info[first] != -1 && settings_of_info[first] == settings_of_info[other]) return m_merge_util->design_rules_allow_merge(pair);
        modes.front() = {m_mac_infos[first]->mode, m_mac_infos[other]->mode};
        return m_merge_util->can_merge_mac_pair(pair, &modes);
    });
    for (size_t i = 0; i < count; ++i) m_mac_infos[i]->logical_group = group_of_info[i];
}
