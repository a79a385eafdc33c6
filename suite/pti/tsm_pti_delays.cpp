/*
 * Works out a corner's delays in whole picoseconds for interconnect, cells and registers. The
 * constructor fetches the corner's delay model and the current device's graphs, which the other
 * methods then read. A routed connection is summed up the tree from sink to driver, with each wire
 * charged extra for its side branches; without a route the delay is estimated from the distance
 * between the two atoms. Cell arcs and register micro delays are multiples of one generic cell
 * delay plus delays looked up by the atom's level.
 */
#include "pti/tsm_pti_delays.h"

#include "atm/atm_cga.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "db/db_cdb_re.h"
#include "pti/tsm_pti_io_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int UNPLACED_DISTANCE = 2;       // tiles assumed between unplaced atoms
constexpr int TILES_PER_SHORT_WIRE = 2;

// Rounds to the nearest picosecond instead of truncating, so a float just under 234 ps still gives
// 234.
int32_t to_ps(float seconds) { return static_cast<int32_t>(std::lround(double(seconds) * 1e12)); }

TDB_4_DELAYS to_ps(const FDI_ELEMENT_DELAY& d) {
    return {to_ps(d.max_rise), to_ps(d.max_fall), to_ps(d.min_rise), to_ps(d.min_fall)};
}

// Adds each delay times the share, rounded to whole picoseconds. A share of 0 adds nothing and a
// share of 1 the delay itself while a float holds it exactly: neither needs the rounding.
void add(TDB_4_DELAYS& sum, const TDB_4_DELAYS& more, float share = 1.0f) {
    if (share == 0.0f) return;
    constexpr int32_t EXACT_IN_FLOAT = int32_t(1) << 24;
    for (size_t i = 0; i < sum.size(); ++i) {
        const int32_t delay = more[i];
        // Beyond 2^24 (16777216) the conversion to float can itself change the value, so such
        // delays keep to the rounding path and the shortcut gives the same result.
        const bool exact = share == 1.0f && delay >= -EXACT_IN_FLOAT && delay <= EXACT_IN_FLOAT;
        sum[i] += exact ? delay : static_cast<int32_t>(std::lround(float(delay) * share));
    }
}

// Multiples of the generic cell delay per atom type.
float arc_weight(const CDB_ATOM_NODE* atom) {
    switch (atom->get_atom_type()) {
        case CDB_ATOM_TYPE_IO_PAD: return 0.5f;
        case CDB_ATOM_TYPE_IO_IBUF:
        case CDB_ATOM_TYPE_IO_OBUF: return 1.5f;
        case CDB_ATOM_TYPE_CLKBUF: return 0.8f;
        case CDB_ATOM_TYPE_CLKGATE: return 0.5f;
        case CDB_ATOM_TYPE_RAM: return 3.0f;
        case CDB_ATOM_TYPE_LUTRAM: return 2.0f;
        case CDB_ATOM_TYPE_MAC: return 4.0f;
        // Weight 0 leaves a PLL's arc with only the chain delays that cell_arc_delay() adds.
        case CDB_ATOM_TYPE_CMU_FPLL:
        case CDB_ATOM_TYPE_IOPLL: return 0.0f;
        default: return 1.0f;
    }
}

// Shares of the generic cell's maximum rise delay: a 100 ps cell gives 60 ps clock-to-out, 40 ps
// setup and 15 ps hold, before level and pulse are added.
constexpr float TCO_SHARE = 0.6f;
constexpr float TSU_SHARE = 0.4f;
constexpr float TH_SHARE = 0.15f;

