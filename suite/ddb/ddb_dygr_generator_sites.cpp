#include "ddb/ddb_dygr_generator_state.h"

#include <algorithm>
#include <iterator>
#include <string>

using namespace DYGR_LAYOUT;

namespace {

constexpr int EAST = 0, WEST = 1, NORTH = 2, SOUTH = 3;

}  // namespace

// A chain's hops are linked with the other edges of their tile (link_chain), before them.
std::vector<uint32_t> DDB_DIE_GENERATOR::chain(DYGR_NODE_SINK& nodes, DEV_ELEMENT_ENUM kind, int x, int y, int& index, int hops) {
    std::vector<uint32_t> hop_nodes;
    for (int h = 0; h < hops; ++h) hop_nodes.push_back(nodes.add(kind, x, y, index++));
    return hop_nodes;
}

void DDB_DIE_GENERATOR::link_chain(DYGR_EDGE_LIST& edges, const std::vector<uint32_t>& hops) const {
    for (size_t h = 1; h < hops.size(); ++h) edges.add(hops[h - 1], hops[h], DYGR_GRAPH_TYPE_PERIPHERY);
}

// ---- Routing elements of sites --------------------------------------------------------------

void DDB_DIE_GENERATOR::create_block_elements(int x, int y, DYGR_NODE_SINK& nodes) {
    TILE& t = tile(x, y);
    auto elements = [&](DEV_ELEMENT_ENUM kind, int count, int first_index = 0) {
        const int32_t first = int32_t(nodes.count());
        for (int i = 0; i < count; ++i) nodes.add(kind, x, y, first_index + i);
        return first;
    };
    switch (t.kind) {
        case DYGR_TILE_KIND::LAB:
        case DYGR_TILE_KIND::MLAB:
            t.lab_re = elements(DEV_ELEMENT_LAB_RE, LEIMS);
            elements(DEV_ELEMENT_LAB_RE, lab_output_count(m_spec.base_family), lab_output_first(m_spec.base_family));
            t.pins = elements(DEV_ELEMENT_CELL_INPUT, CELL_INPUT_PINS);
            t.pin_count = CELL_INPUT_PINS;
            t.feedback = elements(DEV_ELEMENT_LOCAL_FEEDBACK, FEEDBACK_LINES);
            break;
        case DYGR_TILE_KIND::NOC:
            // The drivers keep their sub-locations within the block but are of a kind of their own:
            // a LAB routing block's output window holds LAB outputs only.
            t.lab_re = elements(DEV_ELEMENT_LAB_RE, NOC_DRIVER_FIRST);
            elements(DEV_ELEMENT_NOC_DRIVER, NOC_DRIVERS, NOC_DRIVER_FIRST);
            elements(DEV_ELEMENT_LAB_RE, NOC_SUBLOCATIONS - NOC_DRIVER_FIRST - NOC_DRIVERS, NOC_DRIVER_FIRST + NOC_DRIVERS);
            t.pins = elements(DEV_ELEMENT_BLOCK_INPUT, NOC_INPUT_PINS);
            t.pin_count = NOC_INPUT_PINS;
            t.outputs = elements(DEV_ELEMENT_NOC_DRIVER_SITE, NOC_DRIVERS);
            break;
        case DYGR_TILE_KIND::DSP:
            if (!t.dsp_block_start) break;
            t.pins = elements(DEV_ELEMENT_BLOCK_INPUT, DSP_MULTIPLIERS * DSP_INPUTS_PER_MULTIPLIER);
            t.pin_count = DSP_MULTIPLIERS * DSP_INPUTS_PER_MULTIPLIER;
            t.outputs = elements(DEV_ELEMENT_BLOCK_OUTPUT, DSP_MULTIPLIERS * (DSP_OUTPUTS_PER_MULTIPLIER + 1));
            t.output_count = DSP_MULTIPLIERS * DSP_OUTPUTS_PER_MULTIPLIER;  // cascade outputs follow
            // Only a block with a block below it has cascade inputs.
            if (y - DSP_HEIGHT >= 1 && tile(x, y - DSP_HEIGHT).dsp_block_start)
                t.chain_in = elements(DEV_ELEMENT_DSP_CHAIN_IN, DSP_MULTIPLIERS);
            break;
        case DYGR_TILE_KIND::RAM:
            t.pins = elements(DEV_ELEMENT_BLOCK_INPUT, RAM_INPUT_PINS);
            t.pin_count = RAM_INPUT_PINS;
            t.outputs = elements(DEV_ELEMENT_BLOCK_OUTPUT, 4);
            t.output_count = 4;
            break;
        default: break;
    }
}

