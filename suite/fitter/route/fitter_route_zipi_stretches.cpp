/*
 * Finds the sinks a driver reaches through unsited registers and chooses a site for each such
 * register along the sink's routed path. The walk over fanouts yields the register chains, the
 * net's use map records which chains pass each element, and the picker tests candidates against
 * that map and its own held sites and clock inputs. The paths of a net must all be added before
 * its registers are picked, because an element with no recorded path counts as open. Each choice
 * is held at once, so the order of calls shapes the result.
 */
#include "fitter/route/fitter_route_zipi_stretches.h"

#include "db/db_cut.h"
#include "fitter/route/fitter_route_terminals.h"

#include <algorithm>

namespace {

// `way` is the chain of registers from the driver to the current output; the push and pop around
// the recursion keep it so, and each sink found copies it.
void collect_stretches(CDB_ATOM_OTERM* out, std::vector<const CDB_ATOM_NODE*>& way, std::vector<ROUTE_ZIPI_STRETCH>& found) {
    for (CDB_ATOM_ITERM* sink : out->fanout(CDB_TRAVERSE_HIERARCHY)) {
        const CDB_ATOM_NODE* atom = sink->get_my_node();
        if (!route_is_unsited_zipi_register(atom)) {
            // With an empty chain the driver feeds the sink directly, which is no stretch.
            if (!way.empty()) found.push_back({sink, way});
            continue;
        }
        // A register reached by its clock or a control input does not pass the signal on, so the
        // walk stops there.
        if (sink->get_port_type() != DB_PORT_D) continue;
        way.push_back(atom);
        if (CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_OPORT_REGOUT)) collect_stretches(q, way, found);
        way.pop_back();
    }
}

int32_t location_of_site(uint32_t node) { return static_cast<int32_t>(dygr_gid_of_node(node)); }

// The register's clock net and the element its clock input takes at the site (none where the site
// offers no clock input); no net when the clock is not driven.
struct SITE_CLOCK {
    const CDB_ATOM_OTERM* net = nullptr;
    std::optional<uint32_t> input;
};
SITE_CLOCK site_clock(const ROUTE_DEVICE& device, const CDB_ATOM_NODE* reg, uint32_t site) {
    const CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK, 0);
    const CDB_ATOM_OTERM* net = clock ? clock->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    if (!net) return {};
    return {net, route_sink_node(device, clock, location_of_site(site))};
}

}  // namespace

bool route_is_unsited_zipi_register(const CDB_ATOM_NODE* atom) {
    return atom->get_location_index() == -1 && CUT_ATOM_UTIL::is_zipi_marked_reg(atom);
}

std::vector<ROUTE_ZIPI_STRETCH> route_zipi_stretches_of(CDB_ATOM_OTERM* driver) {
    std::vector<ROUTE_ZIPI_STRETCH> found;
    if (route_is_unsited_zipi_register(driver->get_my_node())) return found;
    std::vector<const CDB_ATOM_NODE*> way;
    collect_stretches(driver, way, found);
    return found;
}

// The map keeps the bare pointer, so the stretch must stay at its address as long as the map is
// asked.
void ROUTE_ZIPI_NET_USE::add(const std::vector<uint32_t>& path, const ROUTE_ZIPI_STRETCH* way) {
    for (uint32_t node : path) m_users[node].push_back(way);
}

bool ROUTE_ZIPI_NET_USE::passes(uint32_t node) const { return m_users.count(node) != 0; }

bool ROUTE_ZIPI_NET_USE::may_hold(uint32_t node, const ROUTE_ZIPI_STRETCH& way, size_t reg) const {
    const auto users = m_users.find(node);
    if (users == m_users.end()) return true;
    // The first `reg` + 1 registers must agree. For B in the chain A, B, C, a path through A, B, D
    // agrees; one through A alone, or a directly driven sink (null), bars the element.
    const auto through = [&](const ROUTE_ZIPI_STRETCH* other) {
        return other && other->registers.size() > reg &&
               std::equal(way.registers.begin(), way.registers.begin() + long(reg) + 1, other->registers.begin());
    };
    return std::all_of(users->second.begin(), users->second.end(), through);
}

bool ROUTE_ZIPI_SITE_PICKER::clock_fits(const CDB_ATOM_NODE* reg, uint32_t site) const {
    const SITE_CLOCK clock = site_clock(m_device, reg, site);
    // A register without a driven clock needs no clock input, so this comes before the test for a
    // site that offers none.
    if (!clock.net) return true;
    if (!clock.input) return false;
    const auto found = m_input_net.find(*clock.input);
    return found == m_input_net.end() || found->second == clock.net;
}

