// The physical merge's records of the DSP atoms (analytic positions, constraints, regions,
// chains), their compatible groups, the pairs formed inside each DSP column, and the order in
// which pairs are placed: the most constrained first.
#include "dsp/tavro_mac_merge_physical.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut_iterms.h"
#include "dsp/tavro_mac_merge_signatures.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

// The order matters: collect_chain_info follows the first of these ports that carries a signal and
// stays on that port for the whole walk.
constexpr DB_INPUT_PORT_TYPE PHYSICAL_CHAIN_INPUTS[] = {DB_PORT_MAC_SCANIN, DB_PORT_MAC_CHAININ, DB_INPUT_PORT_TYPE(2)};

// Bit 0 of the port when it carries a signal: present, connected and not tied to a constant.
const CDB_ATOM_ITERM* chain_input(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port, 0);
    if (!iterm || !iterm->is_connected() || cut_iterm_constant_level(iterm) >= 0) return nullptr;
    return iterm;
}

// Disjoint boxes produce a minimum above the maximum: x ranges 0 to 3 and 5 to 8 give 5 to 3.
// has_bbox_overlap relies on tavro_box_is_empty to recognise such a result.
TAVRO_BOX overlap_of(const TAVRO_BOX& a, const TAVRO_BOX& b) {
    return tavro_box(std::max(a.m_min_point.x, b.m_min_point.x), std::max(a.m_min_point.y, b.m_min_point.y),
                     std::min(a.m_max_point.x, b.m_max_point.x), std::min(a.m_max_point.y, b.m_max_point.y));
}

// Both corners belong to the box, so (0, 0) to (3, 1) covers 4 * 2 = 8 positions. Callers test for
// an empty box first.
int inclusive_area(const TAVRO_BOX& box) { return (box.m_max_point.x - box.m_min_point.x + 1) * (box.m_max_point.y - box.m_min_point.y + 1); }

}  // namespace

// The order is fixed by the data: the atom walk fills the index map and the region set that the
// next two steps read, grouping needs the recorded modes and boxes, and sorting needs the groups.
// The grid must already exist, because the atom walk looks up DSP columns in it. A step that
// returns false keeps the later ones from running.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::gather_mac_info() {
    NODE_INDEX_MAP node_of_atom;
    std::set<int> regions_seen;
    return collect_mac_atoms(node_of_atom, regions_seen) && collect_floating_zvr_bboxes(regions_seen) && collect_chain_info(node_of_atom) &&
           group_compatible_nodes() && sort_groups_by_column();
}

bool TAVRO_MAC_MERGE_PHYSICAL_OP::collect_mac_atoms(NODE_INDEX_MAP& node_of_atom, std::set<int>& regions_seen) {
    for (CDB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // Complete DSP blocks are recorded beside the MACs: they are not candidates for merging,
        // but they still need a location on the grid and count in the fit check.
        if (!atom->is_mac() && !atom->is_dsp_block()) continue;
        TAVRO_MAC_MERGE_NODE node;
        node.index = static_cast<int>(m_mac_atom_info.size());
        int x = -1;
        int y = -1;
        atom->get_eplace_location(x, y);
        // An atom without an analytic position keeps -1 in both coordinates, and the searches in
        // the grid then begin at column 0 and row 0.
        if (x != -1) {
            // What is stored is the nearest DSP column, not the raw x, so later distances between
            // MACs are measured between DSP columns. Two atoms at different x that snap to the
            // same column count as 0 columns apart.
            node.apl_x = find_closest_dsp_column(x);
            node.apl_y = y;
            if (!(node.apl_y < m_num_rows && node.apl_y >= 0)) TAVRO_INTERNAL_ERROR("new_mac_node.apl_y < m_num_rows && new_mac_node.apl_y >= 0");
            if (!(node.apl_x < m_num_cols && node.apl_x >= 0)) TAVRO_INTERNAL_ERROR("new_mac_node.apl_x < m_num_cols && new_mac_node.apl_x >= 0");
        }
        node.mode = m_merge_util->get_mergeable_mode_of_atom(atom);
        const FMAIN_LOCATION_CONSTRAINT constraint = m_design->get_atom_location_constraint(atom->get_id());
        node.location_constraint = tavro_mac_locked_box(constraint);
        // Only regions that some recorded atom refers to enter the set, and boxes are built for
        // just those.
        if (constraint.get_region_id() != -1) {
            node.zvr_id = constraint.get_region_id();
            regions_seen.insert(node.zvr_id);
        }
        node.atom = atom;
        m_mac_atom_info.push_back(node);
        // The index of a record must equal its position in the vector, since pairs, groups and
        // grid cells hold these indices and use them as subscripts.
        if (!(m_mac_atom_info.size() == static_cast<size_t>(node.index) + 1)) TAVRO_INTERNAL_ERROR("m_mac_atom_info.size() == (mac_node_vector_index + 1)");
        node_of_atom.insert(static_cast<int>(atom->get_id()), node.index);
    }
    return true;
}

