// Transfer groups, the comparison of control signals and the blacklist of fixed locations.
#include "periphery/tavro_periphery_to_core_placement_groups.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_iterms.h"
#include "ddb/ddb_dev_element.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "frame/tavro_debug.h"
#include "ktl_ops.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

// Clock enable, clears, presets, clock and the like: inputs registers of one group must share.
constexpr std::array<DB_INPUT_PORT_TYPE, 7> CONTROL_PORTS{DB_INPUT_PORT_TYPE(6),  DB_INPUT_PORT_TYPE(30),
                                                          DB_INPUT_PORT_TYPE(33), DB_INPUT_PORT_TYPE(8),
                                                          DB_INPUT_PORT_TYPE(7),  DB_INPUT_PORT_TYPE(32),
                                                          DB_INPUT_PORT_TYPE(1)};
// This port is also in CONTROL_PORTS, so two registers reach the extra data comparison only after
// their load inputs have matched.
constexpr DB_INPUT_PORT_TYPE SYNCHRONOUS_LOAD_PORT = DB_INPUT_PORT_TYPE(32);
constexpr DB_INPUT_PORT_TYPE DATA_PORT = DB_INPUT_PORT_TYPE(20);

// Unlike tavro_internal_error this returns, so the caller has to end its own work.
void report_and_continue(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, line);
}

// An unplaced register is recognised by its default element, a placed one by its location as well.
bool is_register(const CDB_ATOM_NODE* atom) {
    return atom->get_location_element() == DEV_ELEMENT_FF || atom->get_default_dev_element() == DEV_ELEMENT_FF;
}

// A terminal can exist without a driver; that counts as no source, the same as a missing terminal.
bool has_source(const CDB_ATOM_ITERM* iterm) { return iterm && iterm->get_source(CDB_TRAVERSE_HIERARCHY); }

}  // namespace

// Whatever is hashed here must also take part in matrix comparison. Otherwise equal matrices could
// land in different buckets and open separate groups.
uint64_t TAVRO_P2C_GROUPS::hash(const TAVRO_P2C_MATRIX& matrix) {
    const auto& [x, y, z] = matrix.m_location;
    uint64_t h = 0;
    for (const int64_t value : {int64_t(matrix.m_max_wire), int64_t(matrix.m_min_wire),
                                int64_t(matrix.m_max_delay.convert_to_tsm_delay()),
                                int64_t(matrix.m_min_delay.convert_to_tsm_delay()), int64_t(matrix.m_lock_routing),
                                int64_t(matrix.m_partition_id), int64_t(x), int64_t(y), int64_t(z)})
        h = hash_combine64(h, uint64_t(value));
    // The region adds its four bounds, not its address, so separate region objects with the same
    // bounds hash alike. A matrix without a region adds nothing.
    if (const FMAIN_LOCKED_CONSTRAINT* region = matrix.region_constraint.get()) {
        for (const int64_t value : {int64_t(region->get_xmin()), int64_t(region->get_xmax()), int64_t(region->get_ymin()),
                                    int64_t(region->get_ymax())})
            h = hash_combine64(h, uint64_t(value));
    }
    return h;
}

// Groups of equal matrices are all constrained or all not: the constrained ones stand in group
// order latest opened first, the others in opening order.
int64_t TAVRO_P2C_GROUPS::find(const CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix,
                               const std::vector<uint32_t>& candidates) const {
    // A shared hash does not prove equality, so the matrix is compared in full before the control
    // signals.
    const auto joins = [&](uint32_t i) {
        return !(m_groups[i].matrix != matrix) &&
               TAVRO_PERIPHERY_TO_CORE_PLACEMENT::have_same_control_signals(m_groups[i].latest, reg);
    };
    // Candidates 0, 2 and 5 are tried as 5, 2, 0 for a constrained matrix and as 0, 2, 5
    // otherwise, matching the order in which write_port_lists emits them.
    if (matrix.is_constrained()) {
        for (auto i = candidates.rbegin(); i != candidates.rend(); ++i)
            if (joins(*i)) return *i;
    } else {
        for (const uint32_t i : candidates)
            if (joins(i)) return i;
    }
    return -1;
}

bool TAVRO_P2C_GROUPS::add(CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix, int destination) {
    // The caller's matrices receive this run's groups only when the port lists are written.
    if (m_p2c && !m_matrices.empty()) {
        report_and_continue(P2C_TEXT::P2C_GROUP_VECTORS, __LINE__);
        return false;
    }
    // A new hash creates an empty bucket here, so find returns -1 and a group is opened.
    std::vector<uint32_t>& candidates = m_by_hash[hash(matrix)];
    const int64_t found = find(reg, matrix, candidates);
    if (found >= 0) {
        GROUP& group = m_groups[static_cast<size_t>(found)];
        // The newest member becomes the one the next register is compared with. Destinations may
        // repeat until the lists are written.
        group.latest = reg;
        group.destinations.push_back(destination);
    } else {
        // The size is taken before the push, so it is the index the new group is about to get.
        candidates.push_back(static_cast<uint32_t>(m_groups.size()));
        m_groups.push_back({matrix, matrix.is_constrained(), reg, {destination}});
    }
    return true;
}

// Empties this object into the output vectors. Repeats are dropped within a group, not across
// groups: {7, 3, 7} and {3} become {3, 7} and {3}, and 3 is returned. Sorting comes first because
// std::unique removes only adjacent repeats.
int TAVRO_P2C_GROUPS::write_port_lists(std::vector<std::vector<int>>& groups) {
    int paths = 0;
    const auto write = [&](GROUP& group) {
        std::sort(group.destinations.begin(), group.destinations.end());
        group.destinations.erase(std::unique(group.destinations.begin(), group.destinations.end()), group.destinations.end());
        paths += static_cast<int>(group.destinations.size());
        groups.push_back(std::move(group.destinations));
        m_matrices.push_back(std::move(group.matrix));
    };
    // If A, B, C and D are opened in that order and A and C are constrained, the output order is
    // C, A, B, D.
    for (auto group = m_groups.rbegin(); group != m_groups.rend(); ++group)
        if (group->constrained) write(*group);
    for (GROUP& group : m_groups)
        if (!group.constrained) write(group);
    // The buckets hold indexes into m_groups, so the two must be cleared together.
    m_groups.clear();
    m_by_hash.clear();
    return paths;
}

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::have_same_control_signals(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
    if (!is_register(a)) tavro_internal_error(P2C_TEXT::FF_A, P2C_TEXT::SOURCE, __LINE__);
    if (!is_register(b)) tavro_internal_error(P2C_TEXT::FF_B, P2C_TEXT::SOURCE, __LINE__);
    const auto same = [&](DB_INPUT_PORT_TYPE port) {
        const CDB_ATOM_ITERM* input_a = a->get_input_term_by_type(port);
        const CDB_ATOM_ITERM* input_b = b->get_input_term_by_type(port);
        // An input missing on both registers counts as equal; missing on one side only, it is a
        // difference.
        if (!input_a && !input_b) return true;
        return input_a && input_b && iterms_are_identical(a, b, input_a, input_b);
    };
    for (DB_INPUT_PORT_TYPE port : CONTROL_PORTS)
        if (!same(port)) return false;
    // Data inputs matter only when both registers have a driven synchronous load; then they must
    // be identical too. If either load is undriven, differing data does not separate the
    // registers.
    const bool both_load = has_source(a->get_input_term_by_type(SYNCHRONOUS_LOAD_PORT)) &&
                           has_source(b->get_input_term_by_type(SYNCHRONOUS_LOAD_PORT));
    return !both_load || same(DATA_PORT);
}
