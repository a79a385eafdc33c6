#pragma once
// The routing view of a device that the placer and the routers share: the routing graph, each
// element's delay at the slow-hot reference corner, its tile, and what the router may do with
// it (a zipi site can hold a register; a forbidden element is never used; a dedicated element
// belongs to a hard-wired chain). Elements are named by node id (the global id without bit 31).
// Built once per device, on the oneTBB workers, and read-only afterwards, so any number of threads
// may read it; it also keeps the routers' scratch arrays for the device (fitter_route_workspace.h).
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_fanout_limits.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_fill_vector.h"
#include "fitter/route/fitter_route_zeroed_array.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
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

class ROUTE_DEVICE {
public:
    // The view of the current device (made on first use, kept while the device stays current);
    // null without a current device.
    static std::shared_ptr<const ROUTE_DEVICE> of_current_device();
    explicit ROUTE_DEVICE(std::shared_ptr<const DEV_DEVICE> device);
    ~ROUTE_DEVICE();

    const DEV_DEVICE& device() const { return *m_device; }
    const DYGR_DIE_INFO& die() const { return *m_die; }
    const DYGR_ROUTE_INFO& route_info() const { return *m_die->get_route_info(); }
    const DYGR_PLACE_INFO& place_info() const { return *m_die->get_place_info(); }
    const DYGR_ROUTE_GRAPH& graph() const { return *m_graph; }
    // How many core-fabric elements an element may drive in one net's tree (DYGR_FANOUT_LIMITS,
    // looked up once per element).
    int fanout_limit(uint32_t node, bool starts_fabric_tree) const {
        const uint16_t limit = m_fanout_limits[node][starts_fabric_tree];
        return limit == NO_FANOUT_LIMIT ? DYGR_FANOUT_LIMITS::NO_LIMIT : limit;
    }

    uint32_t size() const { return static_cast<uint32_t>(m_elements.size() - 1); }
    const DYGR_ROUTE_ELEMENT& element(uint32_t node) const { return *m_graph->get_dygr_route_element(node); }
    const ROUTE_DELAY& delay(uint32_t node) const { return m_elements[node].delay; }
    int x(uint32_t node) const { return m_elements[node].x; }
    int y(uint32_t node) const { return m_elements[node].y; }
    // The Manhattan distance in tiles between the tiles of two elements.
    int tiles_between(uint32_t a, uint32_t b) const { return std::abs(x(a) - x(b)) + std::abs(y(a) - y(b)); }
    // The elements the element drives over its real edges (node ids), kept densely for searches:
    // first those that lead on, then those that end in their own tile (ends_in_own_tile), which
    // only a search for a target in that tile enters.
    std::span<const uint32_t> fanouts(uint32_t node) const { return row(m_elements[node].fanout_begin, m_elements[node + 1].fanout_begin); }
    std::span<const uint32_t> fanouts_leading_on(uint32_t node) const {
        return row(m_elements[node].fanout_begin, own_tile_begin(node));
    }
    std::span<const uint32_t> fanouts_ending_in_own_tile(uint32_t node) const {
        return row(own_tile_begin(node), m_elements[node + 1].fanout_begin);
    }
    bool is_zipi_site(uint32_t node) const { return m_elements[node].flags & ZIPI_SITE; }
    bool is_forbidden(uint32_t node) const { return m_elements[node].flags & FORBIDDEN; }
    bool is_dedicated(uint32_t node) const { return m_elements[node].flags & DEDICATED; }
    // Every path from the element ends in its own tile (a pin, or a LEIM that feeds only pins):
    // useless to a search whose target lies in another tile.
    bool ends_in_own_tile(uint32_t node) const { return m_elements[node].flags & ENDS_IN_OWN_TILE; }
    // The scratch arrays of route cores on this device, kept while the view lives.
    ROUTE_WORKSPACE_POOL& workspaces() const { return *m_workspaces; }
    // A placement site (place-block gid) the device forbids.
    bool is_forbidden_site(DEV_GID block) const;
    // The wires and feedback lines that feed a tile's LEIMs: how many nets can enter its LAB.
    int lab_input_lines(int x, int y) const;
    // The wires a tile's LAB outputs drive: how many nets can leave its LAB.
    int lab_output_lines(int x, int y) const;
    // The smallest slow delay per tile of distance over any wire: the routers' distance estimate.
    int32_t delay_per_tile() const { return m_delay_per_tile; }
    // The farthest (in tiles) that the element's fanouts lie from its own tile: a wire's length.
    // A path through the element still has at least the rest of the distance to go.
    int reach(uint32_t node) const { return m_elements[node].reach; }
    // Whether an element the element drives may lie `distance` tiles away from its own tile.
    bool may_drive_at(uint32_t node, int distance) const { return reach(node) == UINT8_MAX || distance <= reach(node); }
    // The least slow delay of a path from the element (its own delay not counted) to an element
    // `distance` tiles away: a lower bound, so searches that use it stay exact.
    int32_t least_delay_onwards(uint32_t node, int distance) const {
        return std::max(0, distance - reach(node)) * m_delay_per_tile;
    }

private:
    void fill_element_records(const FDI_TIMING_MODEL& model);
    void count_lab_lines(const ROUTE_DEVICE_TILES& tiles);
    void mark_elements_ending_in_own_tile(const ROUTE_DEVICE_TILES& tiles);
    void order_fanouts_leading_on_first();
    int per_tile(const std::vector<int>& counts, int x, int y) const;
    enum FLAG : uint8_t { ZIPI_SITE = 1, FORBIDDEN = 2, DEDICATED = 4, ENDS_IN_OWN_TILE = 8 };
    // Everything a search reads of an element, in one record.
    struct ELEMENT {
        ROUTE_DELAY delay;
        uint32_t fanout_begin = 0;  // row in m_fanouts
        uint16_t x = 0, y = 0;
        uint16_t leading_on = 0;    // fanouts that lead on, first in its row
        uint8_t flags = 0;
        uint8_t reach = 0;
    };
    // A stored fanout limit of this is none: no element drives that many (a row holds fewer edges).
    static constexpr uint16_t NO_FANOUT_LIMIT = UINT16_MAX;
    uint32_t own_tile_begin(uint32_t node) const { return m_elements[node].fanout_begin + m_elements[node].leading_on; }
    std::span<const uint32_t> row(uint32_t begin, uint32_t end) const { return {m_fanouts.data() + begin, m_fanouts.data() + end}; }
    std::shared_ptr<const DEV_DEVICE> m_device;
    const DYGR_DIE_INFO* m_die;
    const DYGR_ROUTE_GRAPH* m_graph;
    DYGR_FILL_VECTOR<std::array<uint16_t, 2>> m_fanout_limits;  // by node: within a tree, starting one
    // By node, and one more whose fanout row begins past the last node's. Zero pages, so that
    // the records are written once, by the workers that fill them.
    ROUTE_ZEROED_ARRAY<ELEMENT> m_elements;
    DYGR_FILL_VECTOR<uint32_t> m_fanouts;
    std::vector<DEV_GID> m_forbidden_sites;  // sorted
    std::vector<int> m_lab_input_lines;      // per tile
    std::vector<int> m_lab_output_lines;     // per tile
    int32_t m_delay_per_tile = 1;
    std::unique_ptr<ROUTE_WORKSPACE_POOL> m_workspaces;
};
