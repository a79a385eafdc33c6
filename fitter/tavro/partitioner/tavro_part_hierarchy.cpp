// The result hierarchy of a run (the solver's buckets with FIT node ids and device boxes, or one
// bucket with every node when nothing was solved) and the LAB cluster estimate of a set of nodes.
#include "db/db_cdb_atom.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "partitioner/tavro_part.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <deque>
#include <list>

using PART_HIERARCHY = PARTITIONER::SOLVE::HIERARCHY;

bool TAVRO_PART::passes_node_filter(uint32_t node) const {
    if (!m_opts.use_nzero_occ) return true;
    return m_nzero_types.count(m_state.netlist.types[node].value) > 0;
}

// Copies the solver's bucket tree, turns each box from partition to device coordinates, then fills
// the buckets with the FIT members of the solver's part nodes. Returns null when there is no
// hierarchy or no bucket to convert.
std::unique_ptr<PART_HIERARCHY> TAVRO_PART::convert_hierarchy(const PARTITIONER::NETLIST&,
                                                         const PARTITIONER::PROBLEM& problem,
                                                         const PART_HIERARCHY* solved) const {
    if (!solved || solved->get_num_buckets() <= 0) {
        if (m_opts.debug > 0)
            tavro_debug_text(solved ? "FIT Hierarchy tree conversion NOT performed: no buckets in old hierarchy"
                                    : "FIT Hierarchy tree conversion NOT performed: no existing hierarchy");
        return nullptr;
    }
    // Bucket ids are the same in both trees, which lets the walk below read bucket u of one and
    // add to bucket u of the other.
    auto converted = std::make_unique<PART_HIERARCHY>(int32_t(m_node_map.size()), *solved, m_opts.debug);

    for (int32_t b = 0; b < converted->get_num_buckets(); ++b) {
        PART_HIERARCHY::BUCKET& bucket = converted->get_bucket(b);
        const auto [xl, xh, yl, yh] = bucket.get_bbox();
        // The high ends of a box are exclusive, so the last part inside is one less. For box {0,
        // 2, 0, 1} with part rectangles {0, 9, 0, 19} and {10, 29, 0, 19}, the device box becomes
        // {0, 30, 0, 20}.
        const int32_t xr = xh - 1, yr = yh - 1;
        // An empty box, or one reaching outside the part grid, keeps the coordinates it came with.
        if (!(0 <= xl && xl <= xr && 0 <= yl && yl <= yr && xr < problem.get_max_x() && yr < problem.get_max_y()))
            continue;
        const auto& low = m_part_rects[size_t(problem.get_part_const(xl, yl).get_id())];
        const auto& high = m_part_rects[size_t(problem.get_part_const(xr, yr).get_id())];
        bucket.set_bbox({low[0], high[1] + 1, low[2], high[3] + 1});
    }

    std::vector<int32_t> root_nodes;
    // Breadth-first from bucket 0, the root.
    std::deque<int32_t> queue{0};
    while (!queue.empty()) {
        const int32_t u = queue.front();
        queue.pop_front();
        const PART_HIERARCHY::BUCKET& bucket = solved->get_bucket(u);
        for (int32_t index : bucket.get_nodes()) {
            const PART_NODE& part_node = *m_nodes.at(size_t(index));
            if (part_node.kind == PART_NODE_GLOBAL_NET) continue;
            for (uint32_t node : part_node.nodes) {
                if (!passes_node_filter(node)) continue;
                converted->add_node(u, int32_t(node));
                if (m_opts.debug > 0 && u == 0) root_nodes.push_back(int32_t(node));
            }
        }
        for (int32_t child : bucket.get_children()) {
            // Bucket 0 as a child would queue the root again and the walk would not end.
            if (child <= 0) TAVRO_INTERNAL_ERROR("children[child_i] > 0");
            queue.push_back(child);
        }
    }
    // A hierarchy that fails its check is reported and still handed back.
    if (m_opts.debug > 0 && !converted->sanity(root_nodes))
        MSG_INTERNAL_ERROR::report("fit_hier->sanity( fit_nodes )", TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, __LINE__);
    return converted;
}

