#include "ddb/ddb_dygr_generator_state.h"

#include "ddb/ddb_dev_fanout_limits.h"

#include <algorithm>
#include <stdexcept>

using namespace DYGR_LAYOUT;

namespace {

constexpr int DX[DIRECTIONS] = {1, -1, 0, 0};  // E, W, N, S
constexpr int DY[DIRECTIONS] = {0, 0, 1, -1};

bool is_horizontal(int direction) { return direction < 2; }

// Room reserved so that the lists of elements, sites and ports never grow while they fill: per
// tile of the die (above what any die holds on average: LAB tiles hold the most, about 280
// elements, 70 sites and 310 ports) plus a margin for the clock network of small dies.
constexpr size_t ELEMENTS_PER_TILE = 256;
constexpr size_t SITES_PER_TILE = 56;
constexpr size_t PORTS_PER_TILE = 240;
constexpr size_t RESERVE_MARGIN = 4096;
// Edges added one by one: the clock network's, per tile.
constexpr size_t CLOCK_EDGES_PER_TILE = 24;

}  // namespace

DDB_GENERATED_DIE ddb_generate_die(const DDB_DIE_SPEC& spec) {
    if (spec.width < 4 || spec.height < 4 || spec.width > 4096 || spec.height > 4096)
        throw std::invalid_argument("die size out of range: " + std::to_string(spec.width) + " x " +
                                    std::to_string(spec.height));
    return DDB_DIE_GENERATOR(spec).generate();
}

DDB_DIE_GENERATOR::DDB_DIE_GENERATOR(const DDB_DIE_SPEC& spec)
    : m_spec(spec),
      m_width(spec.width),
      m_height(spec.height),
      m_sectors_x((spec.width + SECTOR_COLS - 1) / SECTOR_COLS),
      m_sectors_y((spec.height + SECTOR_ROWS - 1) / SECTOR_ROWS),
      m_tiles(size_t(spec.width) * spec.height),
      m_kind_present(DEV_ELEMENT_GENERIC),
      m_io_pads(size_t(spec.width) * spec.height * PADS_PER_IO_TILE),
      m_periphery(spec.width),
      m_pll_refclk(size_t(spec.width) * spec.height, -1),
      m_pll_outputs(size_t(spec.width) * spec.height, -1),
      m_place(spec.width, spec.height),
      m_pads(size_t(spec.height) * 2 * PADS_PER_IO_TILE),
      m_lab_edges(make_lab_edges(spec.base_family)) {}

DDB_GENERATED_DIE DDB_DIE_GENERATOR::generate() {
    const size_t tiles = m_tiles.size();
    m_graph.reserve(RESERVE_MARGIN + tiles * ELEMENTS_PER_TILE, 0);
    m_place.reserve(RESERVE_MARGIN + tiles * SITES_PER_TILE, RESERVE_MARGIN + tiles * PORTS_PER_TILE);
    classify_tiles();
    create_by_tile<DYGR_NODE_SINK>(m_graph, [&](int x, int y, DYGR_NODE_SINK& nodes) { create_tile_elements(x, y, nodes); });
    link_wires();
    connect_fabric();
    connect_blocks();
    m_graph.reserve(0, RESERVE_MARGIN + tiles * CLOCK_EDGES_PER_TILE);
    create_clock_network();
    add_sites();
    add_clock_regions();
    create_lab_clock_lines();

    std::vector<DYGR_TILE_KIND> tile_kinds;
    tile_kinds.reserve(m_tiles.size());
    for (const TILE& t : m_tiles) tile_kinds.push_back(t.kind);
    std::unique_ptr<DYGR_PLACE_INFO> place_info = m_place.build();
    std::vector<DEV_GID> blacklist = pick_blacklist(*place_info);
    auto descs = describe_elements();
    auto route_info = std::make_unique<DYGR_ROUTE_INFO>(m_graph.build(), place_info.get(), m_spec.base_family,
                                                        std::move(tile_kinds));
    DDB_GENERATED_DIE result;
    result.die = std::make_unique<DYGR_DIE_INFO>(std::move(place_info), std::move(route_info), descs,
                                                 std::move(blacklist));
    result.element_descs = std::move(descs);
    std::erase_if(m_pads, [](const DDB_PAD_RECORD& pad) { return pad.gid == DEV_ILLEGAL_GLOBAL_ID; });
    result.pads = std::move(m_pads);
    return result;
}

