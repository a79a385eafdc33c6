#include "pti/tsm_pti.h"

#include "atm/atm_cga.h"
#include "db/db_cdb_atom_node.h"
#include "db/db_cdb_re.h"
#include "parallel_hand_off.h"
#include "pti/tsm_pti_delays.h"
#include "pti/tsm_pti_paths.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_tdbg.h"

#include <oneapi/tbb/blocked_range.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// The paths of the routing last annotated, made anew once the routing changes: the last stages of
// a compile annotate one routing again and again.
std::shared_ptr<const PTI_ROUTING_PATHS> routing_paths(const CDB_RE_ROUTING& routing, const PTI_CORNER_DELAYS& delays) {
    static std::mutex mutex;
    static std::shared_ptr<const PTI_ROUTING_PATHS> last;
    std::lock_guard lock(mutex);
    if (!last || !last->holds(routing, delays)) {
        last.reset();  // the old paths go before the new are made
        last = std::make_shared<const PTI_ROUTING_PATHS>(routing, delays);
    }
    return last;
}

// What every corner of a pass reads of the routing: its paths and, by edge id, the routing node of
// each interconnect edge's sink (CDB_RE_NONE when the routing has no path to it), looked up once.
struct ROUTED_EDGES {
    ROUTED_EDGES(const TDB_NETLIST& netlist, const CDB_RE_ROUTING& routing, const PTI_CORNER_DELAYS& delays)
        : paths(routing_paths(routing, delays)), sink_nodes(size_t(netlist.get_edge_count()), CDB_RE_NONE),
          routing(&routing), atom_netlist(routing.m_atom_netlist), netlist_serial(netlist.get_serial()),
          structure(netlist.get_structure_generation()) {
        if (routing.m_atom_netlist == nullptr) return;
        par::parallel_for(tbb::blocked_range<int32_t>(0, netlist.get_edge_count(), 512), [&](const tbb::blocked_range<int32_t>& r) {
            for (int32_t id = r.begin(); id != r.end(); ++id) {
                const TDB_EDGE* edge = netlist.get_edge(id);
                if (!edge || !edge->is_ic_edge() || !edge->get_iterm()) continue;
                // A sink whose node no tree walk reaches has no routed delay: it takes the estimate.
                const int32_t sink = routing.get_first_iterm_route_id(edge->get_iterm());
                if (sink != CDB_RE_NONE && paths->reached(sink)) sink_nodes[size_t(id)] = sink;
            }
        });
    }
    // Whether these facts are those of the netlist's structure and the routing as they stand.
    bool holds(const TDB_NETLIST& netlist, const CDB_RE_ROUTING& other, const PTI_CORNER_DELAYS& delays) const {
        return routing == &other && atom_netlist == other.m_atom_netlist && paths->holds(other, delays) &&
               netlist_serial == netlist.get_serial() && structure == netlist.get_structure_generation();
    }
    std::shared_ptr<const PTI_ROUTING_PATHS> paths;
    std::vector<int32_t> sink_nodes;
    const CDB_RE_ROUTING* routing;
    const CDB_ATOM_NETLIST* atom_netlist;
    uint64_t netlist_serial;
    uint64_t structure;
};

// The routed edges of the last pass, made anew once the netlist's structure or the routing
// changes: the stages after routing annotate one routing again and again.
std::shared_ptr<const ROUTED_EDGES> routed_edges(const TDB_NETLIST& netlist, const CDB_RE_ROUTING& routing,
                                                 const PTI_CORNER_DELAYS& delays) {
    static std::mutex mutex;
    static std::shared_ptr<const ROUTED_EDGES> last;
    std::lock_guard lock(mutex);
    if (!last || !last->holds(netlist, routing, delays)) {
        last.reset();  // the old facts go before the new are made
        last = std::make_shared<const ROUTED_EDGES>(netlist, routing, delays);
    }
    return last;
}

