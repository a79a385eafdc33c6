/*
 * Sorts atoms by the site kind they need, groups those that must move together into macros,
 * derives each member's site from the macro's anchor, and checks a whole placement against the
 * same rules. The anonymous helpers follow netlist connections to find carry chains, I/O cells and
 * PLL input pads; find_placement_macros builds its groups from them. macro_site turns an anchor
 * and a member's position into a site, so the order of a macro's atoms carries meaning.
 * placement_violations reads the locations already stored on the atoms, changes nothing in the
 * placement, and collects problems as texts instead of stopping at the first.
 */
#include "fitter/fmain/fitter_placement_rules.h"

#include "db/db_cut.h"
#include "ddb/ddb_dygr_layout.h"
#include "fitter/route/fitter_route_terminals.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

using namespace DYGR_LAYOUT;

constexpr int LCELL_STRIDE = 3;  // LAB cells sit at every third sub-location
constexpr int PAD_GROUP_PLL_PAD = 0;

const DYGR_PLACE_BLOCK* block_at(const ROUTE_DEVICE& device, int32_t location) {
    // A negative location means no site and is filtered out before the cast to a site id.
    return location >= 0 ? device.place_info().get_place_block(static_cast<DEV_GID>(location)) : nullptr;
}

CDB_ATOM_NODE* driver_atom(const CDB_ATOM_ITERM* iterm) {
    // A missing terminal and an undriven one both give null, so callers can pass the result of a
    // terminal lookup straight in.
    const CDB_ATOM_OTERM* source = iterm ? iterm->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return source ? source->get_my_node() : nullptr;
}

// The LAB cell fed by this cell's carry output, null at the end of a chain.
CDB_ATOM_NODE* next_in_chain(const CDB_ATOM_NODE* cell) {
    CDB_ATOM_OTERM* carry = cell->get_output_term_by_type(DB_OPORT_CARRY_OUT);
    if (!carry) return nullptr;
    // The first LAB cell found on a carry input is the successor; other sinks of the carry output
    // are passed over. chain_head relies on this choice when it walks the other way.
    for (CDB_ATOM_ITERM* sink : carry->fanout(CDB_TRAVERSE_HIERARCHY))
        if (sink->get_port_type() == DB_PORT_CARRY_IN && sink->get_my_node()->is_lcell()) return sink->get_my_node();
    return nullptr;
}

// Walks back along the carry inputs: in a chain a, b, c, starting at c visits b and then a, which
// has no LAB cell before it and is returned. The set of seen cells ends the walk when the carries
// form a loop.
CDB_ATOM_NODE* chain_head(CDB_ATOM_NODE* cell) {
    std::set<const CDB_ATOM_NODE*> seen;
    while (seen.insert(cell).second) {
        CDB_ATOM_NODE* previous = driver_atom(cell->get_input_term_by_type(DB_PORT_CARRY_IN));
        // A link counts only if it holds in both directions. When one carry output feeds two
        // cells, only the one next_in_chain picks continues the chain; the other is a head of its
        // own.
        if (!previous || !previous->is_lcell() || next_in_chain(previous) != cell) break;
        cell = previous;
    }
    return cell;
}

bool is_packed_io_register(const CDB_ATOM_NODE* atom, DEV_ELEMENT_ENUM element) {
    // Null is accepted, so the result of driver_atom can be tested directly.
    return atom && atom->is_ff() && atom->get_default_dev_element() == uint32_t(element);
}

// The register packed behind an input buffer (the one its output feeds), null when none.
CDB_ATOM_NODE* packed_input_register(const CDB_ATOM_NODE* ibuf) {
    CDB_ATOM_OTERM* out = ibuf->get_output_term_by_type(DB_OPORT_COMBOUT);
    if (!out) return nullptr;
    for (CDB_ATOM_ITERM* sink : out->fanout(CDB_TRAVERSE_HIERARCHY))
        if (sink->get_port_type() == DB_PORT_D && is_packed_io_register(sink->get_my_node(), DEV_ELEMENT_IO_IREG))
            return sink->get_my_node();
    return nullptr;
}

