/*
 * Routes the requests as nets of a negotiation core and turns the final state into the result
 * record, leaving the existing routing untouched. An attempt first plans sites for unplaced
 * registers, then builds one net per source terminal, adds the existing segments that may move,
 * reserves the routing that stays and negotiates. With autonomous rip-up, `run` looks for segments
 * that block poor sinks, turns them into requests and tries again. The request list, the ripped
 * segments and the re-routed sinks carry over between rounds; the rest belongs to one attempt.
 * Segment indices double as holder ids in the core.
 */
#include "fitter/hydra/fitter_hydra_ir_run.h"

#include "db/db_cut.h"
#include "fitter/hydra/fitter_hydra_cell_delay.h"

#include <algorithm>
#include <climits>

namespace HYDRA {

namespace {

// Rounds of autonomous rip-up: route, tear up what blocks the failures, route again.
constexpr int RIPUP_ROUNDS = 2;
// The holder of a site that a register already occupies: never torn up.
constexpr uint32_t REGISTER_HOLDER = UINT32_MAX;

// The sum is formed in 64 bits, so two large 32-bit values cannot wrap to a negative delay;
// INT_MAX plus 5 stays INT_MAX.
int32_t saturated_sum(int64_t a, int64_t b) { return static_cast<int32_t>(std::min<int64_t>(INT_MAX, a + b)); }

// A minimum of NO_DELAY_BOUND is no minimum at all, not one that no path can reach.
int32_t least_delay(const DELAY_BUDGET& budget) { return budget.min == NO_DELAY_BOUND ? 0 : budget.min; }

// The budget of a stretch of segments: the sum of their minimums and of their maximums.
DELAY_BUDGET span_budget(const std::vector<DELAY_BUDGET>& budgets, size_t first, size_t last) {
    DELAY_BUDGET sum{0, 0};
    // One segment without a maximum leaves the whole stretch without one, whatever the saturated
    // sum comes to: {100, 300} and {50, NO_DELAY_BOUND} give {150, NO_DELAY_BOUND}.
    bool unbounded = false;
    for (size_t i = first; i <= last; ++i) {
        sum.min = saturated_sum(sum.min, least_delay(budgets[i]));
        unbounded = unbounded || budgets[i].max == NO_DELAY_BOUND;
        sum.max = saturated_sum(sum.max, budgets[i].max);
    }
    if (unbounded) sum.max = NO_DELAY_BOUND;
    return sum;
}

// Sites for `count` registers along a path, each segment's delay as close to its budget as the
// zipi sites on the path allow: a register goes to the first free site where its segment's
// fastest delay reaches the minimum, else to the last site that keeps the segment within its
// maximum. None when the path has too few free sites.
std::optional<std::vector<uint32_t>> sites_along(const ROUTE_DEVICE& device, const std::vector<uint32_t>& path, size_t count,
                                                 const std::vector<DELAY_BUDGET>& budgets,
                                                 const std::set<uint32_t>& taken) {
    std::vector<uint32_t> sites;
    size_t position = 0;
    for (size_t r = 0; r < count; ++r) {
        // Leaves an element for each later register and the last one for the sink. With two
        // registers on a path of five elements, the first may take index 0 to 2 and the second at
        // most index 3.
        const size_t room = count - r;  // this register, the ones after it, and the sink's element
        std::optional<size_t> meeting, within, first;
        // Starts afresh for each register, so it measures from the element after the previous site
        // up to and including the candidate.
        ROUTE_DELAY segment;
        for (size_t i = position; i + room < path.size(); ++i) {
            segment += device.delay(path[i]);
            if (!device.is_zipi_site(path[i]) || taken.count(path[i])) continue;
            if (!first) first = i;
            if (segment.max <= budgets[r].max) within = i;
            if (segment.min >= least_delay(budgets[r]) && segment.max <= budgets[r].max) {
                meeting = i;
                break;
            }
        }
        // For a budget of 200 to 300 and free sites reached at delays 120, 250 and 350, the one at
        // 250 meets it. With 260 to 300 none does, and 250 wins as the last within the maximum.
        // With a maximum of 100 only the first site, at 120, is left to take.
        const std::optional<size_t> chosen = meeting ? meeting : within ? within : first;
        if (!chosen) return std::nullopt;
        sites.push_back(path[*chosen]);
        // The next register searches strictly behind this site, which keeps the sites in the order
        // in which the connection crosses the registers.
        position = *chosen + 1;
    }
    return sites;
}

// The location index of a register placed on the routing element.
int32_t location_of_site(uint32_t site) { return static_cast<int32_t>(dygr_gid_of_node(site)); }

}  // namespace

IR_RUN::IR_RUN(const INCREMENTAL_ROUTER* router, const CDB_RE_ROUTING& routing, std::shared_ptr<const ROUTE_DEVICE> device,
               std::vector<IR_REQUEST> requests, const TERMINAL_FILTER& filter, const IR_PARAMS& params)
    : m_router(router), m_routing(routing), m_device(std::move(device)), m_requests(std::move(requests)), m_filter(filter),
      m_params(params), m_segments(read_route_segments(routing)) {
    // Segments without a source terminal get no entry here; they can still hold elements, but no
    // request can extend them and `is_rippable` refuses them.
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].source) m_segment_of_source.emplace(m_segments[i].source, i);
    // The data inputs of crossed registers count as sinks too, so the old path to each of them is
    // dropped from the tree its driver keeps.
    for (const IR_REQUEST& request : m_requests)
        for (const CONNECTION_ARC& arc : request.arcs) m_rerouted_sinks.insert(arc.dest_iterm);
    if (CDB_ATOM_NETLIST* netlist = routing.m_atom_netlist) {
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, true))
                if (auto site = route_node_of_location(*m_device, atom->get_location_index())) m_register_sites.emplace(*site, atom);
    }
}