void DDB_DIE_GENERATOR::create_io_elements(int x, int y, DYGR_NODE_SINK& nodes) {
    int index = 0;
    for (int p = 0; p < PADS_PER_IO_TILE; ++p) {
        IO_PAD_NODES& pad = m_io_pads[(size_t(y) * m_width + x) * PADS_PER_IO_TILE + p];
        pad.in_chain = chain(nodes, DEV_ELEMENT_IO_CHAIN, x, y, index, 1 + int(hash(uint32_t(y * 4 + p * 2 + x)) % 3));
        pad.out_chain = chain(nodes, DEV_ELEMENT_IO_CHAIN, x, y, index, 1 + int(hash(uint32_t(y * 4 + p * 2 + x + 1)) % 3));
        pad.clock_lane = nodes.add(DEV_ELEMENT_PMUX, x, y, p);
    }
    if (y == m_height / 2) {
        const size_t t = size_t(y) * m_width + x;
        m_pll_refclk[t] = int32_t(nodes.add(DEV_ELEMENT_BLOCK_INPUT, x, y, 100));
        m_pll_outputs[t] = int32_t(nodes.count());
        for (int k = 0; k < PLL_OUTPUTS; ++k) nodes.add(DEV_ELEMENT_PLL_OUTPUT, x, y, k);
    }
}

void DDB_DIE_GENERATOR::create_periphery_elements(int x, int y, DYGR_NODE_SINK& nodes) {
    if (x % 3 != 1) return;
    PERIPHERY_NODES& block = m_periphery[x];
    block.has_block = true;
    int index = 2 * PERIPHERY_PORTS;
    for (int i = 0; i < PERIPHERY_PORTS; ++i) {
        const DEV_ELEMENT_ENUM kind = i == PERIPHERY_PORTS - 1 ? DEV_ELEMENT_PERIPH_TEST_PORT : DEV_ELEMENT_PERIPH_PORT;
        block.out_ports[i] = nodes.add(kind, x, y, i);
        block.out_chains[i] = chain(nodes, DEV_ELEMENT_PERIPH_CHAIN, x, y, index, 1 + int(hash(uint32_t(x * 8 + i)) % MAX_CHAIN_HOPS));
        block.in_ports[i] = nodes.add(DEV_ELEMENT_PERIPH_PORT, x, y, PERIPHERY_PORTS + i);
        block.in_chains[i] = chain(nodes, DEV_ELEMENT_PERIPH_CHAIN, x, y, index, 1 + int(hash(uint32_t(x * 8 + 4 + i)) % MAX_CHAIN_HOPS));
    }
}

// ---- Connections of sites -------------------------------------------------------------------

void DDB_DIE_GENERATOR::connect_blocks() {
    connect_rows(0, m_height, [this](DYGR_EDGE_LIST& edges, int y) {
        for (int x = 0; x < m_width; ++x) {
            if (is_fabric(x, y)) connect_block_pins(edges, x, y);
            else if (tile(x, y).kind == DYGR_TILE_KIND::IO) connect_io(edges, x, y);
            else if (tile(x, y).kind == DYGR_TILE_KIND::PERIPHERY && m_periphery[x].has_block) connect_periphery(edges, x);
        }
    });
}

