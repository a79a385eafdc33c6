#include "fitter/fmain/fitter_fmain_vpr_facade.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_clkgate_regions.h"
#include "fitter/fmain/fitter_clock_pins.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fmain/fitter_placement_constraints.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/fmain/fitter_preserved_sites.h"
#include "fitter/fmain/fitter_router_repop_registers.h"
#include "fitter/fmain/fitter_spar_recompile.h"
#include "fitter/route/fitter_route_chip.h"
#include "pti/tsm_pti.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_tdb.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <malloc.h>
#include <string>

namespace {

bool is_planned_periphery(const CDB_ATOM_NODE* atom) {
    return atom->is_periphery_block() || atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf() || atom->is_pll() ||
           CUT_ATOM_UTIL::is_periphery_ff(atom);
}

void post_placement_error(const std::string& problem) {
    auto* message = new MSG_E(nullptr);
    message->set_text("Cannot place the design: " + problem);
    msg_post_and_delete(message, msg_get_default_report());
}

// Hands the registered clock-gate fanout rewirer every placed atom's tile and lets it move the
// gated fanouts to the gates of their sectors; a rewirer that moves nothing is no failure.
void rewire_sector_level_clock_gates(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist) {
    FMAIN_CLKGATE_FANOUT_REWIRER* rewirer = FMAIN_ENV::get_fmain_clkgate_fanout_rewirer();
    if (!rewirer || placement_clkgate_groups(netlist).empty()) return;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_location_index() == -1) continue;
        const DYGR_XY tile = placement_tile(device, atom->get_location_index());
        if (tile.x >= 0) rewirer->set_atom_location(static_cast<int>(atom->get_id()), tile.x, tile.y);
    }
    rewirer->work();
    rewirer->free_all_atom_locations();
}

// Where the float placement puts an atom that holds no location yet: the tile it lies in, when
// that is on the die.
PLACER::POSITION_OF positions_of_unplaced_atoms(const FIT::FLOAT_PLACEMENT& placement, const ROUTE_DEVICE& device) {
    const int cols = device.place_info().get_num_cols(), rows = device.place_info().get_num_rows();
    return [&placement, cols, rows](const CDB_ATOM_NODE* atom) -> std::optional<DYGR_XY> {
        if (atom->get_location_index() != -1 || atom->get_id() >= placement.locations.size()) return std::nullopt;
        const FIT::FLOAT_LOC& at = placement.locations[atom->get_id()];
        if (!(at.x >= 0 && at.y >= 0 && at.x < float(cols) && at.y < float(rows))) return std::nullopt;
        return DYGR_XY{int(at.x), int(at.y)};
    };
}

// Places the environment's netlist; atoms without a location start where `positions` puts them
// (null: nowhere). A standalone placing (the analytic placement's stand-in) places the registers
// that the route stage repopulates too; any other leaves them without a location.
bool place_environment_netlist(PLACER_SITES_KEEPER& sites, PLACER_TIMING_KEEPER& timing, PLACER_RESULT_KEEPER& result,
                               const FIT::FLOAT_PLACEMENT* positions = nullptr, bool standalone = false) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    if (!env || !env->get_atom_netlist() || !device) return false;
    PLACER_OPTIONS options;
    options.timing_driven = cfg_is_on("fitter_timing_driven_place", true);
    PLACER placer(device, *env->get_atom_netlist(), options);
    placer.set_sites_keeper(&sites);
    placer.set_timing_keeper(&timing);
    placer.set_result_keeper(&result);
    // Locked atoms, the periphery the project or the plan's floorplan placed (periphery blocks,
    // I/O pads and buffers, PLLs and the registers packed into I/O cells) and preserved partitions'
    // atoms stay where they are; the sites of preserved atoms hidden from the netlist stay theirs.
    placer.set_locked([](const CDB_ATOM_NODE* atom) {
        return atom_location_locked(atom) || (atom->get_location_index() >= 0 && is_planned_periphery(atom)) ||
               placement_kept_by_preservation(atom);
    });
    placer.set_reserved(placement_sites_of_hidden_preserved_atoms(*env->get_atom_netlist()));
    if (positions) placer.set_position_of(positions_of_unplaced_atoms(*positions, *device));
    PLACEMENT_REGION_OF design_regions;
    if (const FITCC_DESIGN* design = env->get_design()) design_regions = placement_regions_of_design(*design, *device);
    PLACEMENT_REGION_OF with_clock_pins = placement_with_clock_pin_regions(*device, *env->get_atom_netlist(), std::move(design_regions));
    PLACEMENT_REGION_OF regions = placement_with_clkgate_regions(*device, *env->get_atom_netlist(), std::move(with_clock_pins));
    const std::vector<CDB_ATOM_NODE*> left_to_route =
        standalone ? std::vector<CDB_ATOM_NODE*>{} : fmain_registers_left_to_route(*env->get_atom_netlist(), regions);
    placer.set_region_of(std::move(regions));
    const bool placed = placer.place();
    if (!placed) {
        post_placement_error(placer.problem());
        return false;
    }
    for (CDB_ATOM_NODE* reg : left_to_route) placement_put_atom(*device, reg, -1);
    fitter_debug_line("FMAIN", "%s with wirelength %lld", placer.reused() ? "kept the placement" : "placed",
                      static_cast<long long>(placer.wirelength()));
    rewire_sector_level_clock_gates(*device, *env->get_atom_netlist());
    return true;
}

