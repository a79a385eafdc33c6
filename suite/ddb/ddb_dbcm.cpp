/*
 * Numbers a die's tiles, sites and routing blocks as instances and translates between ids, names,
 * coordinates and place blocks. The constructor stores a place block per id and a first id per
 * tile; get_instance builds the record from the die on request, so the die must outlive the
 * device. Ids run row by row over the tiles that hold sites, then over the routing blocks, and the
 * lookups depend on that layout. The loaded bundle owns its device and borrows the netlist and
 * port maps.
 */
#include "ddb/ddb_dbcm.h"

#include "ddb/ddb_dsym.h"
#include "ddb/ddb_dygr_layout.h"
#include "parallel_hand_off.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string>

namespace {

const char* tile_name(DYGR_TILE_KIND kind) {
    switch (kind) {
        case DYGR_TILE_KIND::LAB: return "LAB";
        case DYGR_TILE_KIND::MLAB: return "MLAB";
        case DYGR_TILE_KIND::DSP: return "DSP";
        case DYGR_TILE_KIND::RAM: return "RAM";
        case DYGR_TILE_KIND::IO: return "IO";
        case DYGR_TILE_KIND::PERIPHERY: return "PERIPHERY";
        case DYGR_TILE_KIND::NOC: return "NOC";
        case DYGR_TILE_KIND::EMPTY: break;
    }
    return "EMPTY";
}

KSYM instance_namespace() {
    static const KSYM ns = KSYM::use_namespace("DBCM_INSTANCE");
    return ns;
}

// Reads "<prefix>_X<x>_Y<y>" or "<prefix>_X<x>_Y<y>_Z<z>" up to the coordinates; false for any other text.
bool parse_tile(std::string_view name, int& x, int& y) {
    // The search runs from the right, so the prefix may itself contain "_X". For "LAB_X12_Y7_Z3",
    // x reads 12, y reads 7, and the rest is ignored here because find_instance compares the whole
    // name later.
    const size_t at = name.rfind("_X");
    if (at == std::string_view::npos) return false;
    const char* end = name.data() + name.size();
    auto [after_x, x_error] = std::from_chars(name.data() + at + 2, end, x);
    // Three characters must remain, "_Y" and one more, before the two are indexed.
    if (x_error != std::errc() || end - after_x < 3 || after_x[0] != '_' || after_x[1] != 'Y') return false;
    return std::from_chars(after_x + 2, end, y).ec == std::errc();
}

std::unique_ptr<DBCM_BUNDLE>& loaded_bundle() {
    static std::unique_ptr<DBCM_BUNDLE> bundle;
    return bundle;
}

}  // namespace

// Each row of tiles is counted first, then written on the workers from the ids a serial pass over
// the tiles gives it, so the ids do not depend on the thread count and every page of the large
// array is written once, by the worker that fills it.
DBCM_DEVICE::DBCM_DEVICE(const DYGR_DIE_INFO* die) : m_die(die) {
    const DYGR_PLACE_INFO* place = die->get_place_info();
    const int cols = place->get_num_cols(), rows = place->get_num_rows();
    // The count of row y goes into slot y + 1, so the running sum turns counts into first ids.
    // Rows needing 3, 0 and 4 ids give {0, 3, 0, 4}, then {0, 3, 3, 7}: row 2 starts at id 3 and
    // the total is 7.
    std::vector<size_t> row_first(size_t(rows) + 1, 0);
    par::parallel_for(0, rows, [&](int y) {
        size_t count = 0;
        for (int x = 0; x < cols; ++x)
            if (const size_t blocks = place->get_place_block_gids(x, y).size(); blocks > 0) count += 1 + blocks;
        row_first[size_t(y) + 1] = count;
    });
    std::partial_sum(row_first.begin(), row_first.end(), row_first.begin());
    m_tile_instance.resize(size_t(cols) * rows);
    dygr_size_for_fill(m_place_block_of_instance, row_first.back());
    par::parallel_for(0, rows, [&](int y) {
        // The fill visits tiles in the same order and with the same test as the count, so row y
        // writes exactly the ids from row_first[y] up to row_first[y + 1] and workers do not
        // overlap.
        int id = int(row_first[size_t(y)]);
        for (int x = 0; x < cols; ++x) {
            const std::span<const DEV_GID> blocks = place->get_place_block_gids(x, y);
            int& tile_instance = m_tile_instance[size_t(y) * cols + x];
            tile_instance = DBCM_TREE::INVALID;
            if (blocks.empty()) continue;
            tile_instance = id;
            // The illegal id marks the slot as a tile. A tile without sites gets no id, so a
            // site's slot always follows, and get_instance reads the tile's position from it.
            m_place_block_of_instance[size_t(id++)] = DEV_ILLEGAL_GLOBAL_ID;
            for (DEV_GID gid : blocks) m_place_block_of_instance[size_t(id++)] = gid;
        }
    });
    // This has to come last, because routing block ids start at the size of the finished table.
    add_routing_blocks();
}