const CDB_ATOM_OTERM* IR_RUN::segment_source(const IR_REQUEST& request, size_t segment) const {
    if (segment == 0) return request.oterm;
    // The register that ends the previous arc launches this one: for a driver, r1, r2 and a sink,
    // segment 1 starts at the output of r1 and segment 2 at that of r2.
    return request.arcs[segment - 1].dest_iterm->get_my_node()->get_output_term_by_type(DB_OPORT_REGOUT);
}

std::optional<ROUTE_SOURCE> IR_RUN::source_of(const CDB_ATOM_OTERM* oterm,
                                              const std::map<const CDB_ATOM_NODE*, uint32_t>& sites) const {
    // A planned site takes precedence over the atom's own location, because the plan exists only
    // in this run and the netlist does not know of it.
    auto planned = sites.find(oterm->get_my_node());
    if (planned != sites.end()) return route_source_node(*m_device, oterm, location_of_site(planned->second));
    return route_source_node(*m_device, oterm);
}

std::optional<uint32_t> IR_RUN::target_of(const CDB_ATOM_ITERM* iterm, const std::map<const CDB_ATOM_NODE*, uint32_t>& sites) const {
    // A register on a site takes its data there and its clock at the pmux that clocks the site.
    auto planned = sites.find(iterm->get_my_node());
    if (planned != sites.end()) return route_sink_node(*m_device, iterm, location_of_site(planned->second));
    return route_sink_node(*m_device, iterm);
}

bool IR_RUN::is_rippable(size_t index) const {
    const ROUTE_SEGMENT& segment = m_segments[index];
    // A segment already torn up is refused, so it can neither become a victim twice nor be added
    // as movable after its sinks have turned into requests. Without a filter, any sink is
    // accepted.
    if (!segment.source || m_ripped.count(index)) return false;
    return std::all_of(segment.sinks.begin(), segment.sinks.end(),
                       [&](const CDB_ATOM_ITERM* sink) { return !m_filter || m_filter(const_cast<CDB_ATOM_ITERM*>(sink)); });
}