// A standalone placing stands in for the analytic placement: each placed atom holds its tile and
// sub-location as its early placement, where the physical MAC merge and the placement check read
// it.
bool place_standalone(PLACER_SITES_KEEPER& sites, PLACER_TIMING_KEEPER& timing, PLACER_RESULT_KEEPER& result) {
    if (!place_environment_netlist(sites, timing, result, nullptr, true)) return false;
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    for (CDB_ATOM_NODE* atom : FITCC_ENV::get_env()->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const int32_t location = atom->get_location_index();
        if (location == -1) continue;
        const DYGR_XY tile = placement_tile(*device, location);
        if (tile.x < 0) continue;
        atom->set_eplace_coordinates(float(tile.x), float(tile.y));
        atom->set_parameter(CDB_EPLACE_Z_PARAMETER, uint16_t(std::max(0, placement_sub_location(*device, location))));
    }
    return true;
}

std::vector<ROUTE_ZIPI_SINK>& routed_zipi_sinks() {
    static std::vector<ROUTE_ZIPI_SINK> sinks;
    return sinks;
}

// The nets named in a routing error; the rest are counted.
constexpr size_t NAMED_UNROUTED_NETS = 10;

// How many elements the congested nets share, where most of them lie, and whether the die's
// channels are full there or the placement leaves those nets no way through free wires.
std::string congestion_problem(const ROUTE_CHIP_RESULT& result) {
    const ROUTE_CONGESTION_VERDICT& verdict = result.congestion;
    const ROUTE_BOX& region = verdict.worst_region;
    return fmt::format("{} net(s) still share {} routing element(s), most of them in tiles X{}_Y{} to X{}_Y{}, where {} of {} wires are "
                       "taken: {}",
                       result.congested_nets, verdict.shared_elements, region.x0, region.y0, region.x1, region.y1, verdict.wires_used,
                       verdict.wires,
                       verdict.channels_full() ? "the die's channel capacity is the limit"
                                               : "the channels have room there, the placement or the pins leave those nets no way");
}

void post_routing_error(const ROUTE_CHIP_RESULT& result) {
    std::vector<std::string> problems;
    if (!result.unreachable.empty())
        problems.push_back(fmt::format("the connection {} has no routing element at an end{}", result.unreachable.front(),
                                       result.unreachable.size() > 1 ? fmt::format(" (and {} more)", result.unreachable.size() - 1)
                                                                     : std::string()));
    if (const uint64_t without_path = result.unrouted - result.unreachable.size(); without_path > 0) {
        const size_t named = std::min(result.unrouted_nets.size(), NAMED_UNROUTED_NETS);
        std::vector<std::string> nets(result.unrouted_nets.begin(), result.unrouted_nets.begin() + ptrdiff_t(named));
        if (named < result.unrouted_nets.size()) nets.back() += fmt::format(" and {} more", result.unrouted_nets.size() - named);
        problems.push_back(fmt::format("{} connection(s) have no path, on the net(s) {}", without_path, fmt::join(nets, ", ")));
    }
    if (result.congested_nets > 0) problems.push_back(congestion_problem(result));
    if (result.waiting_for_sites > 0 && !fmain_router_repopulates())
        problems.push_back(fmt::format("{} connection(s) of zipi registers without a location", result.waiting_for_sites));
    if (problems.empty()) problems.push_back("there is no device or netlist to route");
    msg_post_text(MSG_SEVERITY::ERROR, fmt::format("Cannot route the design: {}", fmt::join(problems, "; ")));
}