void DDB_DIE_GENERATOR::connect_block_pins(DYGR_EDGE_LIST& edges, int x, int y) const {
    const TILE& t = tile(x, y);
    auto all_wires_of = [&](const TILE& source_tile, int direction, uint32_t from) {
        for (int slot = 0; slot < WIRE_SLOTS_PER_DIRECTION; ++slot) {
            const int32_t wire = source_tile.wires[direction * WIRE_SLOTS_PER_DIRECTION + slot];
            if (wire >= 0) edges.add(from, uint32_t(wire), DYGR_GRAPH_TYPE_CRF);
        }
    };
    // A block output drives the wires of three directions, so that one of them leaves the tile
    // even in a corner of the die.
    auto outputs_to_wires = [&](const TILE& source_tile, int first_direction, uint32_t from) {
        for (int d = 0; d < 3; ++d) all_wires_of(source_tile, (first_direction + d) % DIRECTIONS, from);
    };
    // Block pins take short wires where the tiles have them: every short wire is reachable from the
    // fabric, while long wires near the edges of the die may not be. Each pin takes `wires` wires
    // spread over the tile's (ending and passing) short wires, so that pins of different nets
    // rarely depend on the same ones.
    auto pins_from = [&](const std::vector<uint32_t>& arriving, size_t wires) {
        std::vector<uint32_t> feeders;
        for (uint32_t wire : arriving)
            if (m_graph.node(wire).get_element_enum() == DEV_ELEMENT_WIRE_SHORT) feeders.push_back(wire);
        if (feeders.empty()) feeders = arriving;
        if (feeders.empty()) return;
        const size_t step = std::max<size_t>(1, feeders.size() / wires);
        for (int p = 0; p < t.pin_count; ++p)
            for (size_t j = 0; j < std::min(wires, feeders.size()); ++j)
                edges.add(feeders[(size_t(p) + j * step) % feeders.size()], uint32_t(t.pins + p), DYGR_GRAPH_TYPE_CRF);
    };
    const auto wires_at = [&](const TILE& tile) {
        std::vector<uint32_t> wires = tile.incoming;
        wires.insert(wires.end(), tile.passing.begin(), tile.passing.end());
        return wires;
    };
    switch (t.kind) {
        case DYGR_TILE_KIND::DSP: {
            if (!t.dsp_block_start) break;
            std::vector<uint32_t> feeders = wires_at(t);
            const std::vector<uint32_t> upper = wires_at(tile(x, y + 1));
            feeders.insert(feeders.end(), upper.begin(), upper.end());
            // A multiplier's many operand pins take twice the choice of wires, as a net often feeds
            // several bits of a block (and a wire that reaches no LAB may carry a net to one pin only).
            pins_from(feeders, 8);
            for (int r = 0; r < t.output_count; ++r) outputs_to_wires(tile(x, y + r % 2), r / 2, uint32_t(t.outputs + r));
            if (is_fabric(x, y + DSP_HEIGHT) && tile(x, y + DSP_HEIGHT).dsp_block_start)
                for (int m = 0; m < DSP_MULTIPLIERS; ++m)
                    edges.add(uint32_t(t.outputs + t.output_count + m), uint32_t(tile(x, y + DSP_HEIGHT).chain_in + m),
                         DYGR_GRAPH_TYPE_DEDICATED);
            break;
        }
        case DYGR_TILE_KIND::RAM:
            pins_from(wires_at(t), 4);
            for (int r = 0; r < t.output_count; ++r) outputs_to_wires(t, r, uint32_t(t.outputs + r));
            break;
        case DYGR_TILE_KIND::NOC: {
            for (int q = 0; q < NOC_INPUT_PINS; ++q)
                for (int j = 0; j < LEIMS / NOC_INPUT_PINS; ++j)
                    edges.add(uint32_t(leim(t, q * (LEIMS / NOC_INPUT_PINS) + j)), uint32_t(t.pins + q), DYGR_GRAPH_TYPE_CRF);
            int control = 0;
            for (int s = LEIMS; s < NOC_SUBLOCATIONS; ++s) {
                if (s >= NOC_DRIVER_FIRST && s < NOC_DRIVER_FIRST + NOC_DRIVERS) continue;
                if (!t.incoming.empty()) edges.add(t.incoming[control % t.incoming.size()], uint32_t(t.lab_re + s), DYGR_GRAPH_TYPE_CRF);
                edges.add(uint32_t(t.lab_re + s), uint32_t(t.pins + control % NOC_INPUT_PINS), DYGR_GRAPH_TYPE_CRF);
                ++control;
            }
            // Each driver takes its data from a site of its own, which a register may hold; the
            // tile's clock mux clocks that register.
            for (int k = 0; k < NOC_DRIVERS; ++k) {
                edges.add(uint32_t(t.outputs + k), uint32_t(lab_output(t, NOC_DRIVER_FIRST + k)), DYGR_GRAPH_TYPE_CRF);
                edges.add(uint32_t(t.pmux), uint32_t(t.outputs + k), DYGR_GRAPH_TYPE_CLOCK);
            }
            break;
        }
        default: break;
    }
}