// The pad of the I/O cell an atom belongs to (a pad, its buffers and the registers packed with
// them), null for any other atom.
CDB_ATOM_NODE* io_cell_pad(CDB_ATOM_NODE* atom) {
    // Each kind of atom is traced towards the pad along its own connection. A packed register
    // first finds its buffer and then asks again for that buffer, so it reaches the pad in two
    // hops.
    if (atom->is_io_pad()) return atom;
    if (atom->is_io_ibuf()) {
        CDB_ATOM_NODE* pad = driver_atom(atom->get_input_term_by_type(DB_PORT_DATAA));
        return pad && pad->is_io_pad() ? pad : nullptr;
    }
    if (atom->is_io_obuf()) {
        for (CDB_ATOM_ITERM* sink : atom->get_output_term_by_type(DB_OPORT_COMBOUT)->fanout(CDB_TRAVERSE_HIERARCHY))
            if (sink->get_my_node()->is_io_pad()) return sink->get_my_node();
        return nullptr;
    }
    if (is_packed_io_register(atom, DEV_ELEMENT_IO_IREG)) {
        CDB_ATOM_NODE* ibuf = driver_atom(atom->get_input_term_by_type(DB_PORT_D));
        // An input register not driven by an input buffer belongs to no I/O cell.
        return ibuf && ibuf->is_io_ibuf() ? io_cell_pad(ibuf) : nullptr;
    }
    CDB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_OPORT_REGOUT);
    if (out && is_packed_io_register(atom, DEV_ELEMENT_IO_OREG))
        for (CDB_ATOM_ITERM* sink : out->fanout(CDB_TRAVERSE_HIERARCHY))
            if (sink->get_my_node()->is_io_obuf()) return io_cell_pad(sink->get_my_node());
    return nullptr;
}

// The pad's input buffer (fed by the pad) and output buffer (feeding it), each followed by the
// register packed into the I/O cell with it.
std::vector<CDB_ATOM_NODE*> pad_group(CDB_ATOM_NODE* pad) {
    // The pad must come first, because macro_site treats the first atom as the anchor and places
    // the others relative to it.
    std::vector<CDB_ATOM_NODE*> group = {pad};
    if (CDB_ATOM_OTERM* out = pad->get_output_term_by_type(DB_OPORT_PAD_OUT))
        for (CDB_ATOM_ITERM* sink : out->fanout(CDB_TRAVERSE_HIERARCHY))
            if (sink->get_my_node()->is_io_ibuf()) {
                group.push_back(sink->get_my_node());
                if (CDB_ATOM_NODE* reg = packed_input_register(sink->get_my_node())) group.push_back(reg);
                // One input buffer per pad joins the group, since the cell has a single
                // sub-location for it.
                break;
            }
    CDB_ATOM_NODE* feeder = driver_atom(pad->get_input_term_by_type(DB_PORT_PAD_IN));
    if (feeder && feeder->is_io_obuf()) {
        group.push_back(feeder);
        CDB_ATOM_NODE* reg = driver_atom(feeder->get_input_term_by_type(DB_PORT_DATAA));
        if (is_packed_io_register(reg, DEV_ELEMENT_IO_OREG)) group.push_back(reg);
    }
    return group;
}

// A PLL whose reference clock comes from an input pin's buffer takes that pin's pad group along.
std::vector<CDB_ATOM_NODE*> pll_group(CDB_ATOM_NODE* pll) {
    // The reference clock is followed back from PLL to buffer to pad. If either step meets another
    // kind of atom, the PLL stands alone.
    CDB_ATOM_NODE* buffer = driver_atom(pll->get_input_term_by_type(DB_PORT_PLL_REFCLK));
    CDB_ATOM_NODE* pad = buffer && buffer->is_io_ibuf() ? driver_atom(buffer->get_input_term_by_type(DB_PORT_DATAA)) : nullptr;
    if (!pad || !pad->is_io_pad()) return {pll};
    // The pad has to be at index 1: find_placement_macros looks there to see whether another PLL
    // has already claimed it.
    return {pll, pad, buffer};
}

// The sub-location of an I/O cell's atom after its pad's.
int pad_offset(const CDB_ATOM_NODE* atom) {
    // With the pad at sub-location 10, its input buffer goes to 11, its output buffer to 12, an
    // input register to 13 and an output register to 14.
    if (atom->is_ff()) return atom->get_default_dev_element() == DEV_ELEMENT_IO_IREG ? 3 : 4;
    return atom->is_io_ibuf() ? 1 : atom->is_io_obuf() ? 2 : 0;
}