int DDB_DIE_GENERATOR::sector_of(int x, int y) const { return (y / SECTOR_ROWS) * m_sectors_x + x / SECTOR_COLS; }

uint32_t DDB_DIE_GENERATOR::hash(uint32_t value) const {
    uint64_t z = (uint64_t(m_spec.seed) << 32 | value) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return uint32_t(z ^ (z >> 31));
}

DDB_DIE_GENERATOR::INDEX_RANGE DDB_DIE_GENERATOR::lab_outputs(const TILE& t) const {
    if (t.lab_re < 0) return {0, 0};
    if (t.kind == DYGR_TILE_KIND::NOC) return {NOC_DRIVER_FIRST, NOC_DRIVER_FIRST + NOC_DRIVERS};
    return {lab_output_first(m_spec.base_family), LAB_OUTPUT_END};
}

int32_t DDB_DIE_GENERATOR::lab_output(const TILE& t, int index) const {
    const INDEX_RANGE outputs = lab_outputs(t);
    if (index < outputs.first || index >= outputs.end) return -1;
    return t.kind == DYGR_TILE_KIND::NOC ? t.lab_re + index : t.lab_re + LEIMS + (index - outputs.first);
}

std::vector<uint32_t> DDB_DIE_GENERATOR::fabric_sinks(const TILE& t) const {
    std::vector<uint32_t> sinks;
    if (leim(t, 0) >= 0) {
        for (int i = 0; i < LEIMS; ++i) sinks.push_back(uint32_t(leim(t, i)));
    } else {
        for (int i = 0; i < t.pin_count; ++i) sinks.push_back(uint32_t(t.pins + i));
    }
    return sinks;
}

// A LAB leaves through its registers' outputs, a NoC tile through its drivers.
std::vector<uint32_t> DDB_DIE_GENERATOR::fabric_sources(const TILE& t) const {
    std::vector<uint32_t> sources;
    if (t.lab_re >= 0) {
        const int first = t.kind == DYGR_TILE_KIND::NOC ? NOC_DRIVER_FIRST : register_output_first(m_spec.base_family);
        for (int d = 0; d < LAB_OUTPUTS; ++d) sources.push_back(uint32_t(lab_output(t, first + d)));
    } else {
        for (int i = 0; i < t.output_count; ++i) sources.push_back(uint32_t(t.outputs + i));
    }
    return sources;
}

void DDB_DIE_GENERATOR::classify_tiles() {
    const int top = m_height - 1;
    const int dsp_top = m_spec.has_noc ? top - 1 : top;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            TILE& t = tile(x, y);
            if (x == 0 || x == m_width - 1) {
                t.kind = y >= 1 && y <= m_height - 2 ? DYGR_TILE_KIND::IO : DYGR_TILE_KIND::EMPTY;
            } else if (y == 0) {
                t.kind = DYGR_TILE_KIND::PERIPHERY;
            } else if (m_spec.has_noc && y == top && x % 3 == 1) {
                t.kind = DYGR_TILE_KIND::NOC;
            } else {
                switch ((x - 1) % 6) {
                    case 1: t.kind = DYGR_TILE_KIND::MLAB; break;
                    case 3: t.kind = DYGR_TILE_KIND::DSP; break;
                    case 5: t.kind = DYGR_TILE_KIND::RAM; break;
                    default: t.kind = DYGR_TILE_KIND::LAB; break;
                }
            }
        }
    }
    // DSP blocks are two rows tall; a DSP-column tile that no block covers becomes a LAB.
    for (int x = 1; x <= m_width - 2; ++x) {
        for (int y = 1; y <= m_height - 1; ++y) {
            TILE& t = tile(x, y);
            if (t.kind != DYGR_TILE_KIND::DSP) continue;
            const bool starts = (y - 1) % DSP_HEIGHT == 0 && y + 1 <= dsp_top;
            const bool covered = (y - 1) % DSP_HEIGHT == 1 && y <= dsp_top;
            t.dsp_block_start = starts;
            if (!starts && !covered) t.kind = DYGR_TILE_KIND::LAB;
        }
    }
}