void IR_RUN::reserve_fixed_routing(ROUTE_CORE& core, const std::set<const CDB_ATOM_OTERM*>& run_sources,
                                   const std::vector<size_t>& movable) const {
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const ROUTE_SEGMENT& segment = m_segments[i];
        // Movable segments are skipped because `add_movable_segments` hands their trees to the
        // core as nets and reserves their leftover elements itself.
        if (m_ripped.count(i) || std::find(movable.begin(), movable.end(), i) != movable.end()) continue;
        // A segment of the run keeps the paths to its other sinks as its tree, and its re-routed
        // paths are free; every other segment stays as it is.
        if (segment.source && run_sources.count(segment.source)) continue;
        // The holder id is the segment's index, which `blocking_segments` gets back from the core
        // and passes straight to `is_rippable`.
        for (const ROUTE_TREE_NODE& node : segment.elements) core.reserve(node.node, static_cast<uint32_t>(i));
    }
    for (const auto& [site, atom] : m_register_sites) core.reserve_register_site(site, REGISTER_HOLDER);
}

// Works in waves: stretches are routed on a scratch core and their free zipi sites given to
// registers, which then serve as anchors for the next wave. The returned map holds registers
// placed before the run as well as new ones; `placed` receives only the new ones.
std::map<const CDB_ATOM_NODE*, uint32_t> IR_RUN::plan_register_sites(std::vector<const CDB_ATOM_NODE*>& placed) const {
    std::map<const CDB_ATOM_NODE*, uint32_t> sites;
    std::set<uint32_t> taken;
    for (const auto& [site, atom] : m_register_sites) {
        // A register sitting on an element that is no zipi site blocks that element but is not an
        // anchor, so a stretch across it plans a new site for it.
        if (m_device->is_zipi_site(site)) sites.emplace(atom, site);
        taken.insert(site);
    }
    // A stretch runs from an anchor (the driver or a placed register) to the next anchor (a
    // placed register or the sink) across unplaced registers; it is planned as one path whose
    // zipi sites then take the registers.
    struct STRETCH {
        size_t request;
        size_t first;  // segment leaving the anchor
        size_t last;   // segment reaching the next anchor
    };
    // Each further wave needs at least one register newly placed in the last one, so the loop ends
    // even when some registers can get no site.
    for (bool progress = true; progress;) {
        progress = false;
        std::vector<STRETCH> stretches;
        std::set<const CDB_ATOM_NODE*> claimed;
        for (size_t r = 0; r < m_requests.size(); ++r) {
            const IR_REQUEST& request = m_requests[r];
            size_t anchor = 0;
            for (size_t s = 0; s < request.arcs.size(); ++s) {
                const bool end = s + 1 == request.arcs.size();
                const CDB_ATOM_NODE* reg = end ? nullptr : request.arcs[s].dest_iterm->get_my_node();
                // With arcs to r1, r2 and the sink and only r2 placed, r1 is passed over, r2
                // closes the stretch of segments 0 to 1, and the sink closes nothing, as no
                // register lies between it and r2. With neither placed, one stretch covers
                // segments 0 to 2.
                if (!end && !sites.count(reg)) continue;
                // Anchors are the driver and placed registers; the registers between two anchors
                // are unplaced. A register two stretches share waits for the next wave.
                bool clash = false;
                for (size_t k = anchor; k < s; ++k) clash = clash || claimed.count(request.arcs[k].dest_iterm->get_my_node());
                if (s > anchor && !clash) {
                    for (size_t k = anchor; k < s; ++k) claimed.insert(request.arcs[k].dest_iterm->get_my_node());
                    stretches.push_back({r, anchor, s});
                }
                anchor = s + 1;
            }
        }
        if (stretches.empty()) break;
        ROUTE_CORE core(m_device);
        std::vector<int> nets;
        std::set<const CDB_ATOM_OTERM*> sources;
        for (const STRETCH& stretch : stretches) {
            const IR_REQUEST& request = m_requests[stretch.request];
            const auto source = source_of(segment_source(request, stretch.first), sites);
            const auto target = target_of(request.arcs[stretch.last].dest_iterm, sites);
            if (!source || !target) {
                // The placeholder keeps `nets` parallel to `stretches`, which the loop after
                // routing relies on.
                nets.push_back(-1);
                continue;
            }
            const DELAY_BUDGET budget = span_budget(request.budgets, stretch.first, stretch.last);
            // Each stretch is a net of its own with no existing tree, even when two leave the same
            // driver. These paths serve only to choose sites; `attempt` routes the segments anew.
            nets.push_back(core.add_net({*source, {}, {{*target, budget.min, budget.max, request.criticality}}}));
            sources.insert(segment_source(request, stretch.first));
        }
        // Naming the sources leaves the old trees of these drivers unreserved, so a stretch is not
        // blocked by its own net's former routing.
        reserve_fixed_routing(core, sources);
        core.route();
        for (size_t i = 0; i < stretches.size(); ++i) {
            if (nets[i] < 0 || !core.sink_result(nets[i], 0).routed) continue;
            const STRETCH& stretch = stretches[i];
            const IR_REQUEST& request = m_requests[stretch.request];
            // One budget per segment of the stretch, both ends included, whereas the number of
            // registers to place is one less.
            const std::vector<DELAY_BUDGET> budgets(request.budgets.begin() + long(stretch.first), request.budgets.begin() + long(stretch.last) + 1);
            const auto chosen = sites_along(*m_device, core.path(nets[i], 0), stretch.last - stretch.first, budgets, taken);
            if (!chosen) continue;
            for (size_t k = 0; k < chosen->size(); ++k) {
                const CDB_ATOM_NODE* reg = request.arcs[stretch.first + k].dest_iterm->get_my_node();
                if (!sites.emplace(reg, (*chosen)[k]).second) continue;
                // Marked at once, so a later stretch of the same wave cannot take the site;
                // earlier requests thus choose first, which makes the outcome depend on request
                // order.
                taken.insert((*chosen)[k]);
                placed.push_back(reg);
                progress = true;
            }
        }
    }
    return sites;
}