// A fabric tile is one with pulse muxes; its routing belongs to the block of its column within
// its clock sector's rows. Blocks are numbered in the order of their first pulse mux.
void DBCM_DEVICE::add_routing_blocks() {
    const DYGR_PLACE_INFO* place = m_die->get_place_info();
    const DYGR_ROUTE_INFO* route = m_die->get_route_info();
    const int cols = place->get_num_cols();
    m_routing_block.assign(size_t(cols) * place->get_num_rows(), DBCM_TREE::INVALID);
    // Per column and sector, the block's instance; the first sector starts at row 1.
    std::vector<int> blocks(size_t(cols) * (place->get_num_rows() / DYGR_LAYOUT::SECTOR_ROWS + 1), DBCM_TREE::INVALID);
    for (DEV_GID gid : DYGR_ROUTE_INFO::gids(route, DEV_ELEMENT_PMUX)) {
        const DYGR_ROUTE_ELEMENT* pmux = route->get_route_element(gid);
        const int x = pmux->get_x(), y = pmux->get_y();
        const int sector = y / DYGR_LAYOUT::SECTOR_ROWS;
        int& block = blocks[size_t(sector) * cols + x];
        if (block == DBCM_TREE::INVALID) {
            // The id is the instance count before the push, so it equals the table size plus the
            // block's index in m_routing_blocks.
            block = get_num_instances();
            DBCM_INSTANCE instance;
            instance.m_id = block;
            instance.m_routing = true;
            instance.m_x = uint16_t(x);
            // Sector 0 would give row 0, which is raised to 1; get_name puts this row into the
            // block's name.
            instance.m_y = uint16_t(std::max(1, sector * DYGR_LAYOUT::SECTOR_ROWS));
            m_routing_blocks.push_back(instance);
        }
        m_routing_block[size_t(y) * cols + x] = block;
    }
}

// A tile's record is made from its first site, which follows it.
std::optional<DBCM_INSTANCE> DBCM_DEVICE::get_instance(int id) const {
    if (id < 0 || id >= get_num_instances()) return std::nullopt;
    // Ids past the table index the routing blocks: with 7 table entries, id 8 is routing block 1.
    if (size_t(id) >= m_place_block_of_instance.size()) return m_routing_blocks[size_t(id) - m_place_block_of_instance.size()];
    const DEV_GID gid = m_place_block_of_instance[size_t(id)];
    const bool tile = gid == DEV_ILLEGAL_GLOBAL_ID;
    const DYGR_PLACE_BLOCK* block = m_die->get_place_info()->get_place_block(tile ? m_place_block_of_instance[size_t(id) + 1] : gid);
    DBCM_INSTANCE instance;
    instance.m_id = id;
    instance.m_x = uint16_t(block->get_x());
    instance.m_y = uint16_t(block->get_y());
    if (tile) {
        instance.m_tile_kind = m_die->get_route_info()->get_tile_kind(block->get_x(), block->get_y());
        return instance;
    }
    instance.m_parent = get_top_level_instance_at(block->get_x(), block->get_y());
    instance.m_kind = uint16_t(block->get_element_enum());
    instance.m_place_block = gid;
    instance.m_z = block->get_z();
    return instance;
}

KSYM DBCM_INSTANCE::get_name() const {
    const bool site = m_kind != DEV_ELEMENT_INVALID;
    // A routing block has no element kind either, so it is tested first; otherwise it would be
    // named after its default tile kind, EMPTY.
    std::string text = m_routing ? "ROUTING" : site ? dsym_enum_to_string(get_element_enum()) : tile_name(m_tile_kind);
    text += "_X" + std::to_string(m_x) + "_Y" + std::to_string(m_y);
    if (site) text += "_Z" + std::to_string(m_z);
    return KSYM::use(instance_namespace(), text);
}