// Tile of an atom's location: a placement site, or the routing element a zipi register sits on.
bool atom_xy(const CDB_ATOM_NODE* atom, const DYGR_PLACE_INFO* place, const DYGR_ROUTE_INFO* route, int& x, int& y) {
    const int32_t location = atom->get_location_index();
    if (location >= 0 && place) {
        const DYGR_PLACE_BLOCK* block = place->get_place_block(static_cast<DEV_GID>(location));
        if (!block) return false;
        x = block->get_x();
        y = block->get_y();
        return true;
    }
    // A routing element's id has bit 31 set and so reads as a negative number here. A location of
    // -1 fails both tests, and the atom counts as unplaced.
    if (location < -1 && route) {
        const DYGR_ROUTE_ELEMENT* element = route->get_route_element(static_cast<DEV_GID>(location));
        if (!element) return false;
        x = element->get_x();
        y = element->get_y();
        return true;
    }
    return false;
}

}  // namespace

int pti_atom_level(const CDB_ATOM_NODE* atom) {
    int level = 0;
    // An atom without the parameter counts as level 0.
    if (!cga_current_interface()->get_enum_data(atom, PTI_LEVEL_PARAMETER, &level)) return 0;
    return level;
}

PTI_CORNER_DELAYS::PTI_CORNER_DELAYS(const TDB_TIMING_MODEL& model) {
    const DEV_TIMING_MODEL_INFO* info = model.get_info();
    // A model without info takes the first corner of the catalogue.
    const DEV_TIMING_MODEL_INFO& corner = info ? *info : dev_timing_model_catalogue().front();
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device) {
        m_fdi = FDI_TIMING_MODEL::get_timing_model(device->get_basic_info()->get_device_enum(), 0, corner.model);
        const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
        m_route_info = die->get_route_info();
        m_place_info = die->get_place_info();
    }
    // Reached without a device, or when the device yields no model. From here on m_fdi is set, and
    // the other methods use it without a test.
    if (!m_fdi) m_fdi = std::make_shared<const FDI_TIMING_MODEL>(DEV_DEVICE_INVALID, corner, nullptr);
    m_generic = m_fdi->get_cell_delay(FDI_CELL_GENERIC, 0);
    m_cell_input = to_ps(m_fdi->get_kind_delay(DEV_ELEMENT_CELL_INPUT));
    m_short_wire = to_ps(m_fdi->get_kind_delay(DEV_ELEMENT_WIRE_SHORT));
    // Has to follow the choice of m_fdi, which setting_delay() reads.
    m_level_0_delay = setting_delay(PTI_SETTING_CHAIN_TYPE, 0);
}

int PTI_CORNER_DELAYS::level_delay(int level) const {
    return level == 0 ? m_level_0_delay : setting_delay(PTI_SETTING_CHAIN_TYPE, level);
}

DEV_ELEMENT_ENUM PTI_CORNER_DELAYS::element_kind(uint32_t gid) const {
    const DEV_ELEMENT_ENUM kind = m_route_info ? m_route_info->get_dev_element_from_gid(gid) : DEV_ELEMENT_INVALID;
    // An element the graph does not know, or any element when there is no graph, is priced as a
    // short wire.
    return kind == DEV_ELEMENT_INVALID ? DEV_ELEMENT_WIRE_SHORT : kind;
}

TDB_4_DELAYS PTI_CORNER_DELAYS::element_delay(uint32_t gid) const { return element_delay(element_kind(gid), gid); }

TDB_4_DELAYS PTI_CORNER_DELAYS::element_delay(DEV_ELEMENT_ENUM kind, uint32_t gid) const {
    // Setting the routing bit here lets callers pass the id with or without it.
    return to_ps(m_fdi->get_element_delay(kind, gid | DEV_GID_ROUTING_BIT));
}

namespace {
// Counts the wires of the subtree at `node` (at `depth`) down to PTI_BRANCH_DEPTH, stopping once
// the count reaches PTI_BRANCH_DEPTH.
void count_branch_wires(const CDB_RE_ROUTING& routing, int32_t node, int depth, int& wires) {
    if (cdb_re_is_wire_element(routing.nodes[static_cast<size_t>(node)].value)) ++wires;
    // Every tree node uses up a step of depth, whether it is a wire or not. The count is shared by
    // the whole recursion, so one full subtree also ends the walk over its siblings.
    if (depth == PTI_BRANCH_DEPTH) return;
    for (int32_t c = routing.nodes[static_cast<size_t>(node)].first_child; c != CDB_RE_NONE && wires < PTI_BRANCH_DEPTH;
         c = routing.nodes[static_cast<size_t>(c)].next_sibling)
        count_branch_wires(routing, c, depth + 1, wires);
}
}  // namespace