IR_RUN::ATTEMPT IR_RUN::attempt(bool let_move) const {
    ATTEMPT attempt;
    // Sites come first because the ends of segments at unplaced registers have no element to route
    // to until the plan provides one.
    const std::map<const CDB_ATOM_NODE*, uint32_t> sites = plan_register_sites(attempt.placed_registers);
    attempt.core = std::make_unique<ROUTE_CORE>(m_device);
    std::map<const CDB_ATOM_OTERM*, int> net_of;
    std::vector<ROUTE_CORE_NET> nets;
    attempt.slots.resize(m_requests.size());
    attempt.sites.resize(m_requests.size());
    for (size_t r = 0; r < m_requests.size(); ++r) {
        const IR_REQUEST& request = m_requests[r];
        std::vector<SEGMENT_SLOT> slots;
        std::vector<int32_t> request_sites;
        for (size_t s = 0; s < request.arcs.size(); ++s) {
            const CDB_ATOM_OTERM* source = segment_source(request, s);
            const CDB_ATOM_ITERM* sink = request.arcs[s].dest_iterm;
            const auto source_element = source_of(source, sites);
            const auto target = target_of(sink, sites);
            if (!source_element || !target) {
                // Empty slots mark the whole request as unroutable, and `outcome` reports it so.
                // Nets and sinks entered for its earlier segments remain and are still routed.
                slots.clear();
                break;
            }
            if (s + 1 < request.arcs.size()) request_sites.push_back(static_cast<int32_t>(*target));
            // Segments from the same terminal share one net and may therefore share elements.
            // Connections from A through r to x and to y give A one sink, the input of r, and give
            // the output of r two, x as sink 0 and y as sink 1.
            auto [entry, fresh] = net_of.emplace(source, static_cast<int>(nets.size()));
            if (fresh) {
                ROUTE_CORE_NET& net = nets.emplace_back();
                net.source = *source_element;
                // The net starts from the old tree without the paths to re-routed sinks. A torn-up
                // segment contributes nothing, since its sinks are all requests by now.
                if (auto segment = m_segment_of_source.find(source); segment != m_segment_of_source.end() && !m_ripped.count(segment->second))
                    net.existing = kept_elements(m_segments[segment->second],
                                                 [&](const CDB_ATOM_ITERM* kept) { return !m_rerouted_sinks.count(kept); });
                attempt.net_sources.push_back(source);
                attempt.net_sinks.emplace_back();
            }
            std::vector<const CDB_ATOM_ITERM*>& sinks = attempt.net_sinks[static_cast<size_t>(entry->second)];
            auto known = std::find(sinks.begin(), sinks.end(), sink);
            // A sink that several requests reach, such as a shared register input, is entered
            // once, with the budget and criticality of the first request; the others only point to
            // it.
            if (known == sinks.end()) {
                const DELAY_BUDGET& budget = request.budgets[s];
                nets[static_cast<size_t>(entry->second)].sinks.push_back({*target, least_delay(budget), budget.max, request.criticality});
                sinks.push_back(sink);
                known = sinks.end() - 1;
            }
            slots.push_back({entry->second, static_cast<int>(known - sinks.begin())});
        }
        attempt.slots[r] = std::move(slots);
        attempt.sites[r] = std::move(request_sites);
    }
    // Added only now, when the sink lists are complete, and in list order: the slots store
    // positions in `nets` and use them as net numbers in the core.
    for (ROUTE_CORE_NET& net : nets) attempt.core->add_net(std::move(net));
    const bool moves = let_move && m_params.autonomous_ripup && m_params.budget_callback;
    // Must follow the run's own nets, because a movable segment's net number is their count plus
    // its position in `movable`, and must precede the reservation, which needs that list.
    if (moves) add_movable_segments(attempt, sites);
    reserve_fixed_routing(*attempt.core, {attempt.net_sources.begin(), attempt.net_sources.end()}, attempt.movable);
    ROUTE_CORE_OPTIONS options;
    if (m_params.max_iterations > 0) options.max_rounds = m_params.max_iterations;
    if (moves)
        options.ripped_up = [&](ROUTE_CORE& core, const std::vector<ROUTE_RIPUP>& ripped) { budget_ripped(attempt, core, ripped); };
    attempt.routed = attempt.core->route(options);
    return attempt;
}

