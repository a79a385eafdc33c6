/*
 * Collects a die's sites and their ports in flat arrays, then builds the tables that answer
 * lookups by tile, by site and by port. The builder appends blocks, port ids and port specs; a
 * block records where its ports begin, so the ports of one block have to lie side by side. Until
 * build() runs, m_port_layout counts a block's ports; afterwards it is the number of a layout that
 * blocks with equal ports share. The lookups by tile and by port rely on the tables build() makes.
 */
#include "ddb/ddb_dygr_place.h"

#include "ddb/ddb_dygr_grow_backed.h"
#include "ddb/ddb_dygr_narrow.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

class PLACE_BLOCK_ITERATOR_IMPL : public DYGR_FORWARD_ITERATOR_IMPL<const DYGR_PLACE_BLOCK*> {
public:
    explicit PLACE_BLOCK_ITERATOR_IMPL(const DYGR_PLACE_BLOCK* position) : m_position(position) {}
    PLACE_BLOCK_ITERATOR_IMPL* clone() const override { return new PLACE_BLOCK_ITERATOR_IMPL(m_position); }
    void advance() override { ++m_position; }
    const DYGR_PLACE_BLOCK* get() const override { return m_position; }
    // Compares through get(), so the other iterator's concrete type need not be known.
    bool equals(const DYGR_FORWARD_ITERATOR_IMPL& other) const override {
        return m_position == other.get();
    }

private:
    const DYGR_PLACE_BLOCK* m_position;
};

}  // namespace

const std::vector<DYGR_CLOCK_REGION>& DYGR_CLOCK_REGION_INFO::get_clock_region_list(REGION_TYPES type) const {
    // Static, so that the reference returned for a type out of range stays valid.
    static const std::vector<DYGR_CLOCK_REGION> none;
    return type >= 0 && type < REGION_TYPE_COUNT ? m_regions[type] : none;
}

std::span<const DEV_GID> DYGR_PLACE_INFO::get_place_block_gids(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_cols || y >= m_rows) return {};
    // Tiles are numbered row by row: on a die 10 columns wide, (3, 2) is tile 23. Its sites end
    // where tile 24 begins, which is why m_tile_begin has one entry more than there are tiles.
    const size_t tile = size_t(y) * m_cols + x;
    return std::span<const DEV_GID>(m_tile_gids).subspan(m_tile_begin[tile], m_tile_begin[tile + 1] - m_tile_begin[tile]);
}

// Scans the tile's sites; a position off the grid gives an empty span and so the illegal id.
DEV_GID DYGR_PLACE_INFO::get_location_gid(int x, int y, int z) const {
    for (DEV_GID gid : get_place_block_gids(x, y))
        if (m_blocks[gid].m_z == z) return gid;
    return DEV_ILLEGAL_GLOBAL_ID;
}

int DYGR_PLACE_INFO::get_attribute(DEV_GID gid, int attribute) const {
    const DYGR_PLACE_BLOCK* block = get_place_block(gid);
    return block && attribute == DYGR_PLACE_ATTRIBUTE_CLOCK_REGION ? block->m_clock_region : -1;
}

// Joins two runs of equal length: the specs, shared through the layout, and the routing ids, the
// block's own. Entry i of both describes the same port.
DYGR_BLOCK_PORTS DYGR_PLACE_INFO::get_ports(DEV_GID gid) const {
    const DYGR_PLACE_BLOCK* block = get_place_block(gid);
    if (!block) return {};
    const uint32_t first_spec = m_layout_begin[block->m_port_layout];
    return {m_layout_specs.data() + first_spec, m_port_gids.data() + block->m_port_begin,
            m_layout_begin[block->m_port_layout + 1u] - first_spec};
}

namespace {

// Serves both forms of name; the first port that matches in direction and name wins.
template <class NAME>
DEV_GID port_gid_in(const DYGR_BLOCK_PORTS& ports, BLC_PORT_TYPE type, NAME name) {
    for (const DYGR_BLOCK_PORT port : ports)
        if (port.type == type && port.name == name) return port.gid;
    return DEV_ILLEGAL_GLOBAL_ID;
}

}  // namespace