void DDB_DIE_GENERATOR::enter_fabric(DYGR_EDGE_LIST& edges, uint32_t from, int x, int y, int direction, int salt) const {
    const TILE& t = tile(x, y);
    for (int track : {salt % SHORT_TRACKS, (salt + 2) % SHORT_TRACKS}) {
        const int32_t wire = t.wires[direction * WIRE_SLOTS_PER_DIRECTION + track];
        if (wire >= 0) edges.add(from, uint32_t(wire), DYGR_GRAPH_TYPE_CRF);
    }
    const std::vector<uint32_t> sinks = fabric_sinks(t);
    if (!sinks.empty())
        for (size_t j = 0; j < 2; ++j) edges.add(from, sinks[(size_t(salt) * 7 + j * sinks.size() / 2) % sinks.size()], DYGR_GRAPH_TYPE_CRF);
}

void DDB_DIE_GENERATOR::leave_fabric(DYGR_EDGE_LIST& edges, uint32_t to, int x, int y, int direction, int salt,
                                     bool short_wires_only) const {
    const TILE& t = tile(x, y);
    // Two of the wires arriving in the direction, picked by the salt so that neighbouring chains
    // take different wires: short ones first (every short wire is reachable from the fabric, a long
    // one near the die's edge may not be), or only short ones where there are any.
    std::vector<uint32_t> arriving;
    for (DEV_ELEMENT_ENUM kind : {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG}) {
        if (short_wires_only && !arriving.empty()) break;
        for (uint32_t wire : t.incoming)
            if (m_graph.node(wire).get_element_enum() == kind && m_graph.node(wire).get_index() / WIRE_SLOTS_PER_DIRECTION == direction)
                arriving.push_back(wire);
    }
    for (size_t k = 0; k < std::min<size_t>(2, arriving.size()); ++k)
        edges.add(arriving[(size_t(salt) * 2 + k) % arriving.size()], to, DYGR_GRAPH_TYPE_CRF);
    const std::vector<uint32_t> sources = fabric_sources(t);
    if (!sources.empty()) edges.add(sources[size_t(salt) % sources.size()], to, DYGR_GRAPH_TYPE_CRF);
}

void DDB_DIE_GENERATOR::connect_io(DYGR_EDGE_LIST& edges, int x, int y) const {
    const bool left = x == 0;
    const int adjacent_x = left ? 1 : m_width - 2;
    for (int p = 0; p < PADS_PER_IO_TILE; ++p) {
        const IO_PAD_NODES& pad = m_io_pads[(size_t(y) * m_width + x) * PADS_PER_IO_TILE + p];
        link_chain(edges, pad.in_chain);
        link_chain(edges, pad.out_chain);
    }
    for (int p = 0; p < PADS_PER_IO_TILE; ++p) {
        const IO_PAD_NODES& pad = m_io_pads[(size_t(y) * m_width + x) * PADS_PER_IO_TILE + p];
        enter_fabric(edges, pad.in_chain.back(), adjacent_x, y, left ? EAST : WEST, y + p);
        // Every output pad is reachable from the whole fabric.
        leave_fabric(edges, pad.out_chain.front(), adjacent_x, y, left ? WEST : EAST, y * 2 + p, true);
    }
    const size_t t = size_t(y) * m_width + x;
    if (m_pll_refclk[t] >= 0)
        edges.add(m_io_pads[t * PADS_PER_IO_TILE].in_chain.front(), uint32_t(m_pll_refclk[t]), DYGR_GRAPH_TYPE_PERIPHERY);
}

