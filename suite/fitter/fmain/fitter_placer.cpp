#include "fitter/fmain/fitter_placer.h"

#include "fitter/fmain/fitter_placer_anneal.h"
#include "fitter/fmain/fitter_placer_constraint_check.h"
#include "fitter/fmain/fitter_placer_free_sites.h"
#include "fitter/fmain/fitter_placer_lutram.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_soft_regions.h"
#include "fitter/fmain/fitter_placer_state.h"
#include "fitter/route/fitter_timing_criticality.h"
#include "parallel_hand_off.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <optional>
#include <queue>
#include <set>

namespace {

// Work that runs beside the placer's own and shares nothing with it, in an arena of its own: a
// thread that waits for other work never takes it up and is held by it. Leaving the scope without
// wait() drops the work when it has not started yet and waits for it when it has (a started work
// always runs to its end); an error of the work reaches only wait(), so that leaving the scope
// while the placer already returns (or throws) never throws again.
class BESIDE {
public:
    template <class WORK>
    explicit BESIDE(WORK work) {
        m_arena.execute([&] {
            m_group.run([this, work = std::move(work)] {
                if (m_wanted) work();
            });
        });
    }
    ~BESIDE() {
        m_wanted = false;
        try {
            wait();
        } catch (...) {
        }
    }
    BESIDE(const BESIDE&) = delete;
    BESIDE& operator=(const BESIDE&) = delete;
    void wait() {
        m_arena.execute([&] { m_group.wait(); });
    }

private:
    std::atomic<bool> m_wanted = true;
    tbb::task_arena m_arena;
    par::task_group m_group;
};

// The order of the greedy fill: constrained macros first (tightest box first), then the pads, then
// the design grows from what is in the order: next comes the macro with the largest share of its
// nets already reached by the order (ties in netlist order), so that it finds its neighbours placed
// and lands beside them. (By the count of reached nets alone, a register, one net in and one out,
// waited behind every wider cell until the blocks around its driver were full.) A macro that shares
// no net with the order starts the next cluster.
std::vector<int> fill_order(PLACER_STATE& state) {
    const std::vector<PLACER_STATE::MACRO>& macros = state.macros();
    std::vector<int> order, constrained;
    std::vector<bool> queued(macros.size(), false);
    for (size_t m = 0; m < macros.size(); ++m)
        if (!macros[m].fixed && state.region(macros[m].atoms.front())) constrained.push_back(int(m));
    const auto area = [&](int m) {
        const PLACEMENT_REGION& r = *state.region(macros[size_t(m)].atoms.front());
        return (r.z >= 0 ? 0 : 1) * r.area();
    };
    std::stable_sort(constrained.begin(), constrained.end(), [&](int a, int b) { return area(a) < area(b); });

    // A net is reached when its first member enters the order (or is fixed).
    std::vector<bool> net_reached(state.net_count(), false);
    std::vector<std::vector<int>> nets(macros.size());
    for (size_t m = 0; m < macros.size(); ++m) nets[m] = state.nets_of_macro(int(m));
    std::vector<int> reached(macros.size(), 0);
    const auto share = [&](int m) { return double(reached[size_t(m)]) / double(nets[size_t(m)].size()); };
    std::priority_queue<std::pair<double, int>> ready;  // (share, -macro); outdated entries are skipped
    const auto reach_nets_of = [&](int m) {
        for (int net : nets[size_t(m)]) {
            if (net_reached[size_t(net)]) continue;
            net_reached[size_t(net)] = true;
            for (int atom : state.net_atoms(net)) {
                const int other = state.macro_of(atom);
                if (queued[size_t(other)]) continue;
                ++reached[size_t(other)];
                ready.push({share(other), -other});
            }
        }
    };
    const auto enqueue = [&](int m) {
        if (queued[size_t(m)]) return;
        queued[size_t(m)] = true;
        order.push_back(m);
        reach_nets_of(m);
    };
    for (size_t m = 0; m < macros.size(); ++m)
        if (macros[m].fixed) queued[m] = true;
    for (size_t m = 0; m < macros.size(); ++m)
        if (macros[m].fixed) reach_nets_of(int(m));
    for (int m : constrained) enqueue(m);
    for (size_t m = 0; m < macros.size(); ++m) {
        const PLACEMENT_MACRO::KIND kind = macros[m].shape.kind;
        if (kind == PLACEMENT_MACRO::PAD_GROUP || kind == PLACEMENT_MACRO::PLL_GROUP) enqueue(int(m));
    }
    for (size_t next_cluster = 0; next_cluster < macros.size();) {
        if (ready.empty()) {
            enqueue(int(next_cluster++));
            continue;
        }
        const auto [pushed_share, negated] = ready.top();
        ready.pop();
        if (!queued[size_t(-negated)] && pushed_share == share(-negated)) enqueue(-negated);
    }
    return order;
}

// Puts the macro on the free anchor nearest to the target tile, trying the tiles that hold a free
// anchor of its kind in the free sites' order (rings around the target).
bool place_nearest(PLACER_STATE& state, const PLACER_SITES& sites, const PLACER_FREE_SITES& free_sites, int macro, DYGR_XY target) {
    const DEV_ELEMENT_ENUM kind = state.anchor_kind(macro);
    const std::optional<PLACEMENT_REGION>& region = state.region(state.macros()[size_t(macro)].atoms.front());
    // A single atom brings the same nets to whichever LAB it joins: tiles whose LAB cannot take
    // them are passed over without trying their sites. So are tiles whose block cannot take the
    // macro's cells (a macro longer than a LAB may reach into the next block, but tries there).
    const bool single = state.macros()[size_t(macro)].atoms.size() == 1;
    const int inputs = state.cell_inputs(macro);
    std::optional<PLACER_STATE::LAB_NETS> lab_nets;
    std::vector<int32_t> locations;
    // Tries the tile's free anchors in order; true once the macro is placed.
    const auto try_tile = [&](int x, int y) {
        if (region && !region->covers(x, y)) return false;
        if (!state.block_takes(x, y, inputs)) return false;
        if (lab_nets && !state.lab_takes(x, y, *lab_nets)) return false;
        for (int32_t anchor : sites.at(kind, x, y)) {
            if (state.occupant(anchor) >= 0) continue;
            if (!state.locations_at(macro, anchor, locations)) continue;
            if (single && !lab_nets) {
                lab_nets = state.lab_nets_of(state.macros()[size_t(macro)].atoms.front(), locations.front());
                if (!state.lab_takes(x, y, *lab_nets)) return false;
            }
            if (state.fits(macro, locations)) {
                state.put(macro, locations);
                return true;
            }
        }
        return false;
    };
    return free_sites.nearest_first(kind, target, try_tile);
}

DYGR_XY target_of(const PLACER_STATE& state, const PLACER_SITES& sites, const PLACER_SOFT_REGIONS& soft, int macro) {
    if (auto position = soft.position(state.macros()[size_t(macro)].atoms.front())) return *position;
    if (auto centre = state.neighbour_centre(macro)) return *centre;
    if (const auto& region = state.region(state.macros()[size_t(macro)].atoms.front())) return region->centre();
    return {sites.cols() / 2, sites.rows() / 2};
}

// Gives the atoms the state's locations.
void write_locations(const PLACER_STATE& state, const ROUTE_DEVICE& device) {
    for (size_t a = 0; a < state.atoms().size(); ++a) placement_put_atom(device, state.atoms()[a], state.location(int(a)));
}

// The positions of the atoms of macros that take sites and are not fixed; registers on routing
// follow the atoms around them.
PLACER_SOFT_REGIONS soft_regions_of(const PLACER_STATE& state, const PLACER_SITES& sites, const PLACER::POSITION_OF& position_of) {
    if (!position_of) return {};
    std::vector<std::optional<DYGR_XY>> positions(state.atoms().size());
    for (const PLACER_STATE::MACRO& macro : state.macros())
        if (!macro.fixed && !macro.on_routing)
            for (const int atom : macro.atoms) positions[size_t(atom)] = position_of(state.atoms()[size_t(atom)]);
    return PLACER_SOFT_REGIONS(positions, sites.cols(), sites.rows());
}

// What a run reads besides the atoms (fitter_placer_result_keeper.h): its options, the reserved
// sites, each atom's region, which macros are fixed and the atoms' positions.
std::vector<uint64_t> run_settings(const PLACER_STATE& state, const PLACER_OPTIONS& options,
                                   const std::vector<int32_t>& reserved, const PLACER_SOFT_REGIONS& soft) {
    std::vector<uint64_t> words = {options.seed,
                                   uint64_t(options.moves_per_atom),
                                   std::bit_cast<uint64_t>(options.timing_weight),
                                   uint64_t(options.timing_driven),
                                   std::bit_cast<uint64_t>(options.criticality_exponent),
                                   std::bit_cast<uint64_t>(options.timing_tradeoff),
                                   reserved.size()};
    words.insert(words.end(), reserved.begin(), reserved.end());
    for (const PLACER_STATE::MACRO& macro : state.macros()) words.push_back(macro.fixed);
    for (size_t a = 0; a < state.atoms().size(); ++a) {
        const std::optional<PLACEMENT_REGION>& region = state.region(int(a));
        if (!region) {
            words.push_back(0);
            continue;
        }
        words.insert(words.end(), {1, uint64_t(region->z), region->boxes.size()});
        for (const PLACEMENT_BOX& box : region->boxes)
            words.insert(words.end(), {uint64_t(box.x0), uint64_t(box.y0), uint64_t(box.x1), uint64_t(box.y1)});
    }
    soft.append_to(words);
    return words;
}

}  // namespace