// Annotates the corner against the routing whose facts `routed` holds (null: estimates only).
void annotate_corner(TDB_NETLIST& netlist, const TDB_CORNER* corner, const PTI_CORNER_DELAYS& delays,
                     const ROUTED_EDGES* routed) {
    const std::optional<PTI_PATH_DELAYS> paths =
        routed ? std::make_optional<PTI_PATH_DELAYS>(*routed->paths, delays) : std::nullopt;
    netlist.prepare_corner_tables(corner);
    par::parallel_for(tbb::blocked_range<int32_t>(0, netlist.get_edge_count(), 512), [&](const tbb::blocked_range<int32_t>& r) {
        for (int32_t id = r.begin(); id != r.end(); ++id) {
            const TDB_EDGE* edge = netlist.get_edge(id);
            if (edge == nullptr) continue;
            // A register's clock edge has no skew of its own, its check edge no delay: its setup
            // and hold are micro delays.
            TDB_4_DELAYS d{};
            if (edge->is_ic_edge() && edge->get_iterm()) {
                const int32_t sink = routed ? routed->sink_nodes[size_t(id)] : CDB_RE_NONE;
                d = sink != CDB_RE_NONE ? paths->at(sink) : delays.unrouted_delay(edge->get_iterm());
            } else if (edge->is_cell_edge() && !edge->is_clock_edge() && !edge->is_check_edge()) {
                d = delays.cell_arc_delay(tdb_get_atom_from_node(edge->get_dst_node()), edge->get_src_node()->get_iterm());
            }
            netlist.set_4_delays(id, d, corner);
        }
    });
    // The register keeps clock-to-out, setup and hold; its pulse goes onto its clock input.
    for (int32_t id : netlist.register_nodes()) {
        const TDB_NODE* node = netlist.get_node(id);
        std::array<int, TDB_MICRO_DELAY_KINDS> micro =
            delays.register_micro_delays(node->get_atom(), (node->get_flags() & TDB_NODE_TIME_BORROWING) != 0);
        std::array<int, TDB_MICRO_DELAY_KINDS> pulse{};
        for (TDB_REGISTER_MICRO_DELAY kind : {TDB_MICRO_PULSE_RISE, TDB_MICRO_PULSE_FALL}) std::swap(pulse[kind], micro[kind]);
        netlist.set_micro_delays(id, corner, micro);
        if (const TDB_NODE* pin = tdb_register_clock_pin(node)) netlist.set_micro_delays(pin->get_id(), corner, pulse);
    }
}

// What annotating a corner of the netlist against the routing reads, as it stands.
TDB_ANNOTATION_INPUTS annotation_inputs(const TDB_NETLIST& netlist, const TDB_CORNER* corner, const CDB_RE_ROUTING* routing) {
    TDB_ANNOTATION_INPUTS inputs;
    inputs.model = corner->get_model();
    inputs.structure = netlist.get_structure_generation();
    if (routing) {
        inputs.routing = routing;
        inputs.routed_atoms = routing->m_atom_netlist;
        inputs.routing_number = routing->trees_version().routing;
        inputs.routing_edits = routing->trees_version().edits;
    }
    inputs.settings = cga_current_interface()->change_count();
    inputs.places = CDB_ATOM_NODE::location_changes();
    return inputs;
}

// Annotates the corners one by one; what they share of the routing is gathered once, with the
// first corner. A corner whose delays are already those of an annotation from the same inputs
// keeps them: the stages after routing ask again and again for one routing's delays.
void annotate_corners(TDB_NETLIST& netlist, const std::vector<const TDB_CORNER*>& corners, const CDB_RE_ROUTING* routing) {
    std::shared_ptr<const ROUTED_EDGES> routed;
    for (const TDB_CORNER* corner : corners) {
        const TDB_ANNOTATION_INPUTS inputs = annotation_inputs(netlist, corner, routing);
        if (netlist.annotated_from(corner, inputs)) continue;
        const PTI_CORNER_DELAYS delays(corner->get_model());
        if (routing && !routed) routed = routed_edges(netlist, *routing, delays);
        annotate_corner(netlist, corner, delays, routed.get());
        netlist.set_annotated_from(corner, inputs);
    }
}