int pti_branch_weight(const CDB_RE_ROUTING& routing, int32_t branch) {
    int wires = 0;
    count_branch_wires(routing, branch, 1, wires);
    // A branch without wires still weighs 1. With a limit of 3, a wire with four wires below it
    // weighs 3, as counting stops there.
    return std::max(1, std::min(wires, PTI_BRANCH_DEPTH));
}

int32_t pti_children_weight(const CDB_RE_ROUTING& routing, int32_t node) {
    int32_t load = 0;
    for (int32_t c = routing.nodes[static_cast<size_t>(node)].first_child; c != CDB_RE_NONE;
         c = routing.nodes[static_cast<size_t>(c)].next_sibling)
        load += pti_branch_weight(routing, c);
    return load;
}

void pti_add_path_wire(TDB_4_DELAYS& sum, const TDB_4_DELAYS& wire, int32_t other_branches) {
    add(sum, wire);
    // The load is added in one go because each add rounds. For an 84 ps wire with two other
    // branches at a tenth each, 16.8 rounds to 17; two separate adds of 8.4 would give 16.
    add(sum, wire, PTI_LOAD_SHARE * float(other_branches));
}

// Climbs the parent links and remembers the child it came from, so that the path's own branch can
// be taken out of each wire's load. On false, delays is left as it was.
bool PTI_CORNER_DELAYS::routed_delay(const CDB_RE_ROUTING& routing, const CDB_ATOM_ITERM* iterm, TDB_4_DELAYS& delays) const {
    if (routing.m_atom_netlist == nullptr) return false;
    int32_t node = routing.get_first_iterm_route_id(iterm);
    if (node == CDB_RE_NONE) return false;
    delays = {};
    // Up from the sink to the driver's terminal (or the root of a virtual source).
    for (int32_t child = node, parent = routing.nodes[static_cast<size_t>(node)].parent; parent != CDB_RE_NONE;
         child = parent, parent = routing.nodes[static_cast<size_t>(parent)].parent) {
        const int32_t element = routing.nodes[static_cast<size_t>(parent)].value;
        if (cdb_re_is_port_element(element)) break;
        if (!cdb_re_is_wire_element(element)) continue;
        const uint32_t gid = static_cast<uint32_t>(element);
        const DEV_ELEMENT_ENUM kind = element_kind(gid);
        // The branches other than the path's; a clock-network element is buffered.
        const int32_t load =
            dev_element_is_clock_network(kind) ? 0 : pti_children_weight(routing, parent) - pti_branch_weight(routing, child);
        // If the path's branch weighs 2 and the only other one 3, the load is 5 - 2 = 3, and a 100
        // ps wire counts as 130 ps at a tenth per unit.
        pti_add_path_wire(delays, element_delay(kind, gid), load);
    }
    return true;
}

TDB_4_DELAYS PTI_CORNER_DELAYS::estimated_delay_for_distance(int manhattan) const {
    TDB_4_DELAYS delays = m_cell_input;
    // The division is whole: 5 tiles give 1 + 5 / 2 = 3 short wires, and a distance of 0 still
    // takes one.
    add(delays, m_short_wire, float(1 + manhattan / TILES_PER_SHORT_WIRE));
    return delays;
}

