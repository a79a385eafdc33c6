#include "fitter/route/fitter_route_device.h"

#include "ddb/ddb_dev_fanout_limits.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_layout.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter/route/fitter_route_workspace.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace {

int32_t picoseconds(float seconds) { return static_cast<int32_t>(std::lround(seconds * 1e12f)); }

bool is_dedicated_kind(DEV_ELEMENT_ENUM kind) {
    switch (kind) {
        case DEV_ELEMENT_PERIPH_PORT:
        case DEV_ELEMENT_PERIPH_TEST_PORT:
        case DEV_ELEMENT_PERIPH_CHAIN:
        case DEV_ELEMENT_IO_CHAIN:
        case DEV_ELEMENT_DSP_CHAIN_IN: return true;
        default: return false;
    }
}

// A pmux feeds LAB routing elements of a clock-line index only where they are LAB clock lines.
bool is_lab_clock_line(const DYGR_ROUTE_ELEMENT& e) {
    return e.get_element_enum() == DEV_ELEMENT_LAB_RE && DYGR_LAYOUT::is_lab_clock_line_index(e.get_index());
}

// A limit of 65,535 or more (DYGR_FANOUT_LIMITS::NO_LIMIT among them) is kept as none; one below
// zero leaves no room, as zero does.
uint16_t narrow_fanout_limit(int limit) { return uint16_t(std::clamp(limit, 0, int(UINT16_MAX))); }

// Element delays vary by at most a tenth around their kind's delay.
constexpr float LOWEST_VARIATION = 0.9f;

}  // namespace

std::shared_ptr<const ROUTE_DEVICE> ROUTE_DEVICE::of_current_device() {
    static std::mutex mutex;
    static std::weak_ptr<const DEV_DEVICE> cached_device;
    static std::shared_ptr<const ROUTE_DEVICE> cached_view;
    std::shared_ptr<const DEV_DEVICE> device = DMGR_UTILITY::get_current_device_shared();
    if (!device) return nullptr;
    std::lock_guard lock(mutex);
    if (cached_device.lock() != device) {
        cached_view = std::make_shared<const ROUTE_DEVICE>(device);
        cached_device = device;
    }
    return cached_view;
}