// Routes the environment's chip; timing-driven, starting from the placer's timing netlist when it
// still mirrors the chip's netlist (the keeper holds nothing after).
bool route_environment_chip(const char* name, bool keep_valid, PLACER_TIMING_KEEPER& placer_timing) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env || !env->get_chip_db_entry()) return false;
    CDB_CHIP_DB_ENTRY& chip = *env->get_chip_db_entry();
    const bool timing_driven = cfg_is_on("fitter_timing_driven_route", true);
    std::unique_ptr<TIMING_CRITICALITY> timing;
    if (timing_driven && chip.get_atom_netlist()) timing = placer_timing.take(*chip.get_atom_netlist(), ROUTE_DEVICE::of_current_device());
    placer_timing.clear();  // not timing-driven: nothing takes it
    SPAR_RECOMPILE_SCOPE spar(chip, !keep_valid);
    ROUTE_CHIP_RESULT result = route_chip(chip, name, keep_valid, timing_driven, std::move(timing));
    routed_zipi_sinks() = std::move(result.zipi_sinks);
    // A loaded timing netlist takes the delays of the routing as it now stands (a failed fix-up's
    // scope puts the earlier routing back and annotates that instead).
    if (TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist(); timing && (result.legal || !spar.active()))
        pti_annotate_all_corners(*timing, env->get_chip_db_entry()->get_routing());
    // With the route stage's repopulation, the connections of zipi registers without a location
    // wait for their placement along the routed paths.
    const bool done = spar.finish(result.legal || (fmain_router_repopulates() && result.routed_but_for_unsited_zipis()));
    const auto count = [](uint64_t n) { return static_cast<unsigned long long>(n); };
    const uint64_t all = result.connections + result.made_by_device;
    fitter_debug_line("FMAIN",
                      "%s: %llu connections, %llu unrouted, %llu congested nets, %llu routing elements, %llu nets routed %llu times "
                      "in %d rounds, %llu elements expanded; %llu of the netlist's %llu connections made (%llu inside cells and chains)",
                      name, count(result.connections), count(result.unrouted), count(result.congested_nets),
                      count(result.wire_elements), count(result.nets), count(result.net_routings), result.rounds,
                      count(result.expansions), count(all - result.unrouted),
                      count(all), count(result.made_by_device));
    if (!done) post_routing_error(result);
    return done;
}

// Nets of many pins cross more channels than their box alone says.
float pin_factor(int32_t pins) { return pins <= 3 ? 1.0f : std::min(3.0f, 1.0f + 0.0625f * float(pins - 3)); }
float x_wire_cost(int32_t width, int32_t, int32_t pins) { return float(width) * pin_factor(pins); }
float y_wire_cost(int32_t, int32_t height, int32_t pins) { return float(height) * pin_factor(pins); }

}  // namespace

