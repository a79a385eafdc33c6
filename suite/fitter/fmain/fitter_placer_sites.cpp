#include "fitter/fmain/fitter_placer_sites.h"

#include "fitter/route/fitter_route_terminals.h"

#include <algorithm>

PLACER_SITES::PLACER_SITES(const ROUTE_DEVICE& device)
    : m_device(device), m_cols(device.place_info().get_num_cols()), m_rows(device.place_info().get_num_rows()) {
    const auto file = [&](DEV_ELEMENT_ENUM kind, int x, int y, int32_t location) {
        auto& tiles = m_by_kind[kind];
        if (tiles.empty()) tiles.resize(size_t(m_cols) * size_t(m_rows));
        tiles[size_t(y) * size_t(m_cols) + size_t(x)].push_back(location);
    };
    for (const DYGR_PLACE_BLOCK& block : device.place_info().get_place_blocks())
        if (!device.is_forbidden_site(block.get_gid()))
            file(block.get_element_enum(), block.get_x(), block.get_y(), static_cast<int32_t>(block.get_gid()));
    for (uint32_t node = 0; node < device.size(); ++node)
        if (device.element(node).get_element_enum() == PLACER_ZIPI_SITE_KIND && device.is_zipi_site(node) && !device.is_forbidden(node))
            file(PLACER_ZIPI_SITE_KIND, device.x(node), device.y(node), static_cast<int32_t>(dygr_gid_of_node(node)));
}

const std::vector<int32_t>& PLACER_SITES::at(DEV_ELEMENT_ENUM kind, int x, int y) const {
    auto tiles = m_by_kind.find(kind);
    if (tiles == m_by_kind.end() || x < 0 || y < 0 || x >= m_cols || y >= m_rows) return m_none;
    return tiles->second[size_t(y) * size_t(m_cols) + size_t(x)];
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
    if (!node || m_device.element(*node).get_element_enum() != PLACER_ZIPI_SITE_KIND || !m_device.is_zipi_site(*node) ||
        m_device.is_forbidden(*node))
        return std::nullopt;
    return ANCHOR{PLACER_ZIPI_SITE_KIND, {m_device.x(*node), m_device.y(*node)}};
}

PLACER_FREE_SITES::PLACER_FREE_SITES(const PLACER_SITES& sites)
    : m_sites(sites), m_bucket_cols((sites.cols() + BUCKET - 1) / BUCKET), m_bucket_rows((sites.rows() + BUCKET - 1) / BUCKET) {
    for (const DEV_ELEMENT_ENUM kind : sites.kinds()) {
        if (size_t(kind) >= m_free.size()) m_free.resize(size_t(kind) + 1);
        std::vector<int>& buckets = m_free[size_t(kind)];
        buckets.assign(size_t(m_bucket_cols) * size_t(m_bucket_rows), 0);
        for (int y = 0; y < sites.rows(); ++y)
            for (int x = 0; x < sites.cols(); ++x)
                buckets[size_t(y / BUCKET) * size_t(m_bucket_cols) + size_t(x / BUCKET)] += int(sites.at(kind, x, y).size());
    }
}

bool PLACER_FREE_SITES::any_free(DEV_ELEMENT_ENUM kind, int x, int y) const {
    if (size_t(kind) >= m_free.size() || m_free[size_t(kind)].empty() || x < 0 || y < 0 || x >= m_sites.cols() || y >= m_sites.rows())
        return false;
    return m_free[size_t(kind)][size_t(y / BUCKET) * size_t(m_bucket_cols) + size_t(x / BUCKET)] > 0;
}

void PLACER_FREE_SITES::count(int32_t location, int delta) {
    const std::optional<PLACER_SITES::ANCHOR> anchor = m_sites.anchor_of(location);
    if (!anchor) return;
    m_free[size_t(anchor->kind)][size_t(anchor->tile.y / BUCKET) * size_t(m_bucket_cols) + size_t(anchor->tile.x / BUCKET)] += delta;
}
