// Resource dimensions of the partitioner netlist and the demand of each part node in them: one
// dimension per node type, per node type inside each region constraint, and the virtual clock, LAB
// and ALE dimensions; per part node its counts, target utilisations and, for LUT and register
// clusters, extra demand for the room they take in a LAB.
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "partitioner/tavro_part_netlist_queries.h"
#include "tavro_internal_error.h"

#include <set>

namespace {

// The node types the demand rules name, looked up by name.
struct DEMAND_TYPES {
    explicit DEMAND_TYPES(const FIT::SYMBOL_TABLE& symbols)
        : lcell_comb(tavro_part_node_type(symbols, "LCELL_COMB").value),
          logic_module(tavro_part_node_type(symbols, "LOGIC_MODULE").value),
          ff_lab(tavro_part_node_type(symbols, "FF:LAB").value),
          ff_zipi(tavro_part_node_type(symbols, "FF:ZIPI").value),
          ram(tavro_part_node_type(symbols, "RAM").value),
          lutram(tavro_part_node_type(symbols, "LUTRAM").value),
          mac(tavro_part_node_type(symbols, "MAC").value),
          fp_mac(tavro_part_node_type(symbols, "FP_MAC").value) {}
    uint16_t lcell_comb, logic_module, ff_lab, ff_zipi, ram, lutram, mac, fp_mac;
};

// The node's region constraint: its constraint unless that is a registered exact one.
std::optional<int32_t> region_constraint(const FIT::CONSTRAINTS& constraints, uint32_t node) {
    // A registered constraint locked to an exact location yields nothing, so it opens no dimension
    // of its own. An unregistered one is returned without a look at its data.
    const FIT::CONSTRAINT_ID id = FIT::get_constraint(constraints, FIT::NODE_ID(node));
    if (!id.is_valid()) return std::nullopt;
    if (FIT::is_registered(constraints, id)) {
        const FIT::CONSTRAINT_DATA& data = FIT::get_data(constraints, id);
        if (FIT::is_locked_xy(data) || FIT::is_locked_xyz(data)) return std::nullopt;
    }
    return id.value;
}

bool is_fit_type(const TAVRO_PART::NODE_TYPE_DETAILS& key, uint16_t type) {
    return key.kind == TAVRO_PART::DETAIL_FIT_TYPE && key.type == type;
}

}  // namespace

// Numbers the dimensions from 0 in the order their keys are first met. These numbers index the
// demand, util and bloat vectors, so vectors filled before a rebuild no longer match the map after
// it.
void TAVRO_PART::rebuild_node_type_map() {
    m_node_type_map.clear();
    int32_t next = 0;
    const auto insert = [&](const NODE_TYPE_DETAILS& key) {
        // A key already present keeps its number and next stays put, which leaves the numbering
        // without gaps and equal to the map's size.
        if (m_node_type_map.emplace(key, next).second) ++next;
    };
    for (const auto& part_node : m_nodes) {
        if (part_node->kind == PART_NODE_GLOBAL_NET) {
            insert({0xffff, -1, DETAIL_CLK_TYPE});
            continue;
        }
        if (part_node->kind < PART_NODE_NORMAL || part_node->kind > PART_NODE_ALE_MACRO) TAVRO_INTERNAL_ERROR("false");
        for (uint32_t node : part_node->nodes) {
            const uint16_t type = m_state.netlist.types[node].value;
            // With use_nzero_occ on, a type outside m_nzero_types opens no dimension here, and
            // compute_demand skips the same types when it counts.
            if (!m_opts.use_nzero_occ || m_nzero_types.contains(type)) {
                // A node in a region opens two dimensions, one for its type inside that constraint
                // and one for the type as a whole under constraint -1.
                if (m_opts.load_constraints)
                    if (const auto constraint = region_constraint(m_state.constraints, node))
                        insert({type, *constraint, DETAIL_FIT_TYPE});
                insert({type, -1, DETAIL_FIT_TYPE});
            }
            // The virtual dimensions exist only when a part node of the matching kind does, which
            // is why set_virtual in compute_demand has to look them up first.
            if (part_node->kind == PART_NODE_FULL_LAB) insert({0xffff, -1, DETAIL_LAB_TYPE});
            if (part_node->kind == PART_NODE_ALE_MACRO) insert({0xffff, -1, DETAIL_ALE_TYPE});
        }
    }
}

int TAVRO_PART::count_num_inputs(uint32_t node) const {
    int inputs = 0;
    for (const auto& [port, driver] : m_state.netlist.graph.node_data[node].fanin) {
        const auto data = m_state.netlist.iterm_data.find(FIT::ITERM{FIT::NODE_ID(node), port});
        // An input without a terminal record counts as live; only a record marked tied off removes
        // it.
        if (data == m_state.netlist.iterm_data.end() || !data->value.tied_off) ++inputs;
    }
    return inputs;
}

