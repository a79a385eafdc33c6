#pragma once
// Working state of the die generator, shared by its two source files: the fabric and clock tree
// (ddb_dygr_generator.cpp) and the sites with their pins and chains (ddb_dygr_generator_sites.cpp).
#include "ddb/ddb_dygr_generator.h"
#include "ddb/ddb_dygr_layout.h"
#include "ddb/ddb_dygr_tile_sinks.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstdint>
#include <vector>

class DDB_DIE_GENERATOR {
public:
    explicit DDB_DIE_GENERATOR(const DDB_DIE_SPEC& spec);
    DDB_GENERATED_DIE generate();

private:
    static constexpr int WIRE_SLOTS = DYGR_LAYOUT::DIRECTIONS * DYGR_LAYOUT::WIRE_SLOTS_PER_DIRECTION;
    // Routing elements of one tile, by node id; -1 where the tile has none.
    struct TILE {
        DYGR_TILE_KIND kind = DYGR_TILE_KIND::EMPTY;
        bool dsp_block_start = false;
        std::array<int32_t, WIRE_SLOTS> wires;
        int32_t lab_re = -1;     // first node of the LAB routing block
        int32_t pins = -1;       // first input pin (cell or block)
        int32_t pin_count = 0;
        int32_t outputs = -1;    // first block output pin (DSP, RAM); first driver site (NoC)
        int32_t output_count = 0;
        int32_t chain_in = -1;   // DSP cascade inputs
        int32_t feedback = -1;
        int32_t pmux = -1;
        std::vector<uint32_t> incoming;  // wires that end here
        std::vector<uint32_t> arriving;  // the short ones among them, in the same order
        std::vector<uint32_t> passing;   // short wires whose middle is here
        TILE() { wires.fill(-1); }
    };
    struct WIRE {
        uint32_t node;
        int x, y, direction, slot, end_x, end_y;
    };
    struct IO_PAD_NODES {
        std::vector<uint32_t> in_chain;
        std::vector<uint32_t> out_chain;
        uint32_t clock_lane = 0;  // the pmux that clocks the pad's I/O registers
    };
    // Ports of a periphery block: core-bound ports (port, then chain to the fabric) and
    // periphery-bound ports (chain from the fabric, then port).
    struct PERIPHERY_NODES {
        bool has_block = false;
        std::array<uint32_t, DYGR_LAYOUT::PERIPHERY_PORTS> out_ports{};
        std::array<uint32_t, DYGR_LAYOUT::PERIPHERY_PORTS> in_ports{};
        std::array<std::vector<uint32_t>, DYGR_LAYOUT::PERIPHERY_PORTS> out_chains;
        std::array<std::vector<uint32_t>, DYGR_LAYOUT::PERIPHERY_PORTS> in_chains;
    };

    // ddb_dygr_generator.cpp
    void classify_tiles();
    void create_tile_elements(int x, int y, DYGR_NODE_SINK& nodes);
    void link_wires();
    WIRE wire_from(int x, int y, int index) const;  // the tile's wire of this index, created or not
    // Runs body(wire) for the wires of row y in the order they were created (by node id).
    template <typename BODY>
    void for_each_wire_of_row(int y, const BODY& body) const {
        for (int x = 0; x < m_width; ++x)
            for (int index = 0; index < WIRE_SLOTS; ++index)
                if (tile(x, y).wires[index] >= 0) body(wire_from(x, y, index));
    }
    void create_wires(int x, int y, DYGR_NODE_SINK& nodes);
    void connect_fabric();
    void connect_wire(DYGR_EDGE_LIST& edges, const WIRE& wire) const;
    void connect_tile_drivers(DYGR_EDGE_LIST& edges, int x, int y) const;
    // An edge from a LAB tile's feedback lines or LEIMs to its LEIMs or pins, as places from the
    // first of each: the same in every LAB tile of a die, so worked out once.
    struct LAB_EDGE {
        enum FIRST : uint8_t { FEEDBACK, LEIM, PIN };  // t.feedback, t.lab_re, t.pins
        FIRST from_first;
        FIRST to_first;
        uint16_t from;
        uint16_t to;
    };
    static std::vector<LAB_EDGE> make_lab_edges(int base_family);
    void create_clock_network();
    void connect_pmuxes(DYGR_EDGE_LIST& edges, int y) const;
    void create_lab_clock_lines();
    void add_clock_regions();
    std::vector<DEV_GID> pick_blacklist(const DYGR_PLACE_INFO& place) const;
    std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> describe_elements() const;

    // ddb_dygr_generator_sites.cpp
    void create_block_elements(int x, int y, DYGR_NODE_SINK& nodes);
    void create_io_elements(int x, int y, DYGR_NODE_SINK& nodes);
    void create_periphery_elements(int x, int y, DYGR_NODE_SINK& nodes);
    void connect_blocks();
    void connect_block_pins(DYGR_EDGE_LIST& edges, int x, int y) const;
    void connect_io(DYGR_EDGE_LIST& edges, int x, int y) const;
    void connect_periphery(DYGR_EDGE_LIST& edges, int x) const;
    void enter_fabric(DYGR_EDGE_LIST& edges, uint32_t from, int x, int y, int direction, int salt) const;
    void leave_fabric(DYGR_EDGE_LIST& edges, uint32_t to, int x, int y, int direction, int salt, bool short_wires_only) const;
    std::vector<uint32_t> chain(DYGR_NODE_SINK& nodes, DEV_ELEMENT_ENUM kind, int x, int y, int& index, int hops);
    void link_chain(DYGR_EDGE_LIST& edges, const std::vector<uint32_t>& hops) const;
    void add_sites();
    void add_tile_sites(int x, int y, DYGR_SITE_SINK& sites);
    void add_lab_sites(int x, int y, const TILE& tile, DYGR_SITE_SINK& sites) const;
    void add_dsp_sites(int x, int y, const TILE& tile, DYGR_SITE_SINK& sites) const;
    void add_ram_sites(int x, int y, const TILE& tile, DYGR_SITE_SINK& sites) const;
    void add_noc_sites(int x, int y, const TILE& tile, DYGR_SITE_SINK& sites) const;
    void add_io_sites(int x, int y, DYGR_SITE_SINK& sites);
    void add_periphery_sites(int x, int y, DYGR_SITE_SINK& sites) const;
    void add_clock_gate_sites();
    void add_clock_buffer_sites();

