#pragma once
// The routing view of a device that the placer and the routers share: the routing graph, each
// element's delay at the slow-hot reference corner, its tile, and what the router may do with
// it (a zipi site can hold a register; a forbidden element is never used; a dedicated element
// belongs to a hard-wired chain). Elements are named by node id (the global id without bit 31).
// Built once per device, on the oneTBB workers, and read-only afterwards, so any number of threads
// may read it; it also keeps the routers' scratch arrays for the device (fitter_route_workspace.h).
// The fanout rows are the die's own packed rows, read through a test of the driven elements' flags.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_fanout_limits.h"
#include "ddb/ddb_dygr.h"
#include "fitter/route/fitter_route_zeroed_array.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

class FDI_TIMING_MODEL;
class ROUTE_DEVICE_TILES;
class ROUTE_WORKSPACE_POOL;

struct ROUTE_DELAY {
    int32_t min = 0;  // fastest transition, picoseconds
    int32_t max = 0;  // slowest transition, picoseconds
    ROUTE_DELAY& operator+=(const ROUTE_DELAY& other) {
        min += other.min;
        max += other.max;
        return *this;
    }
    bool operator==(const ROUTE_DELAY&) const = default;
};

// A tile's column and row.
struct ROUTE_TILE {
    int x = 0, y = 0;
};

// A box of tiles, bounds included.
struct ROUTE_BOX {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    static ROUTE_BOX at(int x, int y) { return {x, y, x, y}; }
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    // Grows to hold (x, y).
    void cover(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // Widened by `margin` tiles on every side, clipped to `bounds`.
    ROUTE_BOX widened(int margin, const ROUTE_BOX& bounds) const {
        return {std::max(bounds.x0, x0 - margin), std::max(bounds.y0, y0 - margin), std::min(bounds.x1, x1 + margin),
                std::min(bounds.y1, y1 + margin)};
    }
    bool operator==(const ROUTE_BOX&) const = default;
};

class ROUTE_DEVICE;

// The elements one element drives (node ids): those ROUTE_DEVICE::for_each_fanout visits, in its
// order. The row is decoded once, when made, so that walking it again reads an array.
class ROUTE_FANOUTS {
public:
    const uint32_t* begin() const { return nodes(); }
    const uint32_t* end() const { return nodes() + m_size; }
    size_t size() const { return m_size; }
    uint32_t front() const { return nodes()[0]; }

private:
    friend class ROUTE_DEVICE;
    static constexpr uint32_t SHORT_ROW = 32;  // rows up to this long are decoded in place
    explicit ROUTE_FANOUTS(uint32_t row_size) {
        if (row_size > SHORT_ROW) m_long.resize(row_size);
    }
    void add(uint32_t node) { (m_long.empty() ? m_short.data() : m_long.data())[m_size++] = node; }
    const uint32_t* nodes() const { return m_long.empty() ? m_short.data() : m_long.data(); }
    uint32_t m_size = 0;
    std::array<uint32_t, SHORT_ROW> m_short;  // left unset past the row
    std::vector<uint32_t> m_long;             // a longer row
};

class ROUTE_DEVICE {
public:
    // The view of the current device (made on first use, kept while the device stays current);
    // null without a current device.
    static std::shared_ptr<const ROUTE_DEVICE> of_current_device();
    // Lets go of the kept view, so that its memory goes back once no one else holds it; the next
    // of_current_device builds a new one.
    static void forget_current_device();
    explicit ROUTE_DEVICE(std::shared_ptr<const DEV_DEVICE> device);
    ~ROUTE_DEVICE();

    const DEV_DEVICE& device() const { return *m_device; }
    const DYGR_DIE_INFO& die() const { return *m_die; }
    const DYGR_ROUTE_INFO& route_info() const { return *m_die->get_route_info(); }
    const DYGR_PLACE_INFO& place_info() const { return *m_die->get_place_info(); }
    const DYGR_ROUTE_GRAPH& graph() const { return *m_graph; }
    // How many core-fabric elements an element may drive in one net's tree (DYGR_FANOUT_LIMITS, by
    // its kind and whether it drives a LAB routing block, which the view keeps).
    int fanout_limit(uint32_t node, bool starts_fabric_tree) const {
        return m_fanout_limits.limit_of_kind(element(node).get_element_enum(), starts_fabric_tree, !(m_elements[node].flags & OFF_LAB));
    }