// First counts the real resources of the members, then lets the part node's kind overwrite some of
// those counts and choose the target utilisations, and last hands the result to the vnode. Counts
// are added to what demand already holds, so it must arrive zeroed and with one entry per
// dimension of m_node_type_map.
void TAVRO_PART::compute_demand(PARTITIONER::NBUILDER::VNODE* vnode, std::vector<int64_t>& demand,
                                PART_NODE& part_node) {
    if (part_node.nodes.empty()) TAVRO_INTERNAL_ERROR("!cur_nodes.empty()");
    const DEMAND_TYPES types(m_state.symbol_table);
    const auto count = [&](const NODE_TYPE_DETAILS& key) {
        const auto dimension = m_node_type_map.find(key);
        // A resource that no member type opened as a dimension is dropped without an error.
        if (dimension == m_node_type_map.end()) return;
        if (!(dimension->second >= 0 && dimension->second < (int)demand.size()))
            TAVRO_INTERNAL_ERROR("mapped_node_type >= 0 && mapped_node_type < (int) cur_occ.size()");
        ++demand[size_t(dimension->second)];
    };
    for (uint32_t node : part_node.nodes) {
        if (!(node < m_node_map.size())) TAVRO_INTERNAL_ERROR("cur_fnd_idx >= 0 && cur_fnd_idx < (int)m_node_map.size()");
        // Each member must map back to this very vnode; otherwise its demand would be booked on
        // the wrong one.
        if (m_node_map[node] != vnode->get_id()) TAVRO_INTERNAL_ERROR("m_node_map[ cur_fnd_idx ] == cur_vnd->get_id()");
        const std::optional<int32_t> constraint =
            m_opts.load_constraints ? region_constraint(m_state.constraints, node) : std::nullopt;
        for (FIT::TYPE_ID resource : FIT::demand(m_state.device, m_state.netlist.types[node])) {
            if (m_opts.use_nzero_occ && !m_nzero_types.contains(resource.value)) continue;
            // A resource demanded inside constraint 5 raises both {resource, 5} and {resource, -1}
            // by one, each where that dimension exists.
            if (constraint) count({resource.value, *constraint, DETAIL_FIT_TYPE});
            count({resource.value, -1, DETAIL_FIT_TYPE});
        }
    }

    // Every dimension starts at the default target, and the cases below replace it where they have
    // a better one. An empty bloat vector means no extra demand.
    part_node.util.assign(m_node_type_map.size(), m_opts.target_util_default);
    part_node.bloat.clear();
    const auto set_virtual = [&](int kind, int64_t value) {
        const auto dimension = m_node_type_map.find({0xffff, -1, kind});
        if (dimension != m_node_type_map.end()) demand[size_t(dimension->second)] = value;
    };
    // The constraints of the dimensions of these types that the node fills.
    const auto constraints_in_use = [&](std::initializer_list<uint16_t> of_types) {
        // The set is read from the current demand, so it has to be taken before a case overwrites
        // the counts. It can contain -1, which stands for the dimensions outside any region.
        std::set<int32_t> used;
        for (const auto& [key, k] : m_node_type_map)
            for (uint16_t type : of_types)
                if (is_fit_type(key, type) && demand[size_t(k)] > 0) used.insert(key.constraint);
        return used;
    };

    switch (part_node.kind) {
        case PART_NODE_NORMAL:
        case PART_NODE_MACRO:
            // Runs on the plain member counts; the two LAB and ALE macro cases get no bloat
            // because they replace their counts instead.
            compute_demand_bloat(part_node, demand);
            for (const auto& [key, k] : m_node_type_map) {
                double& util = part_node.util[size_t(k)];
                if (key.kind != DETAIL_FIT_TYPE) continue;
                if (key.type == types.lcell_comb || key.type == types.logic_module) util = m_opts.target_util_lut;
                else if (key.type == types.ff_lab || key.type == types.ff_zipi) util = m_opts.target_util_ff;
                else if (key.type == types.ram || key.type == types.lutram) util = m_opts.target_util_ram;
                else if (key.type == types.mac || key.type == types.fp_mac) util = m_opts.target_util_dsp;
            }
            break;
        case PART_NODE_FULL_LAB: {
            set_virtual(DETAIL_LAB_TYPE, 1);
            if (m_opts.observe_ales) set_virtual(DETAIL_ALE_TYPE, m_opts.num_ale_per_lab);
            // LUTRAM decides only which utilisation target applies; its own counted demand is left
            // as it is.
            const bool holds_lutram = !constraints_in_use({types.lutram}).empty();
            const std::set<int32_t> used = constraints_in_use({types.lutram, types.ff_lab, types.lcell_comb});
            // Without LUTRAM, register or LUT demand the default targets stay, while the virtual
            // LAB and ALE demand set above still holds.
            if (used.empty()) break;
            part_node.util.assign(m_node_type_map.size(),
                                  holds_lutram ? m_opts.target_util_ram : m_opts.target_util_lab);
            // The macro claims a whole LAB: its registers and LUTs count as one cell's worth.
            for (const auto& [key, k] : m_node_type_map) {
                if (!(is_fit_type(key, types.ff_lab) || is_fit_type(key, types.lcell_comb))) continue;
                // Only constraints the macro already draws on are raised, so a region it has no
                // part in is not charged for a LAB.
                if (!used.contains(key.constraint)) continue;
                // Capacity is stored per type without a region, so the key uses -1 even when the
                // dimension being filled belongs to a constraint.
                const auto cell = m_cell_capacity.find({key.type, -1, DETAIL_FIT_TYPE});
                if (cell != m_cell_capacity.end()) demand[size_t(k)] = cell->second;
            }
            break;
        }
        case PART_NODE_ALE_MACRO: {
            set_virtual(DETAIL_ALE_TYPE, part_node.num_ales);
            const std::set<int32_t> used = constraints_in_use({types.ff_lab, types.lcell_comb});
            part_node.util.assign(m_node_type_map.size(), m_opts.target_util_ale);
            for (const auto& [key, k] : m_node_type_map) {
                if (!used.contains(key.constraint)) continue;
                if (is_fit_type(key, types.ff_lab)) demand[size_t(k)] = m_opts.num_ff_per_ale;
                else if (is_fit_type(key, types.lcell_comb)) demand[size_t(k)] = m_opts.num_lut_per_ale;
            }
            break;
        }
        default: TAVRO_INTERNAL_ERROR("false");
    }
    // The vnode gets its occupancy only here, after the kind-specific overwrites.
    vnode->set_occ(demand);
}