// Loads the model's corner into the process's timing netlist (made from the design when absent);
// null when there is no design or a failure is scripted for the call.
const TDB_CORNER* load_corner(INVOKE_MODE mode, const TDB_TIMING_MODEL& model) {
    if (journal_record("PTI_DELAY_ANNOTATOR::start", std::to_string(int(mode)) + "," + model.get_debug_string()).failed)
        return nullptr;
    TDB_MANAGER* manager = TDB_MANAGER::get();
    if (manager->get_tdb_netlist() == nullptr) {
        if (TSM_DESIGN::get_atom_netlist() == nullptr) return nullptr;
        manager->set_tdb_netlist(tdbg_build_netlist(TSM_DESIGN::get_atom_netlist()));
    }
    return manager->get_tdb_netlist()->get_corner_manager()->load_corner(model);
}

}  // namespace

bool pti_corner_is_annotated(const TDB_NETLIST& netlist, const TDB_CORNER* corner, const CDB_RE_ROUTING* routing) {
    return netlist.annotated_from(corner, annotation_inputs(netlist, corner, routing));
}

void pti_annotate_corner(TDB_NETLIST& netlist, const TDB_CORNER* corner, const CDB_RE_ROUTING* routing) {
    annotate_corners(netlist, {corner}, routing);
}

void pti_annotate_all_corners(TDB_NETLIST& netlist, const CDB_RE_ROUTING* routing) {
    std::vector<const TDB_CORNER*> corners;
    for (const auto& corner : netlist.get_corner_manager()->corners()) corners.push_back(corner.get());
    annotate_corners(netlist, corners, routing);
}

PTI_DELAY_ANNOTATOR::PTI_DELAY_ANNOTATOR(CMP_FACADE* cmp, bool) : m_cmp(cmp) {}

bool PTI_DELAY_ANNOTATOR::start(INVOKE_MODE mode, bool, const TDB_TIMING_MODEL& model, bool) {
    return build(mode, {model});
}

bool PTI_DELAY_ANNOTATOR::build_multicorner(const std::vector<TDB_TIMING_MODEL>& models) {
    return build(INVOKE_MODE_POST_FIT, models);
}

bool PTI_DELAY_ANNOTATOR::build(INVOKE_MODE mode, const std::vector<TDB_TIMING_MODEL>& models) {
    std::vector<const TDB_CORNER*> corners;
    bool loaded = true;
    for (const TDB_TIMING_MODEL& model : models) {
        const TDB_CORNER* corner = load_corner(mode, model);
        if (!(loaded = corner != nullptr)) break;
        corners.push_back(corner);
    }
    if (!corners.empty()) annotate_corners(*TDB_MANAGER::get()->get_tdb_netlist(), corners, TSM_DESIGN::get_routing());
    return loaded;
}

bool PTI_DELAY_ANNOTATOR::rebuild(size_t changed) {
    if (journal_record("PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms", std::to_string(changed)).failed) return false;
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (netlist == nullptr) return false;
    tdbg_update_netlist(*netlist);
    pti_annotate_all_corners(*netlist, TSM_DESIGN::get_routing());
    return true;
}

bool PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_NODE*>& atoms) { return rebuild(atoms.size()); }

bool PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_OTERM*>& source_terminals) {
    return rebuild(source_terminals.size());
}

bool PTI_DELAY_ANNOTATOR::is_unload_all_models_allowed() const {
    return journal_record("PTI_DELAY_ANNOTATOR::is_unload_all_models_allowed").as_bool();
}

void PTI_DELAY_ANNOTATOR::unload_all_models() {
    journal_record("PTI_DELAY_ANNOTATOR::unload_all_models");
    if (TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist()) netlist->get_corner_manager()->clear();
}