DEV_GID DYGR_PLACE_INFO::get_port_gid(DEV_GID gid, BLC_PORT_TYPE type, std::string_view name) const {
    return port_gid_in(get_ports(gid), type, name);
}

DEV_GID DYGR_PLACE_INFO::get_port_gid(DEV_GID gid, BLC_PORT_TYPE type, DYGR_PORT_NAME name) const {
    return port_gid_in(get_ports(gid), type, name);
}

// Where regions overlap, the one added first wins.
int DYGR_PLACE_INFO::get_pr_region_id(int x, int y) const {
    for (const DYGR_PR_REGION& region : m_pr_regions)
        if (region.contains(x, y)) return region.id;
    return -1;
}

DYGR_FORWARD_ITERATOR<const DYGR_PLACE_BLOCK*> DYGR_PLACE_INFO::begin_place_blocks() const {
    return DYGR_FORWARD_ITERATOR<const DYGR_PLACE_BLOCK*>(new PLACE_BLOCK_ITERATOR_IMPL(m_blocks.data()));
}

DYGR_FORWARD_ITERATOR<const DYGR_PLACE_BLOCK*> DYGR_PLACE_INFO::end_place_blocks() const {
    return DYGR_FORWARD_ITERATOR<const DYGR_PLACE_BLOCK*>(new PLACE_BLOCK_ITERATOR_IMPL(m_blocks.data() + m_blocks.size()));
}

DYGR_PLACE_INFO_BUILDER::DYGR_PLACE_INFO_BUILDER(int cols, int rows) : m_info(std::make_unique<DYGR_PLACE_INFO>()) {
    // A field of POSITION_BITS bits holds 0 to SIDE - 1, so a side of exactly SIDE tiles still
    // fits.
    constexpr int64_t SIDE = int64_t(1) << DYGR_PLACE_BLOCK::POSITION_BITS;
    if (cols > SIDE || rows > SIDE)
        throw std::length_error("die of " + std::to_string(cols) + " x " + std::to_string(rows) +
                                " tiles: a site's position holds at most " + std::to_string(SIDE) + " columns and rows");
    m_info->m_cols = cols;
    m_info->m_rows = rows;
}

// More blocks or ports than reserved can still be added, but add_room backs pages ahead only while
// the growth fits the room.
void DYGR_PLACE_INFO_BUILDER::reserve(size_t blocks, size_t ports) {
    dygr_reserve_room(m_info->m_blocks, blocks);
    dygr_reserve_room(m_info->m_port_gids, ports);
    dygr_reserve_room(m_port_specs, ports);
}

// The block's ports begin at the current end of the port arrays, where the add_port calls that
// follow put them.
DEV_GID DYGR_PLACE_INFO_BUILDER::add_block(DEV_ELEMENT_ENUM kind, int x, int y, int z, int clock_region, int height) {
    const ROOM room = add_room({1, 0});
    set_block(room.blocks, room.ports, kind, x, y, z, clock_region, height);
    return room.blocks;
}

// Attaches the port to the block added last, so a block's ports must be added before the next
// block.
void DYGR_PLACE_INFO_BUILDER::add_port(std::string_view name, BLC_PORT_TYPE type, DEV_GID routing_gid) {
    set_port(DEV_GID(m_info->m_blocks.size() - 1), add_room({0, 1}).ports, DYGR_PORT_NAME::intern(name), type, routing_gid);
}

// Returns the first new block and port index, read before the arrays grow. Both port arrays grow
// by the same count, so one index serves the two.
DYGR_PLACE_INFO_BUILDER::ROOM DYGR_PLACE_INFO_BUILDER::add_room(ROOM count) {
    const ROOM first{static_cast<uint32_t>(m_info->m_blocks.size()), static_cast<uint32_t>(m_info->m_port_gids.size())};
    dygr_grow_backed(m_info->m_blocks, count.blocks);
    dygr_grow_backed(m_info->m_port_gids, count.ports);
    dygr_grow_backed(m_port_specs, count.ports);
    return first;
}