void DDB_DIE_GENERATOR::create_tile_elements(int x, int y, DYGR_NODE_SINK& nodes) {
    if (is_fabric(x, y)) {
        create_wires(x, y, nodes);
        TILE& t = tile(x, y);
        t.pmux = int32_t(nodes.add(DEV_ELEMENT_PMUX, x, y, 0));
        nodes.add(DEV_ELEMENT_PMUX, x, y, 1);
        create_block_elements(x, y, nodes);
    } else if (tile(x, y).kind == DYGR_TILE_KIND::IO) {
        create_io_elements(x, y, nodes);
    } else if (tile(x, y).kind == DYGR_TILE_KIND::PERIPHERY) {
        create_periphery_elements(x, y, nodes);
    }
}

DDB_DIE_GENERATOR::WIRE DDB_DIE_GENERATOR::wire_from(int x, int y, int index) const {
    const int direction = index / WIRE_SLOTS_PER_DIRECTION, slot = index % WIRE_SLOTS_PER_DIRECTION;
    const int length = slot < SHORT_TRACKS ? SHORT_LENGTH : LONG_LENGTH;
    return {uint32_t(tile(x, y).wires[index]), x, y, direction, slot, std::clamp(x + DX[direction] * length, 1, m_width - 2),
            std::clamp(y + DY[direction] * length, 1, m_height - 1)};
}

void DDB_DIE_GENERATOR::create_wires(int x, int y, DYGR_NODE_SINK& nodes) {
    for (int direction = 0; direction < DIRECTIONS; ++direction) {
        for (int slot = 0; slot < SHORT_TRACKS + LONG_TRACKS; ++slot) {
            const int index = direction * WIRE_SLOTS_PER_DIRECTION + slot;
            const WIRE wire = wire_from(x, y, index);
            if (wire.end_x == x && wire.end_y == y) continue;
            const DEV_ELEMENT_ENUM kind = slot < SHORT_TRACKS ? DEV_ELEMENT_WIRE_SHORT : DEV_ELEMENT_WIRE_LONG;
            tile(x, y).wires[index] = int32_t(nodes.add(kind, x, y, index));
        }
    }
}

// Each tile lists the wires that end at it (the short ones also apart) and the short wires whose
// middle it is, by node id.
void DDB_DIE_GENERATOR::link_wires() {
    for (int y = 0; y < m_height; ++y)
        for_each_wire_of_row(y, [&](const WIRE& wire) {
            TILE& end = tile(wire.end_x, wire.end_y);
            end.incoming.push_back(wire.node);
            if (wire.slot < SHORT_TRACKS) end.arriving.push_back(wire.node);
            const int mid_x = wire.x + DX[wire.direction], mid_y = wire.y + DY[wire.direction];
            if (wire.slot < SHORT_TRACKS && (mid_x != wire.end_x || mid_y != wire.end_y) && is_fabric(mid_x, mid_y))
                tile(mid_x, mid_y).passing.push_back(wire.node);
        });
}

void DDB_DIE_GENERATOR::connect_fabric() {
    connect_rows(0, m_height, [this](DYGR_EDGE_LIST& edges, int y) {
        for_each_wire_of_row(y, [&](const WIRE& wire) { connect_wire(edges, wire); });
    });
    connect_rows(1, m_height, [this](DYGR_EDGE_LIST& edges, int y) {
        for (int x = 1; x <= m_width - 2; ++x) connect_tile_drivers(edges, x, y);
    });
}