TDB_4_DELAYS PTI_CORNER_DELAYS::estimated_delay(const CDB_ATOM_NODE* source, const CDB_ATOM_NODE* sink) const {
    int sx = 0, sy = 0, dx = 0, dy = 0;
    // Both ends need a tile; if either has none, the fixed distance replaces whatever coordinates
    // were found.
    const bool placed = atom_xy(source, m_place_info, m_route_info, sx, sy) && atom_xy(sink, m_place_info, m_route_info, dx, dy);
    return estimated_delay_for_distance(placed ? std::abs(sx - dx) + std::abs(sy - dy) : UNPLACED_DISTANCE);
}

TDB_4_DELAYS PTI_CORNER_DELAYS::interconnect_delay(const CDB_RE_ROUTING* routing, const CDB_ATOM_ITERM* iterm) const {
    TDB_4_DELAYS delays{};
    if (routing && routed_delay(*routing, iterm, delays)) return delays;
    return unrouted_delay(iterm);
}

TDB_4_DELAYS PTI_CORNER_DELAYS::unrouted_delay(const CDB_ATOM_ITERM* iterm) const {
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    // A sink without a driver gets zero delays.
    if (!driver) return {};
    return estimated_delay(driver->get_my_node(), iterm->get_my_node());
}

int PTI_CORNER_DELAYS::setting_delay(int chain_type, int setting) const {
    const int delay = m_fdi->get_dtm_root_node()->get_delay_by_setting(chain_type, setting, 0, DTM_ORIENTATION_NONE);
    // The illegal marker must not enter the sums, so a setting without a legal delay adds nothing.
    return delay == DTM_ILLEGAL_DELAY ? 0 : delay;
}

int PTI_CORNER_DELAYS::pulse(int level) const { return setting_delay(PTI_PULSE_CHAIN_TYPE, PTI_PULSE_BASE_SETTING + level); }

TDB_4_DELAYS PTI_CORNER_DELAYS::cell_arc_delay(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* from) const {
    const float weight = arc_weight(atom);
    // The first argument selects rise or fall and the second maximum (1) or minimum (0), which
    // gives the usual order of the four delays.
    TDB_4_DELAYS delays = {to_ps(m_generic.get_delay(0, 1, 0) * weight), to_ps(m_generic.get_delay(1, 1, 0) * weight),
                           to_ps(m_generic.get_delay(0, 0, 0) * weight), to_ps(m_generic.get_delay(1, 0, 0) * weight)};
    int chains = level_delay(pti_atom_level(atom));
    if (from) chains += pti_io_chain_delay(*m_fdi->get_dtm_root_node(), from);
    // Chains are added after weighting and equally to all four delays: a 100 ps generic delay in a
    // RAM (weight 3) with 40 ps of chains gives 340 ps.
    for (int32_t& d : delays) d += chains;
    return delays;
}

std::array<int, TDB_MICRO_DELAY_KINDS> PTI_CORNER_DELAYS::register_micro_delays(const CDB_ATOM_NODE* reg,
                                                                               bool time_borrowing) const {
    const float cell = m_generic.get_delay(0, 1, 0);
    const int level = pti_atom_level(reg);
    // Without time borrowing the width is 0, so hold keeps its plain share and both pulse entries
    // stay 0.
    const int pulse_width = time_borrowing ? pulse(level) : 0;
    std::array<int, TDB_MICRO_DELAY_KINDS> micro{};
    // The level's delay goes into clock-to-out alone; setup and hold do not see it.
    micro[TDB_MICRO_TCO] = to_ps(cell * TCO_SHARE) + level_delay(level);
    micro[TDB_MICRO_TSU] = to_ps(cell * TSU_SHARE);
    // Hold grows by the pulse width: a 15 ps share and a 200 ps pulse give 215 ps.
    micro[TDB_MICRO_TH] = to_ps(cell * TH_SHARE) + pulse_width;
    // The annotator takes the two pulse entries out of the register's set and puts them on its
    // clock input.
    micro[TDB_MICRO_PULSE_RISE] = pulse_width;
    micro[TDB_MICRO_PULSE_FALL] = pulse_width;
    return micro;
}