void DYGR_PLACE_INFO_BUILDER::set_block(DEV_GID gid, uint32_t first_port, DEV_ELEMENT_ENUM kind, int x, int y, int z,
                                        int clock_region, int height) {
    DYGR_PLACE_BLOCK& block = m_info->m_blocks[gid];
    // Starts from a default record, as set_port counts on from m_port_layout; calling set_block
    // after a block's set_port calls would lose their count.
    block = DYGR_PLACE_BLOCK();
    block.m_gid = gid;
    using BLOCK = DYGR_PLACE_BLOCK;
    // The narrowing throws where a plain cast would cut the value down to another, valid-looking
    // one. Only the clock region is signed, so -1 fits it.
    block.m_kind = dygr_narrow16(kind, "site kind");
    block.m_x = static_cast<uint32_t>(dygr_narrow_bits<BLOCK::POSITION_BITS>(x, "site x"));
    block.m_y = static_cast<uint32_t>(dygr_narrow_bits<BLOCK::POSITION_BITS>(y, "site y"));
    block.m_z = static_cast<uint32_t>(dygr_narrow_bits<BLOCK::SUB_LOCATION_BITS>(z, "site z"));
    block.m_height = static_cast<uint32_t>(dygr_narrow_bits<BLOCK::HEIGHT_BITS>(height, "site height"));
    block.m_clock_region = static_cast<int32_t>(dygr_narrow_bits<BLOCK::CLOCK_REGION_BITS, true>(clock_region, "site clock region"));
    block.m_port_begin = first_port;
}

// Call it once per port, with an index inside the run that starts at the block's m_port_begin:
// each call raises the count that group_port_layouts later takes as the length of that run.
void DYGR_PLACE_INFO_BUILDER::set_port(DEV_GID gid, uint32_t index, DYGR_PORT_NAME name, BLC_PORT_TYPE type, DEV_GID routing_gid) {
    DYGR_PLACE_BLOCK& block = m_info->m_blocks[gid];
    block.m_port_layout = dygr_narrow16(block.m_port_layout + 1, "ports of a site");
    m_info->m_port_gids[index] = routing_gid;
    m_port_specs[index] = {name, type};
}

void DYGR_PLACE_INFO_BUILDER::add_clock_region(DYGR_CLOCK_REGION_INFO::REGION_TYPES type, DYGR_XY lower_left,
                                               DYGR_XY upper_right) {
    std::vector<DYGR_CLOCK_REGION>& list = m_info->m_clock_regions.m_regions[type];
    // A region's id is its place in the list of its own type, so ids start at 0 for each type.
    list.emplace_back(static_cast<int>(list.size()), lower_left, upper_right);
}

void DYGR_PLACE_INFO_BUILDER::add_pr_region(DYGR_XY lower_left, DYGR_XY upper_right) {
    m_info->m_pr_regions.push_back({int(m_info->m_pr_regions.size()), lower_left, upper_right});
}