void DDB_DIE_GENERATOR::connect_wire(DYGR_EDGE_LIST& edges, const WIRE& wire) const {
    const auto [node, x, y, direction, slot, end_x, end_y] = wire;
    const TILE& end = tile(end_x, end_y);
    auto to_wire = [&](int d, int s) {
        const int32_t target = end.wires[d * WIRE_SLOTS_PER_DIRECTION + s];
        if (target >= 0) edges.add(node, uint32_t(target), DYGR_GRAPH_TYPE_CRF);
    };
    to_wire(direction, slot);  // continuation
    // A short wire turns onto the next track: the tracks and tiles a wire reaches then mix
    // (x + y + track keeps its parity along continuations and taps), so that a wire next to a
    // net's source is reached locally, not only round the edge of the die.
    const int turn_slot = slot < SHORT_TRACKS ? (slot + 1) % SHORT_TRACKS : slot;
    for (int turn : is_horizontal(direction) ? std::array{2, 3} : std::array{0, 1}) to_wire(turn, turn_slot);
    if (slot < SHORT_TRACKS) {
        to_wire(direction, SHORT_TRACKS + slot % LONG_TRACKS);
        const int mid_x = x + DX[direction], mid_y = y + DY[direction];
        if ((mid_x != end_x || mid_y != end_y) && is_fabric(mid_x, mid_y)) {
            // A tap at the middle onto the neighbouring track: without it wires of even length
            // would only reach tiles of one coordinate parity, and each track only its own kind.
            const int32_t tap = tile(mid_x, mid_y).wires[direction * WIRE_SLOTS_PER_DIRECTION + (slot + 1) % SHORT_TRACKS];
            if (tap >= 0) edges.add(node, uint32_t(tap), DYGR_GRAPH_TYPE_CRF);
        }
    } else {
        to_wire(direction, slot - SHORT_TRACKS);
        to_wire(direction, slot - SHORT_TRACKS + 2);
    }
}

// LAB outputs (and NoC drivers) feed the wires of their tile; LEIMs feed the cell inputs.
void DDB_DIE_GENERATOR::connect_tile_drivers(DYGR_EDGE_LIST& edges, int x, int y) const {
    const TILE& t = tile(x, y);
    if (t.kind != DYGR_TILE_KIND::LAB && t.kind != DYGR_TILE_KIND::MLAB && t.kind != DYGR_TILE_KIND::NOC) return;
    const INDEX_RANGE outputs = lab_outputs(t);
    for (int index = outputs.first; index < outputs.end; ++index) {
        const int k = index - outputs.first;
        const uint32_t out = uint32_t(lab_output(t, index));
        // Short wires of three directions, so that one leaves the tile even in a corner of the die.
        for (int32_t wire : {t.wires[(k % 4) * WIRE_SLOTS_PER_DIRECTION + (k / 4) % SHORT_TRACKS],
                             t.wires[((k + 1) % 4) * WIRE_SLOTS_PER_DIRECTION + (k / 8) % SHORT_TRACKS],
                             t.wires[((k + 2) % 4) * WIRE_SLOTS_PER_DIRECTION + (k / 12) % SHORT_TRACKS],
                             t.wires[(k % 4) * WIRE_SLOTS_PER_DIRECTION + SHORT_TRACKS + (k / 4) % LONG_TRACKS]})
            if (wire >= 0) edges.add(out, uint32_t(wire), DYGR_GRAPH_TYPE_CRF);
        if (t.feedback >= 0) {
            edges.add(out, uint32_t(t.feedback + k % FEEDBACK_LINES), DYGR_GRAPH_TYPE_CRF);
            edges.add(out, uint32_t(leim(t, k * 2)), DYGR_GRAPH_TYPE_CRF, true);
        }
    }
    // The short wires ending at the tile feed its LEIMs in turn, so every LEIM is reached from the
    // fabric, also in the corners of the die where wires arrive from two directions only; so do
    // the short wires passing the tile's middle, so that a neighbouring LAB is one wire away. The
    // turn steps once more every twenty LEIMs, so the four LEIMs of a cell pin (p, p+20, p+40,
    // p+60) hang on different wires. Each LEIM takes two wires of either kind, half the list
    // apart: with one, the few wires that reach a pin were often all taken by nets passing by.
    const auto feed_leims = [&](const std::vector<uint32_t>& feeders) {
        if (feeders.empty()) return;
        const size_t n = feeders.size();
        for (int i = 0; i < LEIMS; ++i) {
            const size_t first = size_t(i + i / LCELLS_PER_LAB) % n, second = (first + n / 2) % n;
            edges.add(feeders[first], uint32_t(leim(t, i)), DYGR_GRAPH_TYPE_CRF);
            if (second != first) edges.add(feeders[second], uint32_t(leim(t, i)), DYGR_GRAPH_TYPE_CRF);
        }
    };
    feed_leims(t.arriving);
    feed_leims(t.passing);
    if (t.kind == DYGR_TILE_KIND::NOC) return;  // NoC pins are wired with the NoC site
    const uint32_t firsts[] = {uint32_t(t.feedback), uint32_t(t.lab_re), uint32_t(t.pins)};
    for (const LAB_EDGE& e : m_lab_edges) edges.add(firsts[e.from_first] + e.from, firsts[e.to_first] + e.to, DYGR_GRAPH_TYPE_CRF);
}