bool TAVRO_MAC_MERGE_PHYSICAL_OP::collect_floating_zvr_bboxes(const std::set<int>& regions_seen) {
    m_zvr_dsp_bboxes.build(m_env->get_xacto_region_list(), regions_seen, m_dsp_segments);
    return true;
}

// Each MAC with a chain input walks upstream through that port; the MACs it passes and the MAC
// itself get the next chain number. A driver that is no DSP atom of this merge ends the walk.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::collect_chain_info(const NODE_INDEX_MAP& node_of_atom) {
    // The counter is advanced once per walk, not once per finished chain. For A driving B driving
    // C, recorded in that order, A has no chain input, B's walk numbers A and B with 0, and C's
    // walk renumbers all three with 1. m_num_chains is then 2, so it is a bound above every number
    // in use rather than a count of distinct chains.
    int chain = 0;
    for (TAVRO_MAC_MERGE_NODE& node : m_mac_atom_info) {
        // A MAC that an earlier walk passed already has a number and starts no walk of its own.
        if (node.chain_id != -1) continue;
        const CDB_ATOM_ITERM* iterm = nullptr;
        DB_INPUT_PORT_TYPE port{};
        for (const DB_INPUT_PORT_TYPE candidate : PHYSICAL_CHAIN_INPUTS)
            if ((iterm = chain_input(node.atom, candidate))) {
                port = candidate;
                break;
            }
        if (!iterm) continue;
        std::vector<int> collected;
        while (iterm) {
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            const CDB_ATOM_NODE* curr_mac_atom = source ? source->get_my_node() : nullptr;
            // chain_input accepts only connected inputs, so a missing driver here is an internal
            // error and not the end of a chain.
            if (!curr_mac_atom) TAVRO_INTERNAL_ERROR("curr_mac_atom");
            const auto found = node_of_atom.find(static_cast<int>(curr_mac_atom->get_id()));
            // The starting MAC still gets a number when its very first driver is not in the
            // records; it then forms a chain of one.
            if (found == node_of_atom.end()) break;
            // Ends the walk when the chain ports form a loop, which would otherwise never run out
            // of inputs.
            if (std::find(collected.begin(), collected.end(), found->value) != collected.end()) break;
            collected.push_back(found->value);
            iterm = chain_input(curr_mac_atom, port);
        }
        // Numbers from earlier walks are overwritten on purpose of the walk: a MAC further
        // downstream draws the part already numbered into its own chain.
        for (const int member : collected) m_mac_atom_info[static_cast<size_t>(member)].chain_id = chain;
        node.chain_id = chain++;
    }
    m_num_chains = chain;
    return true;
}

// Asks with the modes stored in the records, so grouping, pair placement and the sharing test in
// is_legal all judge a pair by the same modes.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::compatible(const TAVRO_MAC_MERGE_NODE& a, const TAVRO_MAC_MERGE_NODE& b) {
    const std::vector<std::pair<int, int>> modes = {{a.mode, b.mode}};
    return m_merge_util->can_merge_mac_pair({a.atom, b.atom}, &modes);
}

// Returns false when either box is empty, although an empty constraint means the MAC may go
// anywhere. Callers therefore have to treat unconstrained MACs separately before reading false as
// a conflict.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::has_bbox_overlap(const TAVRO_BOX& box1, const TAVRO_BOX& box2) {
    return !tavro_box_is_empty(box1) && !tavro_box_is_empty(box2) && !tavro_box_is_empty(overlap_of(box1, box2));
}

