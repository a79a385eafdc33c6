/*
 * Answers queries about a die's routing graph: ids, elements, edges, port names, tile kinds and
 * element descriptions. DYGR_ROUTE_INFO turns a global id into a graph element through element_of,
 * and its queries treat a null element as an unknown id, giving an empty or invalid result. Port
 * names are computed from the element's kind and index, for LAB elements also from the base family
 * and the tile kind. DYGR_DIE_INFO owns the route and place information, picks between them by the
 * routing bit of an id, and keeps the list its blacklist is loaded from.
 */
#include "ddb/ddb_dygr.h"

#include "ddb/ddb_dygr_layout.h"

#include <algorithm>
#include <array>

namespace {

// Subscripted by the direction number that wire_name derives from a wire index, so the order
// matters.
constexpr std::array<const char*, 4> DIRECTION_NAMES = {"E", "W", "N", "S"};

// LEIM flavours by index modulo 8; the two naming schemes of the base families.
constexpr std::array<const char*, 8> LEIM_NAMES = {"LEIME", "LEIMD0", "LEIMC0", "LEIMA",
                                                   "LEIMB", "LEIMC1", "LEIMD1", "LEIMF"};
constexpr std::array<const char*, 8> LEIM_NAMES_SPLIT = {"LEIME0", "LEIME1", "LEIMC0", "LEIMD0",
                                                         "LEIMD1", "LEIMC1", "LEIMF0", "LEIMF1"};

std::string indexed(const char* prefix, int index) { return std::string(prefix) + "[" + std::to_string(index) + "]"; }

std::string leim_name(DEV_FAMILY_ENUM base_family, int index) {
    // Both schemes put the flavour in index modulo 8 and the bracketed number in index / 8. Index
    // 11 gives flavour 3 and number 1: LEIMD0[1] in the split scheme, LEIMA[1] in the other.
    const bool split = base_family == DEV_FAMILY_PELKOR || base_family == DEV_FAMILY_CORVANE;
    return indexed((split ? LEIM_NAMES_SPLIT : LEIM_NAMES)[index % 8], index / 8);
}

// Counted from the family's register window: its first 20 outputs are LABOUTT[0-19], the next
// 20 LABOUTB[0-19]; the outputs of the logic cells' window beyond it start again at LABOUTT[0].
std::string lab_output_name(DEV_FAMILY_ENUM base_family, int index) {
    constexpr int HALF = DYGR_LAYOUT::LAB_OUTPUTS / 2;
    // Offset 25 from the window's start gives LABOUTB[5], and offset 45 wraps to LABOUTT[5]. An
    // index before the window would give a negative remainder, so both callers check
    // is_lab_output_index first.
    const int k = (index - DYGR_LAYOUT::register_output_first(base_family)) % DYGR_LAYOUT::LAB_OUTPUTS;
    return k < HALF ? indexed("LABOUTT", k) : indexed("LABOUTB", k - HALF);
}

std::string wire_name(const char* length, int index) {
    const int direction = index / DYGR_LAYOUT::WIRE_SLOTS_PER_DIRECTION;
    const int slot = index % DYGR_LAYOUT::WIRE_SLOTS_PER_DIRECTION;
    // Within a direction, slots below SHORT_TRACKS keep their number and the later ones count from
    // 0 again. The length text comes from the caller, which knows the element kind; it is not
    // derived from the slot.
    const int track = slot < DYGR_LAYOUT::SHORT_TRACKS ? slot : slot - DYGR_LAYOUT::SHORT_TRACKS;
    return indexed((std::string(length) + "_" + DIRECTION_NAMES[direction % 4]).c_str(), track);
}

// A kind without a case of its own is named as a clock port, so a new kind needs a case here to
// get another prefix.
const char* port_prefix(DEV_ELEMENT_ENUM kind) {
    switch (kind) {
        case DEV_ELEMENT_CELL_INPUT: return "CELLIN";
        case DEV_ELEMENT_BLOCK_INPUT: return "BLKIN";
        case DEV_ELEMENT_BLOCK_OUTPUT: return "BLKOUT";
        case DEV_ELEMENT_LOCAL_FEEDBACK: return "FEEDBACK";
        case DEV_ELEMENT_DSP_CHAIN_IN: return "CHAININ";
        case DEV_ELEMENT_NOC_DRIVER_SITE: return "NOCSITE";
        case DEV_ELEMENT_PERIPH_PORT: return "PORT";
        case DEV_ELEMENT_PERIPH_TEST_PORT: return "TESTPORT";
        case DEV_ELEMENT_PERIPH_CHAIN:
        case DEV_ELEMENT_IO_CHAIN: return "CHAIN";
        default: return "CLK";
    }
}

}  // namespace

// Takes over the graph but only borrows place_info, which must outlive this object. tiles must
// hold one entry per grid position, row by row, since get_tile_kind subscripts it without checking
// its size.
DYGR_ROUTE_INFO::DYGR_ROUTE_INFO(std::unique_ptr<DYGR_ROUTE_GRAPH> graph, const DYGR_PLACE_INFO* place_info,
                                 DEV_FAMILY_ENUM base_family, std::vector<DYGR_TILE_KIND> tiles)
    : m_graph(std::move(graph)), m_place_info(place_info), m_base_family(base_family), m_tiles(std::move(tiles)) {}