    // Shared helpers.
    bool in_die(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    bool is_fabric(int x, int y) const { return x >= 1 && x <= m_width - 2 && y >= 1 && y <= m_height - 1; }
    TILE& tile(int x, int y) { return m_tiles[size_t(y) * m_width + x]; }
    const TILE& tile(int x, int y) const { return m_tiles[size_t(y) * m_width + x]; }
    int sector_of(int x, int y) const;
    int sector_count() const { return m_sectors_x * m_sectors_y; }
    // Elements and sites added one by one, after those of the tiles.
    uint32_t element(DEV_ELEMENT_ENUM kind, int x, int y, int index) {
        m_kind_present[kind].store(true, std::memory_order_relaxed);
        return m_graph.add_element(kind, x, y, index);
    }
    DEV_GID site(DEV_ELEMENT_ENUM kind, int x, int y, int z, int clock_region) {
        m_kind_present[kind].store(true, std::memory_order_relaxed);
        return m_place.add_block(kind, x, y, z, clock_region);
    }
    void port(const char* name, BLC_PORT_TYPE type, int32_t node) {
        if (node >= 0) m_place.add_port(name, type, dygr_gid_of_node(uint32_t(node)));
    }
    // Runs create(x, y, sink) for every tile on the workers: first counting what each tile adds,
    // then writing it from the place a serial pass over the tiles, row by row, would give it.
    template <typename SINK, typename CREATE>
    void create_by_tile(typename SINK::BUILDER& builder, const CREATE& create) {
        const size_t tiles = m_tiles.size();
        std::vector<typename SINK::COUNT> starts(tiles);
        const auto tile_at = [&](size_t t) { return std::pair{int(t % size_t(m_width)), int(t / size_t(m_width))}; };
        dygr_for_each_part(tiles, [&](size_t t) {
            SINK counter;
            create(tile_at(t).first, tile_at(t).second, counter);
            starts[t] = counter.count();
        });
        typename SINK::COUNT total{};
        for (auto& start : starts) total = total + std::exchange(start, total);
        const typename SINK::COUNT first = SINK::add_room(builder, total);
        dygr_for_each_part(tiles, [&](size_t t) {
            SINK writer(builder, first + starts[t], m_kind_present);
            create(tile_at(t).first, tile_at(t).second, writer);
        });
    }
    void edge(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type) { m_graph.add_edge(from, to, type); }
    // The edges connect(edges, y) adds for the rows [first, end), those of each row following
    // those of the row below; the graph runs connect when it is built (on the workers, a few
    // times), so connect reads only the generator.
    template <typename CONNECT>
    void connect_rows(int first, int end, const CONNECT& connect) {
        m_graph.add_edges_by_part(size_t(std::max(0, end - first)),
                                  [first, connect](size_t part, DYGR_EDGE_LIST& edges) { connect(edges, first + int(part)); });
    }
    struct INDEX_RANGE {
        int first;
        int end;
    };
    // -1 when the tile has no LEIMs. Inline: the edges of every LAB are made from it, in each pass.
    int32_t leim(const TILE& t, int i) const {
        const bool has_leims = t.kind == DYGR_TILE_KIND::LAB || t.kind == DYGR_TILE_KIND::MLAB || t.kind == DYGR_TILE_KIND::NOC;
        return has_leims && t.lab_re >= 0 ? t.lab_re + (i % DYGR_LAYOUT::LEIMS) : -1;
    }
    // Element indices of the tile's LAB outputs (NoC drivers in a NoC tile); empty without.
    INDEX_RANGE lab_outputs(const TILE& t) const;
    int32_t lab_output(const TILE& t, int index) const;  // -1 when the tile has no such output
    // Elements a chain may enter the fabric through, and fabric drivers a chain may leave from.
    std::vector<uint32_t> fabric_sinks(const TILE& t) const;
    std::vector<uint32_t> fabric_sources(const TILE& t) const;
    uint32_t hash(uint32_t value) const;

    DDB_DIE_SPEC m_spec;
    int m_width;
    int m_height;
    int m_sectors_x;
    int m_sectors_y;
    std::vector<TILE> m_tiles;
    DYGR_KIND_FLAGS m_kind_present;
    std::vector<IO_PAD_NODES> m_io_pads;         // per tile * pad, empty outside I/O tiles
    std::vector<PERIPHERY_NODES> m_periphery;    // per column of the periphery row
    std::vector<int32_t> m_pll_refclk;           // per tile: PLL reference-clock pin
    std::vector<int32_t> m_pll_outputs;          // per tile: first PLL output
    std::vector<uint32_t> m_gclks;
    std::vector<uint32_t> m_clock_buffer_inputs;  // one per global, in the die's centre tile
    std::vector<uint32_t> m_spines;              // SPINES_PER_SECTOR per sector
    DYGR_ROUTE_GRAPH_BUILDER m_graph;
    DYGR_PLACE_INFO_BUILDER m_place;
    std::vector<DDB_PAD_RECORD> m_pads;  // per row, side and pad; without a gid where the row has no pads
    std::vector<LAB_EDGE> m_lab_edges;
};