ROUTE_DEVICE::ROUTE_DEVICE(std::shared_ptr<const DEV_DEVICE> device)
    : m_device(std::move(device)),
      m_die(m_device->get_die_info()->get_dygr_die_info()),
      m_graph(m_die->get_route_info()->get_route_graph(DYGR_GRAPH_TYPE_ALL)),
      m_workspaces(std::make_unique<ROUTE_WORKSPACE_POOL>()) {
    const DYGR_FANOUT_LIMITS fanout_limits(*m_graph, m_device->get_basic_info()->get_element_descs());
    const auto model = FDI_TIMING_MODEL::get_timing_model(m_device->get_basic_info()->get_device_enum(),
                                                          DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_SLOW_900MV_100C);
    const uint32_t count = m_graph->get_num_elements();
    m_elements.resize(count + 1);
    m_fanout_limit_pair_of.resize(count);
    m_fanouts.reserve(m_graph->get_num_edges());
    for (uint32_t node = 0; node < count; ++node) {
        const DYGR_ROUTE_ELEMENT& e = element(node);
        ELEMENT& record = m_elements[node];
        record.x = uint16_t(e.get_x());
        record.y = uint16_t(e.get_y());
        record.fanout_begin = uint32_t(m_fanouts.size());
        int reach = 0;
        // A zipi clock input (a pmux, a zipi clock select) clocks the zipi sites it feeds: no net
        // runs on through it into the fabric; a pmux goes on only into its tile's LAB clock lines.
        const bool clock_input = is_zipi_clock_input(*this, node);
        for (uint32_t i = 0; i < e.get_fanout_size(); ++i) {
            const uint32_t next_node = dygr_node_of_gid(e.get_fanout_incl_purely_redundant_edges(i));
            const DYGR_ROUTE_ELEMENT& next = element(next_node);
            if (clock_input && !(e.get_element_enum() == DEV_ELEMENT_PMUX && is_lab_clock_line(next))) continue;
            m_fanouts.push_back(next_node);
            reach = std::max(reach, std::abs(next.get_x() - e.get_x()) + std::abs(next.get_y() - e.get_y()));
        }
        record.reach = uint8_t(std::min(reach, int(UINT8_MAX)));
        // Elements of a kind lie together, so the pair of the node before is the likely one.
        const uint8_t likely = node ? m_fanout_limit_pair_of[node - 1] : 0;
        m_fanout_limit_pair_of[node] = fanout_limit_pair_index(
            {narrow_fanout_limit(fanout_limits.limit(node, false)), narrow_fanout_limit(fanout_limits.limit(node, true))}, likely);
        const FDI_ELEMENT_DELAY d = model->get_element_delay(e.get_element_enum(), dygr_gid_of_node(node));
        record.delay = {picoseconds(std::min(d.min_rise, d.min_fall)), picoseconds(std::max(d.max_rise, d.max_fall))};
        const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(e.get_element_enum());
        if (info && info->zipi_site) record.flags |= ZIPI_SITE;
        if (is_dedicated_kind(e.get_element_enum())) record.flags |= DEDICATED;
    }
    m_elements[count].fanout_begin = uint32_t(m_fanouts.size());
    for (DEV_GID gid : m_die->get_blacklist_source()) {
        if (!(gid & DEV_GID_ROUTING_BIT)) m_forbidden_sites.push_back(gid);
        else if (dygr_node_of_gid(gid) < count) m_elements[dygr_node_of_gid(gid)].flags |= FORBIDDEN;
    }
    std::sort(m_forbidden_sites.begin(), m_forbidden_sites.end());
    count_lab_lines();
    mark_elements_ending_in_own_tile();
    order_fanouts_leading_on_first();
    const auto per_tile = [&](DEV_ELEMENT_ENUM kind, int length) {
        const FDI_ELEMENT_DELAY d = model->get_kind_delay(kind);
        return std::max(1, picoseconds(std::max(d.max_rise, d.max_fall) * LOWEST_VARIATION / float(length)));
    };
    m_delay_per_tile = std::min(per_tile(DEV_ELEMENT_WIRE_SHORT, DYGR_LAYOUT::SHORT_LENGTH),
                                per_tile(DEV_ELEMENT_WIRE_LONG, DYGR_LAYOUT::LONG_LENGTH));
}

ROUTE_DEVICE::~ROUTE_DEVICE() = default;

uint8_t ROUTE_DEVICE::fanout_limit_pair_index(const FANOUT_LIMIT_PAIR& pair, uint8_t likely) {
    if (likely < m_fanout_limit_pairs.size() && m_fanout_limit_pairs[likely] == pair) return likely;
    const auto known = std::find(m_fanout_limit_pairs.begin(), m_fanout_limit_pairs.end(), pair);
    if (known != m_fanout_limit_pairs.end()) return uint8_t(known - m_fanout_limit_pairs.begin());
    if (m_fanout_limit_pairs.size() > UINT8_MAX) throw std::length_error("more than 256 distinct fanout limits in the device");
    m_fanout_limit_pairs.push_back(pair);
    return uint8_t(m_fanout_limit_pairs.size() - 1);
}

bool ROUTE_DEVICE::is_forbidden_site(DEV_GID block) const {
    return std::binary_search(m_forbidden_sites.begin(), m_forbidden_sites.end(), block);
}

namespace {

bool is_wire(DEV_ELEMENT_ENUM kind) { return kind == DEV_ELEMENT_WIRE_SHORT || kind == DEV_ELEMENT_WIRE_LONG; }

size_t distinct(std::vector<uint32_t>& elements) {
    std::sort(elements.begin(), elements.end());
    return size_t(std::unique(elements.begin(), elements.end()) - elements.begin());
}

}  // namespace