    uint32_t size() const { return static_cast<uint32_t>(m_elements.size()); }
    const DYGR_ROUTE_ELEMENT& element(uint32_t node) const { return *m_graph->get_dygr_route_element(node); }
    ROUTE_DELAY delay(uint32_t node) const { return {m_elements[node].min_delay, m_elements[node].max_delay}; }
    int x(uint32_t node) const { return m_elements[node].x; }
    int y(uint32_t node) const { return m_elements[node].y; }
    // The Manhattan distance in tiles between the tiles of two elements.
    int tiles_between(uint32_t a, uint32_t b) const { return std::abs(x(a) - x(b)) + std::abs(y(a) - y(b)); }
    // Calls visit(next, tile) for each element the element drives over its real edges (node ids),
    // in the die's row order, that holds every flag the row asks for (all of them when it asks
    // none). `tile` is the element's tile as the edge's entry in the row tells it, without reading
    // the element's record; nullopt for the few edges whose entries do not tell it. A search takes
    // first those that lead on, then those that end in their own tile (ends_in_own_tile), which
    // only a search for a target in that tile enters.
    template <typename VISIT>
    void for_each_fanout(uint32_t node, VISIT&& visit) const;
    // Calls visit(next, tile) as for_each_fanout does, for the fanouts that may lie in the box:
    // those whose tile lies in it, and those whose tile the row does not tell. A long row (a
    // die-wide clock line's) is not walked: an index of its fanouts by tile gives those in the
    // box, each with its tile, in the row's order.
    template <typename VISIT>
    void for_each_fanout_within(uint32_t node, const ROUTE_BOX& box, VISIT&& visit) const;
    // The elements for_each_fanout visits, in its order.
    ROUTE_FANOUTS fanouts(uint32_t node) const {
        ROUTE_FANOUTS row(m_elements[node].row_size);
        for_each_fanout(node, [&](uint32_t next, std::optional<ROUTE_TILE>) { row.add(next); });
        return row;
    }
    // Whether for_each_fanout(from) visits `to`; the row is read only up to it.
    bool drives(uint32_t from, uint32_t to) const;
    // Asks for the element's record ahead of its use.
    void prefetch(uint32_t node) const { __builtin_prefetch(&m_elements[node]); }
    // Asks for the start of the element's fanout row ahead of its use.
    void prefetch_fanouts(uint32_t node) const { m_rows->prefetch(m_elements[node].row_begin); }
    bool is_zipi_site(uint32_t node) const { return m_elements[node].flags & ZIPI_SITE; }
    bool is_forbidden(uint32_t node) const { return m_elements[node].flags & FORBIDDEN; }
    bool is_dedicated(uint32_t node) const { return m_elements[node].flags & DEDICATED; }
    // Every path from the element ends in its own tile (a pin, or a LEIM that feeds only pins):
    // useless to a search whose target lies in another tile. Kept a bit an element, apart from the
    // records, so that a search passes over such elements without reading their records.
    bool ends_in_own_tile(uint32_t node) const { return m_ends_in_own_tile[node / 64] >> (node % 64) & 1; }
    // The scratch arrays of route cores on this device, kept while the view lives.
    ROUTE_WORKSPACE_POOL& workspaces() const { return *m_workspaces; }
    // A placement site (place-block gid) the device forbids.
    bool is_forbidden_site(DEV_GID block) const;
    // The wires and feedback lines that feed a tile's LEIMs: how many nets can enter its LAB.
    int lab_input_lines(int x, int y) const;
    // The wires a tile's LAB outputs drive: how many nets can leave its LAB.
    int lab_output_lines(int x, int y) const;
    // The smallest slow delay per tile of distance over any wire.
    int32_t delay_per_tile() const { return m_delay_per_tile; }
    // The least slow delay of wires that together run `tiles` tiles (at least one tile a wire's
    // length, each at least its kind's least delay): what crossing that distance costs at least.
    int32_t least_wire_delay(int tiles) const { return m_least_wire_delay[size_t(std::clamp(tiles, 0, m_farthest))]; }
    // The farthest (in tiles) that the element's fanouts lie from its own tile: a wire's length;
    // FAR_REACH for that far or farther. A path through the element still has at least the rest
    // of the distance to go.
    static constexpr int FAR_REACH = 31;
    int reach(uint32_t node) const { return m_elements[node].reach; }
    // Whether an element the element drives may lie `distance` tiles away from its own tile.
    bool may_drive_at(uint32_t node, int distance) const { return reach(node) == FAR_REACH || distance <= reach(node); }
    // Whether the element's fanouts all lie on one side of its tile along one axis (a wire's).
    bool runs_along_one_axis(uint32_t node) const { return m_elements[node].side != ANY_SIDE; }
    // The least slow delay of the wires a path from the element (its own delay not counted) takes
    // to the tile: a lower bound, so searches that use it stay exact. The element's fanouts lie
    // within its reach, and those of an element whose fanouts all lie on one side along one axis
    // (a wire's, along its run) only there: a wire running away from the tile brings it no nearer.
    // Every wire runs along one axis, so the distances along the two axes are crossed apart. Wires
    // alone are counted: what crosses into the tile otherwise is the route estimate's entry.
    int32_t least_delay_onwards(uint32_t node, ROUTE_TILE tile) const;

private:
    void fill_element_records(const FDI_TIMING_MODEL& model);
    void count_lab_lines(const ROUTE_DEVICE_TILES& tiles);
    void mark_elements_ending_in_own_tile(const ROUTE_DEVICE_TILES& tiles);
    void fill_least_wire_delays(const FDI_TIMING_MODEL& model);
    void index_long_rows(const std::vector<uint32_t>& nodes);
    int per_tile(const std::vector<int>& counts, int x, int y) const;
    enum FLAG : uint8_t {
        ZIPI_SITE = 1,
        FORBIDDEN = 2,
        DEDICATED = 4,
        // A zipi clock input clocks the zipi sites it feeds: no net goes on through it into the
        // fabric, except that a pmux goes on into its tile's LAB clock lines.
        CLOCK_INPUT = 8,
        PMUX = 16,
        LAB_CLOCK_LINE = 32,
        OFF_LAB = 64,  // a kind whose fanout limit depends on it, and no LAB routing block among its fanouts
    };
    // Where an element's fanouts lie from its own tile: anywhere within its reach, or on one side
    // along one axis.
    enum SIDE : uint8_t { ANY_SIDE, X_PLUS, X_MINUS, Y_PLUS, Y_MINUS };
    // Everything a search reads of an element, in one record of 16 bytes, so that a record never
    // straddles two cache lines; the row's bounds spare a search the die's element record.
    struct ELEMENT {
        uint32_t row_begin = 0;  // the fanout row's first real edge among the die's rows
        uint16_t row_size = 0;   // its real edges; none out of a zipi clock input that is no pmux
        uint16_t min_delay = 0, max_delay = 0;  // ROUTE_DELAY
        uint16_t x = 0, y = 0;
        uint8_t flags = 0;
        uint8_t reach : 5 = 0;  // up to FAR_REACH
        uint8_t side : 3 = ANY_SIDE;
    };
    static_assert(sizeof(ELEMENT) == 16);
    // The box of the steps from an element's tile to its fanouts' tiles (its own tile included).
    struct STEPS {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    static SIDE side_of(const STEPS& steps);
    // The flags an element's fanouts must carry to be taken: a clock input goes on into LAB clock
    // lines only.
    static uint8_t needed_by_fanouts(const ELEMENT& record) { return record.flags & CLOCK_INPUT ? LAB_CLOCK_LINE : 0; }
    bool carries(uint32_t node, uint8_t needed) const { return (m_elements[node].flags & needed) == needed; }
    // Calls visit(next, step) for the fanouts for_each_fanout visits, in its order, until visit
    // returns false; `step` is the step from the element's tile to the fanout's as the row tells
    // it, not known for the few edges whose entries do not tell it.
    template <typename VISIT>
    void visit_fanouts_while(uint32_t node, VISIT&& visit) const;
    // Rows of at least this many real edges are indexed by tile.
    static constexpr uint16_t LONG_ROW_EDGES = 128;
    // A fanout of a long row: its tile and its node.
    struct LONG_ROW_FANOUT {
        uint16_t y, x;
        uint32_t node;
    };
    // A fanout's place in its long row, with its tile.
    struct LONG_ROW_PLACE {
        uint16_t y, x;
        uint32_t place;
    };
    // A long row's fanouts in m_long_row_fanouts[begin, end) in the row's order, and their places
    // in m_long_row_places[begin, end) sorted by tile (row, then column) and by place.
    struct LONG_ROW {
        uint32_t node;
        uint32_t begin, end;
    };
    // The fanouts of the long row of `node` within the box, in the row's order; null when its row
    // is not indexed or the box is as large as the row. The list is the calling thread's, valid
    // until its next call.
    const std::vector<LONG_ROW_FANOUT>* long_row_fanouts_within(uint32_t node, const ROUTE_BOX& box) const;
    std::shared_ptr<const DEV_DEVICE> m_device;
    const DYGR_DIE_INFO* m_die;
    const DYGR_ROUTE_GRAPH* m_graph;
    const DYGR_PACKED_ROWS* m_rows;  // the die's fanout rows
    DYGR_FANOUT_LIMITS m_fanout_limits;
    // By node. Zero pages, backed before the workers fill them, so each record is written once.
    ROUTE_ZEROED_ARRAY<ELEMENT> m_elements;
    std::vector<uint64_t> m_ends_in_own_tile;  // ends_in_own_tile, a bit by node
    std::vector<DEV_GID> m_forbidden_sites;  // sorted
    std::vector<int> m_lab_input_lines;      // per tile
    std::vector<int> m_lab_output_lines;     // per tile
    int32_t m_delay_per_tile = 1;
    int m_farthest = 0;                          // tiles between the die's farthest corners
    std::vector<int32_t> m_least_wire_delay;     // least_wire_delay, by tiles up to m_farthest
    std::vector<LONG_ROW> m_long_rows;           // by node
    std::vector<LONG_ROW_FANOUT> m_long_row_fanouts;
    std::vector<LONG_ROW_PLACE> m_long_row_places;
    std::unique_ptr<ROUTE_WORKSPACE_POOL> m_workspaces;
};

template <typename VISIT>
void ROUTE_DEVICE::visit_fanouts_while(uint32_t node, VISIT&& visit) const {
    const ELEMENT& record = m_elements[node];
    const uint8_t needed = needed_by_fanouts(record);
    m_rows->for_each_node(record.row_begin, record.row_size, m_rows->tile(record.x, record.y),
                          [&](uint32_t, uint32_t next, DYGR_PACKED_ROWS::STEP step) {
                              // Most rows ask for no flag: their elements' records stay unread.
                              if (needed && !carries(next, needed)) return true;
                              return visit(next, step);
                          });
}

template <typename VISIT>
void ROUTE_DEVICE::for_each_fanout(uint32_t node, VISIT&& visit) const {
    const ELEMENT& record = m_elements[node];
    visit_fanouts_while(node, [&](uint32_t next, DYGR_PACKED_ROWS::STEP step) {
        visit(next, step.known() ? std::optional(ROUTE_TILE{record.x + step.dx, record.y + step.dy}) : std::nullopt);
        return true;
    });
}

template <typename VISIT>
void ROUTE_DEVICE::for_each_fanout_within(uint32_t node, const ROUTE_BOX& box, VISIT&& visit) const {
    if (m_elements[node].row_size >= LONG_ROW_EDGES)
        if (const std::vector<LONG_ROW_FANOUT>* within = long_row_fanouts_within(node, box)) {
            for (const LONG_ROW_FANOUT& fanout : *within) visit(fanout.node, std::optional(ROUTE_TILE{fanout.x, fanout.y}));
            return;
        }
    for_each_fanout(node, [&](uint32_t next, std::optional<ROUTE_TILE> tile) {
        if (!tile || box.holds(tile->x, tile->y)) visit(next, tile);
    });
}

inline int32_t ROUTE_DEVICE::least_delay_onwards(uint32_t node, ROUTE_TILE tile) const {
    const ELEMENT& record = m_elements[node];
    const int dx = tile.x - int(record.x), dy = tile.y - int(record.y);
    const int reach = record.reach == FAR_REACH ? INT16_MAX : record.reach;
    // The distance left along an axis once the element's fanouts stepped `toward` the tile on it.
    const auto left = [&](int toward, int along) { return std::abs(along) - std::min(reach, std::max(0, toward)); };
    switch (record.side) {
        case X_PLUS: return least_wire_delay(left(dx, dx)) + least_wire_delay(std::abs(dy));
        case X_MINUS: return least_wire_delay(left(-dx, dx)) + least_wire_delay(std::abs(dy));
        case Y_PLUS: return least_wire_delay(std::abs(dx)) + least_wire_delay(left(dy, dy));
        case Y_MINUS: return least_wire_delay(std::abs(dx)) + least_wire_delay(left(-dy, dy));
        default:
            // Fanouts anywhere within the reach: the steps along the two axes are not known apart.
            if (reach == 0) return least_wire_delay(std::abs(dx)) + least_wire_delay(std::abs(dy));
            return least_wire_delay(std::abs(dx) + std::abs(dy) - reach);
    }
}

inline bool ROUTE_DEVICE::drives(uint32_t from, uint32_t to) const {
    const ELEMENT& record = m_elements[from];
    const uint8_t needed = needed_by_fanouts(record);
    if (!carries(to, needed)) return false;
    const size_t end = size_t(record.row_begin) + record.row_size;
    return m_rows->find(record.row_begin, record.row_size, m_rows->tile(record.x, record.y), to) != end;
}