// The node bound is the node map's length; a run that stopped before its part nodes (a grid that
// cannot be made) has no map, and its hierarchy still takes every node.
std::unique_ptr<PART_HIERARCHY> TAVRO_PART::create_empty_hierarchy() const {
    auto hierarchy = std::make_unique<PART_HIERARCHY>(m_opts.debug);
    int32_t bound = int32_t(m_node_map.size());
    // Node ids can have gaps, so the bound comes from the highest id, not from the number of
    // nodes.
    for (FIT::NODE_ID node : m_state.netlist.nodes) bound = std::max(bound, int32_t(node.value) + 1);
    hierarchy->init(bound, 0);
    const int32_t root = hierarchy->add_bucket(-1);
    for (FIT::NODE_ID node : m_state.netlist.nodes)
        if (passes_node_filter(node.value)) hierarchy->add_node(root, int32_t(node.value));
    return hierarchy;
}

namespace {

void print_illegality_reasons(const std::vector<uint32_t>& reasons) {
    tavro_debug("Got %d illegality reasons", int(reasons.size()));
    const TAVRO_ILLEGALITY_REASON_TEXTS& names = illegality_reason_texts();
    for (uint32_t r : reasons) {
        if (const auto name = names.find(r); name != names.end()) tavro_debug("Failure reason: %s", name->second);
        // The ranges overlap, so one reason can set two flags: reason 20 prints constraints 1, ale
        // 0, lab 1.
        tavro_debug("Failure is due to ... constraints? %d,   ale? %d,   lab? %d", int(r >= 17 && r <= 34),
                    int(r <= 11), int(r >= 12 && r <= 42));
    }
}

}  // namespace

// Greedy packing: each pass of the outer loop opens one LAB and offers it every atom still left,
// in list order. A pass removes at least one atom, so the loop ends. Only LUTs and registers that
// have an atom count; without an atom netlist the estimate is 0.
int TAVRO_PART::estimate_num_clusters(const std::vector<uint32_t>& nodes) const {
    std::list<const CDB_ATOM_NODE*> atoms;
    for (uint32_t node : nodes) {
        const FIT::CORE_NODE_TYPE core = tavro_part_core_class(m_state, node);
        if (core != FIT::CORE_NODE_TYPE::FF && core != FIT::CORE_NODE_TYPE::LUT) continue;
        if (const CDB_ATOM_NODE* atom = m_atoms ? m_atoms->get_atom_by_id(node) : nullptr) atoms.push_back(atom);
    }
    int count = 0;
    LBLK_TX_ON_ATOMS transaction;
    while (!atoms.empty()) {
        LBLK_LAB committed, trial;
        for (auto it = atoms.begin(); it != atoms.end();) {
            transaction.clear();
            transaction.add_atom(*it);
            // The atom is tried on a copy, so a refusal leaves the committed LAB as it was.
            trial = committed;
            if (trial.apply(transaction, m_lblk_opts)) {
                it = atoms.erase(it);
                trial.swap(committed);
            } else if (committed.get_num_ales() == 0) {
                atoms.erase(it);  // fits no LAB at all: dropped, and costs this LAB
                break;
            } else {
                if (m_opts.debug >= 4) print_illegality_reasons(trial.get_illegality_reasons());
                // Stays in the list for a later LAB, while smaller or better matching atoms may
                // still join this one.
                ++it;
            }
        }
        ++count;
    }
    return count;
}

// The bucket's entries are read as FIT node ids, so it has to come from a converted or empty
// hierarchy; the solver's own buckets hold part node indices.
int TAVRO_PART::estimate_num_clusters(const PART_HIERARCHY::BUCKET& bucket) const {
    const std::vector<uint32_t> nodes(bucket.get_nodes().begin(), bucket.get_nodes().end());
    return estimate_num_clusters(nodes);
}
