// The preamble of the route fix-up: which sinks keep their routing, and the release of the rest.
#include "hold_repair/tavro_spar_preamble.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "comp/comp_kpr.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cdb_routing_model.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_dump_files.h"
#include "frame/tavro_routing_dump.h"
#include "rapid_recompile.h"
#include "rudi/tavro_rudi.h"
#include "tavro_exports.h"

#include <array>

namespace {

// Atom kinds whose input terminals keep their routing: the periphery the fix-up must not touch.
constexpr std::array<bool (CDB_ATOM_NODE::*)() const, 5> PROTECTED_ATOM_KINDS = {
    &CDB_ATOM_NODE::is_io_ibuf, &CDB_ATOM_NODE::is_io_obuf, &CDB_ATOM_NODE::is_io_pad,
    &CDB_ATOM_NODE::is_clkbuf,  &CDB_ATOM_NODE::is_pll,
};

bool is_protected_kind(const CDB_ATOM_NODE& atom) {
    for (auto is_kind : PROTECTED_ATOM_KINDS) {
        if ((atom.*is_kind)()) return true;
    }
    return false;
}

// Wires listed by the routing models of the current design's partitions.
TAVRO_SPAR_WIRE_SET partition_wires() {
    // The set stays empty when there is no current design or no partition lists a wire;
    // is_routed_through then returns false at once for every sink.
    TAVRO_SPAR_WIRE_SET wires;
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) return wires;
    for (const KHD_PARTITION* partition : design->partitions()) {
        const KHD_STATE* state = partition->get_state(KHD_PARTITION::s_unspecified);
        // A partition without this state, or whose "routing" model is absent or of another type,
        // ends up with a null model and is skipped, because dynamic_cast gives null for both a
        // null and a mismatched pointer.
        auto* model = state ? dynamic_cast<CDB_ROUTING_MODEL*>(state->get_kdb_state().get_model("routing")) : nullptr;
        if (!model) continue;
        const std::vector<uint32_t>& listed = model->get_dangling_wires();
        wires.reserve(wires.size() + static_cast<uint32_t>(listed.size()));
        // The flag bit is cleared so that the id has the same form as the ids met on a path walk.
        // With the top bit as the flag, 0x80000005 is stored as 5; left uncleared it would not
        // match any node.
        for (uint32_t wire : listed) wires.insert(static_cast<int32_t>(wire & ~CDB_RE_WIRE_BIT));
    }
    return wires;
}

// Preserved or partial-reconfiguration logic on both ends of the connection.
bool is_fixed_connection(const CDB_ATOM_ITERM& iterm) {
    const CDB_ATOM_NODE& atom = *iterm.get_my_node();
    // Both ends have to be fixed. A modifiable sink that is not a partial-reconfiguration input
    // wirelut settles the answer as false without looking at its driver.
    if (atom.is_modifiable() && !KPR::WIRELUTS::is_pr_input_wirelut(&atom)) return false;
    const CDB_ATOM_OTERM* source = iterm.get_source(CDB_TRAVERSE_HIERARCHY);
    // A fixed sink without a source has no second end to test and counts as fixed.
    if (!source) return true;
    const CDB_ATOM_NODE* driver = source->get_my_node();
    return !driver->is_modifiable() || KPR::WIRELUTS::is_pr_output_wirelut(driver);
}

// Whether the route to one of the terminal's nodes passes a listed wire.
bool is_routed_through(const CDB_RE_ROUTING& routing, const CDB_ATOM_ITERM* iterm, const TAVRO_SPAR_WIRE_SET& wires) {
    if (wires.size() == 0) return false;
    // A terminal can have several routing nodes, and one node with a listed wire above it is
    // enough. The walk starts at the node's parent, and CDB_RE_NONE as the stop lets it run on to
    // the root.
    for (int32_t node : routing.find_term_node(iterm, CDB_ATOM_LOGICAL_PORT(iterm))) {
        if (tavro_path_to_root_has_wire(routing, routing.parent_node(node), CDB_RE_NONE, wires)) return true;
    }
    return false;
}