std::vector<DDB_DIE_GENERATOR::LAB_EDGE> DDB_DIE_GENERATOR::make_lab_edges(int base_family) {
    std::vector<LAB_EDGE> edges;
    const auto add = [&](LAB_EDGE::FIRST from_first, int from, LAB_EDGE::FIRST to_first, int to) {
        edges.push_back({from_first, to_first, uint16_t(from), uint16_t(to)});
    };
    for (int f = 0; f < FEEDBACK_LINES; ++f)
        for (int j = 0; j < 4; ++j) add(LAB_EDGE::FEEDBACK, f, LAB_EDGE::LEIM, (f * 20 + j * 5) % LEIMS);
    // Each cell pin takes one of eight LEIMs and each register pin one of four, so that the nets
    // entering a LAB find their way to the pins they feed.
    for (int p = 0; p < LCELLS_PER_LAB * LCELL_INPUTS; ++p)
        for (int j = 0; j < 8; ++j) add(LAB_EDGE::LEIM, (p + 10 * j) % LEIMS, LAB_EDGE::PIN, p);
    const auto register_pin = [](int f) { return LCELLS_PER_LAB * LCELL_INPUTS + f; };
    const auto register_leim = [](int f, int j) { return 2 * f + 20 * j + j % 2; };
    for (int f = 0; f < FFS_PER_LAB; ++f)
        for (int j = 0; j < 4; ++j) add(LAB_EDGE::LEIM, register_leim(f, j) % LEIMS, LAB_EDGE::PIN, register_pin(f));
    // A core register of a periphery transfer enters through the LEIM the family's transfer table
    // names for its sub-location; that LEIM feeds the register's data pin directly.
    for (int s = 0; s < LEIMS; ++s) {
        const int z = transfer_register_of_leim(base_family, s);
        if (z < 0) continue;
        const int f = register_output_position(z);
        bool wired = false;
        for (int j = 0; j < 4; ++j) wired |= register_leim(f, j) == s;
        if (!wired) add(LAB_EDGE::LEIM, s, LAB_EDGE::PIN, register_pin(f));
    }
    return edges;
}