DYGR_ROUTE_INFO::~DYGR_ROUTE_INFO() = default;

DEV_GID DYGR_ROUTE_INFO::get_global_id(int graph_type, uint32_t node_id) const {
    return graph_type == DYGR_GRAPH_TYPE_ALL && node_id < m_graph->get_num_elements() ? dygr_gid_of_node(node_id)
                                                                                       : DEV_ILLEGAL_GLOBAL_ID;
}

// element_of confirms that the id names an existing element before the id is converted; otherwise
// the result is -1.
int DYGR_ROUTE_INFO::get_node_id(int graph_type, DEV_GID gid) const {
    return graph_type == DYGR_GRAPH_TYPE_ALL && element_of(gid) ? int(dygr_node_of_gid(gid)) : -1;
}

const DYGR_ROUTE_GRAPH* DYGR_ROUTE_INFO::get_route_graph(int graph_type) const {
    return graph_type == DYGR_GRAPH_TYPE_ALL ? m_graph.get() : nullptr;
}

DEV_GID DYGR_ROUTE_INFO::get_gid(const DYGR_ROUTE_NODE& node) const {
    // The id is signed so that a negative value can mean that no element sits at the node; it is
    // narrowed only after that test.
    const int64_t id = m_graph->find_node(node);
    return id < 0 ? DEV_ILLEGAL_GLOBAL_ID : dygr_gid_of_node(uint32_t(id));
}

const DYGR_ROUTE_ELEMENT* DYGR_ROUTE_INFO::get_route_element(DEV_GID gid) const { return element_of(gid); }

// Scans the whole graph on each call, so the cost grows with the number of elements, not with the
// number of matches.
std::vector<DEV_GID> DYGR_ROUTE_INFO::gids(const DYGR_ROUTE_INFO* info, DEV_ELEMENT_ENUM kind) {
    std::vector<DEV_GID> result;
    const DYGR_ROUTE_GRAPH& graph = *info->m_graph;
    for (uint32_t id = 0; id < graph.get_num_elements(); ++id)
        if (graph.get_dygr_route_element(id)->get_element_enum() == kind) result.push_back(dygr_gid_of_node(id));
    return result;
}

DYGR_GID_ITERATOR DYGR_ROUTE_INFO::begin_fanin_gids(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    return DYGR_GID_ITERATOR(element, 0, true);
}

// For an unknown gid both ends hold a null element and index 0, so they compare equal and the loop
// never dereferences. Iterators also compare their direction flag, so a fanin iterator never
// equals a fanout one.
DYGR_GID_ITERATOR DYGR_ROUTE_INFO::end_fanin_gids(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    return DYGR_GID_ITERATOR(element, element ? element->get_fanin_size() : 0, true);
}

DYGR_GID_ITERATOR DYGR_ROUTE_INFO::begin_fanout_gids(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    return DYGR_GID_ITERATOR(element, 0, false);
}

DYGR_GID_ITERATOR DYGR_ROUTE_INFO::end_fanout_gids(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    return DYGR_GID_ITERATOR(element, element ? element->get_fanout_size() : 0, false);
}

// The order of the two ids matters only when edges exist both ways: the type of from -> to then
// wins. The element kind is not used.
DYGR_GRAPH_TYPE DYGR_ROUTE_INFO::get_top_level_graph_from_edge(DEV_GID from, DEV_GID to, DEV_ELEMENT_ENUM) const {
    if (from == DEV_ILLEGAL_GLOBAL_ID || to == DEV_ILLEGAL_GLOBAL_ID) return DYGR_GRAPH_TYPE_NONE;
    const DYGR_GRAPH_TYPE forward = m_graph->get_edge_graph_type(from, to);
    return forward != DYGR_GRAPH_TYPE_NONE ? forward : m_graph->get_edge_graph_type(to, from);
}

DEV_GID DYGR_ROUTE_INFO::get_block_icd_port_gid(DEV_GID block, int port_type, std::string_view icd_name) const {
    return m_place_info->get_port_gid(block, static_cast<BLC_PORT_TYPE>(port_type), icd_name);
}

std::string DYGR_ROUTE_INFO::get_element_type_name(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    const DEV_ELEMENT_KIND_INFO* info = element ? dev_element_kind_info(element->get_element_enum()) : nullptr;
    return info ? std::string(info->name) : std::string();
}