// Only MACs of one compatibility class can pass `compatible`, so only those are tested.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::group_compatible_nodes() {
    TAVRO_MAC_MERGE_SIGNATURES signatures(m_merge_util.get());
    // DSP blocks and MACs whose mode cannot merge keep class -1; the others get the class of their
    // signature.
    std::vector<int> class_of_node(m_mac_atom_info.size(), -1);
    for (const TAVRO_MAC_MERGE_NODE& node : m_mac_atom_info)
        if (!node.atom->is_dsp_block() && m_merge_util->is_valid_mode_for_merging(node.mode))
            class_of_node[static_cast<size_t>(node.index)] = signatures.class_of(node.atom, node.mode);
    // The test compares a group's first node with a candidate, which says nothing direct about two
    // later members. find_placement_for_given_pair therefore tests the two MACs of a pair again
    // before it gives them one location.
    const std::vector<int> group_of_node = tavro_group_by_first(class_of_node, [&](size_t first, size_t other) {
        const TAVRO_MAC_MERGE_NODE& p = m_mac_atom_info[first];
        const TAVRO_MAC_MERGE_NODE& q = m_mac_atom_info[other];
        // Two locked MACs can share a block only where their boxes meet. If either is unlocked,
        // the other's box alone decides and does not stand in the way.
        const bool boxes_allow = tavro_box_is_empty(p.location_constraint) || tavro_box_is_empty(q.location_constraint) ||
                                 has_bbox_overlap(p.location_constraint, q.location_constraint);
        return compatible(p, q) && boxes_allow;
    });
    // Groups are numbered in order of their first members, so each new one comes next.
    const size_t first_group = m_compatible_groups.size();
    for (size_t i = 0; i < group_of_node.size(); ++i) {
        const size_t group = first_group + static_cast<size_t>(group_of_node[i]);
        if (group == m_compatible_groups.size()) m_compatible_groups.emplace_back();
        m_compatible_groups[group].push_back(static_cast<int>(i));
        // Each node is in exactly one group, mergeable or not, so each one later reaches the list
        // of pairs and is placed.
        m_mac_atom_info[i].compatible_group = static_cast<int>(group);
    }
    return true;
}

// make_mergeable_pairs depends on this order twice: equal columns must be adjacent to be cut out
// as one run, and rows must ascend so that neighbours in the run are the closest candidates. MACs
// without a position sort first, as a column of their own numbered -1.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::sort_groups_by_column() {
    for (std::vector<int>& group : m_compatible_groups) {
        std::stable_sort(group.begin(), group.end(), [this](int a, int b) {
            const TAVRO_MAC_MERGE_NODE& na = m_mac_atom_info[static_cast<size_t>(a)];
            const TAVRO_MAC_MERGE_NODE& nb = m_mac_atom_info[static_cast<size_t>(b)];
            return std::tie(na.apl_x, na.apl_y) < std::tie(nb.apl_x, nb.apl_y);
        });
        if (!m_debug) continue;
        for (const int member : group) {
            const TAVRO_MAC_MERGE_NODE& node = m_mac_atom_info[static_cast<size_t>(member)];
            tavro_debug("Column %d: mac %d has x = %d, y = %d.", node.apl_x, static_cast<int>(node.atom->get_id()), node.apl_x, node.apl_y);
        }
    }
    return true;
}

bool TAVRO_MAC_MERGE_PHYSICAL_OP::make_mergeable_pairs() {
    for (const std::vector<int>& group : m_compatible_groups) {
        // Cuts the sorted group into runs of equal column and pairs each run by itself. Columns 2,
        // 2, 2, 5, 5 give a run of three and a run of two, so no pair formed here spans two
        // columns. The inner loop takes at least the element at start, which is why the outer one
        // needs no step of its own.
        for (size_t start = 0; start < group.size();) {
            const int column = m_mac_atom_info[static_cast<size_t>(group[start])].apl_x;
            if (m_debug_verbose) tavro_debug("Make mergeable pairs: column: %d", column);
            std::vector<int> dsp_column_to_pair;
            for (; start < group.size() && m_mac_atom_info[static_cast<size_t>(group[start])].apl_x == column; ++start) {
                dsp_column_to_pair.push_back(group[start]);
                if (m_debug_verbose)
                    tavro_debug("Adding mac %d to column %d", static_cast<int>(m_mac_atom_info[static_cast<size_t>(group[start])].atom->get_id()), column);
            }
            if (dsp_column_to_pair.empty()) TAVRO_INTERNAL_ERROR("!dsp_column_to_pair.empty()");
            if (m_debug_verbose) tavro_debug("About to pair within column %d", column);
            pair_within_column(dsp_column_to_pair);
        }
    }
    // Placement goes through the list in this order, so sorting has to wait until the runs of all
    // groups are in.
    sort_merging_pairs();
    if (m_debug_verbose)
        for (const TAVRO_MAC_MERGE_INDEX_PAIR& pair : m_merging_pairs) {
            const int first = static_cast<int>(m_mac_atom_info[static_cast<size_t>(pair.first)].atom->get_id());
            if (pair.second >= 0)
                tavro_debug("Pair: mac %d | mac %d", first, static_cast<int>(m_mac_atom_info[static_cast<size_t>(pair.second)].atom->get_id()));
            else
                tavro_debug("Pair: mac %d | mac None", first);
        }
    return true;
}