bool holds(const ROUTE_DEVICE& device, DEV_GID site, DEV_ELEMENT_ENUM kind) {
    const DYGR_PLACE_BLOCK* block = device.place_info().get_place_block(site);
    // A site of the right kind still does not count when the device forbids it.
    return block && block->get_element_enum() == kind && !device.is_forbidden_site(site);
}

bool holds(const ROUTE_DEVICE& device, DEV_GID site, const CDB_ATOM_NODE* atom) {
    return holds(device, site, placement_site_kind(atom));
}

}  // namespace

void placement_put_atom(const ROUTE_DEVICE& device, CDB_ATOM_NODE* atom, int32_t location) {
    atom->set_location_index(location);
    const auto node = route_node_of_location(device, location);
    atom->set_location_element(node ? uint32_t(device.element(*node).get_element_enum()) : uint32_t(placement_site_kind(atom)));
}

DEV_ELEMENT_ENUM placement_site_kind(const CDB_ATOM_NODE* atom) {
    // A network-on-chip initiator is named by its default element, whatever its atom type.
    if (atom->get_default_dev_element() == DEV_ELEMENT_NOC_INIU) return DEV_ELEMENT_NOC_INIU;
    switch (atom->get_atom_type()) {
        case CDB_ATOM_TYPE_LCELL_COMB: return DEV_ELEMENT_LCELL_COMB;
        case CDB_ATOM_TYPE_FF: {
            // Zipi registers have no site kind, so code that skips DEV_ELEMENT_INVALID skips them
            // too unless it asks placement_on_routing first, as placement_violations does.
            if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) return DEV_ELEMENT_INVALID;
            const auto element = static_cast<DEV_ELEMENT_ENUM>(atom->get_default_dev_element());
            // Only the two I/O register elements are taken over from the atom; any other default
            // element means an ordinary register site.
            return element == DEV_ELEMENT_IO_IREG || element == DEV_ELEMENT_IO_OREG ? element : DEV_ELEMENT_FF;
        }
        case CDB_ATOM_TYPE_LUTRAM: return DEV_ELEMENT_LUTRAM;
        case CDB_ATOM_TYPE_RAM: return DEV_ELEMENT_RAM;
        case CDB_ATOM_TYPE_MAC: return DEV_ELEMENT_DSP;
        case CDB_ATOM_TYPE_IO_PAD: return DEV_ELEMENT_IO_PAD;
        case CDB_ATOM_TYPE_IO_IBUF: return DEV_ELEMENT_IO_IBUF;
        case CDB_ATOM_TYPE_IO_OBUF: return DEV_ELEMENT_IO_OBUF;
        case CDB_ATOM_TYPE_IOPLL:
        case CDB_ATOM_TYPE_CMU_FPLL: return DEV_ELEMENT_PLL;
        case CDB_ATOM_TYPE_CLKGATE: return DEV_ELEMENT_SCLK_GATE;
        case CDB_ATOM_TYPE_CLKBUF: return DEV_ELEMENT_CLK_BUFFER;
        case CDB_ATOM_TYPE_UIB: return DEV_ELEMENT_UIB;
        case CDB_ATOM_TYPE_ESRAM: return DEV_ELEMENT_ESRAM;
        default: return DEV_ELEMENT_INVALID;
    }
}

bool placement_on_routing(const CDB_ATOM_NODE* atom) { return CUT_ATOM_UTIL::is_zipi_marked_reg(atom); }

bool PLACEMENT_REGION::covers(int x, int y) const {
    return std::any_of(boxes.begin(), boxes.end(), [&](const PLACEMENT_BOX& box) { return box.contains(x, y); });
}

int64_t PLACEMENT_REGION::area() const {
    int64_t tiles = 0;
    // Inclusive corners need the + 1: x from 2 to 4 and y from 1 to 2 give 3 * 2 = 6 tiles. A box
    // whose corners are reversed adds nothing, tiles shared by two boxes count twice, and the
    // int64_t factor makes the product 64 bits wide.
    for (const PLACEMENT_BOX& box : boxes) tiles += std::max(0, box.x1 - box.x0 + 1) * int64_t(std::max(0, box.y1 - box.y0 + 1));
    return tiles;
}