IR_RUN::ATTEMPT IR_RUN::settled_attempt() const {
    ATTEMPT moving = attempt(true);
    // With nothing movable a second attempt would only repeat this one, so even a failed result is
    // returned as it is.
    if (moving.routed || moving.movable.empty()) return moving;
    // Bounded sinks of a moved segment and of the run may keep claiming the same elements round
    // after round: the existing routing then stays where it was.
    return attempt(false);
}

// A segment may move when the caller lets the router tear it up on its own and the run does not
// route its driver; one whose ends have no routing element stays as it is.
void IR_RUN::add_movable_segments(ATTEMPT& attempt, const std::map<const CDB_ATOM_NODE*, uint32_t>& sites) const {
    const std::set<const CDB_ATOM_OTERM*> run_sources(attempt.net_sources.begin(), attempt.net_sources.end());
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const ROUTE_SEGMENT& segment = m_segments[i];
        // A driver that the run routes already has a net with its kept tree; a second net for it
        // would compete with the first.
        if (!is_rippable(i) || run_sources.count(segment.source) || segment.sinks.empty()) continue;
        ROUTE_CORE_NET net;
        const auto source = source_of(segment.source, sites);
        if (!source) continue;
        net.source = *source;
        for (const CDB_ATOM_ITERM* sink : segment.sinks) {
            const auto target = sink ? target_of(sink, sites) : std::nullopt;
            // Stopping at the first sink without an element leaves the counts unequal, and the
            // check below then drops the segment as a whole instead of moving part of its sinks.
            if (!target) break;
            net.sinks.push_back({*target});
        }
        if (net.sinks.size() != segment.sinks.size()) continue;
        net.existing = kept_elements(segment, [](const CDB_ATOM_ITERM*) { return true; });
        net.existing_moves = true;
        // Elements that lead to no sink stay as they are until the segment is torn up.
        std::set<uint32_t> on_paths;
        // Collected before the net is moved into the core, which leaves `net.existing` unusable.
        for (const ROUTE_TREE_NODE& node : net.existing) on_paths.insert(node.node);
        attempt.core->add_net(std::move(net));
        // Kept in step with `add_net`: entry m of this list is net first_movable + m in
        // `budget_ripped` and `outcome`.
        attempt.movable.push_back(i);
        for (const ROUTE_TREE_NODE& node : segment.elements)
            if (!on_paths.count(node.node)) attempt.core->reserve(node.node, static_cast<uint32_t>(i));
    }
}