bool FMAIN_VPR20K_FACADE::run_global_route() {
    // The congestion estimate: each placed net spreads its half-perimeter over the tiles of its box.
    FITCC_ENV* env = FITCC_ENV::get_env();
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    if (env && env->get_atom_netlist() && device) {
        const int cols = device->place_info().get_num_cols(), rows = device->place_info().get_num_rows();
        std::vector<float> demand(size_t(cols) * size_t(rows), 0.0f);
        for (CDB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY))
            for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
                DYGR_XY low = placement_tile(*device, atom->get_location_index()), high = low;
                if (low.x < 0) continue;
                for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                    const DYGR_XY t = placement_tile(*device, sink->get_my_node()->get_location_index());
                    if (t.x < 0) continue;
                    low = {std::min(low.x, t.x), std::min(low.y, t.y)};
                    high = {std::max(high.x, t.x), std::max(high.y, t.y)};
                }
                const float share = float(high.x - low.x + high.y - low.y + 1) / float((high.x - low.x + 1) * (high.y - low.y + 1));
                for (int y = low.y; y <= high.y; ++y)
                    for (int x = low.x; x <= high.x; ++x) demand[size_t(y) * size_t(cols) + size_t(x)] += share;
            }
        const float peak = demand.empty() ? 0.0f : *std::max_element(demand.begin(), demand.end());
        fitter_debug_line("FMAIN", "global route: peak wire demand %.2f per tile", double(peak));
    }
    return true;
}

bool FMAIN_VPR20K_FACADE::run_vpr(bool place) {
    if (place) return place_environment_netlist(m_placer_sites, m_placer_timing, m_placer_result);
    return route_dropping_placer_runs("vpr_route", false);
}

bool FMAIN_VPR20K_FACADE::run_finalize() {
    return route_dropping_placer_runs("vpr_finalize", true);
}

bool FMAIN_VPR20K_FACADE::run_ble_synthesis_step(const char* step_name) {
    return journal_record("FMAIN_VPR_FACADE::run_ble_synthesis_step", step_name ? step_name : "").as_bool();
}

bool FMAIN_VPR20K_FACADE::run_place_fixup_with_resynthesis() {
    return journal_record("FMAIN_VPR_FACADE::run_place_fixup_with_resynthesis").as_bool() &&
           place_environment_netlist(m_placer_sites, m_placer_timing, m_placer_result);
}

bool FMAIN_VPR20K_FACADE::run_post_route_fixup_iteration(bool& out1, bool& out2) {
    out1 = out2 = false;
    return journal_record("FMAIN_VPR_FACADE::run_post_route_fixup_iteration").as_bool();
}

bool FMAIN_VPR20K_FACADE::is_apo_enabled() { return journal_record("FMAIN_VPR_FACADE::is_apo_enabled").as_bool(); }

bool FMAIN_VPR20K_FACADE::run_pre_placement() {
    return journal_record("FMAIN_VPR_FACADE::run_pre_placement").as_bool() &&
           place_standalone(m_placer_sites, m_placer_timing, m_placer_result);
}

bool FMAIN_VPR20K_FACADE::run_post_placement_resynthesis() {
    return journal_record("FMAIN_VPR_FACADE::run_post_placement_resynthesis").as_bool();
}

bool FMAIN_VPR20K_FACADE::place_state(FIT::STATE& state) {
    if (!place_environment_netlist(m_placer_sites, m_placer_timing, m_placer_result, &state.float_placement)) return false;
    state.placement = FIT::KI::gather_placement(FITCC_ENV::get_env());
    return true;
}

bool FMAIN_VPR20K_FACADE::run_apl_ble_standalone(FIT::STATE& state) {
    if (!place_standalone(m_placer_sites, m_placer_timing, m_placer_result)) return false;
    FIT::STATE placed = FIT::KI::gather_state(FITCC_ENV::get_env());
    state.placement = std::move(placed.placement);
    state.float_placement = std::move(placed.float_placement);
    return true;
}

bool FMAIN_VPR20K_FACADE::route_dropping_placer_runs(const char* name, bool keep_valid) {
    m_placer_sites.clear();
    m_placer_result.clear();
    // What placing freed lies in holes of the heap that the router's large arrays (pages of their
    // own) never fill; it goes back to the system before the route peaks.
    malloc_trim(0);
    return route_environment_chip(name, keep_valid, m_placer_timing);
}

void FMAIN_VPR20K_FACADE::get_wire_cost_functions(FMAIN_WIRE_COST_FUNCTION* x_cost, FMAIN_WIRE_COST_FUNCTION* y_cost) {
    if (x_cost) *x_cost = x_wire_cost;
    if (y_cost) *y_cost = y_wire_cost;
}

const std::vector<ROUTE_ZIPI_SINK>& fmain_routed_zipi_sinks() { return routed_zipi_sinks(); }
