#pragma once
// The routing-graph view of a die: route information (graph, global ids, names, edge classes),
// place information and blacklisting, gathered in DYGR_DIE_INFO. Read-only once built, so any
// number of threads may query it at once.
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dygr_blacklisting.h"
#include "ddb/ddb_dygr_place.h"
#include "ddb/ddb_dygr_route_graph.h"

#include <memory>
#include <string>
#include <vector>

// What a tile of the die grid holds; element names depend on it.
enum class DYGR_TILE_KIND : uint8_t { EMPTY, LAB, MLAB, DSP, RAM, IO, PERIPHERY, NOC };

// Walks the fanin or fanout row of one element; yields gids with bit 31 set.
class DYGR_GID_ITERATOR {
public:
    DYGR_GID_ITERATOR() = default;
    DYGR_GID_ITERATOR(const DYGR_ROUTE_ELEMENT* element, uint32_t index, bool fanins)
        : m_element(element), m_index(index), m_fanins(fanins) {}
    DEV_GID operator*() const {
        return m_fanins ? m_element->get_fanin(m_index) : m_element->get_fanout_incl_purely_redundant_edges(m_index);
    }
    DYGR_GID_ITERATOR& operator++() {
        ++m_index;
        return *this;
    }
    bool operator==(const DYGR_GID_ITERATOR&) const = default;

private:
    const DYGR_ROUTE_ELEMENT* m_element = nullptr;
    uint32_t m_index = 0;
    bool m_fanins = false;
};

class DYGR_ROUTE_INFO {
public:
    DYGR_ROUTE_INFO(std::unique_ptr<DYGR_ROUTE_GRAPH> graph, const DYGR_PLACE_INFO* place_info,
                    DEV_FAMILY_ENUM base_family, std::vector<DYGR_TILE_KIND> tiles);
    virtual ~DYGR_ROUTE_INFO();

    // Graph type 0 only: node id <-> global id (bit 31); DEV_ILLEGAL_GLOBAL_ID / -1 otherwise.
    DEV_GID get_global_id(int graph_type, uint32_t node_id) const;
    int get_node_id(int graph_type, DEV_GID gid) const;
    // The routing graph of a graph type; null for any type but 0.
    const DYGR_ROUTE_GRAPH* get_route_graph(int graph_type) const;

    // The global id of the element at a route node; DEV_ILLEGAL_GLOBAL_ID when none.
    virtual DEV_GID get_gid(const DYGR_ROUTE_NODE& node) const;
    // The element of a routing gid (bit 31 optional); null when none.
    virtual const DYGR_ROUTE_ELEMENT* get_route_element(DEV_GID gid) const;
    DEV_ELEMENT_ENUM get_dev_element_from_gid(DEV_GID gid) const {  // DEV_ELEMENT_INVALID when none
        const DYGR_ROUTE_ELEMENT* element = element_of(gid);
        return element ? element->get_element_enum() : DEV_ELEMENT_INVALID;
    }
    // Every routing gid of an element kind, in node order.
    static std::vector<DEV_GID> gids(const DYGR_ROUTE_INFO* info, DEV_ELEMENT_ENUM kind);

    // Drivers and fanouts (real edges) of a routing gid; an empty run for an unknown gid.
    DYGR_GID_ITERATOR begin_fanin_gids(DEV_GID gid) const;
    DYGR_GID_ITERATOR end_fanin_gids(DEV_GID gid) const;
    DYGR_GID_ITERATOR begin_fanout_gids(DEV_GID gid) const;
    DYGR_GID_ITERATOR end_fanout_gids(DEV_GID gid) const;

    // The top-level graph type of the edge from -> to, else to -> from; DYGR_GRAPH_TYPE_NONE without.
    DYGR_GRAPH_TYPE get_top_level_graph_from_edge(DEV_GID from, DEV_GID to, DEV_ELEMENT_ENUM kind) const;

    // The routing gid of a place block's port; DEV_ILLEGAL_GLOBAL_ID when the block has none.
    DEV_GID get_block_icd_port_gid(DEV_GID block, int port_type, std::string_view icd_name) const;

    // Names: the element kind's symbol, the element's port name within its tile, and both as
    // "KIND:PORT@(x,y)"; empty texts for an unknown gid.
    std::string get_element_type_name(DEV_GID gid) const;
    std::string get_port_name(DEV_GID gid) const;
    std::string get_gid_name(DEV_GID gid) const;
    // Block-connectivity port name of an element of a LAB routing block; "" when it has none.
    std::string get_bcm_port_name(DEV_ELEMENT_ENUM kind, int index) const;

    // Registers may be placed on this routing element (a zipi site).
    bool is_zipi_site(DEV_GID gid) const;
    DYGR_TILE_KIND get_tile_kind(int x, int y) const;
    // The base family the die was made for; its LAB output windows depend on it.
    DEV_FAMILY_ENUM get_base_family() const { return m_base_family; }

private:
    const DYGR_ROUTE_ELEMENT* element_of(DEV_GID gid) const {
        return gid == DEV_ILLEGAL_GLOBAL_ID ? nullptr : m_graph->get_dygr_route_element(dygr_node_of_gid(gid));
    }

    std::unique_ptr<DYGR_ROUTE_GRAPH> m_graph;
    const DYGR_PLACE_INFO* m_place_info;
    DEV_FAMILY_ENUM m_base_family;
    std::vector<DYGR_TILE_KIND> m_tiles;
};

class DYGR_DIE_INFO {
public:
    DYGR_DIE_INFO(std::unique_ptr<DYGR_PLACE_INFO> place_info, std::unique_ptr<DYGR_ROUTE_INFO> route_info,
                  std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> element_descs,
                  std::vector<DEV_GID> blacklist_source);

    DYGR_ROUTE_INFO* get_route_info() const { return m_route_info.get(); }
    DYGR_PLACE_INFO* get_place_info() const { return m_place_info.get(); }
    // The die's blacklist; empty until DYGR_BLACKLISTING_LOADER::setup_blacklisting loads it.
    DYGR_BLACKLISTING* get_blacklisting() { return &m_blacklisting; }

    // Description of the element kind of a routing or placement gid; null when none.
    const DEV_ELEMENT_DESC* get_element_desc(DEV_GID gid) const;
    // Appends the drivers / fanouts of a routing gid.
    void get_fanin_gids(DEV_GID gid, std::vector<DEV_GID>& out) const;
    void get_fanout_gids(DEV_GID gid, std::vector<DEV_GID>& out) const;
    // Rows spanned by a place block; 0 for an unknown gid.
    int get_location_height(DEV_GID gid) const;

    // The gids the blacklist loader loads; a test may add to them.
    const std::vector<DEV_GID>& get_blacklist_source() const { return m_blacklist_source; }
    void add_blacklisted_gid(DEV_GID gid);

private:
    std::unique_ptr<DYGR_PLACE_INFO> m_place_info;
    std::unique_ptr<DYGR_ROUTE_INFO> m_route_info;
    std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> m_element_descs;
    std::vector<DEV_GID> m_blacklist_source;
    DYGR_BLACKLISTING m_blacklisting;
};