// A LEIM's input lines are the wires and feedback lines that feed it (the LAB's own outputs that
// reach it directly bring no net from outside); a LAB output's are the wires it drives.
void ROUTE_DEVICE::count_lab_lines() {
    const int cols = place_info().get_num_cols(), rows = place_info().get_num_rows();
    std::vector<std::vector<uint32_t>> inputs(size_t(cols) * size_t(rows)), outputs(inputs.size());
    for (uint32_t node = 0; node < size(); ++node) {
        const DYGR_ROUTE_ELEMENT& e = element(node);
        if (e.get_element_enum() != DEV_ELEMENT_LAB_RE) continue;
        const size_t tile = size_t(e.get_y()) * size_t(cols) + size_t(e.get_x());
        if (e.get_index() < DYGR_LAYOUT::LEIMS) {
            for (uint32_t i = 0; i < e.get_fanin_size(); ++i) {
                const uint32_t feeder = dygr_node_of_gid(e.get_fanin(i));
                const DEV_ELEMENT_ENUM kind = element(feeder).get_element_enum();
                if (is_wire(kind) || kind == DEV_ELEMENT_LOCAL_FEEDBACK) inputs[tile].push_back(feeder);
            }
        } else if (DYGR_LAYOUT::is_lab_output_index(route_info().get_base_family(), e.get_index())) {
            for (const uint32_t driven : fanouts(node))
                if (is_wire(element(driven).get_element_enum())) outputs[tile].push_back(driven);
        }
    }
    m_lab_input_lines.resize(inputs.size());
    m_lab_output_lines.resize(outputs.size());
    for (size_t t = 0; t < inputs.size(); ++t) {
        m_lab_input_lines[t] = int(distinct(inputs[t]));
        m_lab_output_lines[t] = int(distinct(outputs[t]));
    }
}

// Elements without fanout end in their tile; so does one whose fanouts all end in its tile. Pins
// are found on the first pass, LEIMs on the second, the feedback lines before them on the third.
void ROUTE_DEVICE::mark_elements_ending_in_own_tile() {
    constexpr int LEVELS = 3;
    for (int level = 0; level < LEVELS; ++level) {
        for (uint32_t node = 0; node < size(); ++node) {
            const auto elsewhere = [&](uint32_t next) { return !ends_in_own_tile(next) || x(next) != x(node) || y(next) != y(node); };
            if (std::none_of(fanouts(node).begin(), fanouts(node).end(), elsewhere)) m_elements[node].flags |= ENDS_IN_OWN_TILE;
        }
    }
}

void ROUTE_DEVICE::order_fanouts_leading_on_first() {
    for (uint32_t node = 0; node < size(); ++node) {
        const auto begin = m_fanouts.begin() + m_elements[node].fanout_begin, end = m_fanouts.begin() + m_elements[node + 1].fanout_begin;
        if (end - begin > UINT16_MAX) throw std::length_error("routing element with more than 65,535 fanouts");
        const auto own_tile = std::stable_partition(begin, end, [&](uint32_t next) { return !ends_in_own_tile(next); });
        m_elements[node].leading_on = uint16_t(own_tile - begin);
    }
}

int ROUTE_DEVICE::per_tile(const std::vector<int>& counts, int x, int y) const {
    const int cols = place_info().get_num_cols();
    if (x < 0 || y < 0 || x >= cols || y >= place_info().get_num_rows()) return 0;
    return counts[size_t(y) * size_t(cols) + size_t(x)];
}

int ROUTE_DEVICE::lab_input_lines(int x, int y) const { return per_tile(m_lab_input_lines, x, y); }

int ROUTE_DEVICE::lab_output_lines(int x, int y) const { return per_tile(m_lab_output_lines, x, y); }
