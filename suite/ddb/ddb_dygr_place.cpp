#include "ddb/ddb_dygr_place.h"

#include "ddb/ddb_dygr_grow_backed.h"
#include "ddb/ddb_dygr_narrow.h"

#include <algorithm>

namespace {

class PLACE_BLOCK_ITERATOR_IMPL : public DYGR_FORWARD_ITERATOR_IMPL<const DYGR_PLACE_BLOCK*> {
public:
    explicit PLACE_BLOCK_ITERATOR_IMPL(const DYGR_PLACE_BLOCK* position) : m_position(position) {}
    PLACE_BLOCK_ITERATOR_IMPL* clone() const override { return new PLACE_BLOCK_ITERATOR_IMPL(m_position); }
    void advance() override { ++m_position; }
    const DYGR_PLACE_BLOCK* get() const override { return m_position; }
    bool equals(const DYGR_FORWARD_ITERATOR_IMPL& other) const override {
        return m_position == other.get();
    }

private:
    const DYGR_PLACE_BLOCK* m_position;
};

}  // namespace

const std::vector<DYGR_CLOCK_REGION>& DYGR_CLOCK_REGION_INFO::get_clock_region_list(REGION_TYPES type) const {
    static const std::vector<DYGR_CLOCK_REGION> none;
    return type >= 0 && type < REGION_TYPE_COUNT ? m_regions[type] : none;
}

std::span<const DEV_GID> DYGR_PLACE_INFO::get_place_block_gids(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_cols || y >= m_rows) return {};
    const size_t tile = size_t(y) * m_cols + x;
    return std::span<const DEV_GID>(m_tile_gids).subspan(m_tile_begin[tile], m_tile_begin[tile + 1] - m_tile_begin[tile]);
}

DEV_GID DYGR_PLACE_INFO::get_location_gid(int x, int y, int z) const {
    for (DEV_GID gid : get_place_block_gids(x, y))
        if (m_blocks[gid].m_z == z) return gid;
    return DEV_ILLEGAL_GLOBAL_ID;
}

int DYGR_PLACE_INFO::get_attribute(DEV_GID gid, int attribute) const {
    const DYGR_PLACE_BLOCK* block = get_place_block(gid);
    return block && attribute == DYGR_PLACE_ATTRIBUTE_CLOCK_REGION ? block->m_clock_region : -1;
}

std::span<const DYGR_BLOCK_PORT> DYGR_PLACE_INFO::get_ports(DEV_GID gid) const {
    const DYGR_PLACE_BLOCK* block = get_place_block(gid);
    if (!block) return {};
    return std::span<const DYGR_BLOCK_PORT>(m_ports).subspan(block->m_port_begin, block->m_port_count);
}

namespace {

template <class NAME>
DEV_GID port_gid_in(std::span<const DYGR_BLOCK_PORT> ports, BLC_PORT_TYPE type, NAME name) {
    for (const DYGR_BLOCK_PORT& port : ports)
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
    m_info->m_cols = cols;
    m_info->m_rows = rows;
}

void DYGR_PLACE_INFO_BUILDER::reserve(size_t blocks, size_t ports) {
    dygr_reserve_room(m_info->m_blocks, blocks);
    dygr_reserve_room(m_info->m_ports, ports);
}

DEV_GID DYGR_PLACE_INFO_BUILDER::add_block(DEV_ELEMENT_ENUM kind, int x, int y, int z, int clock_region, int height) {
    const ROOM room = add_room({1, 0});
    set_block(room.blocks, room.ports, kind, x, y, z, clock_region, height);
    return room.blocks;
}

void DYGR_PLACE_INFO_BUILDER::add_port(std::string_view name, BLC_PORT_TYPE type, DEV_GID routing_gid) {
    set_port(DEV_GID(m_info->m_blocks.size() - 1), add_room({0, 1}).ports, DYGR_PORT_NAME::intern(name), type, routing_gid);
}

DYGR_PLACE_INFO_BUILDER::ROOM DYGR_PLACE_INFO_BUILDER::add_room(ROOM count) {
    const ROOM first{static_cast<uint32_t>(m_info->m_blocks.size()), static_cast<uint32_t>(m_info->m_ports.size())};
    dygr_grow_backed(m_info->m_blocks, count.blocks);
    dygr_grow_backed(m_info->m_ports, count.ports);
    return first;
}

void DYGR_PLACE_INFO_BUILDER::set_block(DEV_GID gid, uint32_t first_port, DEV_ELEMENT_ENUM kind, int x, int y, int z,
                                        int clock_region, int height) {
    DYGR_PLACE_BLOCK& block = m_info->m_blocks[gid];
    block = DYGR_PLACE_BLOCK();
    block.m_gid = gid;
    block.m_kind = dygr_narrow16(kind, "site kind");
    block.m_x = dygr_narrow16(x, "site x");
    block.m_y = dygr_narrow16(y, "site y");
    block.m_z = dygr_narrow16(z, "site z");
    block.m_height = dygr_narrow16(height, "site height");
    block.m_clock_region = clock_region;
    block.m_port_begin = first_port;
}

void DYGR_PLACE_INFO_BUILDER::set_port(DEV_GID gid, uint32_t index, DYGR_PORT_NAME name, BLC_PORT_TYPE type, DEV_GID routing_gid) {
    DYGR_PLACE_BLOCK& block = m_info->m_blocks[gid];
    block.m_port_count = dygr_narrow16(block.m_port_count + 1, "ports of a site");
    m_info->m_ports[index] = {name, type, routing_gid};
}

void DYGR_PLACE_INFO_BUILDER::add_clock_region(DYGR_CLOCK_REGION_INFO::REGION_TYPES type, DYGR_XY lower_left,
                                               DYGR_XY upper_right) {
    std::vector<DYGR_CLOCK_REGION>& list = m_info->m_clock_regions.m_regions[type];
    list.emplace_back(static_cast<int>(list.size()), lower_left, upper_right);
}

void DYGR_PLACE_INFO_BUILDER::add_pr_region(DYGR_XY lower_left, DYGR_XY upper_right) {
    m_info->m_pr_regions.push_back({int(m_info->m_pr_regions.size()), lower_left, upper_right});
}

std::unique_ptr<DYGR_PLACE_INFO> DYGR_PLACE_INFO_BUILDER::build() {
    DYGR_PLACE_INFO& info = *m_info;
    const size_t tiles = size_t(info.m_cols) * info.m_rows;
    info.m_tile_begin.assign(tiles + 1, 0);
    for (const DYGR_PLACE_BLOCK& block : info.m_blocks) ++info.m_tile_begin[size_t(block.m_y) * info.m_cols + block.m_x + 1];
    for (size_t t = 0; t < tiles; ++t) info.m_tile_begin[t + 1] += info.m_tile_begin[t];
    info.m_tile_gids.resize(info.m_blocks.size());
    std::vector<uint32_t> fill(tiles, 0);
    for (const DYGR_PLACE_BLOCK& block : info.m_blocks) {
        const size_t tile = size_t(block.m_y) * info.m_cols + block.m_x;
        info.m_tile_gids[info.m_tile_begin[tile] + fill[tile]++] = block.m_gid;
    }
    for (size_t t = 0; t < tiles; ++t)
        std::sort(info.m_tile_gids.begin() + info.m_tile_begin[t], info.m_tile_gids.begin() + info.m_tile_begin[t + 1],
                  [&](DEV_GID a, DEV_GID b) { return info.m_blocks[a].m_z < info.m_blocks[b].m_z; });
    return std::move(m_info);
}