// Globals fed by the PLLs and the clock pads, each with a clock buffer in the die's centre tile;
// two spines per sector, each with a row clock in every fabric row of its sector; and the pmuxes of
// every fabric tile, which clock the registers of their tile and its zipi sites, and of the I/O
// lanes beside the sectors at the die's sides.
void DDB_DIE_GENERATOR::create_clock_network() {
    const int cx = m_width / 2, cy = m_height / 2;
    auto row_center = [&](int row) { return std::clamp(row * SECTOR_ROWS + SECTOR_ROWS / 2, 1, m_height - 2); };

    for (int k = 0; k < GCLKS; ++k) m_gclks.push_back(element(DEV_ELEMENT_GCLK, cx, cy, k));
    const uint32_t iclk = element(DEV_ELEMENT_ICLK, cx, cy, 0);
    // A clock buffer's input (indexed like its site) takes any PLL output, the clock pad of either
    // PLL's I/O tile, the fabric wires that reach the centre tile, or another buffer's global.
    for (int k = 0; k < GCLKS; ++k)
        m_clock_buffer_inputs.push_back(element(DEV_ELEMENT_BLOCK_INPUT, cx, cy, CLOCK_BUFFER_Z_FIRST + k));
    std::vector<uint32_t> buffer_feeds = tile(cx, cy).arriving;
    buffer_feeds.insert(buffer_feeds.end(), tile(cx, cy).passing.begin(), tile(cx, cy).passing.end());
    for (uint32_t wire : buffer_feeds)
        for (uint32_t input : m_clock_buffer_inputs) edge(wire, input, DYGR_GRAPH_TYPE_CRF);
    // Each global also reaches the other clock buffers' inputs: buffers can be cascaded on the clock
    // network.
    for (int k = 0; k < GCLKS; ++k)
        for (int j = 0; j < GCLKS; ++j)
            if (j != k) edge(m_gclks[size_t(k)], m_clock_buffer_inputs[size_t(j)], DYGR_GRAPH_TYPE_CLOCK);
    for (int side_x : {0, m_width - 1}) {
        const int32_t outputs = m_pll_outputs[size_t(cy) * m_width + side_x];
        if (outputs < 0) continue;
        for (int k = 0; k < PLL_OUTPUTS; ++k) {
            edge(uint32_t(outputs + k), m_gclks[k % GCLKS], DYGR_GRAPH_TYPE_CLOCK);
            for (uint32_t input : m_clock_buffer_inputs) edge(uint32_t(outputs + k), input, DYGR_GRAPH_TYPE_CLOCK);
        }
        if (side_x == 0) edge(uint32_t(outputs), iclk, DYGR_GRAPH_TYPE_CLOCK);
        const uint32_t clock_pad = m_io_pads[(size_t(cy) * m_width + side_x) * PADS_PER_IO_TILE].in_chain.front();
        for (uint32_t input : m_clock_buffer_inputs) edge(clock_pad, input, DYGR_GRAPH_TYPE_CLOCK);
    }
    std::vector<std::vector<uint32_t>> row_globals(m_sectors_y);
    for (int row = 0; row < m_sectors_y; ++row) {
        const int yc = row_center(row);
        for (int j = 0; j < 2; ++j) {
            const uint32_t rclk = element(DEV_ELEMENT_RCLK, 0, yc, row * 2 + j);
            edge(m_io_pads[(size_t(yc) * m_width) * PADS_PER_IO_TILE + j].in_chain.front(), rclk, DYGR_GRAPH_TYPE_CLOCK);
            row_globals[row].push_back(rclk);
        }
        const uint32_t pclk = element(DEV_ELEMENT_PCLK, m_width - 1, yc, row);
        edge(m_io_pads[(size_t(yc) * m_width + m_width - 1) * PADS_PER_IO_TILE].in_chain.front(), pclk,
             DYGR_GRAPH_TYPE_CLOCK);
        row_globals[row].push_back(pclk);
    }

    m_spines.assign(size_t(sector_count()) * SPINES_PER_SECTOR, DEV_ILLEGAL_GLOBAL_ID);
    for (int sy = 0; sy < m_sectors_y; ++sy) {
        for (int sx = 0; sx < m_sectors_x; ++sx) {
            const int x0 = std::max(1, sx * SECTOR_COLS), x1 = std::min(m_width - 2, sx * SECTOR_COLS + SECTOR_COLS - 1);
            const int y0 = std::max(1, sy * SECTOR_ROWS), y1 = std::min(m_height - 1, sy * SECTOR_ROWS + SECTOR_ROWS - 1);
            if (x0 > x1 || y0 > y1) continue;  // no fabric in this sector
            const int sector = sy * m_sectors_x + sx;
            std::array<uint32_t, SPINES_PER_SECTOR> spines;
            for (int j = 0; j < SPINES_PER_SECTOR; ++j) {
                spines[j] = element(DEV_ELEMENT_SPINE, (x0 + x1) / 2, (y0 + y1) / 2, sector * SPINES_PER_SECTOR + j);
                m_spines[size_t(sector) * SPINES_PER_SECTOR + j] = spines[j];
                for (uint32_t global : m_gclks) edge(global, spines[j], DYGR_GRAPH_TYPE_CLOCK);
                for (uint32_t global : row_globals[sy]) edge(global, spines[j], DYGR_GRAPH_TYPE_CLOCK);
                edge(iclk, spines[j], DYGR_GRAPH_TYPE_CLOCK);
            }
            for (int y = y0; y <= y1; ++y) {
                for (int j = 0; j < SPINES_PER_SECTOR; ++j) {
                    const uint32_t row_clock = element(DEV_ELEMENT_ROW_CLOCK, x0, y, sector * SPINES_PER_SECTOR + j);
                    edge(spines[j], row_clock, DYGR_GRAPH_TYPE_CLOCK);
                    for (int x = x0; x <= x1; ++x)
                        for (int p = 0; p < PMUXES_PER_TILE; ++p) edge(row_clock, uint32_t(tile(x, y).pmux + p), DYGR_GRAPH_TYPE_CLOCK);
                    // The sectors at the die's sides also clock the I/O lanes of their rows.
                    for (const int io_x : {x0 - 1, x1 + 1})
                        if ((io_x == 0 || io_x == m_width - 1) && tile(io_x, y).kind == DYGR_TILE_KIND::IO)
                            for (int p = 0; p < PADS_PER_IO_TILE; ++p)
                                edge(row_clock, m_io_pads[(size_t(y) * m_width + io_x) * PADS_PER_IO_TILE + p].clock_lane,
                                     DYGR_GRAPH_TYPE_CLOCK);
                }
            }
        }
    }

    connect_rows(1, m_height, [this](DYGR_EDGE_LIST& edges, int y) { connect_pmuxes(edges, y); });
}