// Gathers the sinks whose routing the release has to leave alone, by testing each input terminal
// of the netlist, through the hierarchy, against four independent reasons. One reason is enough to
// keep a sink.
TAVRO_SPAR_ITERM_SET protected_iterms(CDB_ATOM_NETLIST& netlist, const CDB_RE_ROUTING& routing,
                                      const TAVRO_SPAR_WIRE_SET& wires) {
    TAVRO_SPAR_ITERM_SET protected_set;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            // The path walk stands last because || stops at the first true test, so routes are
            // climbed just for sinks that the cheaper tests did not already protect.
            if (iterm->is_global() || is_fixed_connection(*iterm) || is_protected_kind(*atom) ||
                is_routed_through(routing, iterm, wires)) {
                protected_set.insert(iterm);
            }
        }
    }
    return protected_set;
}

// Follows the chain from the current device to its die and on to the routing data, raising an
// internal error at a missing device, die or die info. The result is a reference into the device
// data, not a copy.
const DYGR_ROUTE_INFO& current_route_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "dev_device");
    const DEV_DIE_INFO* die = device->get_die_info();
    if (!die) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "di");
    const DYGR_DIE_INFO* dygr_die = die->get_dygr_die_info();
    if (!dygr_die) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "dy");
    return *dygr_die->get_route_info();
}

// Releases the tree of every output terminal whose first routing node carries it.
void release_source_trees(CDB_RE_ROUTING_MODIFIER& modifier, CDB_CHIP_DB_ENTRY& chip, CDB_ATOM_NETLIST& netlist,
                          const DYGR_ROUTE_INFO& route_info, const TAVRO_SPAR_ITERM_SET& protected_set) {
    const CDB_RE_ROUTING& routing = *chip.get_routing();
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        for (const CDB_ATOM_OTERM* oterm : atom->oterms()) {
            // The return leaves the whole function, so no further tree is released, while
            // spar_preamble still carries out its remaining steps.
            if (!routing.m_atom_netlist) {
                // The pass cannot look terminals up; the run goes on without it.
                MSG_INTERNAL_ERROR::report("m_atom_netlist", TAVRO_MODULE_TAG, "h/cdb_re_routing_sys", 257);
                return;
            }
            const int32_t node = routing.term_node(oterm, CDB_ATOM_LOGICAL_PORT(oterm));
            // An output terminal without a routing node gives CDB_RE_NONE and has no tree to
            // release.
            if (node != CDB_RE_NONE) spar_preamble_unroute_tree(modifier, node, route_info, chip, protected_set);
        }
    }
}

}  // namespace

// Prepares the routing for the fix-up in a fixed order: hand over the finished routing, reset the
// recompile state, work out what is protected, then release the rest under one modifier. A missing
// environment or chip entry is an internal error, whereas a missing netlist just means that
// nothing is released.
void spar_preamble() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "spar_preamble", 0x7fffffff);
    // The routing is pushed to the partitions here when the snapshot call reports false.
    if (!tavro_write_intermediate_snapshot(nullptr)) rudi_push_routing_to_partitions();
    RAPID_RECOMPILE_OP::parse_recompile_argument("routed -hold_fixup");
    RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current();

    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "env");
    CDB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    if (!chip) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "chip_entry");
    CDB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
    CDB_RE_ROUTING& routing = *chip->get_routing();
    // With the debug setting on, the routing is dumped twice: the "stitched1" file shows it before
    // the release, the "stitched" file below after it.
    if (cfg_is_on("tavro_spar_debug")) tavro_dump_re_routing(routing, tavro_dump_file_path("spar_hard_routing_constraints-stitched1.echo"));

    // Both sets have to be complete before the first tree is released, because is_routed_through
    // climbs parent links that the release changes.
    const TAVRO_SPAR_WIRE_SET wires = partition_wires();
    const TAVRO_SPAR_ITERM_SET protected_set =
        netlist ? protected_iterms(*netlist, routing, wires) : TAVRO_SPAR_ITERM_SET();
    const DYGR_ROUTE_INFO& route_info = current_route_info();
    {
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "spar_preamble");
        if (netlist) release_source_trees(modifier, *chip, *netlist, route_info, protected_set);
        // The number is the count of protected sinks, not of released ones.
        tavro_debug("spar_preamble: filtered %u iterms", protected_set.size());
        env->enable_u2b2_routing(false);
        if (cfg_is_on("tavro_spar_debug")) tavro_dump_re_routing(routing, tavro_dump_file_path("spar_hard_routing_constraints-stitched.echo"));
    }
}