std::string DYGR_ROUTE_INFO::get_port_name(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    if (!element) return {};
    const int index = element->get_index();
    switch (element->get_element_enum()) {
        case DEV_ELEMENT_WIRE_SHORT: return wire_name("SHORT", index);
        case DEV_ELEMENT_WIRE_LONG: return wire_name("LONG", index);
        case DEV_ELEMENT_LAB_RE:
            // LAB indices are tested in order: LEIMs first, then the output window, and what
            // remains is a control named by its full index. In a NOC tile the output window is
            // skipped, so those indices are named LABCTRL too.
            if (index < DYGR_LAYOUT::LEIMS) return leim_name(m_base_family, index);
            if (get_tile_kind(element->get_x(), element->get_y()) != DYGR_TILE_KIND::NOC &&
                DYGR_LAYOUT::is_lab_output_index(m_base_family, index))
                return lab_output_name(m_base_family, index);
            return indexed("LABCTRL", index);
        // Numbered from the first NOC driver, so index NOC_DRIVER_FIRST is NOCOUT[0].
        case DEV_ELEMENT_NOC_DRIVER: return indexed("NOCOUT", index - DYGR_LAYOUT::NOC_DRIVER_FIRST);
        default: return indexed(port_prefix(element->get_element_enum()), index);
    }
}

std::string DYGR_ROUTE_INFO::get_gid_name(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    if (!element) return {};
    return get_element_type_name(gid) + ":" + get_port_name(gid) + "@(" + std::to_string(element->get_x()) + "," +
           std::to_string(element->get_y()) + ")";
}

// Has no tile to look at, so unlike get_port_name it gives an output name for any index in the
// window, and an empty text instead of LABCTRL for the rest.
std::string DYGR_ROUTE_INFO::get_bcm_port_name(DEV_ELEMENT_ENUM kind, int index) const {
    if (kind != DEV_ELEMENT_LAB_RE || index < 0) return {};
    if (index < DYGR_LAYOUT::LEIMS) return leim_name(m_base_family, index);
    return DYGR_LAYOUT::is_lab_output_index(m_base_family, index) ? lab_output_name(m_base_family, index) : std::string();
}

bool DYGR_ROUTE_INFO::is_zipi_site(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = element_of(gid);
    if (!element) return false;
    const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(element->get_element_enum());
    if (!info || !info->zipi_site) return false;
    // For LAB elements the kind alone does not decide: only the LEIMs, at the indices below LEIMS,
    // are sites, not the outputs or controls that share the kind.
    return element->get_element_enum() != DEV_ELEMENT_LAB_RE || element->get_index() < DYGR_LAYOUT::LEIMS;
}

DYGR_TILE_KIND DYGR_ROUTE_INFO::get_tile_kind(int x, int y) const {
    const int cols = m_place_info->get_num_cols();
    // Positions outside the grid count as EMPTY, so callers may probe neighbours of an edge tile.
    if (x < 0 || y < 0 || x >= cols || y >= m_place_info->get_num_rows()) return DYGR_TILE_KIND::EMPTY;
    // Row-major: with 10 columns, tile (3,2) is entry 2 * 10 + 3 = 23.
    return m_tiles[size_t(y) * cols + x];
}

// Members are destroyed in reverse order of declaration, so the route information goes before the
// place information.
DYGR_DIE_INFO::DYGR_DIE_INFO(std::unique_ptr<DYGR_PLACE_INFO> place_info, std::unique_ptr<DYGR_ROUTE_INFO> route_info,
                             std::shared_ptr<const std::vector<DEV_ELEMENT_DESC>> element_descs,
                             std::vector<DEV_GID> blacklist_source)
    : m_place_info(std::move(place_info)),
      m_route_info(std::move(route_info)),
      m_element_descs(std::move(element_descs)),
      m_blacklist_source(std::move(blacklist_source)) {}

const DEV_ELEMENT_DESC* DYGR_DIE_INFO::get_element_desc(DEV_GID gid) const {
    DEV_ELEMENT_ENUM kind = DEV_ELEMENT_INVALID;
    if (gid == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
    // The routing bit must be set for a routing id here; without it the id is looked up as a place
    // block.
    if (gid & DEV_GID_ROUTING_BIT) {
        kind = m_route_info->get_dev_element_from_gid(gid);
    } else if (const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(gid)) {
        kind = block->get_element_enum();
    }
    // The first description of the kind is returned, even if a later one repeats it.
    for (const DEV_ELEMENT_DESC& desc : *m_element_descs)
        if (desc.get_element_enum() == kind) return &desc;
    return nullptr;
}

// Appends without clearing out, so a caller that reuses the vector must empty it first.
void DYGR_DIE_INFO::get_fanin_gids(DEV_GID gid, std::vector<DEV_GID>& out) const {
    for (auto it = m_route_info->begin_fanin_gids(gid); it != m_route_info->end_fanin_gids(gid); ++it) out.push_back(*it);
}

void DYGR_DIE_INFO::get_fanout_gids(DEV_GID gid, std::vector<DEV_GID>& out) const {
    for (auto it = m_route_info->begin_fanout_gids(gid); it != m_route_info->end_fanout_gids(gid); ++it)
        out.push_back(*it);
}

int DYGR_DIE_INFO::get_location_height(DEV_GID gid) const {
    const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(gid);
    return block ? block->get_height() : 0;
}

void DYGR_DIE_INFO::add_blacklisted_gid(DEV_GID gid) {
    m_blacklist_source.push_back(gid);
    // Before the first load only the source list grows, and the loader picks the id up later. Once
    // loaded, the blacklist is given the whole list again, not just the new id.
    if (m_blacklisting.is_loaded()) m_blacklisting.load(m_blacklist_source);
}
