#pragma once
// The small design the timing-snapshot reader's fuzzing reads snapshots against, and a timing
// netlist of it with one corner, delays and a register, for the seed snapshot. The same calls
// give the same atom ids in every process.
#include "project/project_blif_reader.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

// The design, made once; the timing netlist's design from then on.
inline CDB_ATOM_NETLIST& timing_snapshot_design() {
    static const PROJECT_LOAD_RESULT design = [] {
        PROJECT_LOAD_RESULT loaded = project_read_blif_text(
            ".model t\n.inputs a c\n.outputs y\n.names a n\n0 1\n.latch n y re c 0\n.end\n", "t.blif", 52, uint64_t{1} << 30);
        TSM_DESIGN::set(loaded.design->netlist.get(), nullptr);
        return loaded;
    }();
    return *design.design->netlist;
}

// Each terminal of the design as a node, each connection as an edge from its driver's node.
inline std::unique_ptr<TDB_NETLIST> timing_snapshot_netlist() {
    CDB_ATOM_NETLIST& design = timing_snapshot_design();
    auto netlist = std::make_unique<TDB_NETLIST>(&design);
    const TDB_TIMING_MODEL slow(*dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C));
    const TDB_CORNER* corner = netlist->get_corner_manager()->load_corner(slow);
    std::map<const CDB_ATOM_OTERM*, int32_t> driver_nodes;
    std::vector<std::pair<CDB_ATOM_ITERM*, int32_t>> sinks;
    for (CDB_ATOM_NODE* atom : design.nodes(CDB_TRAVERSE_HIERARCHY)) {
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) driver_nodes[oterm] = netlist->add_node(0, TDB_STA_OUTPUT, nullptr, oterm);
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            const uint32_t clock = iterm->get_port_type() == DB_PORT_CLK ? TDB_NODE_CLOCK_PIN : 0;
            const uint32_t kept = atom->is_ff() && iterm->get_port_type() == DB_PORT_D ? TDB_NODE_REGISTER : 0;
            sinks.emplace_back(iterm, netlist->add_node(TDB_NODE_ATOM_ITERM | clock | kept, TDB_STA_INPUT, iterm, nullptr));
        }
    }
    for (const auto& [iterm, sink] : sinks)
        if (const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY))
            netlist->add_edge(TDB_EDGE_KIND_DATA, driver_nodes.at(source), sink, iterm);
    netlist->finish_structure();
    netlist->prepare_corner_tables(corner);
    for (int32_t edge = 0; edge < netlist->get_edge_count(); ++edge) netlist->set_4_delays(edge, {10, 20, 5, 8}, corner);
    return netlist;
}