void TAVRO_MAC_MERGE_PHYSICAL_OP::pair_within_column(const std::vector<int>& dsp_column) {
    int index_to_skip = -1;
    // With an odd count one MAC must stay alone. Choosing it by row distance keeps a distant MAC
    // from being forced into a pair; an even count needs no choice, and -1 matches no position.
    if (dsp_column.size() % 2 == 1) {
        if (m_debug_verbose) tavro_debug_text("Odd number of macs");
        index_to_skip = find_index_to_skip(dsp_column);
        if (m_debug_verbose)
            tavro_debug("Skipping mac %d", static_cast<int>(m_mac_atom_info[static_cast<size_t>(dsp_column[static_cast<size_t>(index_to_skip)])].atom->get_id()));
    } else if (m_debug_verbose) {
        tavro_debug_text("Even number of macs");
    }
    pair_within_column_even_odd_macs(dsp_column, index_to_skip);
}

// The even position whose removal leaves the pairs (0, 1), (2, 3), ... around it with the
// smallest largest row distance; the first such position on a tie.
int TAVRO_MAC_MERGE_PHYSICAL_OP::find_index_to_skip(const std::vector<int>& dsp_column) const {
    if (!(dsp_column.size() % 2 == 1)) TAVRO_INTERNAL_ERROR("dsp_column.size() % 2 == 1");
    auto row = [&](size_t position) {
        const int mac_index = dsp_column[position];
        if (!(mac_index >= 0)) TAVRO_INTERNAL_ERROR("mac_index >= 0");
        return m_mac_atom_info[static_cast<size_t>(mac_index)].apl_y;
    };
    auto distance = [&](size_t position) {
        if (!(dsp_column[position + 1] >= 0)) TAVRO_INTERNAL_ERROR("next_mac_index >= 0");
        return std::abs(row(position + 1) - row(position));
    };
    const size_t n = dsp_column.size();
    // The candidates are the even positions 0, 2, 4 and so on: five MACs have 5 / 2 + 1 = 3. An
    // odd position would leave an odd number of MACs on both sides.
    const size_t skips = n / 2 + 1;
    std::vector<int> forward(skips, 0);
    std::vector<int> backward(skips, 0);
    // forward[j] is the largest distance among the pairs before position 2j, backward[j] the
    // largest among those after it. For rows 10, 11, 30, 50, 51 forward becomes 0, 1, 20 and
    // backward 19, 1, 0.
    for (size_t j = 1; j < skips; ++j) forward[j] = std::max(forward[j - 1], distance(2 * j - 2));
    for (size_t j = skips - 1; j-- > 0;) backward[j] = std::max(backward[j + 1], distance(2 * j + 1));
    // In that example the larger of the two values is 19, 1 and 20, so candidate 1 wins and
    // position 2, the MAC in row 30, stays alone. The strict comparison keeps the earlier
    // candidate on a tie.
    size_t best = 0;
    for (size_t j = 1; j < skips; ++j)
        if (std::max(forward[j], backward[j]) < std::max(forward[best], backward[best])) best = j;
    return static_cast<int>(2 * best);
}

// Joins neighbours in order and sets the skipped MAC down as a single. Five MACs with position 2
// skipped become (0, 1), (2, alone), (3, 4). The skipped position must be even, so that nobody is
// waiting when it comes up and no pair reaches across it.
void TAVRO_MAC_MERGE_PHYSICAL_OP::pair_within_column_even_odd_macs(const std::vector<int>& dsp_column, int index_to_skip) {
    int waiting = -1;
    for (size_t position = 0; position < dsp_column.size(); ++position) {
        const int member = dsp_column[position];
        if (static_cast<int>(position) == index_to_skip) {
            m_merging_pairs.push_back({member, -1});
            continue;
        }
        if (waiting == -1) {
            waiting = member;
            continue;
        }
        m_merging_pairs.push_back({waiting, member});
        if (m_debug_verbose)
            tavro_debug("Pairing mac %d and mac %d", static_cast<int>(m_mac_atom_info[static_cast<size_t>(waiting)].atom->get_id()),
                        static_cast<int>(m_mac_atom_info[static_cast<size_t>(member)].atom->get_id()));
        waiting = -1;
    }
}

