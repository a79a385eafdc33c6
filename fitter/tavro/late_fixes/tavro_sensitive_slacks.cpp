/*
 * Collects the smallest hold slack per routing key and hands the result over as preserved router
 * slacks. Each store call walks the fan-out edges of the live nodes and merges into the same map,
 * so calls for several corners accumulate. The preserve step belongs after the last of them.
 */
#include "late_fixes/tavro_sensitive_slacks.h"

#include "db/db_cdb_re.h"
#include "db/db_cdb_routing_model.h"
#include "late_fixes/tavro_parasitics_types.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <cmath>

namespace {

// Equals a location index of -1 cast to unsigned.
constexpr unsigned NO_SLACK_KEY = 0xFFFFFFFFu;

// The element word of the first wire above the sink (the root not examined), else the sink
// atom's location index; NO_SLACK_KEY when that is -1.
unsigned slack_routing_key(const CDB_RE_ROUTING& routing, const CDB_ATOM_ITERM* iterm) {
    for (int32_t node = routing.iterm_node(iterm); node != CDB_RE_NONE; node = routing.parent_node(node)) {
        // The root is recognised by its missing parent and left before its element is read.
        if (routing.parent_node(node) == CDB_RE_NONE) break;
        const int32_t element = routing.nodes[static_cast<size_t>(node)].value;
        if (cdb_re_is_wire_element(element)) return static_cast<unsigned>(element);
    }
    return static_cast<unsigned>(iterm->get_my_node()->get_location_index());
}

}  // namespace

int32_t tavro_seconds_to_saturated_ps(float seconds) {
    // Works in double and rounds halves away from zero: -1.5e-10 s gives -150.
    const double ps = std::round(double(seconds) * 1e12);
    // Clamping precedes the cast because converting an out-of-range double to int32 is undefined;
    // the unset slack of -3e38 s becomes INT32_MIN.
    return static_cast<int32_t>(std::clamp(ps, double(INT32_MIN), double(INT32_MAX)));
}

void TAVRO_SENSITIVE_SLACKS::store(const TDB_NETLIST& netlist, const CDB_RE_ROUTING& routing) {
    const float threshold = float(m_sensitive_ps) * 1e-12f;
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        for (auto it = node->begin_fanout(&netlist); it != node->end_fanout(); ++it) {
            const TDB_EDGE* edge = *it;
            if (edge == nullptr || (edge->get_flags() & (TDB_EDGE_FLAGGED | TDB_EDGE_CELL)) != 0) continue;
            const CDB_ATOM_ITERM* iterm = edge->get_iterm();
            if (iterm == nullptr || iterm->get_source(CDB_TRAVERSE_HIERARCHY) == nullptr) continue;
            if (!(edge->get_slack() < m_sensitive_ps)) continue;
            const unsigned key = slack_routing_key(routing, iterm);
            if (key == NO_SLACK_KEY) continue;
            // A new key starts at the threshold, and the minimum then lowers it. At a threshold of
            // 200 ps, slacks of 150 and then 180 leave 150.
            float& slack = m_slacks.insert(key, threshold).first->value;
            slack = std::min(slack, tavro_slack_seconds(edge->get_slack()));
        }
    }
}

void TAVRO_SENSITIVE_SLACKS::preserve(CDB_RE_PRESSLACK_CONTAINER& container) const {
    for (const auto& entry : m_slacks) container.add({entry.key, 0, tavro_seconds_to_saturated_ps(entry.value)});
}
