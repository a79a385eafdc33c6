// The partitioner object: construction, clean-up, the capacity test and the shared look-ups. The
// run itself (go) is not built yet: it records its call with the cut lines and solves nothing,
// leaving the state's placement as it is and an empty result hierarchy.
#include "partitioner/tavro_part.h"

#include "fitter/fit/fit_state.h"
#include "fitter/fit/fit_timing.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_fti_lifetime_handle.h"
#include "frame/tavro_placeholder.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <string>

TAVRO_PART::TAVRO_PART(FIT::STATE& state) : m_state(state) {
    tavro_part_read_options(m_opts, m_net_weights);
    if (m_opts.use_timing && m_net_weights[EDGE_TIMING] == 0) m_opts.use_timing = 0;
    setup();
}

// The timing-netlist hold is given back here only: a later go still times on the same netlist.
TAVRO_PART::~TAVRO_PART() {
    cleanup();
    m_hierarchy.reset();
    m_timing_engine.reset();
    m_fti_hold.reset();
}

bool TAVRO_PART::go(const CUT_LIST& cuts) {
    m_hierarchy = std::make_unique<PARTITIONER::SOLVE::HIERARCHY>();
    return tavro_not_built_yet("TAVRO_PART::go", tavro_cut_list_text(cuts));
}

void TAVRO_PART::cleanup() {
    cleanup_nodes();
    cleanup_edges();
    m_drop_cut_prio.reset();
}

void TAVRO_PART::cleanup_nodes() { m_nodes.clear(); }

void TAVRO_PART::cleanup_edges() { m_edges.clear(); }

int TAVRO_PART::get_fitdev_idx(int x, int y) const {
    const int idx = x + y * m_state.device.nx;
    if (!(idx >= 0 && idx < (int)m_fitdev_to_part_map.size()))
        TAVRO_INTERNAL_ERROR("idx >= 0 && idx < (int)m_fitdev_to_part_map.size()");
    return idx;
}

std::string TAVRO_PART::node_text(FIT::NODE_ID node) const {
    if (!m_node_names) m_node_names = std::make_unique<TAVRO_PART_NODE_NAMES>(m_state.netlist.hierarchy);
    return m_node_names->text(node);
}

bool TAVRO_PART::can_fit_capacity(const PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem) const {
    const int32_t dimensions = netlist.get_node_occ_dim();
    std::vector<int64_t> occupancy(size_t(dimensions), 0);
    std::vector<int64_t> capacity(size_t(dimensions), 0);
    for (int32_t i = 0; i < netlist.get_num_nodes(); ++i) {
        const std::vector<int64_t>& occ = netlist.get_node_occ(netlist.get_node(i).get_occ_idx());
        for (int32_t k = 0; k < dimensions && k < int32_t(occ.size()); ++k) occupancy[size_t(k)] += occ[size_t(k)];
    }
    for (int32_t part = 0; part < problem.get_num_parts(); ++part) {
        const PARTITIONER::PROBLEM::PART& p = problem.get_part_const(part);
        for (int32_t k = 0; k < dimensions; ++k) {
            switch (problem.get_ah(k)) {
                case PARTITIONER::PROBLEM::AH_SUM: capacity[size_t(k)] += p.get_cap(k); break;
                case PARTITIONER::PROBLEM::AH_MAX: capacity[size_t(k)] = std::max(capacity[size_t(k)], p.get_cap(k)); break;
                default: TAVRO_INTERNAL_ERROR("false");
            }
        }
    }
    bool fits = true;
    for (const auto& [details, k] : m_node_type_map) {
        if (k < 0 || k >= dimensions) TAVRO_INTERNAL_ERROR("mapped_node_type >= 0 && mapped_node_type < occ_dim");
        if (problem.get_ah(k) == PARTITIONER::PROBLEM::AH_SUM && capacity[size_t(k)] < occupancy[size_t(k)])
            fits = false;
    }
    if (m_opts.debug > 0 && tavro_debug_enabled(MSG_D_LEVEL_2)) {
        int32_t largest = -1;
        for (const auto& entry : m_node_type_map) largest = std::max(largest, entry.second);
        std::vector<const NODE_TYPE_DETAILS*> by_dimension(size_t(largest + 1), nullptr);
        for (const auto& [details, k] : m_node_type_map) by_dimension[size_t(k)] = &details;
        for (int32_t k = 0; k <= largest; ++k) {
            if (!by_dimension[size_t(k)]) continue;
            tavro_debug("PART Type: %3d (%s), occupancy: %8ld, capacity: %8ld", k,
                        by_dimension[size_t(k)]->describe(m_state).c_str(), long(occupancy[size_t(k)]),
                        long(capacity[size_t(k)]));
        }
    }
    return fits;
}

std::string tavro_cut_list_text(const TAVRO_PART::CUT_LIST& cuts) {
    if (cuts.empty()) return "no cuts";
    std::string text;
    for (const auto& [cut, details] : cuts) {
        if (!text.empty()) text += ", ";
        text += (cut.axis == PARTITIONER::PROBLEM::CUT_AXIS_Y ? "Y " : "X ") + std::to_string(cut.position);
    }
    return text;
}