PLACER::PLACER(std::shared_ptr<const ROUTE_DEVICE> device, CDB_ATOM_NETLIST& netlist, PLACER_OPTIONS options)
    : m_device(std::move(device)), m_netlist(netlist), m_options(options) {}

PLACER::~PLACER() = default;

bool PLACER::place() {
    m_problem.clear();
    m_reused = false;
    // Timing-driven, the timing netlist is made (or the kept one checked) while the placer builds
    // its state and fills the die: it reads the netlist's structure, which placing leaves alone,
    // and the atoms' locations only once the fill is done.
    PLACER_TIMING_KEEPER own_keeper;
    TIMING_CRITICALITY* timing = nullptr;
    std::optional<BESIDE> timing_build;
    if (m_options.timing_driven)
        timing_build.emplace([&] { timing = &(m_timing_keeper ? *m_timing_keeper : own_keeper).of(m_netlist, m_device); });
    // The device's sites are listed (or the kept ones checked) while the state is built.
    PLACER_SITES_KEEPER own_sites;
    const PLACER_SITES* listed_sites = nullptr;
    BESIDE listing([&] { listed_sites = &(m_sites_keeper ? *m_sites_keeper : own_sites).of(m_device); });
    // Timing-driven, the connections' criticalities weigh the nets before the annealing reads a
    // cost, so the nets' depth in the logic is not weighed.
    PLACER_STATE state(*m_device, m_netlist, m_region_of, m_options.timing_driven ? 0.0 : m_options.timing_weight);
    listing.wait();
    const PLACER_SITES& sites = *listed_sites;
    PLACER_FREE_SITES free_sites(sites);
    for (const int32_t location : m_reserved) state.reserve(location);
    for (size_t m = 0; m < state.macros().size(); ++m)
        if (PLACER_STATE::MACRO& macro = state.macro(int(m)); macro.on_routing)
            macro.zipi_kind = sites.zipi_kind_for(state.region(macro.atoms.front()));
    state.track_free_sites(&free_sites);
    m_problem = placer_constraint_problem(state, sites);
    if (!m_problem.empty()) return false;
    for (size_t m = 0; m < state.macros().size(); ++m) {
        PLACER_STATE::MACRO& macro = state.macro(int(m));
        const bool locked = m_locked && std::any_of(macro.shape.atoms.begin(), macro.shape.atoms.end(), m_locked);
        if (!locked) continue;
        std::vector<int32_t> locations;
        for (const CDB_ATOM_NODE* atom : macro.shape.atoms) locations.push_back(atom->get_location_index());
        for (size_t k = 0; k < locations.size(); ++k)
            if (locations[k] != -1 && !state.inside_region(macro.atoms[k], locations[k])) {
                m_problem = "locked atom " + placement_atom_name(macro.shape.atoms[k]) + " sits outside its location constraint";
                return false;
            }
        // A locked macro keeps the sites of its placed atoms; those not placed yet (a register
        // packed into a placed I/O cell) take the sites the anchor's shape gives them.
        std::vector<int32_t> shaped;
        bool kept = locations.front() != -1 && state.locations_at(int(m), locations.front(), shaped);
        for (size_t k = 0; kept && k < locations.size(); ++k) kept = locations[k] == -1 || locations[k] == shaped[k];
        if (!kept || !state.fits(int(m), shaped)) {
            m_problem = "locked atom " + placement_atom_name(macro.shape.atoms.front()) + " is not on a legal free site";
            return false;
        }
        state.put(int(m), shaped);
        macro.fixed = true;
    }
    const PLACER_SOFT_REGIONS soft = soft_regions_of(state, sites, m_position_of);
    std::vector<uint64_t> settings;
    if (m_result_keeper) {
        settings = run_settings(state, m_options, m_reserved, soft);
        if (const std::optional<int64_t> wirelength = m_result_keeper->kept(m_netlist, m_device, settings)) {
            m_wirelength = *wirelength;
            m_reused = true;
            return true;
        }
        m_result_keeper->clear();
    }
    // Registers on routing go last: their sites follow the atoms around them. One that its location
    // constraint pins to a single site follows nothing and keeps its place among the constrained
    // macros: logic filled in first (near where a global placement put it) could otherwise drive
    // the one wire it may take and leave it no legal site.
    std::vector<int> order = fill_order(state);
    std::stable_partition(order.begin(), order.end(), [&](int m) {
        const PLACER_STATE::MACRO& macro = state.macros()[size_t(m)];
        const std::optional<PLACEMENT_REGION>& region = state.region(macro.atoms.front());
        return !macro.on_routing || (region && region->z >= 0 && region->area() == 1);
    });
    // LABs fill up to the spread caps; a macro that finds no room under them anywhere (a long carry
    // chain, a region full of logic) takes the rules' limits instead.
    state.set_lab_fill_caps(placer_fill_caps(*m_device, m_netlist));
    for (int m : order) {
        state.enforce_lab_fill_caps(true);
        const DYGR_XY target = target_of(state, sites, soft, m);
        if (place_nearest(state, sites, free_sites, m, target)) continue;
        state.enforce_lab_fill_caps(false);
        if (!place_nearest(state, sites, free_sites, m, target)) {
            const bool constrained = state.region(state.macros()[size_t(m)].atoms.front()).has_value();
            m_problem = "no legal site for " + placement_atom_name(state.macros()[size_t(m)].shape.atoms.front()) +
                        (constrained ? " inside its location constraint" : "");
            return false;
        }
    }
    state.enforce_lab_fill_caps(true);
    // The annealing moves macros site for site and never asks for the nearest free site.
    state.track_free_sites(nullptr);
    // Timing-driven: the analysis reads the placement from the atoms.
    std::function<void()> analyse_timing;
    if (timing_build) {
        timing_build->wait();
        analyse_timing = [&] {
            write_locations(state, *m_device);
            timing->estimate_from_placement();
            state.set_connection_criticalities(timing->analyse(), m_options.criticality_exponent, m_options.timing_tradeoff);
        };
    }
    if (analyse_timing) analyse_timing();
    placer_anneal(state, sites, m_options, soft, analyse_timing);
    write_locations(state, *m_device);
    m_wirelength = state.total_length();
    placer_put_lutram_input_registers(*m_device, m_netlist);
    if (m_result_keeper) m_result_keeper->keep(m_netlist, m_device, std::move(settings), m_wirelength);
    return true;
}