void DDB_DIE_GENERATOR::connect_periphery(DYGR_EDGE_LIST& edges, int x) const {
    const PERIPHERY_NODES& block = m_periphery[x];
    for (int i = 0; i < PERIPHERY_PORTS; ++i) {
        link_chain(edges, block.out_chains[i]);
        link_chain(edges, block.in_chains[i]);
    }
    for (int i = 0; i < PERIPHERY_PORTS; ++i) {
        edges.add(block.out_ports[i], block.out_chains[i].front(), DYGR_GRAPH_TYPE_PERIPHERY);
        enter_fabric(edges, block.out_chains[i].back(), x, 1, NORTH, i);
        leave_fabric(edges, block.in_chains[i].front(), x, 1, SOUTH, x + i, false);
        edges.add(block.in_chains[i].back(), block.in_ports[i], DYGR_GRAPH_TYPE_PERIPHERY);
    }
}

// ---- Sites ----------------------------------------------------------------------------------

void DDB_DIE_GENERATOR::add_sites() {
    create_by_tile<DYGR_SITE_SINK>(m_place, [&](int x, int y, DYGR_SITE_SINK& sites) { add_tile_sites(x, y, sites); });
    add_clock_gate_sites();
    add_clock_buffer_sites();
}

void DDB_DIE_GENERATOR::add_tile_sites(int x, int y, DYGR_SITE_SINK& sites) {
    const TILE& t = tile(x, y);
    switch (t.kind) {
        case DYGR_TILE_KIND::LAB:
        case DYGR_TILE_KIND::MLAB: add_lab_sites(x, y, t, sites); break;
        case DYGR_TILE_KIND::DSP: add_dsp_sites(x, y, t, sites); break;
        case DYGR_TILE_KIND::RAM: add_ram_sites(x, y, t, sites); break;
        case DYGR_TILE_KIND::NOC: add_noc_sites(x, y, t, sites); break;
        case DYGR_TILE_KIND::IO: add_io_sites(x, y, sites); break;
        case DYGR_TILE_KIND::PERIPHERY: add_periphery_sites(x, y, sites); break;
        case DYGR_TILE_KIND::EMPTY: break;
    }
}

// ALM a holds LCELLs at z 6a and 6a+3, each followed by its two registers. LCELL c = z / 3 drives
// the LAB outputs 94 + 2c ("combout") and 94 + 2c + 1 ("combout1"); the register at z drives the
// output at position 2c + z % 3 - 1 of the family's register window.
void DDB_DIE_GENERATOR::add_lab_sites(int x, int y, const TILE& t, DYGR_SITE_SINK& sites) const {
    const int region = sector_of(x, y);
    const int ff_pins = t.pins + LCELLS_PER_LAB * LCELL_INPUTS;
    for (int z = 0; z < ALMS_PER_LAB * ALE_SIZE; ++z) {
        const int c = z / 3;
        if (z % 3 == 0) {
            sites.site(DEV_ELEMENT_LCELL_COMB, x, y, z, region);
            static constexpr const char* INPUTS[LCELL_INPUTS] = {"dataa", "datab", "datac", "datad"};
            for (int i = 0; i < LCELL_INPUTS; ++i) sites.port(INPUTS[i], BLC_PORT_TYPE_INPUT, t.pins + c * LCELL_INPUTS + i);
            sites.port("combout", BLC_PORT_TYPE_OUTPUT, lab_output(t, LAB_OUTPUT_FIRST + 2 * c));
            sites.port("combout1", BLC_PORT_TYPE_OUTPUT, lab_output(t, LAB_OUTPUT_FIRST + 2 * c + 1));
        } else {
            const int n = z % 3 - 1;
            sites.site(DEV_ELEMENT_FF, x, y, z, region);
            sites.port("d", BLC_PORT_TYPE_INPUT, ff_pins + 2 * c + n);
            sites.port("clk", BLC_PORT_TYPE_INPUT, t.pmux + n);
            sites.port("q", BLC_PORT_TYPE_OUTPUT, lab_output(t, register_output_first(m_spec.base_family) + register_output_position(z)));
        }
    }
    if (t.kind != DYGR_TILE_KIND::MLAB) return;
    for (int a = 0; a < ALMS_PER_LAB; ++a) {
        sites.site(DEV_ELEMENT_LUTRAM, x, y, LUTRAM_Z_FIRST + a, region);
        sites.port("datain", BLC_PORT_TYPE_INPUT, ff_pins + 4 * a);
        for (int i = 0; i < LCELL_INPUTS; ++i) sites.indexed_port("waddr", i, BLC_PORT_TYPE_INPUT, t.pins + 2 * a * LCELL_INPUTS + i);
        sites.port("clk", BLC_PORT_TYPE_INPUT, t.pmux);
        sites.port("we", BLC_PORT_TYPE_INPUT, ff_pins + 4 * a + 1);
        sites.port("dataout", BLC_PORT_TYPE_OUTPUT, lab_output(t, LAB_OUTPUT_FIRST + 4 * a));
    }
}