DYGR_XY PLACEMENT_REGION::centre() const {
    if (boxes.empty()) return {-1, -1};
    // Halves are dropped for non-negative corners: 2 and 5 give 3.
    return {(boxes.front().x0 + boxes.front().x1) / 2, (boxes.front().y0 + boxes.front().y1) / 2};
}

std::vector<PLACEMENT_MACRO> find_placement_macros(CDB_ATOM_NETLIST& netlist) {
    std::set<const CDB_ATOM_NODE*> taken;
    std::map<const CDB_ATOM_NODE*, std::vector<CDB_ATOM_NODE*>> pll_groups;
    // PLL groups are claimed in a pass of their own, since a pad that comes before its PLL in the
    // netlist would otherwise form a pad group first.
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (placement_site_kind(atom) != DEV_ELEMENT_PLL) continue;
        std::vector<CDB_ATOM_NODE*> group = pll_group(atom);
        // When two PLLs take their clock from the same pad, the first in netlist order gets it and
        // the other becomes a single macro.
        if (group.size() > 1 && !taken.count(group[1])) {
            taken.insert(group.begin(), group.end());
            pll_groups.emplace(atom, std::move(group));
        }
    }
    std::vector<PLACEMENT_MACRO> macros;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (placement_site_kind(atom) == DEV_ELEMENT_INVALID) continue;
        // This lookup must precede the test of taken, which already contains the PLL itself.
        if (auto group = pll_groups.find(atom); group != pll_groups.end()) {
            macros.push_back({PLACEMENT_MACRO::PLL_GROUP, group->second});
            continue;
        }
        if (taken.count(atom)) continue;
        PLACEMENT_MACRO macro{PLACEMENT_MACRO::SINGLE, {atom}};
        // Either a successor or a different head shows that the cell is part of a chain. Whichever
        // member the netlist reaches first brings in the whole chain, starting from its head.
        if (atom->is_lcell() && (next_in_chain(atom) || chain_head(atom) != atom)) {
            macro = {PLACEMENT_MACRO::CARRY_CHAIN, {}};
            // Cells are marked as they are added, so a carry loop ends when it returns to its
            // first cell.
            for (CDB_ATOM_NODE* cell = chain_head(atom); cell && !taken.count(cell); cell = next_in_chain(cell)) {
                macro.atoms.push_back(cell);
                taken.insert(cell);
            }
        } else if (CDB_ATOM_NODE* pad = io_cell_pad(atom); pad && !taken.count(pad)) {
            // The group is rebuilt from the pad whichever member was met first, which keeps the
            // pad as anchor.
            macro = {PLACEMENT_MACRO::PAD_GROUP, pad_group(pad)};
        }
        // Marking all members keeps later turns of the loop from putting them in a second macro.
        taken.insert(macro.atoms.begin(), macro.atoms.end());
        macros.push_back(std::move(macro));
    }
    return macros;
}

DEV_GID macro_site(const ROUTE_DEVICE& device, const PLACEMENT_MACRO& macro, DEV_GID anchor, size_t k) {
    return macro_site(device, macro, anchor, k, placement_site_kind(macro.atoms[k]));
}

