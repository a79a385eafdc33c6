#include "fitter/fmain/fitter_placer_sites.h"

PLACER_SITES::PLACER_SITES(const ROUTE_DEVICE& device)
    : m_cols(device.place_info().get_num_cols()), m_rows(device.place_info().get_num_rows()) {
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