// Called by the core during negotiation with the paths a round tore up. It gathers them into one
// callback request and writes the answers back as bounds and criticalities of the core's sinks.
void IR_RUN::budget_ripped(ATTEMPT& attempt, ROUTE_CORE& core, const std::vector<ROUTE_RIPUP>& ripped) const {
    const int first_movable = static_cast<int>(attempt.net_sources.size());
    std::vector<HYDRA_ITERM_INFO> infos;
    std::vector<std::vector<SEGMENT_SLOT>> slots;  // per info: the core sink of each arc
    std::set<std::pair<int, int>> torn_up;         // sinks of the run's own connections
    const auto ask = [&](const CDB_ATOM_OTERM* oterm, std::vector<CONNECTION_ARC> arcs, std::vector<SEGMENT_SLOT> arc_slots) {
        HYDRA_ITERM_INFO& info = infos.emplace_back();
        info.oterm = const_cast<CDB_ATOM_OTERM*>(oterm);
        info.iterm = arcs.back().dest_iterm;
        info.arcs = std::move(arcs);
        slots.push_back(std::move(arc_slots));
    };
    for (const ROUTE_RIPUP& rip : ripped) {
        if (rip.net < first_movable) {
            torn_up.emplace(rip.net, rip.sink);
            continue;
        }
        // With three nets of the run, net 4 is entry 1 of `movable`. Marking it as moved makes
        // `outcome` report the segment and replace its routing; unmarked ones are left out.
        const size_t index = attempt.movable[static_cast<size_t>(rip.net - first_movable)];
        attempt.moved.insert(index);
        const ROUTE_SEGMENT& segment = m_segments[index];
        ask(segment.source, {{const_cast<CDB_ATOM_ITERM*>(segment.sinks[static_cast<size_t>(rip.sink)]), -1}}, {{rip.net, rip.sink}});
    }
    // A connection of the run is asked about when a segment of it lost its path and the filter lets
    // the router move each of its arcs.
    for (size_t r = 0; r < m_requests.size() && !torn_up.empty(); ++r) {
        const IR_REQUEST& request = m_requests[r];
        const std::vector<SEGMENT_SLOT>& arc_slots = attempt.slots[r];
        const bool torn = std::any_of(arc_slots.begin(), arc_slots.end(),
                                      [&](const SEGMENT_SLOT& slot) { return torn_up.count({slot.net, slot.sink}); });
        const bool movable = !m_filter || std::all_of(request.arcs.begin(), request.arcs.end(),
                                                       [&](const CONNECTION_ARC& arc) { return m_filter(arc.dest_iterm); });
        // The connection is asked about once with its full list of arcs, even if several of its
        // segments lost their paths, so the budgets can be balanced over all of them.
        if (torn && movable) ask(request.oterm, request.arcs, arc_slots);
    }
    if (infos.empty()) return;
    // The callback must leave the entries in their order and number, because entry k is matched
    // with `slots[k]` afterwards.
    m_params.budget_callback(infos);
    // Without a budget per arc a connection keeps its bounds.
    for (size_t k = 0; k < infos.size(); ++k) {
        const HYDRA_ITERM_INFO& info = infos[k];
        for (size_t a = 0; a < slots[k].size(); ++a) {
            const SEGMENT_SLOT& slot = slots[k][a];
            // The criticality is taken over even when the budgets are not. Where two connections
            // share a sink, the later entry's values stand.
            core.set_criticality(slot.net, slot.sink, info.criticality);
            if (info.delay_budgets.size() != slots[k].size()) continue;
            const DELAY_BUDGET& budget = info.delay_budgets[a];
            core.set_delay_bounds(slot.net, slot.sink, least_delay(budget), budget.max);
        }
    }
}