// The pmuxes of a row's fabric tiles clock the tile's LEIMs and wires.
void DDB_DIE_GENERATOR::connect_pmuxes(DYGR_EDGE_LIST& edges, int y) const {
    for (int x = 1; x <= m_width - 2; ++x) {
        const TILE& t = tile(x, y);
        for (int j = 0; j < PMUXES_PER_TILE; ++j) {
            const uint32_t pmux = uint32_t(t.pmux + j);
            if (leim(t, 0) >= 0)
                for (int i = j; i < LEIMS; i += PMUXES_PER_TILE) edges.add(pmux, uint32_t(leim(t, i)), DYGR_GRAPH_TYPE_CLOCK);
            for (int slot = j; slot < WIRE_SLOTS; slot += PMUXES_PER_TILE)
                if (t.wires[slot] >= 0) edges.add(pmux, uint32_t(t.wires[slot]), DYGR_GRAPH_TYPE_CLOCK);
        }
    }
}

// On a family-50 die each MLAB tile clocks the zipi sites of its LEIMs through two LAB clock lines
// (line j fed by the tile's pmux j) and the zipi clock select they both feed. Made last, so that
// every other element keeps its id.
void DDB_DIE_GENERATOR::create_lab_clock_lines() {
    if (m_spec.base_family != DEV_FAMILY_HALVIK) return;
    for (int y = 1; y < m_height; ++y) {
        for (int x = 1; x <= m_width - 2; ++x) {
            const TILE& t = tile(x, y);
            if (t.kind != DYGR_TILE_KIND::MLAB || t.pmux < 0 || leim(t, 0) < 0) continue;
            const uint32_t select = element(DEV_ELEMENT_LAB_RE, x, y, LAB_ZIPI_CLOCK_SELECT);
            for (int j = 0; j < LAB_CLOCK_LINES; ++j) {
                const uint32_t line = element(DEV_ELEMENT_LAB_RE, x, y, LAB_CLOCK_LINE_FIRST + j);
                edge(uint32_t(t.pmux + j), line, DYGR_GRAPH_TYPE_CLOCK);
                edge(line, select, DYGR_GRAPH_TYPE_CLOCK);
            }
            for (int i = 0; i < LEIMS; ++i) edge(select, uint32_t(leim(t, i)), DYGR_GRAPH_TYPE_CLOCK);
        }
    }
}

void DDB_DIE_GENERATOR::add_clock_regions() {
    using RT = DYGR_CLOCK_REGION_INFO;
    const int w = m_width - 1, h = m_height - 1;
    m_place.add_clock_region(RT::DIE, {0, 0}, {w, h});
    m_place.add_clock_region(RT::HALF_LEFT_RIGHT, {0, 0}, {w / 2, h});
    m_place.add_clock_region(RT::HALF_LEFT_RIGHT, {w / 2 + 1, 0}, {w, h});
    m_place.add_clock_region(RT::HALF_BOTTOM_TOP, {0, 0}, {w, h / 2});
    m_place.add_clock_region(RT::HALF_BOTTOM_TOP, {0, h / 2 + 1}, {w, h});
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx)
            m_place.add_clock_region(RT::QUADRANT, {qx ? w / 2 + 1 : 0, qy ? h / 2 + 1 : 0}, {qx ? w : w / 2, qy ? h : h / 2});
    m_place.add_clock_region(RT::PERIPHERY, {0, 0}, {w, 0});
    // Two partial-reconfiguration regions in opposite corners of the fabric.
    m_place.add_pr_region({1, 1}, {std::max(1, w / 2 - 1), std::max(1, h / 2 - 1)});
    m_place.add_pr_region({std::min(w - 1, w / 2 + 1), std::min(h - 1, h / 2 + 1)}, {w - 1, h - 1});
    for (int sy = 0; sy < m_sectors_y; ++sy) {
        const int y0 = sy * SECTOR_ROWS, y1 = std::min(h, y0 + SECTOR_ROWS - 1);
        for (int side_x : {0, w}) m_place.add_clock_region(RT::IO_BANK, {side_x, y0}, {side_x, y1});
        m_place.add_clock_region(RT::ROW, {0, y0}, {w, y1});
        for (int sx = 0; sx < m_sectors_x; ++sx) {
            const int x0 = sx * SECTOR_COLS;
            m_place.add_clock_region(RT::SECTOR, {x0, y0}, {std::min(w, x0 + SECTOR_COLS - 1), y1});
        }
    }
}

