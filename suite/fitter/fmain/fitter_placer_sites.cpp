#include "fitter/fmain/fitter_placer_sites.h"

#include "fitter/route/fitter_route_terminals.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <mutex>

namespace {

bool is_zipi_site_kind(DEV_ELEMENT_ENUM kind) {
    return std::find(PLACER_ZIPI_SITE_KINDS.begin(), PLACER_ZIPI_SITE_KINDS.end(), kind) != PLACER_ZIPI_SITE_KINDS.end();
}

// A zipi site the placer may give a register: of a listed kind, free to use, and a zipi site in the
// device's own terms (of a LAB routing block only its LEIMs, not its outputs or clock lines).
bool is_placer_zipi_site(const ROUTE_DEVICE& device, uint32_t node) {
    return is_zipi_site_kind(device.element(node).get_element_enum()) && !device.is_forbidden(node) &&
           device.route_info().is_zipi_site(dygr_gid_of_node(node));
}

// The placer's zipi sites in node order, found block by block of nodes side by side (the blocks
// are fixed, so the order is the same for any thread count).
std::vector<std::vector<uint32_t>> zipi_sites_by_block(const ROUTE_DEVICE& device) {
    constexpr size_t NODES_PER_BLOCK = size_t(1) << 16;
    std::vector<std::vector<uint32_t>> found((device.size() + NODES_PER_BLOCK - 1) / NODES_PER_BLOCK);
    tbb::parallel_for(size_t(0), found.size(), [&](size_t block) {
        const size_t end = std::min<size_t>(device.size(), (block + 1) * NODES_PER_BLOCK);
        for (size_t node = block * NODES_PER_BLOCK; node < end; ++node)
            if (is_placer_zipi_site(device, uint32_t(node))) found[block].push_back(uint32_t(node));
    });
    return found;
}

}  // namespace

PLACER_KIND_SITES::PLACER_KIND_SITES(size_t tiles, const std::vector<std::pair<uint32_t, int32_t>>& filed)
    : m_begin(tiles + 1, 0), m_locations(filed.size()) {
    for (const auto& [tile, location] : filed) ++m_begin[tile + 1];
    for (size_t t = 0; t < tiles; ++t) m_begin[t + 1] += m_begin[t];
    std::vector<uint32_t> next(m_begin.begin(), m_begin.end() - 1);
    for (const auto& [tile, location] : filed) m_locations[next[tile]++] = location;
}

PLACER_SITES::PLACER_SITES(const ROUTE_DEVICE& device)
    : m_device(device), m_cols(device.place_info().get_num_cols()), m_rows(device.place_info().get_num_rows()) {
    std::unordered_map<int, std::vector<std::pair<uint32_t, int32_t>>> filed;  // kind -> (tile, location)
    const auto file = [&](DEV_ELEMENT_ENUM kind, int x, int y, int32_t location) {
        filed[kind].emplace_back(uint32_t(y) * uint32_t(m_cols) + uint32_t(x), location);
    };
    for (const DYGR_PLACE_BLOCK& block : device.place_info().get_place_blocks())
        if (!device.is_forbidden_site(block.get_gid()))
            file(block.get_element_enum(), block.get_x(), block.get_y(), static_cast<int32_t>(block.get_gid()));
    for (const std::vector<uint32_t>& nodes : zipi_sites_by_block(device))
        for (const uint32_t node : nodes)
            file(device.element(node).get_element_enum(), device.x(node), device.y(node), static_cast<int32_t>(dygr_gid_of_node(node)));
    for (const auto& [kind, locations] : filed)
        m_by_kind.emplace(kind, PLACER_KIND_SITES(size_t(m_cols) * size_t(m_rows), locations));
}

std::shared_ptr<const PLACER_SITES> PLACER_SITES::of_device(const std::shared_ptr<const ROUTE_DEVICE>& device) {
    static std::mutex mutex;
    static std::weak_ptr<const ROUTE_DEVICE> cached_device;
    static std::shared_ptr<const PLACER_SITES> cached_sites;
    std::lock_guard lock(mutex);
    if (cached_device.lock() != device) {
        cached_sites.reset();
        cached_sites = std::make_shared<const PLACER_SITES>(*device);
        cached_device = device;
    }
    return cached_sites;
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