// One DSP location per block: one site at sub-location 0 spanning the block's rows, with the
// pins of both multipliers (multiplier 1's named as the second half of a merged MAC).
void DDB_DIE_GENERATOR::add_dsp_sites(int x, int y, const TILE& t, DYGR_SITE_SINK& sites) const {
    if (!t.dsp_block_start) return;
    static constexpr const char* OPERAND_X[DSP_MULTIPLIERS] = {"ax", "bx"};
    static constexpr const char* OPERAND_Y[DSP_MULTIPLIERS] = {"ay", "by"};
    static constexpr const char* RESULT[DSP_MULTIPLIERS] = {"result", "resultb"};
    static constexpr const char* CHAIN_IN[DSP_MULTIPLIERS] = {"chainin", "chainin1"};
    static constexpr const char* CHAIN_OUT[DSP_MULTIPLIERS] = {"chainout", "chainout1"};
    sites.site(DEV_ELEMENT_DSP, x, y, 0, sector_of(x, y), DSP_HEIGHT);
    for (int m = 0; m < DSP_MULTIPLIERS; ++m) {
        for (int i = 0; i < DSP_INPUTS_PER_MULTIPLIER; ++i)
            sites.indexed_port(i < DSP_OPERAND_PINS ? OPERAND_X[m] : OPERAND_Y[m], i % DSP_OPERAND_PINS, BLC_PORT_TYPE_INPUT,
                               t.pins + m * DSP_INPUTS_PER_MULTIPLIER + i);
        for (int r = 0; r < DSP_OUTPUTS_PER_MULTIPLIER; ++r)
            sites.indexed_port(RESULT[m], r, BLC_PORT_TYPE_OUTPUT, t.outputs + m * DSP_OUTPUTS_PER_MULTIPLIER + r);
        if (t.chain_in >= 0) sites.port(CHAIN_IN[m], BLC_PORT_TYPE_INPUT, t.chain_in + m);
        sites.port(CHAIN_OUT[m], BLC_PORT_TYPE_OUTPUT, t.outputs + t.output_count + m);
    }
    sites.port("clk", BLC_PORT_TYPE_INPUT, t.pmux);
}

void DDB_DIE_GENERATOR::add_ram_sites(int x, int y, const TILE& t, DYGR_SITE_SINK& sites) const {
    sites.site(DEV_ELEMENT_RAM, x, y, 0, sector_of(x, y));
    for (int i = 0; i < 4; ++i) {
        sites.indexed_port("addr", i, BLC_PORT_TYPE_INPUT, t.pins + i);
        sites.indexed_port("datain", i, BLC_PORT_TYPE_INPUT, t.pins + 4 + i);
        sites.indexed_port("dataout", i, BLC_PORT_TYPE_OUTPUT, t.outputs + i);
    }
    sites.port("we", BLC_PORT_TYPE_INPUT, t.pins + 8);
    sites.port("re", BLC_PORT_TYPE_INPUT, t.pins + 9);
    sites.port("clk", BLC_PORT_TYPE_INPUT, t.pmux);
}

