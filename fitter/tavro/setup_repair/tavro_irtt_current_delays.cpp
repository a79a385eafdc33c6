/*
 * Collects delays as they stand, from the arc records and from the timing netlist. One walk goes
 * from each forest leaf back through unplaced zipi registers and yields a delay pair per segment;
 * the other goes from a terminal's timing node back through cell edges and yields one sum. The two
 * share no state.
 */
#include "setup_repair/tavro_irtt_current_delays.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_port_type_symbols.h"
#include "ktl_dense_hash_set.h"

#include "frame/tavro_component_source.h"
#include "setup_repair/tavro_irtt_arithmetic.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>

namespace {

// Fills the place of a missing record, so the list keeps one entry per segment and the positions
// still line up.
constexpr HYDRA::DELAY_BUDGET NO_RECORD_DELAY{0, 100};

// The zipi-marked register driving the iterm when it sits on no site (a negative location), else
// null.
const CDB_ATOM_NODE* unplaced_driving_zipi(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    const CDB_ATOM_NODE* reg = driver ? driver->get_my_node() : nullptr;
    // A missing driver, an unmarked register and a placed one (location 0 or more) all give null,
    // which ends the caller's walk.
    return reg && CUT_ATOM_UTIL::is_zipi_marked_reg(reg) && reg->get_location_index() < 0 ? reg : nullptr;
}

// The node's first fan-in edge (data edges only for keepers), or null.
const TDB_EDGE* first_fanin_edge(const TDB_NETLIST& netlist, const TDB_NODE& node) {
    const TDB_FANIN_EDGE_GROUP& fanin = node;
    const TDB_EDGE_ITERATOR first = fanin.begin(&netlist, node.natural_fanin_type());
    return first == fanin.end() ? nullptr : *first;
}

}  // namespace

IRTT_DELAY_TABLE irtt_current_delays_from_arcs(const IRTT_ITERM_FOREST& forest, const IRTT_ARC_TABLE& arc_info) {
    IRTT_DELAY_TABLE result;
    result.reserve(uint32_t(forest.live_node_count()));
    for (const int leaf : forest.leaves()) {
        CDB_ATOM_ITERM* sink = forest.nodes[leaf].value;
        // The reference can be held through the walk because nothing else is inserted in the table
        // until this leaf is done.
        std::vector<HYDRA::DELAY_BUDGET>& delays = result[sink];
        KTL::DENSE_HASH_SET<const CDB_ATOM_NODE*> seen;
        for (CDB_ATOM_ITERM* iterm = sink; iterm != nullptr;) {
            const auto found = arc_info.find(iterm);
            delays.push_back(found == arc_info.end() ? NO_RECORD_DELAY
                                                     : HYDRA::DELAY_BUDGET{found->value.min_delay, found->value.max_delay});
            const CDB_ATOM_NODE* reg = unplaced_driving_zipi(iterm);
            // The record is pushed before this test, so a leaf without such a register still gets
            // one pair. The set is new for each leaf and stops a ring of registers from looping
            // forever.
            if (reg == nullptr || !seen.insert(reg).second) break;
            iterm = reg->get_input_term_by_type(DB_PORT_D, 0);
        }
        // The walk ran from sink to driver: pushed as leaf, r2, r1, the pairs come out as r1, r2,
        // leaf.
        std::reverse(delays.begin(), delays.end());
    }
    return result;
}

int irtt_cell_delay(const TDB_NETLIST& netlist, const CDB_ATOM_ITERM* iterm, const TDB_CORNER* corner) {
    const TDB_NODE* node = netlist.get_tdb_node_from_iterm(iterm);
    if (node == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_TIMING_NODE);
    int64_t sum = 0;
    for (const TDB_EDGE* edge = first_fanin_edge(netlist, *node); edge != nullptr && edge->is_cell_edge();
         edge = first_fanin_edge(netlist, *node)) {
        sum += edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, corner);
        // Moving node here makes the loop's step look up the fan-in of the source node.
        node = edge->get_src_node();
    }
    return irtt_saturate(sum);
}