// Derives extra demand from the make-up of a cluster: extra is booked on the FF:LAB dimensions and
// wide on the LCELL_COMB ones. A single member that is neither a LUT nor a register ends the
// method with bloat empty.
void TAVRO_PART::compute_demand_bloat(PART_NODE& part_node, const std::vector<int64_t>& demand) const {
    part_node.bloat.clear();
    if (m_opts.cell_bloating_meth == 0 || part_node.nodes.empty()) return;
    int luts = 0, ffs = 0;
    for (uint32_t node : part_node.nodes) {
        const FIT::CORE_NODE_TYPE core = tavro_part_core_class(m_state, node);
        if (core == FIT::CORE_NODE_TYPE::LUT) ++luts;
        else if (core == FIT::CORE_NODE_TYPE::FF) ++ffs;
        else return;
    }
    // A cluster holding both kinds is charged one less per cell than one holding a single kind.
    const bool mixed = luts > 0 && ffs > 0;
    int64_t extra = 0, wide = 0;
    for (uint32_t node : part_node.nodes) {
        if (tavro_part_core_class(m_state, node) == FIT::CORE_NODE_TYPE::FF) {
            extra += mixed ? 0 : 1;
            continue;
        }
        const int inputs = count_num_inputs(node);
        // Adders are left out of the wide count only; their inputs still add to extra below.
        if (!is_adder(node) && inputs >= 5) ++wide;
        // Two LUTs with 6 and 3 inputs give extra 4 + 1 = 5, and wide 1 if the first is no adder.
        // With a register added the cluster is mixed, and extra falls to 3 + 0 + 0 = 3.
        if (inputs >= 6) extra += mixed ? 3 : 4;
        else if (inputs >= 4) extra += mixed ? 1 : 2;
        else extra += mixed ? 0 : 1;
    }
    // Only a mixed cluster whose LUTs all have fewer than 4 inputs gets here with both at zero,
    // since an unmixed one adds at least 1 per cell.
    if (extra < 1 && wide < 1) return;

    const uint16_t ff_lab = tavro_part_node_type(m_state.symbol_table, "FF:LAB").value;
    const uint16_t lcell_comb = tavro_part_node_type(m_state.symbol_table, "LCELL_COMB").value;
    part_node.bloat.assign(m_node_type_map.size(), 0);
    std::set<int32_t> used;
    // Register and LUT demand are pooled by constraint, so a cluster of LUTs alone also receives
    // extra on the FF:LAB dimension of the same constraint, if there is one.
    for (const auto& [key, k] : m_node_type_map)
        if ((is_fit_type(key, ff_lab) || is_fit_type(key, lcell_comb)) && demand[size_t(k)] >= 1)
            used.insert(key.constraint);
    for (const auto& [key, k] : m_node_type_map) {
        if (!used.contains(key.constraint)) continue;
        if (is_fit_type(key, ff_lab)) part_node.bloat[size_t(k)] += extra;
        else if (is_fit_type(key, lcell_comb)) part_node.bloat[size_t(k)] += wide;
    }
}