void DDB_DIE_GENERATOR::add_noc_sites(int x, int y, const TILE& t, DYGR_SITE_SINK& sites) const {
    sites.site(DEV_ELEMENT_NOC_INIU, x, y, 0, sector_of(x, y));
    for (int q = 0; q < NOC_INPUT_PINS; ++q) sites.indexed_port("din", q, BLC_PORT_TYPE_INPUT, t.pins + q);
    for (int k = 0; k < NOC_DRIVERS; ++k) sites.indexed_port("dout", k, BLC_PORT_TYPE_OUTPUT, t.outputs + k);
    sites.port("clk", BLC_PORT_TYPE_INPUT, t.pmux);
}

// Two pads per tile; the blocks of pad p share an I/O clock lane (attribute 162) of their own,
// whose pmux clocks the pad's registers.
void DDB_DIE_GENERATOR::add_io_sites(int x, int y, DYGR_SITE_SINK& sites) {
    const size_t t = size_t(y) * m_width + x;
    DEV_GID pad_gids[PADS_PER_IO_TILE];
    std::vector<DEV_GID> lane_sites[PADS_PER_IO_TILE];
    for (int p = 0; p < PADS_PER_IO_TILE; ++p) {
        const IO_PAD_NODES& pad = m_io_pads[t * PADS_PER_IO_TILE + p];
        const int lane = sector_of(x, y) + p * sector_count();
        const int z = p * IO_SUBLOCATIONS_PER_PAD;
        std::vector<DEV_GID>& lane_gids = lane_sites[p];
        pad_gids[p] = sites.site(DEV_ELEMENT_IO_PAD, x, y, z, lane);
        // The pad's I/O sites at z + 1 ..., each with one port: outputs on the input chain,
        // inputs on the output chain.
        static constexpr struct {
            DEV_ELEMENT_ENUM kind;
            const char* port;
            BLC_PORT_TYPE type;
        } LANE[] = {{DEV_ELEMENT_IO_IBUF, "o", BLC_PORT_TYPE_OUTPUT},     {DEV_ELEMENT_IO_OBUF, "i", BLC_PORT_TYPE_INPUT},
                    {DEV_ELEMENT_IO_IREG, "q", BLC_PORT_TYPE_OUTPUT},     {DEV_ELEMENT_IO_OREG, "d", BLC_PORT_TYPE_INPUT},
                    {DEV_ELEMENT_IO_IN_DELAY, "o", BLC_PORT_TYPE_OUTPUT}, {DEV_ELEMENT_IO_OUT_DELAY, "i", BLC_PORT_TYPE_INPUT}};
        for (int k = 0; k < int(std::size(LANE)); ++k) {
            lane_gids.push_back(sites.site(LANE[k].kind, x, y, z + 1 + k, lane));
            sites.port(LANE[k].port, LANE[k].type,
                       int32_t(LANE[k].type == BLC_PORT_TYPE_OUTPUT ? pad.in_chain.front() : pad.out_chain.back()));
            // The pad's registers take their clock from its lane's pmux.
            if (LANE[k].kind == DEV_ELEMENT_IO_IREG || LANE[k].kind == DEV_ELEMENT_IO_OREG)
                sites.port("clk", BLC_PORT_TYPE_INPUT, int32_t(pad.clock_lane));
        }
        if (m_spec.has_clk_delay_ctrl) lane_gids.push_back(sites.site(DEV_ELEMENT_CLK_DELAY_CTRL, x, y, z + 7, lane));
    }
    if (sites.writes())
        for (int p = 0; p < PADS_PER_IO_TILE; ++p)
            m_pads[(size_t(y) * 2 + (x != 0)) * PADS_PER_IO_TILE + p] = {pad_gids[p],     x, y, p, x == 0, x == m_width - 1,
                                                                       pad_gids[1 - p], std::move(lane_sites[p])};
    if (m_pll_refclk[t] >= 0) {
        sites.site(DEV_ELEMENT_PLL, x, y, PLL_Z, sector_of(x, y));
        sites.port("refclk", BLC_PORT_TYPE_INPUT, m_pll_refclk[t]);
        for (int k = 0; k < PLL_OUTPUTS; ++k) sites.indexed_port("clkout", k, BLC_PORT_TYPE_OUTPUT, m_pll_outputs[t] + k);
    }
}