// Sorts the sites into tiles by counting, then groups the port layouts. It hands m_info over, so
// the builder cannot be used afterwards.
std::unique_ptr<DYGR_PLACE_INFO> DYGR_PLACE_INFO_BUILDER::build() {
    DYGR_PLACE_INFO& info = *m_info;
    const size_t tiles = size_t(info.m_cols) * info.m_rows;
    // Has to come before the counting, which uses x and y as indices into m_tile_begin without a
    // check.
    for (const DYGR_PLACE_BLOCK& block : info.m_blocks)
        if (block.m_x >= uint32_t(info.m_cols) || block.m_y >= uint32_t(info.m_rows))
            throw std::out_of_range("site " + std::to_string(block.m_gid) + " lies outside the die's grid");
    info.m_tile_begin.assign(tiles + 1, 0);
    // Counts are kept one entry late so that the running sum turns them into starts: tiles with 2,
    // 0 and 3 sites give 0, 2, 0, 3 and then 0, 2, 2, 5.
    for (const DYGR_PLACE_BLOCK& block : info.m_blocks) ++info.m_tile_begin[size_t(block.m_y) * info.m_cols + block.m_x + 1];
    for (size_t t = 0; t < tiles; ++t) info.m_tile_begin[t + 1] += info.m_tile_begin[t];
    info.m_tile_gids.resize(info.m_blocks.size());
    // Per tile, how many of its sites have been written so far.
    std::vector<uint32_t> fill(tiles, 0);
    for (const DYGR_PLACE_BLOCK& block : info.m_blocks) {
        const size_t tile = size_t(block.m_y) * info.m_cols + block.m_x;
        info.m_tile_gids[info.m_tile_begin[tile] + fill[tile]++] = block.m_gid;
    }
    // Orders each tile's sites by z; sites with equal z may end up in either order.
    for (size_t t = 0; t < tiles; ++t)
        std::sort(info.m_tile_gids.begin() + info.m_tile_begin[t], info.m_tile_gids.begin() + info.m_tile_begin[t + 1],
                  [&](DEV_GID a, DEV_GID b) { return info.m_blocks[a].m_z < info.m_blocks[b].m_z; });
    group_port_layouts();
    return std::move(m_info);
}

// Gives each block the layout of its ports' names and directions, each different run of specs
// kept once. A block mostly takes the layout its kind's block before it took, so the table of
// all layouts is looked into only where that one does not fit.
void DYGR_PLACE_INFO_BUILDER::group_port_layouts() {
    DYGR_PLACE_INFO& info = *m_info;
    // The leading 0 lets layout n span the specs from entry n to entry n + 1, the first layout
    // included.
    info.m_layout_begin.assign(1, 0);
    const auto specs_of_layout = [&](uint32_t layout) {
        return std::span<const DYGR_PORT_SPEC>(info.m_layout_specs)
            .subspan(info.m_layout_begin[layout], info.m_layout_begin[layout + 1] - info.m_layout_begin[layout]);
    };
    std::unordered_map<std::string, uint16_t> layout_of_specs;
    const auto layout_of = [&](std::span<const DYGR_PORT_SPEC> specs) {
        std::string key;  // each spec's direction and name, the name closed by a NUL
        for (const DYGR_PORT_SPEC& spec : specs) {
            key += char(spec.type);
            key += spec.name.view();
            key += '\0';
        }
        const auto [entry, added] = layout_of_specs.try_emplace(std::move(key), uint16_t(0));
        if (added) {
            // The number is taken before the new end is pushed: the first layout finds one entry
            // and becomes 0, and with 3 specs leaves m_layout_begin as 0, 3.
            entry->second = dygr_narrow16(int64_t(info.m_layout_begin.size()) - 1, "port layouts of a die");
            info.m_layout_specs.insert(info.m_layout_specs.end(), specs.begin(), specs.end());
            info.m_layout_begin.push_back(uint32_t(info.m_layout_specs.size()));
        }
        return entry->second;
    };
    // One slot for each value a 16-bit kind can take; -1 means no block of that kind has come yet.
    std::vector<int32_t> last_of_kind(size_t(std::numeric_limits<uint16_t>::max()) + 1, -1);
    for (DYGR_PLACE_BLOCK& block : info.m_blocks) {
        // Here m_port_layout is still the port count; the end of this loop body overwrites it with
        // the layout's number, so the pass can run only once.
        const std::span<const DYGR_PORT_SPEC> specs(m_port_specs.data() + block.m_port_begin, block.m_port_layout);
        int32_t& last = last_of_kind[block.m_kind];
        if (last < 0 || !std::ranges::equal(specs, specs_of_layout(uint32_t(last)))) last = layout_of(specs);
        block.m_port_layout = uint16_t(last);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not.
    DYGR_FILL_VECTOR<DYGR_PORT_SPEC>().swap(m_port_specs);
}