DEV_GID macro_site(const ROUTE_DEVICE& device, const PLACEMENT_MACRO& macro, DEV_GID anchor, size_t k, DEV_ELEMENT_ENUM kind) {
    const DYGR_PLACE_INFO& place = device.place_info();
    const DYGR_PLACE_BLOCK* block = place.get_place_block(anchor);
    if (!block) return DEV_ILLEGAL_GLOBAL_ID;
    DEV_GID site = anchor;
    switch (macro.kind) {
        case PLACEMENT_MACRO::SINGLE: break;
        case PLACEMENT_MACRO::CARRY_CHAIN: {
            // An anchor at sub-location 6 is cell 2, so the member with k = 3 is cell 5 at
            // sub-location 15. Once the index reaches LCELLS_PER_LAB, the division moves up one
            // tile and the remainder starts again at cell 0.
            const int cell = block->get_z() / LCELL_STRIDE + int(k);
            site = place.get_location_gid(block->get_x(), block->get_y() + cell / LCELLS_PER_LAB, LCELL_STRIDE * (cell % LCELLS_PER_LAB));
            break;
        }
        case PLACEMENT_MACRO::PAD_GROUP:
            site = place.get_location_gid(block->get_x(), block->get_y(), block->get_z() + pad_offset(macro.atoms[k]));
            break;
        case PLACEMENT_MACRO::PLL_GROUP:
            // The PLL keeps the anchor site; its pad and buffer go to sub-locations 0 and 1 of the
            // same tile, whatever the PLL's own sub-location is.
            if (k > 0) site = place.get_location_gid(block->get_x(), block->get_y(), PAD_GROUP_PLL_PAD + pad_offset(macro.atoms[k]));
            break;
    }
    // The anchor passes through this check as well, so a single macro also gets no site when the
    // kind is wrong or the site is forbidden.
    return site != DEV_ILLEGAL_GLOBAL_ID && holds(device, site, kind) ? site : DEV_ILLEGAL_GLOBAL_ID;
}

std::optional<std::vector<DEV_GID>> macro_sites(const ROUTE_DEVICE& device, const PLACEMENT_MACRO& macro, DEV_GID anchor) {
    std::vector<DEV_GID> sites;
    for (size_t k = 0; k < macro.atoms.size(); ++k) {
        const DEV_GID site = macro_site(device, macro, anchor, k);
        // One member without a site rejects the anchor as a whole; otherwise entry k of the result
        // belongs to atom k of the macro.
        if (site == DEV_ILLEGAL_GLOBAL_ID) return std::nullopt;
        sites.push_back(site);
    }
    return sites;
}

int placement_lab_limit(const ROUTE_DEVICE& device, int x, int y, bool input) {
    // Output lines are halved with the fraction dropped, so 41 lines allow 20 nets.
    return input ? DYGR_LAYOUT::lab_input_limit(device.lab_input_lines(x, y)) : device.lab_output_lines(x, y) / 2;
}

bool placement_counts_against_lab(const ROUTE_DEVICE& device, uint32_t element, bool input) {
    const DYGR_ROUTE_ELEMENT& e = device.element(element);
    if (input) return e.get_element_enum() == DEV_ELEMENT_CELL_INPUT;
    return e.get_element_enum() == DEV_ELEMENT_LAB_RE &&
           is_lab_output_index(device.route_info().get_base_family(), e.get_index());
}

DYGR_XY placement_tile(const ROUTE_DEVICE& device, int32_t location) {
    // A placement site takes precedence over a routing element. placement_sub_location uses the
    // same order, so both describe the same thing for one location.
    if (const DYGR_PLACE_BLOCK* block = block_at(device, location)) return {block->get_x(), block->get_y()};
    if (auto node = route_node_of_location(device, location)) return {device.x(*node), device.y(*node)};
    return {-1, -1};
}

std::string placement_atom_name(const CDB_ATOM_NODE* atom) { return "'" + atom->get_instance_name() + "'"; }

int placement_sub_location(const ROUTE_DEVICE& device, int32_t location) {
    if (const DYGR_PLACE_BLOCK* block = block_at(device, location)) return block->get_z();
    if (auto node = route_node_of_location(device, location)) return device.element(*node).get_index();
    return -1;
}

bool placement_in_region(const ROUTE_DEVICE& device, const PLACEMENT_REGION& region, int32_t location) {
    // A location that resolves to nothing gives tile (-1, -1), which lies outside a box with
    // non-negative corners.
    const DYGR_XY tile = placement_tile(device, location);
    return region.contains(tile.x, tile.y, placement_sub_location(device, location));
}