void DDB_DIE_GENERATOR::add_periphery_sites(int x, int y, DYGR_SITE_SINK& sites) const {
    const PERIPHERY_NODES& block = m_periphery[x];
    if (!block.has_block) return;
    sites.site((x / 3) % 2 == 0 ? DEV_ELEMENT_UIB : DEV_ELEMENT_ESRAM, x, y, 0, sector_of(x, y));
    for (int i = 0; i < PERIPHERY_PORTS; ++i) {
        sites.indexed_port("dout", i, BLC_PORT_TYPE_OUTPUT, int32_t(block.out_ports[i]));
        sites.indexed_port("din", i, BLC_PORT_TYPE_INPUT, int32_t(block.in_ports[i]));
    }
}

// Each sector with a LAB gets a clock gate per spine in its first LAB: a gate takes any global through an
// input of its own and drives one of the sector's spines; its enable comes from four of the short
// wires that end at or pass the tile, each gate's own.
void DDB_DIE_GENERATOR::add_clock_gate_sites() {
    for (int sector = 0; sector < sector_count(); ++sector) {
        const int sx = sector % m_sectors_x, sy = sector / m_sectors_x;
        bool placed = false;
        for (int y = sy * SECTOR_ROWS; y < std::min(m_height, (sy + 1) * SECTOR_ROWS) && !placed; ++y) {
            for (int x = sx * SECTOR_COLS; x < std::min(m_width, (sx + 1) * SECTOR_COLS) && !placed; ++x) {
                if (tile(x, y).kind != DYGR_TILE_KIND::LAB) continue;
                for (int j = 0; j < SPINES_PER_SECTOR; ++j) {
                    site(DEV_ELEMENT_SCLK_GATE, x, y, CLOCK_GATE_Z_FIRST + j, sector);
                    const uint32_t input = element(DEV_ELEMENT_BLOCK_INPUT, x, y, CLOCK_GATE_Z_FIRST + j);
                    for (uint32_t global : m_gclks) edge(global, input, DYGR_GRAPH_TYPE_CLOCK);
                    port("inclk", BLC_PORT_TYPE_INPUT, int32_t(input));
                    port("outclk", BLC_PORT_TYPE_OUTPUT, int32_t(m_spines[size_t(sector) * SPINES_PER_SECTOR + j]));
                    const uint32_t enable = element(DEV_ELEMENT_BLOCK_INPUT, x, y, CLOCK_GATE_ENABLE_FIRST + j);
                    std::vector<uint32_t> wires = tile(x, y).arriving;
                    wires.insert(wires.end(), tile(x, y).passing.begin(), tile(x, y).passing.end());
                    for (size_t k = 0; k < std::min<size_t>(4, wires.size()); ++k)
                        edge(wires[(size_t(j) + k * SPINES_PER_SECTOR) % wires.size()], enable, DYGR_GRAPH_TYPE_CRF);
                    port("ena", BLC_PORT_TYPE_INPUT, int32_t(enable));
                }
                placed = true;
            }
        }
    }
}

// One clock buffer per global, in the die's centre tile: it takes its own input and drives its global.
void DDB_DIE_GENERATOR::add_clock_buffer_sites() {
    const int cx = m_width / 2, cy = m_height / 2;
    for (int k = 0; k < GCLKS; ++k) {
        site(DEV_ELEMENT_CLK_BUFFER, cx, cy, CLOCK_BUFFER_Z_FIRST + k, sector_of(cx, cy));
        port("inclk", BLC_PORT_TYPE_INPUT, int32_t(m_clock_buffer_inputs[size_t(k)]));
        port("outclk", BLC_PORT_TYPE_OUTPUT, int32_t(m_gclks[size_t(k)]));
    }
}