// A few long wires (and one LAB cell) are forbidden on every die.
std::vector<DEV_GID> DDB_DIE_GENERATOR::pick_blacklist(const DYGR_PLACE_INFO& place) const {
    std::vector<DEV_GID> gids;
    uint32_t first_long = DEV_ILLEGAL_GLOBAL_ID;
    for (int y = 0; y < m_height; ++y)
        for_each_wire_of_row(y, [&](const WIRE& w) {
            if (w.slot < SHORT_TRACKS) return;
            first_long = std::min(first_long, w.node);
            if (hash(w.node) % 400 == 0) gids.push_back(dygr_gid_of_node(w.node));
        });
    if (gids.empty() && first_long != DEV_ILLEGAL_GLOBAL_ID) gids.push_back(dygr_gid_of_node(first_long));
    for (size_t t = m_tiles.size(); t-- > 0;) {
        if (m_tiles[t].kind != DYGR_TILE_KIND::LAB && m_tiles[t].kind != DYGR_TILE_KIND::MLAB) continue;
        gids.push_back(place.get_location_gid(int(t % size_t(m_width)), int(t / size_t(m_width)), 0));  // the last LAB's first cell
        break;
    }
    return gids;
}

std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> DDB_DIE_GENERATOR::describe_elements() const {
    auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
    const auto tiles_where = [&](const auto& has) { return int(std::count_if(m_tiles.begin(), m_tiles.end(), has)); };
    const int dsp_sites = tiles_where([](const TILE& t) { return t.kind == DYGR_TILE_KIND::DSP && t.dsp_block_start; });
    const int ram_sites = tiles_where([](const TILE& t) { return t.kind == DYGR_TILE_KIND::RAM; });
    for (const DEV_ELEMENT_KIND_INFO& row : dev_element_catalogue()) {
        const bool present = m_kind_present[row.kind].load(std::memory_order_relaxed) || row.role == DEV_ELEMENT_ROLE::TIMING_PATH ||
                             (row.kind == DEV_ELEMENT_DSP_VIRTUAL && m_spec.has_virtual_dsp);
        if (!present) continue;
        DEV_ELEMENT_DESC& desc = descs->emplace_back(row.kind);
        if (row.element_class) desc.set_int_data(DEV_ELEMENT_DESC_INT_CLASS, *row.element_class);
        if (row.fanout_limit) desc.set_int_data(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT, *row.fanout_limit);
        dev_add_family_fanout_limits(m_spec.base_family, desc);
        if (row.kind == DEV_ELEMENT_DSP) {
            desc.set_int_data(DEV_ELEMENT_DESC_INT_COUNT, dsp_sites);
            desc.set_int_data(DEV_ELEMENT_DESC_INT_DSP_GROUPS, m_spec.dsp_groups);
        } else if (row.kind == DEV_ELEMENT_DSP_VIRTUAL) {
            desc.set_int_data(DEV_ELEMENT_DESC_INT_COUNT, 0);
            desc.set_int_data(DEV_ELEMENT_DESC_INT_ALT_COUNT, dsp_sites);
        } else if (row.kind == DEV_ELEMENT_RAM) {
            desc.set_int_data(DEV_ELEMENT_DESC_INT_COUNT, ram_sites);
        }
    }
    return descs;
}