bool ROUTE_ZIPI_SITE_PICKER::usable(const ROUTE_ZIPI_STRETCH& stretch, size_t reg, uint32_t node, const ROUTE_ZIPI_NET_USE& use,
                                    bool long_wires) const {
    // Whether the routing uses the element is not asked here, since a site on the path is used by
    // that path itself; `site_off_path` asks it for detours.
    const DEV_ELEMENT_ENUM kind = m_device.element(node).get_element_enum();
    return m_device.is_zipi_site(node) && (kind == DEV_ELEMENT_WIRE_SHORT || (long_wires && kind == DEV_ELEMENT_WIRE_LONG)) &&
           !m_device.is_forbidden(node) && !m_held.count(node) && use.may_hold(node, stretch, reg) &&
           clock_fits(stretch.registers[reg], node);
}

void ROUTE_ZIPI_SITE_PICKER::take(const CDB_ATOM_NODE* reg, uint32_t site) {
    m_held.insert(site);
    m_site_of.emplace(reg, site);
    // `emplace` leaves an input's earlier net in place; `clock_fits` has let through only an input
    // that is free or has this same net.
    if (const SITE_CLOCK clock = site_clock(m_device, reg, site); clock.input) m_input_net.emplace(*clock.input, clock.net);
}

std::optional<uint32_t> ROUTE_ZIPI_SITE_PICKER::site_off_path(const ROUTE_ZIPI_STRETCH& stretch, size_t reg, uint32_t from,
                                                             const ROUTE_ZIPI_NET_USE& use, bool long_wires) const {
    std::vector<uint32_t> wave{from}, seen{from};
    for (int step = 0; step < DETOUR_WIRES && !wave.empty(); ++step) {
        std::vector<uint32_t> next;
        for (const uint32_t node : wave)
            for (const uint32_t wire : m_device.fanouts(node)) {
                const bool free = !m_in_use(wire);
                // Elements the net itself passes may be crossed, but the next test returns only a
                // free one.
                if ((!free && !use.passes(wire)) || std::find(seen.begin(), seen.end(), wire) != seen.end()) continue;
                if (free && usable(stretch, reg, wire, use, long_wires)) return wire;
                seen.push_back(wire);
                next.push_back(wire);
            }
        wave = std::move(next);
    }
    return std::nullopt;
}

std::optional<ROUTE_ZIPI_SINK> ROUTE_ZIPI_SITE_PICKER::pick(const ROUTE_ZIPI_STRETCH& stretch, const std::vector<uint32_t>& path,
                                                            const ROUTE_ZIPI_NET_USE& use) {
    // The sink's own element ends the path and holds no register.
    const size_t length = path.empty() ? 0 : path.size() - 1;
    const size_t count = stretch.registers.size();
    ROUTE_ZIPI_SINK picked{stretch.sink, {}};
    size_t next = 0;  // the first element a later register may take
    // A path of 9 elements has length 8, so three registers get the even spots 2, 4 and 6. If the
    // first lands at 4, `next` becomes 5 and the second starts from 5 instead of 4.
    for (size_t r = 0; r < count; ++r) {
        const CDB_ATOM_NODE* reg = stretch.registers[r];
        // `next` stays as it is here, since the kept site came from an earlier path and has no
        // known index on this one.
        if (const auto kept = m_site_of.find(reg); kept != m_site_of.end()) {
            picked.locations.push_back(location_of_site(kept->second));
            continue;
        }
        // The register's share of the path: its even spot, else the nearest free site after the
        // registers before it; a short wire on the path, else off it (a short detour that no other
        // net uses), else a long wire there.
        const size_t spot = std::max(next, (r + 1) * length / (count + 1));
        std::optional<std::pair<size_t, uint32_t>> chosen;
        // Each kind of site is tried over the whole range before the next kind, so a short wire
        // far from the spot wins over a long wire close to it.
        for (const auto& [detour, long_wires] : {std::pair(false, false), std::pair(true, false), std::pair(true, true)}) {
            const auto site_at = [&](size_t i) -> std::optional<std::pair<size_t, uint32_t>> {
                const std::optional<uint32_t> site =
                    detour ? site_off_path(stretch, r, path[i], use, long_wires)
                           : usable(stretch, r, path[i], use, false) ? std::optional(path[i]) : std::nullopt;
                return site ? std::optional(std::pair(i, *site)) : std::nullopt;
            };
            // Forward from the spot, then back down to `next`: with `next` 2, spot 5 and length 8
            // the order is 5, 6, 7, 4, 3, 2.
            for (size_t i = spot; i < length && !chosen; ++i) chosen = site_at(i);
            for (size_t i = spot; i > next && !chosen; --i) chosen = site_at(i - 1);
            if (chosen) break;
        }
        // Registers placed earlier in this call keep their sites, and later calls find them in
        // `m_site_of`.
        if (!chosen) return std::nullopt;
        take(reg, chosen->second);
        picked.locations.push_back(location_of_site(chosen->second));
        // For a detour this is the path index it branched from, so the registers stay in order
        // along the path.
        next = chosen->first + 1;
    }
    std::reverse(picked.locations.begin(), picked.locations.end());
    return picked;
}