std::vector<std::string> placement_violations(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist,
                                              const PLACEMENT_REGION_OF& region_of) {
    std::vector<std::string> problems;
    // Holds the first atom seen at each location; later atoms there are reported against it.
    std::map<int32_t, const CDB_ATOM_NODE*> occupant;
    std::map<uint32_t, const CDB_ATOM_OTERM*> input_net, output_terminal;
    // Per LAB tile and side (input true): the nets crossing it.
    std::map<std::tuple<int, int, bool>, std::set<const CDB_ATOM_OTERM*>> lab_nets;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        const int32_t location = atom->get_location_index();
        const DEV_ELEMENT_ENUM kind = placement_site_kind(atom);
        // Routing registers are handled before the kind test, which would skip them because their
        // kind is DEV_ELEMENT_INVALID.
        if (placement_on_routing(atom)) {
            const auto node = route_node_of_location(device, location);
            if (!node || !device.is_zipi_site(*node) || device.is_forbidden(*node))
                problems.push_back(placement_atom_name(atom) + " is not on a zipi site");
        } else if (kind == DEV_ELEMENT_INVALID) {
            continue;
        } else if (!block_at(device, location)) {
            problems.push_back(placement_atom_name(atom) + " is not placed");
            // An atom without a site has no terminals on the device, so the remaining checks do
            // not apply. An atom on a wrong site, reported below, still goes through them.
            continue;
        } else if (!holds(device, static_cast<DEV_GID>(location), atom)) {
            problems.push_back(placement_atom_name(atom) + " sits on a site of another kind or a forbidden one");
        }
        // An unplaced zipi register has already been reported; without this test, two of them
        // would appear to share location -1.
        if (location == -1) continue;
        if (auto [entry, fresh] = occupant.emplace(location, atom); !fresh)
            problems.push_back(placement_atom_name(atom) + " and " + placement_atom_name(entry->second) + " share a site");
        // An empty region_of turns constraint checking off, and an atom for which it returns no
        // region may sit anywhere.
        if (auto region = region_of ? region_of(atom) : std::nullopt; region && !placement_in_region(device, *region, location))
            problems.push_back(placement_atom_name(atom) + " is outside its location constraint");
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            const CDB_ATOM_OTERM* net = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            const auto element = route_sink_node(device, iterm);
            if (!net || !element) continue;
            // The comparison is between nets, so several terminals may use one input element as
            // long as the same net feeds them all.
            if (auto [entry, fresh] = input_net.emplace(*element, net); !fresh && entry->second != net)
                problems.push_back(placement_atom_name(atom) + " takes an input element another net feeds");
            // The set counts distinct nets: one that enters three cells of a LAB adds 1 to its
            // load, not 3.
            if (placement_counts_against_lab(device, *element, true))
                lab_nets[{device.x(*element), device.y(*element), true}].insert(net);
        }
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
            const auto source = route_source_node(device, oterm);
            if (!source || !source->in_tree) continue;
            // Outputs are compared by terminal, as each output element serves just one.
            if (auto [entry, fresh] = output_terminal.emplace(source->node, oterm); !fresh && entry->second != oterm)
                problems.push_back(placement_atom_name(atom) + " drives from an output element another terminal drives");
            // A terminal without fanout puts no net on the LAB's output wires and is left out of
            // the count.
            if (oterm->has_fanout() && placement_counts_against_lab(device, source->node, false))
                lab_nets[{device.x(source->node), device.y(source->node), false}].insert(oterm);
        }
    }
    // The limits can be tested only now that every atom has added its nets. A LAB with 40 output
    // lines may drive 20 nets, so the 21st brings one message for that side of the tile.
    for (const auto& [side, nets] : lab_nets) {
        const auto [x, y, input] = side;
        if (int(nets.size()) > placement_lab_limit(device, x, y, input))
            problems.push_back("the LAB at (" + std::to_string(x) + "," + std::to_string(y) + ") " + (input ? "takes " : "drives ") +
                               std::to_string(nets.size()) + " nets, more than its " + (input ? "input" : "output") + " lines allow");
    }
    for (const PLACEMENT_MACRO& macro : find_placement_macros(netlist)) {
        // Single atoms have no shape to break, and an unplaced anchor was reported in the loop
        // above.
        if (macro.atoms.size() < 2 || macro.atoms[0]->get_location_index() < 0) continue;
        // The expected sites are worked out from where the anchor sits now, then compared with the
        // members' stored locations.
        const auto sites = macro_sites(device, macro, static_cast<DEV_GID>(macro.atoms[0]->get_location_index()));
        for (size_t k = 0; k < macro.atoms.size(); ++k)
            if (!sites || (*sites)[k] != static_cast<DEV_GID>(macro.atoms[k]->get_location_index()))
                problems.push_back(placement_atom_name(macro.atoms[k]) + " is out of its macro's shape");
    }
    return problems;
}