// Only the instances of the tile a name gives can bear it: the tile, its sites and its routing block.
int DBCM_DEVICE::find_instance(KSYM name) const {
    int x = 0, y = 0;
    if (name.get_namespace() != instance_namespace() || !parse_tile(name.cname(), x, y)) return DBCM_TREE::INVALID;
    // Comparing the rebuilt name as a whole rejects text that parsed but gives another kind, a z
    // without a site or trailing characters.
    const auto named = [&](int id) { return id != DBCM_TREE::INVALID && get_instance(id)->get_name() == name; };
    if (const int tile = get_top_level_instance_at(x, y); tile != DBCM_TREE::INVALID) {
        const int sites = int(m_die->get_place_info()->get_place_block_gids(x, y).size());
        for (int id = tile; id <= tile + sites; ++id)
            if (named(id)) return id;
    }
    // Another row of the same sector may lead to this block too, but the name holds the block's
    // own row, so such a name fails the comparison.
    const int block = get_routing_block_at(x, y);
    return named(block) ? block : DBCM_TREE::INVALID;
}

int DBCM_DEVICE::get_instance_of_place_block(DEV_GID place_block) const {
    const DYGR_PLACE_BLOCK* block = m_die->get_place_info()->get_place_block(place_block);
    if (!block) return DBCM_TREE::INVALID;
    const int tile = get_top_level_instance_at(block->get_x(), block->get_y());
    if (tile == DBCM_TREE::INVALID) return DBCM_TREE::INVALID;
    const std::span<const DEV_GID> sites = m_die->get_place_info()->get_place_block_gids(block->get_x(), block->get_y());
    const auto site = std::find(sites.begin(), sites.end(), place_block);
    // The constructor gave out site ids in the order of this same span, so the position yields the
    // id: the third site of tile 40 is 40 + 1 + 2 = 43.
    return site == sites.end() ? DBCM_TREE::INVALID : tile + 1 + int(site - sites.begin());
}

int DBCM_DEVICE::get_top_level_instance_at(int x, int y) const {
    const DYGR_PLACE_INFO* place = m_die->get_place_info();
    // find_instance passes on coordinates as read from text, so negative and off-die values do
    // arrive here and must not reach the index.
    if (x < 0 || y < 0 || x >= place->get_num_cols() || y >= place->get_num_rows()) return DBCM_TREE::INVALID;
    return m_tile_instance[size_t(y) * place->get_num_cols() + x];
}

int DBCM_DEVICE::get_routing_block_at(int x, int y) const {
    const DYGR_PLACE_INFO* place = m_die->get_place_info();
    if (x < 0 || y < 0 || x >= place->get_num_cols() || y >= place->get_num_rows()) return DBCM_TREE::INVALID;
    return m_routing_block[size_t(y) * place->get_num_cols() + x];
}

// The chip takes its pointer from m_device because the parameter has been moved from by then;
// m_device must stay declared before m_chip.
DBCM_BUNDLE::DBCM_BUNDLE(std::unique_ptr<DBCM_DEVICE> device, CDB_ATOM_NETLIST* netlist, U2B2_PORT_MAP_DB* port_map_db)
    : m_device(std::move(device)), m_chip(m_device.get()), m_netlist(netlist), m_port_map_db(port_map_db) {}

DBCM_BUNDLE* DBCM_BUNDLE_SINGLETON::get_bundle() { return loaded_bundle().get(); }

DBCM_BUNDLE* DBCM_BUNDLE_SINGLETON::load_bundle(const DYGR_DIE_INFO* die, CDB_ATOM_NETLIST* netlist,
                                                U2B2_PORT_MAP_DB* port_map_db) {
    // The new bundle is complete before the old one is destroyed, so a throw while building leaves
    // the old one loaded. After the assignment, pointers to the old bundle and its device dangle.
    loaded_bundle() = std::make_unique<DBCM_BUNDLE>(std::make_unique<DBCM_DEVICE>(die), netlist, port_map_db);
    return loaded_bundle().get();
}

void DBCM_BUNDLE_SINGLETON::unload_bundle() { loaded_bundle().reset(); }
