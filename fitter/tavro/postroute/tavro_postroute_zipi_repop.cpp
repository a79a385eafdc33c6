// The placement of zipi registers along routed sinks, as the host's forest of wanted locations
// says, through the change manager. The host's input is checked in full before anything changes.
#include "cdb_re_routing_sys.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "kcl/kcl_zipi.h"
#include "postroute/tavro_postroute_ops.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// One sink with the terminal its chain starts from and, nearest the sink first, the registers in
// front of that terminal with the location wanted for each.
struct ZIPI_CHAIN {
    CDB_ATOM_ITERM* terminal = nullptr;
    std::vector<CDB_ATOM_NODE*> registers;
    std::vector<int32_t> locations;
};

CDB_ATOM_NODE* driver_of(const CDB_ATOM_ITERM* terminal, CDB_TRAVERSE traverse) {
    const CDB_ATOM_OTERM* source = terminal ? terminal->get_source(traverse) : nullptr;
    return source ? source->get_my_node() : nullptr;
}

bool is_placed_in_core(const CDB_ATOM_NODE* atom) { return atom->get_location_index() >= 0; }

// A sink fed by a zipi register placed in the core on a LAB that is not of zipi type 2 starts its
// chain at that register's data input; any other sink starts at itself.
CDB_ATOM_ITERM* effective_terminal(CDB_ATOM_ITERM* sink, const ZIPI::UTIL& zipi) {
    CDB_ATOM_NODE* source = driver_of(sink, CDB_TRAVERSE_THIS_NETLIST);
    if (source && CUT_ATOM_UTIL::is_zipi_marked_reg(source) && is_placed_in_core(source) &&
        zipi.get_lab_zipi_type(source->get_location_index()) != 2)
        return source->get_input_term_by_type(DB_PORT_D, 0);
    return sink;
}

// The registers in front of the terminal, one per chain node; nullopt (with a debug line) when the
// chain is longer than the registers standing there.
std::optional<ZIPI_CHAIN> resolve_chain(CDB_ATOM_ITERM* terminal, const std::vector<int>& nodes,
                                        const TAVRO_ZIPI_FOREST& forest) {
    ZIPI_CHAIN chain{terminal, {}, {}};
    CDB_ATOM_ITERM* current = terminal;
    for (int node : nodes) {
        CDB_ATOM_NODE* reg = driver_of(current, CDB_TRAVERSE_HIERARCHY);
        if (!reg) {
            tavro_debug("zipi repop: the chain from node %d is longer than the registers in front of its sink", nodes.front());
            return std::nullopt;
        }
        if (!reg->is_ff()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "zipi->is_ff()");
        chain.registers.push_back(reg);
        chain.locations.push_back(static_cast<int32_t>(forest.nodes[node].value));
        current = reg->get_input_term_by_type(DB_PORT_D, 0);
    }
    return chain;
}

// Every sink's chain, checked against the forest and the netlist; nullopt when any is invalid.
std::optional<std::vector<ZIPI_CHAIN>> resolve_chains(const TAVRO_ZIPI_FOREST& forest, const TAVRO_ROUTED_SINKS& sinks,
                                                      const ZIPI::UTIL& zipi) {
    std::vector<int> roots;
    for (const auto& [sink, root] : sinks) {
        if (!sink) {
            tavro_debug("zipi repop: a routed sink without a terminal");
            return std::nullopt;
        }
        roots.push_back(root);
    }
    const auto node_chains = tavro_zipi_chains_of_roots(forest, roots);
    if (!node_chains) return std::nullopt;
    std::vector<ZIPI_CHAIN> chains;
    for (size_t i = 0; i < sinks.size(); ++i) {
        std::optional<ZIPI_CHAIN> chain = resolve_chain(effective_terminal(sinks[i].first, zipi), (*node_chains)[i], forest);
        if (!chain) return std::nullopt;
        chains.push_back(std::move(*chain));
    }
    return chains;
}

// Registers that are modifiable, placed, and not where they are wanted leave their place first.
void unplace_misplaced_registers(VCM& vcm, const std::vector<ZIPI_CHAIN>& chains) {
    for (const ZIPI_CHAIN& chain : chains)
        for (size_t i = 0; i < chain.registers.size(); ++i) {
            CDB_ATOM_NODE* reg = chain.registers[i];
            if (reg->is_modifiable() && reg->get_location_index() != -1 && reg->get_location_index() != chain.locations[i])
                vcm.set_location(reg, -1);
        }
}

// Halvik: zipi registers of preserved partitions whose clock input has no routing get it routed.
void reroute_unrouted_zipi_clocks(VCM& vcm, const CDB_RE_ROUTING& routing) {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) return;
    for (const KHD_PARTITION* partition : design->partitions()) {
        CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (!netlist || netlist->is_modifiable()) continue;
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
            if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom) || !is_placed_in_core(atom)) continue;
            CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_PORT_CLK, 0);
            if (clock && routing.find_term_node(clock, CDB_ATOM_LOGICAL_PORT(clock)).empty()) vcm.reroute(clock, true);
        }
    }
}

}  // namespace

bool TAVRO_POSTROUTE_OPS::run_vcm_zipi_repop(const TAVRO_ZIPI_FOREST& forest, const TAVRO_ROUTED_SINKS& sinks) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    const bool halvik = env && env->get_base_family_code() == DEV_FAMILY_HALVIK;
    if (forest.first_root == -1 && !halvik) return true;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "dev_device");
    const ZIPI::UTIL zipi(device);
    const std::optional<std::vector<ZIPI_CHAIN>> chains = resolve_chains(forest, sinks, zipi);
    if (!chains) return false;

    VCM vcm(VCM_STATE_PLACED, false, FITAPI_FITCC::get_ptr_to_fitcc_env(), "TAVRO_POSTROUTE_OPS zipi repop",
            {{"hydra_enable_wire_map", "off"}});
    vcm.set_implement_skip_iu2b2(true);
    unplace_misplaced_registers(vcm, *chains);
    for (const ZIPI_CHAIN& chain : *chains) {
        std::vector<int32_t> farthest_first(chain.locations.rbegin(), chain.locations.rend());
        if (const VCM_STATUS status = vcm.place_zipis_from_iterm_and_update_netlist(farthest_first, chain.terminal);
            status != VCM_STATUS_SUCCESS) {
            tavro_debug("zipi repop: placing the registers in front of %s failed (status %d)",
                        chain.terminal->get_my_node()->get_string_hpath().c_str(), int(status));
            vcm.undo_all();  // the edits so far are discarded, not implemented
            return false;
        }
    }
    if (halvik) reroute_unrouted_zipi_clocks(vcm, *env->get_chip_db_entry()->get_routing());
    const int implemented = vcm.implement().status;
    if (implemented != VCM_STATUS_SUCCESS) tavro_debug("zipi repop: implementing the placements failed (status %d)", implemented);
    return implemented == VCM_STATUS_SUCCESS;
}