// Smallest placement first, then the smaller mode of the first member; ties keep one order by
// the node indices.
void TAVRO_MAC_MERGE_PHYSICAL_OP::sort_merging_pairs() {
    // The size is worked out once per pair and kept beside it, so the comparison stays cheap and
    // its debug text appears once for each pair.
    struct KEYED {
        int size;
        int mode;
        TAVRO_MAC_MERGE_INDEX_PAIR pair;
    };
    std::vector<KEYED> keyed;
    keyed.reserve(m_merging_pairs.size());
    for (const TAVRO_MAC_MERGE_INDEX_PAIR& pair : m_merging_pairs)
        keyed.push_back({sort_merging_pairs_helper_get_size(pair), pair.first >= 0 ? m_mac_atom_info[static_cast<size_t>(pair.first)].mode : -1, pair});
    // The node indices in the key make the order total, so the result does not depend on how
    // std::sort treats equal elements.
    std::sort(keyed.begin(), keyed.end(), [](const KEYED& a, const KEYED& b) {
        return std::tie(a.size, a.mode, a.pair.first, a.pair.second) < std::tie(b.size, b.mode, b.pair.first, b.pair.second);
    });
    for (size_t i = 0; i < keyed.size(); ++i) m_merging_pairs[i] = keyed[i].pair;
}

// Estimates how many grid positions the pair could use; fewer choices means an earlier turn in
// placement. An unlocked MAC counts as the whole grid.
int TAVRO_MAC_MERGE_PHYSICAL_OP::sort_merging_pairs_helper_get_size(const TAVRO_MAC_MERGE_INDEX_PAIR& pair) const {
    if (pair.first < 0) {
        tavro_debug_text("Something is wrong: first one in pair should always be valid");
        return 0;
    }
    const TAVRO_MAC_MERGE_NODE& first = m_mac_atom_info[static_cast<size_t>(pair.first)];
    const TAVRO_BOX& b1 = first.location_constraint;
    if (pair.second < 0) {
        const int size = tavro_box_is_empty(b1) ? m_grid_area : inclusive_area(b1);
        if (m_debug_verbose) tavro_debug("Merging size: MAC %d. Single mac: size=%d", static_cast<int>(first.atom->get_id()), size);
        return size;
    }
    const TAVRO_MAC_MERGE_NODE& second = m_mac_atom_info[static_cast<size_t>(pair.second)];
    const TAVRO_BOX& b2 = second.location_constraint;
    if (m_debug_verbose) tavro_debug("Merging size: MAC %d and %d", static_cast<int>(first.atom->get_id()), static_cast<int>(second.atom->get_id()));
    if (has_bbox_overlap(b1, b2)) {
        const TAVRO_BOX overlap = overlap_of(b1, b2);
        const int b2_extent = (b2.m_max_point.x - b2.m_min_point.x) * (b2.m_max_point.y - b2.m_min_point.y);
        // A box one column or one row wide has no extent to divide by: the overlap's own area.
        if (b2_extent == 0) {
            const int size = inclusive_area(overlap);
            if (m_debug_verbose) tavro_debug("Overlap: size=%d", size);
            return size;
        }
        // Scales the second box by the share of its extent that the overlap covers. Boxes (0, 0)
        // to (4, 4) and (2, 2) to (6, 6) overlap in (2, 2) to (4, 4): the ratio is 4 / 16 = 0.25,
        // and 0.25 * 25 is cut to 6.
        const double ratio = double((overlap.m_max_point.x - overlap.m_min_point.x) * (overlap.m_max_point.y - overlap.m_min_point.y)) / double(b2_extent);
        const int size = static_cast<int>(ratio * inclusive_area(b2));
        if (m_debug_verbose) tavro_debug("Overlap: size=%d, bbox2 points=%zu, ratio=%lf", size, static_cast<size_t>(inclusive_area(b2)), ratio);
        return size;
    }
    // Reached when at least one box is empty or the two do not meet. Two unlocked MACs keep the
    // grid area, one locked MAC brings its own box, and disjoint boxes count as the smaller one;
    // such a pair is then placed as two singles.
    int size = m_grid_area;
    if (!tavro_box_is_empty(b1) && !tavro_box_is_empty(b2))
        size = std::min(inclusive_area(b1), inclusive_area(b2));
    else if (!tavro_box_is_empty(b1))
        size = inclusive_area(b1);
    else if (!tavro_box_is_empty(b2))
        size = inclusive_area(b2);
    if (m_debug_verbose) tavro_debug("No Overlap: size=%d", size);
    return size;
}
