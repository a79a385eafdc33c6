/*
 * Finds the input pads that feed clock logic in the netlist and the pad sites that can drive a
 * clock buffer on the device, then joins both in a placement rule. The netlist side walks from an
 * input buffer forward to its loads and back to its pad; the device side compares routing nodes.
 * Pads that feed a PLL are listed as clock pins but get no region here.
 */
#include "fitter/fmain/fitter_clock_pins.h"

#include "db/db_cdb_atom.h"
#include "fitter/route/fitter_route_terminals.h"

#include <memory>
#include <set>

namespace {

// A clock pin: its pad, and whether a PLL it feeds takes it along.
struct CLOCK_PIN {
    CDB_ATOM_NODE* pad = nullptr;
    bool follows_pll = false;
};

// The pad an input buffer hangs below; null for a buffer fed otherwise.
CDB_ATOM_NODE* pad_of(const CDB_ATOM_NODE* ibuf) {
    // A missing input term, a missing source and a source that is not a pad all end in null.
    const CDB_ATOM_ITERM* input = ibuf->get_input_term_by_type(DB_PORT_DATAA);
    const CDB_ATOM_OTERM* source = input ? input->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return source && source->get_my_node()->is_io_pad() ? source->get_my_node() : nullptr;
}

// The input pins whose buffer feeds a clock buffer or a PLL's reference clock, in netlist order.
std::vector<CLOCK_PIN> clock_pins(CDB_ATOM_NETLIST& netlist) {
    std::vector<CLOCK_PIN> pins;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_io_ibuf()) continue;
        bool clocks = false, pll = false;
        for (const CDB_ATOM_OTERM* oterm : atom->coterms())
            for (const CDB_ATOM_ITERM* sink : oterm->cfanout(CDB_TRAVERSE_HIERARCHY)) {
                const CDB_ATOM_NODE* load = sink->get_my_node();
                // Once set, pll stays set for the remaining sinks and makes clocks true as well. A
                // buffer that feeds both a PLL and a clock buffer therefore counts as following
                // the PLL.
                pll |= load->is_pll() && sink->get_port_type() == DB_PORT_PLL_REFCLK;
                clocks |= pll || (load->is_clkbuf() && sink->get_port_type() == DB_PORT_DATAA);
            }
        if (CDB_ATOM_NODE* pad = clocks ? pad_of(atom) : nullptr) pins.push_back({pad, pll});
    }
    return pins;
}

}  // namespace

std::vector<DEV_GID> clock_capable_pads(const ROUTE_DEVICE& device) {
    const DYGR_PLACE_INFO& place = device.place_info();
    static const DYGR_PORT_NAME clock_buffer_input = DYGR_PORT_NAME::intern("inclk"),
                                 input_buffer_output = DYGR_PORT_NAME::intern("o");
    // The clock buffer inputs are gathered first because each input buffer below is tested against
    // the whole list.
    std::vector<uint32_t> buffer_inputs;
    for (const DYGR_PLACE_BLOCK& block : place.get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_CLK_BUFFER)
            if (auto input = route_site_port_node(device, block.get_gid(), BLC_PORT_TYPE_INPUT, clock_buffer_input)) buffer_inputs.push_back(*input);
    std::vector<DEV_GID> pads;
    for (const DYGR_PLACE_BLOCK& block : place.get_place_blocks()) {
        if (block.get_element_enum() != DEV_ELEMENT_IO_IBUF) continue;
        const std::optional<uint32_t> output = route_site_port_node(device, block.get_gid(), BLC_PORT_TYPE_OUTPUT, input_buffer_output);
        // One directly driven clock buffer input is enough to qualify the pad.
        if (!output || std::none_of(buffer_inputs.begin(), buffer_inputs.end(), [&](uint32_t in) { return device.drives(*output, in); }))
            continue;
        // The buffer sits at the sub-location after its pad.
        const DEV_GID pad = place.get_location_gid(block.get_x(), block.get_y(), block.get_z() - 1);
        const DYGR_PLACE_BLOCK* pad_block = place.get_place_block(pad);
        // An input buffer at sub-location 1 points to sub-location 0, which counts only if a block
        // exists there and is a pad.
        if (pad_block && pad_block->get_element_enum() == DEV_ELEMENT_IO_PAD) pads.push_back(pad);
    }
    return pads;
}

std::vector<CDB_ATOM_NODE*> clock_pin_pads(CDB_ATOM_NETLIST& netlist) {
    std::vector<CDB_ATOM_NODE*> pads;
    for (const CLOCK_PIN& pin : clock_pins(netlist)) pads.push_back(pin.pad);
    return pads;
}

PLACEMENT_REGION_OF placement_with_clock_pin_regions(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist,
                                                     PLACEMENT_REGION_OF base) {
    auto pads = std::make_shared<std::set<const CDB_ATOM_NODE*>>();
    for (const CLOCK_PIN& pin : clock_pins(netlist))
        if (!pin.follows_pll) pads->insert(pin.pad);
    // With no pad to constrain, the device scan is skipped and the base rule goes back unchanged.
    if (pads->empty()) return base;
    // The clock-capable pads' tiles, at their common sub-location (any, should they differ).
    PLACEMENT_REGION region;
    std::set<int> sub_locations;
    for (const DEV_GID pad : clock_capable_pads(device)) {
        // The result is used without a null test because clock_capable_pads returns only sites for
        // which this same lookup found a block.
        const DYGR_PLACE_BLOCK* block = device.place_info().get_place_block(pad);
        region.boxes.push_back({block->get_x(), block->get_y(), block->get_x(), block->get_y()});
        sub_locations.insert(block->get_z());
    }
    // Pads that all sit at sub-location 2 give 2; a mix of 0 and 2 gives -1, as does an empty
    // list.
    region.z = sub_locations.size() == 1 ? *sub_locations.begin() : -1;
    return [pads, region, base = std::move(base)](const CDB_ATOM_NODE* atom) -> std::optional<PLACEMENT_REGION> {
        std::optional<PLACEMENT_REGION> own = base ? base(atom) : std::nullopt;
        // An answer from the base rule wins even for a clock pin. Otherwise each listed pad gets
        // the same full set of boxes, not one box of its own.
        if (own || !pads->contains(atom)) return own;
        return region;
    };
}
