#include "fitter/fmain/fitter_placer_sites.h"

#include "fitter/route/fitter_route_terminals.h"
#include "parallel_hand_off.h"

#include <algorithm>

namespace {

bool is_zipi_site_kind(DEV_ELEMENT_ENUM kind) {
    return std::find(PLACER_ZIPI_SITE_KINDS.begin(), PLACER_ZIPI_SITE_KINDS.end(), kind) != PLACER_ZIPI_SITE_KINDS.end();
}

// A zipi site the placer may give a register: of a listed kind, free to use, and a zipi site in the
// device's own terms (of a LAB routing block only its LEIMs, not its outputs or clock lines).
// The view's compact flags rule out most nodes before the node's element record is read.
bool is_placer_zipi_site(const ROUTE_DEVICE& device, uint32_t node) {
    return device.is_zipi_site(node) && !device.is_forbidden(node) && is_zipi_site_kind(device.element(node).get_element_enum()) &&
           device.route_info().is_zipi_site(dygr_gid_of_node(node));
}

// The placer's zipi sites in node order, found block by block of nodes side by side (the blocks
// are fixed, so the order is the same for any thread count).
std::vector<std::vector<uint32_t>> zipi_sites_by_block(const ROUTE_DEVICE& device) {
    constexpr size_t NODES_PER_BLOCK = size_t(1) << 16;
    std::vector<std::vector<uint32_t>> found((device.size() + NODES_PER_BLOCK - 1) / NODES_PER_BLOCK);
    par::parallel_for(size_t(0), found.size(), [&](size_t block) {
        const size_t end = std::min<size_t>(device.size(), (block + 1) * NODES_PER_BLOCK);
        for (size_t node = block * NODES_PER_BLOCK; node < end; ++node)
            if (is_placer_zipi_site(device, uint32_t(node))) found[block].push_back(uint32_t(node));
    });
    return found;
}

}  // namespace

void PLACER_KIND_SITES::make_room() {
    for (size_t i = 2; i < m_begin.size(); ++i) m_begin[i] += m_begin[i - 1];
    m_locations.resize(m_begin.back());
    // Until filed, a tile's locations run from m_begin[tile + 1] to m_begin[tile + 2].
    const size_t tiles = m_begin.size() - 2;
    m_occupied.assign((tiles + 63) / 64, 0);
    for (size_t tile = 0; tile < tiles; ++tile)
        if (m_begin[tile + 2] != m_begin[tile + 1]) m_occupied[tile / 64] |= uint64_t(1) << (tile % 64);
}

// The locations are counted in a first round and filed in a second, so that each list is written
// once, in its final storage, with no list of (tile, location) pairs in between.
PLACER_SITES::PLACER_SITES(const ROUTE_DEVICE& device)
    : m_device(device), m_cols(device.place_info().get_num_cols()), m_rows(device.place_info().get_num_rows()) {
    const std::vector<std::vector<uint32_t>> zipi_sites = zipi_sites_by_block(device);
    std::vector<PLACER_KIND_SITES*> by_kind;  // indexed by kind
    const auto sites_of = [&](DEV_ELEMENT_ENUM kind) -> PLACER_KIND_SITES& {
        if (size_t(kind) >= by_kind.size()) by_kind.resize(size_t(kind) + 1, nullptr);
        if (!by_kind[size_t(kind)]) by_kind[size_t(kind)] = &m_by_kind.try_emplace(kind, size_t(m_cols) * size_t(m_rows)).first->second;
        return *by_kind[size_t(kind)];
    };
    // Calls visit(sites of the kind, tile, location) for every location: the place blocks' sites
    // in block order, then the zipi sites in node order.
    const auto for_each_location = [&](const auto& visit) {
        const auto tile_of = [&](int x, int y) { return size_t(y) * size_t(m_cols) + size_t(x); };
        for (const DYGR_PLACE_BLOCK& block : device.place_info().get_place_blocks())
            if (!device.is_forbidden_site(block.get_gid()))
                visit(sites_of(block.get_element_enum()), tile_of(block.get_x(), block.get_y()), static_cast<int32_t>(block.get_gid()));
        for (const std::vector<uint32_t>& nodes : zipi_sites)
            for (const uint32_t node : nodes)
                visit(sites_of(device.element(node).get_element_enum()), tile_of(device.x(node), device.y(node)),
                      static_cast<int32_t>(dygr_gid_of_node(node)));
    };
    for_each_location([](PLACER_KIND_SITES& sites, size_t tile, int32_t) { sites.count(tile); });
    for (auto& [kind, sites] : m_by_kind) sites.make_room();
    for_each_location([](PLACER_KIND_SITES& sites, size_t tile, int32_t location) { sites.file(tile, location); });
}

const PLACER_SITES& PLACER_SITES_KEEPER::of(const std::shared_ptr<const ROUTE_DEVICE>& device) {
    if (!m_sites || m_device.lock() != device) {
        m_sites.reset();  // the old list goes before the new one is made
        m_sites = std::make_unique<const PLACER_SITES>(*device);
        m_device = device;
    }
    return *m_sites;
}

void PLACER_SITES_KEEPER::clear() {
    m_sites.reset();
    m_device.reset();
}

std::span<const int32_t> PLACER_SITES::at(DEV_ELEMENT_ENUM kind, int x, int y) const {
    const PLACER_KIND_SITES* sites = of_kind(kind);
    if (!sites || x < 0 || y < 0 || x >= m_cols || y >= m_rows) return {};
    return sites->at(size_t(y) * size_t(m_cols) + size_t(x));
}

const PLACER_KIND_SITES* PLACER_SITES::of_kind(DEV_ELEMENT_ENUM kind) const {
    const auto sites = m_by_kind.find(kind);
    return sites == m_by_kind.end() ? nullptr : &sites->second;
}

std::vector<DEV_ELEMENT_ENUM> PLACER_SITES::kinds() const {
    std::vector<DEV_ELEMENT_ENUM> kinds;
    for (const auto& entry : m_by_kind) kinds.push_back(static_cast<DEV_ELEMENT_ENUM>(entry.first));
    return kinds;
}

std::optional<PLACER_SITES::ANCHOR> PLACER_SITES::anchor_of(int32_t location) const {
    if (location >= 0) {
        const DYGR_PLACE_BLOCK* block = m_device.place_info().get_place_block(static_cast<DEV_GID>(location));
        if (!block || m_device.is_forbidden_site(block->get_gid())) return std::nullopt;
        return ANCHOR{block->get_element_enum(), {block->get_x(), block->get_y()}};
    }
    const std::optional<uint32_t> node = route_node_of_location(m_device, location);
    if (!node) return std::nullopt;
    if (!is_placer_zipi_site(m_device, *node)) return std::nullopt;
    return ANCHOR{m_device.element(*node).get_element_enum(), {m_device.x(*node), m_device.y(*node)}};
}

DEV_ELEMENT_ENUM PLACER_SITES::zipi_kind_for(const std::optional<PLACEMENT_REGION>& region) const {
    if (!region) return PLACER_ZIPI_SITE_KINDS.front();
    for (const DEV_ELEMENT_ENUM kind : PLACER_ZIPI_SITE_KINDS)
        for (const PLACEMENT_BOX& box : region->boxes)
            for (int y = std::max(box.y0, 0); y <= std::min(box.y1, m_rows - 1); ++y)
                for (int x = std::max(box.x0, 0); x <= std::min(box.x1, m_cols - 1); ++x)
                    for (const int32_t location : at(kind, x, y))
                        if (placement_in_region(m_device, *region, location)) return kind;
    return PLACER_ZIPI_SITE_KINDS.front();
}