std::set<size_t> IR_RUN::blocking_segments(ATTEMPT& attempt) const {
    std::set<size_t> victims;
    const std::function<bool(uint32_t)> rippable = [&](uint32_t holder) {
        return holder != REGISTER_HOLDER && is_rippable(holder);
    };
    for (size_t n = 0; n < attempt.net_sources.size(); ++n) {
        for (size_t s = 0; s < attempt.net_sinks[n].size(); ++s) {
            const ROUTE_SINK_RESULT& result = attempt.core->sink_result(static_cast<int>(n), static_cast<int>(s));
            // A sink is content when it is routed within its bounds and its net shares nothing;
            // for any other, the core names the holders in its way. Only the run's own nets are
            // examined, not the moved segments.
            if (result.routed && result.bounds_met && !attempt.core->is_congested(static_cast<int>(n))) continue;
            for (uint32_t holder : attempt.core->blocking_holders(static_cast<int>(n), static_cast<int>(s), rippable))
                victims.insert(holder);
        }
    }
    return victims;
}

void IR_RUN::add_victims(const std::set<size_t>& victims) {
    std::vector<HYDRA_ITERM_INFO> infos;
    for (size_t index : victims) {
        // From here on the segment's elements are no longer reserved and its driver's old tree is
        // not kept, so each of its sinks has to come back as a request below.
        m_ripped.insert(index);
        const ROUTE_SEGMENT& segment = m_segments[index];
        for (const CDB_ATOM_ITERM* sink : segment.sinks) {
            HYDRA_ITERM_INFO& info = infos.emplace_back();
            info.oterm = const_cast<CDB_ATOM_OTERM*>(segment.source);
            info.iterm = const_cast<CDB_ATOM_ITERM*>(sink);
            info.arcs = {{info.iterm, -1}};
        }
    }
    // One call covers the sinks of all victims, so the callback can weigh them against each other.
    if (m_params.budget_callback && !infos.empty()) m_params.budget_callback(infos);
    for (HYDRA_ITERM_INFO& info : infos) {
        IR_REQUEST& request = m_requests.emplace_back();
        request.oterm = info.oterm;
        // Arcs are read back after the callback, and the budgets count only if there is one for
        // each of them; otherwise the connection is routed without bounds.
        request.arcs = info.arcs;
        request.budgets.assign(request.arcs.size(), DELAY_BUDGET{0, NO_DELAY_BOUND});
        if (info.delay_budgets.size() == request.arcs.size()) request.budgets = info.delay_budgets;
        request.criticality = info.criticality;
        m_rerouted_sinks.insert(info.iterm);
    }
}

std::shared_ptr<IR_RESULT_DATA> IR_RUN::outcome(const ATTEMPT& attempt) const {
    auto data = std::make_shared<IR_RESULT_DATA>();
    data->router = m_router;
    data->routing = &m_routing;
    const ROUTE_CORE& core = *attempt.core;
    const CELL_DELAYS cell_delays;
    bool complete = true;
    std::map<const CDB_ATOM_OTERM*, int> connections_of_driver;
    for (size_t r = 0; r < m_requests.size(); ++r) {
        const IR_REQUEST& request = m_requests[r];
        // Numbers the connections of a driver in request order: the third request from the same
        // driver is reported with index 2, even if other drivers' requests lie between.
        const int index = connections_of_driver[request.oterm]++;
        CONNECTION_RESULT result;
        bool routed = !attempt.slots[r].empty(), met = true;
        for (const SEGMENT_SLOT& slot : attempt.slots[r]) {
            const ROUTE_SINK_RESULT& sink = core.sink_result(slot.net, slot.sink);
            routed = routed && sink.routed;
            met = met && sink.bounds_met;
            result.delays.push_back({sink.delay.min, sink.delay.max});
        }
        if (routed) {
            result.cell_delay = cell_delays.of(request.sink());
            for (int32_t site : attempt.sites[r]) result.zipi_placements.push_back(location_of_site(uint32_t(site)));
            if (!met) data->budget_missed.push_back(request.sink());
        } else {
            // Delays gathered from the segments that did route are discarded, so a failed
            // connection reads as empty.
            result = {};
            data->no_routed.emplace_back(net_id(request.oterm), index);
            data->no_routed_iterms.push_back(request.sink());
        }
        complete = complete && routed;
        data->connections[{request.oterm, request.sink()}] = std::move(result);
        for (size_t s = 0; s + 1 < request.arcs.size(); ++s) data->crossed_registers.push_back(request.arcs[s].dest_iterm->get_my_node());
    }
    const size_t first_movable = attempt.net_sources.size();
    for (size_t m = 0; m < attempt.movable.size(); ++m) {
        const size_t index = attempt.movable[m];
        // A movable segment that kept its paths needs no record; its existing routing simply
        // stays.
        if (!attempt.moved.count(index)) continue;
        const ROUTE_SEGMENT& segment = m_segments[index];
        const int n = static_cast<int>(first_movable + m);
        if (core.is_congested(n)) data->congested.insert(net_id(segment.source));
        for (size_t s = 0; s < segment.sinks.size(); ++s) {
            const ROUTE_SINK_RESULT& sink = core.sink_result(n, static_cast<int>(s));
            // The entry is created before the test, so an unrouted sink still has an empty result,
            // as a failed request does.
            CONNECTION_RESULT& result = data->connections[{segment.source, segment.sinks[s]}];
            if (!sink.routed) {
                complete = false;
                data->no_routed.emplace_back(net_id(segment.source), static_cast<int>(s));
                data->no_routed_iterms.push_back(segment.sinks[s]);
                continue;
            }
            result.delays = {{sink.delay.min, sink.delay.max}};
            result.cell_delay = cell_delays.of(segment.sinks[s]);
            if (!sink.bounds_met) data->budget_missed.push_back(segment.sinks[s]);
            data->routes.push_back({segment.source, segment.sinks[s], core.path(n, static_cast<int>(s))});
        }
    }
    for (size_t n = 0; n < attempt.net_sources.size(); ++n) {
        if (core.is_congested(static_cast<int>(n))) data->congested.insert(net_id(attempt.net_sources[n]));
        // Routes are written per net and sink, not per request, so a segment shared by several
        // connections appears once.
        for (size_t s = 0; s < attempt.net_sinks[n].size(); ++s)
            if (core.sink_result(static_cast<int>(n), static_cast<int>(s)).routed)
                data->routes.push_back({attempt.net_sources[n], attempt.net_sinks[n][s], core.path(static_cast<int>(n), static_cast<int>(s))});
    }
    // Holds the sinks of requests only. The old paths of moved segments are covered by their
    // sources, which `note_torn_up` records.
    data->replaced_sinks.assign(m_rerouted_sinks.begin(), m_rerouted_sinks.end());
    data->placed_registers = attempt.placed_registers;
    data->ripped_routing = std::make_shared<CDB_RE_ROUTING_INCREMENTAL_DB>(&m_routing);
    // The two sets cannot overlap, since a ripped segment is never movable; each source is
    // therefore noted once. The routing record must exist before the first call.
    for (size_t index : m_ripped) note_torn_up(*data, index);
    for (size_t index : attempt.moved) note_torn_up(*data, index);
    // A missed budget does not count as failure; an unrouted sink or a shared element does.
    data->succeeded = complete && data->congested.empty();
    return data;
}

void IR_RUN::note_torn_up(IR_RESULT_DATA& data, size_t segment) const {
    data.torn_up_sources.push_back(m_segments[segment].source);
    data.ripped.insert(net_id(m_segments[segment].source));
    data.ripped_routing->mark_oterm_with_replaced_routing(m_segments[segment].source);
}

std::shared_ptr<IR_RESULT_DATA> IR_RUN::run() {
    ATTEMPT current = settled_attempt();
    // Two rounds mean at most three settled attempts, and fewer when no segment that may be torn
    // up stands in the way.
    for (int round = 0; m_params.autonomous_ripup && round < RIPUP_ROUNDS; ++round) {
        const std::set<size_t> victims = blocking_segments(current);
        if (victims.empty()) break;
        add_victims(victims);
        // The attempt must be renewed after victims are added: its slots are indexed by request,
        // and `outcome` walks the longer list.
        current = settled_attempt();
    }
    return outcome(current);
}

}  // namespace HYDRA
