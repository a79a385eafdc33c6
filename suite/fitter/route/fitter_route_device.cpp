#include "fitter/route/fitter_route_device.h"

#include "ddb/ddb_dev_fanout_limits.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_fill_vector.h"
#include "ddb/ddb_dygr_layout.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/route/fitter_route_device_tiles.h"
#include "fitter/route/fitter_route_element_delays.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter/route/fitter_route_workspace.h"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace {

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

// An element's delay as the view keeps it; throws std::length_error where it does not fit.
uint16_t stored_delay(int32_t picoseconds) {
    if (picoseconds < 0 || picoseconds > UINT16_MAX) throw std::length_error("routing element delay outside 0 to 65,535 ps");
    return uint16_t(picoseconds);
}

// How many real edges an element's row holds; throws std::length_error where the view cannot keep it.
uint16_t stored_row_size(size_t edges) {
    if (edges > UINT16_MAX) throw std::length_error("fanout row too long for the view");
    return uint16_t(edges);
}

// Element delays vary by at most a tenth around their kind's delay.
constexpr float LOWEST_VARIATION = 0.9f;

// The view of_current_device keeps, and the device it was made for.
struct KEPT_VIEW {
    std::mutex mutex;
    std::weak_ptr<const DEV_DEVICE> device;
    std::shared_ptr<const ROUTE_DEVICE> view;
};

KEPT_VIEW& kept_view() {
    static KEPT_VIEW kept;
    return kept;
}

}  // namespace

std::shared_ptr<const ROUTE_DEVICE> ROUTE_DEVICE::of_current_device() {
    std::shared_ptr<const DEV_DEVICE> device = DMGR_UTILITY::get_current_device_shared();
    if (!device) return nullptr;
    KEPT_VIEW& kept = kept_view();
    std::lock_guard lock(kept.mutex);
    if (kept.device.lock() != device) {
        // Isolated: while it waits for its workers, this thread must not take up an outer task
        // that would ask for the view again under the lock it holds.
        kept.view = tbb::this_task_arena::isolate([&] { return std::make_shared<const ROUTE_DEVICE>(device); });
        kept.device = device;
    }
    return kept.view;
}

void ROUTE_DEVICE::forget_current_device() {
    KEPT_VIEW& kept = kept_view();
    std::shared_ptr<const ROUTE_DEVICE> dropped;  // freed after the lock is let go
    std::lock_guard lock(kept.mutex);
    dropped.swap(kept.view);
    kept.device.reset();
}

ROUTE_DEVICE::ROUTE_DEVICE(std::shared_ptr<const DEV_DEVICE> device)
    : m_device(std::move(device)),
      m_die(m_device->get_die_info()->get_dygr_die_info()),
      m_graph(m_die->get_route_info()->get_route_graph(DYGR_GRAPH_TYPE_ALL)),
      m_rows(&m_graph->fanout_rows()),
      m_fanout_limits(*m_graph, m_device->get_basic_info()->get_element_descs()),
      m_elements(m_graph->get_num_elements()),
      m_workspaces(std::make_unique<ROUTE_WORKSPACE_POOL>()) {
    const auto model = FDI_TIMING_MODEL::get_timing_model(m_device->get_basic_info()->get_device_enum(),
                                                          DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_SLOW_900MV_100C);
    // Every record is written: its pages are backed at once, on the workers, not fault by fault.
    dygr_back_pages(m_elements.data(), size_t(size()) * sizeof(ELEMENT));
    fill_element_records(*model);
    for (DEV_GID gid : m_die->get_blacklist_source()) {
        if (!(gid & DEV_GID_ROUTING_BIT)) m_forbidden_sites.push_back(gid);
        else if (dygr_node_of_gid(gid) < size()) m_elements[dygr_node_of_gid(gid)].flags |= FORBIDDEN;
    }
    std::sort(m_forbidden_sites.begin(), m_forbidden_sites.end());
    const ROUTE_DEVICE_TILES tiles(*this);
    count_lab_lines(tiles);
    mark_elements_ending_in_own_tile(tiles);
    fill_least_wire_delays(*model);
}

// Each wire kind crosses at most its length at no less than its kind's delay at the lowest
// variation; the least delay over a distance is the cheapest mix of wires that covers it.
void ROUTE_DEVICE::fill_least_wire_delays(const FDI_TIMING_MODEL& model) {
    struct WIRE {
        int length;
        float least;
    };
    const auto wire = [&](DEV_ELEMENT_ENUM kind, int length) {
        const FDI_ELEMENT_DELAY d = model.get_kind_delay(kind);
        return WIRE{length, std::max(d.max_rise, d.max_fall) * LOWEST_VARIATION};
    };
    const WIRE wires[] = {wire(DEV_ELEMENT_WIRE_SHORT, DYGR_LAYOUT::SHORT_LENGTH), wire(DEV_ELEMENT_WIRE_LONG, DYGR_LAYOUT::LONG_LENGTH)};
    m_delay_per_tile = INT32_MAX;
    for (const WIRE& w : wires) m_delay_per_tile = std::min(m_delay_per_tile, std::max(1, route_picoseconds(w.least / float(w.length))));
    m_farthest = place_info().get_num_cols() + place_info().get_num_rows();
    m_least_wire_delay.assign(size_t(m_farthest) + 1, 0);
    for (int tiles = 1; tiles <= m_farthest; ++tiles) {
        int32_t least = INT32_MAX;
        for (const WIRE& w : wires)
            least = std::min(least, std::max(1, route_picoseconds(w.least)) + m_least_wire_delay[size_t(std::max(0, tiles - w.length))]);
        m_least_wire_delay[size_t(tiles)] = least;
    }
}

// Each node's record depends on the graph alone, so blocks of nodes are filled on the workers:
// a first pass fills the records, a second the reach, from the fanout rows.
void ROUTE_DEVICE::fill_element_records(const FDI_TIMING_MODEL& model) {
    const uint32_t count = size();
    const ROUTE_ELEMENT_DELAYS delays(model);
    route_for_each_node_block(count, [&](size_t, uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node) {
            const DYGR_ROUTE_ELEMENT& e = element(node);
            const DEV_ELEMENT_ENUM kind = e.get_element_enum();
            ELEMENT& record = m_elements[node];
            record.x = uint16_t(e.get_x());
            record.y = uint16_t(e.get_y());
            const ROUTE_DELAY d = delays.of(kind, dygr_gid_of_node(node));
            record.min_delay = stored_delay(d.min);
            record.max_delay = stored_delay(d.max);
            const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(kind);
            if (info && info->zipi_site) record.flags |= ZIPI_SITE;
            if (is_dedicated_kind(kind)) record.flags |= DEDICATED;
            if (is_zipi_clock_input(*this, node)) record.flags |= kind == DEV_ELEMENT_PMUX ? CLOCK_INPUT | PMUX : CLOCK_INPUT;
            record.row_begin = m_graph->fanout_row_begin(node);
            record.row_size = (record.flags & CLOCK_INPUT) && !(record.flags & PMUX) ? 0 : stored_row_size(e.get_fanout_size());
            if (is_lab_clock_line(e)) record.flags |= LAB_CLOCK_LINE;
            if (m_fanout_limits.depends_on_lab_fanout(kind) && !m_fanout_limits.drives_lab_routing_block(e)) record.flags |= OFF_LAB;
        }
    });
    std::vector<std::vector<uint32_t>> long_rows_by_block(route_node_blocks(count));
    route_for_each_node_block(count, [&](size_t block, uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node) {
            ELEMENT& record = m_elements[node];
            if (record.row_size >= LONG_ROW_EDGES) long_rows_by_block[block].push_back(node);
            // The rows tell most fanouts' tiles, sparing the fanouts' records.
            int reach = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            for_each_fanout(node, [&](uint32_t next, std::optional<ROUTE_TILE> tile) {
                const int dx = (tile ? tile->x : x(next)) - record.x, dy = (tile ? tile->y : y(next)) - record.y;
                reach = std::max(reach, std::abs(dx) + std::abs(dy));
                x0 = std::min(x0, dx);
                x1 = std::max(x1, dx);
                y0 = std::min(y0, dy);
                y1 = std::max(y1, dy);
            });
            record.reach = uint8_t(std::min(reach, FAR_REACH));
            record.side = side_of({x0, x1, y0, y1});
        }
    });
    std::vector<uint32_t> long_rows;
    for (const std::vector<uint32_t>& block : long_rows_by_block) long_rows.insert(long_rows.end(), block.begin(), block.end());
    index_long_rows(long_rows);
}

// Few elements have long rows (at 10^5 atoms a couple of hundred, among them die-wide clock lines
// of tens of thousands of fanouts), so the index is built on one thread.
void ROUTE_DEVICE::index_long_rows(const std::vector<uint32_t>& nodes) {
    for (const uint32_t node : nodes) {
        const uint32_t begin = uint32_t(m_long_row_fanouts.size());
        for_each_fanout(node, [&](uint32_t next, std::optional<ROUTE_TILE> tile) {
            const ROUTE_TILE at = tile ? *tile : ROUTE_TILE{x(next), y(next)};
            m_long_row_places.push_back({uint16_t(at.y), uint16_t(at.x), uint32_t(m_long_row_fanouts.size()) - begin});
            m_long_row_fanouts.push_back({uint16_t(at.y), uint16_t(at.x), next});
        });
        const auto by_tile = [](const LONG_ROW_PLACE& a, const LONG_ROW_PLACE& b) {
            return std::tie(a.y, a.x, a.place) < std::tie(b.y, b.x, b.place);
        };
        std::sort(m_long_row_places.begin() + begin, m_long_row_places.end(), by_tile);
        m_long_rows.push_back({node, begin, uint32_t(m_long_row_fanouts.size())});
    }
}

// The places of the fanouts in the box are marked in a bit set of the row's places, which then
// gives them back in the row's order.
const std::vector<ROUTE_DEVICE::LONG_ROW_FANOUT>* ROUTE_DEVICE::long_row_fanouts_within(uint32_t node, const ROUTE_BOX& box) const {
    const auto row = std::lower_bound(m_long_rows.begin(), m_long_rows.end(), node,
                                      [](const LONG_ROW& r, uint32_t n) { return r.node < n; });
    if (row == m_long_rows.end() || row->node != node) return nullptr;
    // A box of as many tiles as the row has fanouts is searched faster by walking the row.
    if (int64_t(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1) >= int64_t(row->end - row->begin)) return nullptr;
    thread_local std::vector<uint64_t> taken;  // by place; all clear between calls
    thread_local std::vector<LONG_ROW_FANOUT> within;
    taken.resize(std::max(taken.size(), (size_t(row->end - row->begin) + 63) / 64));
    uint32_t lowest = UINT32_MAX, highest = 0;
    const auto first = m_long_row_places.begin() + row->begin, last = m_long_row_places.begin() + row->end;
    const auto before = [](const LONG_ROW_PLACE& f, std::pair<int, int> yx) { return std::pair<int, int>(f.y, f.x) < yx; };
    for (int y = std::max(0, box.y0); y <= box.y1; ++y)
        for (auto at = std::lower_bound(first, last, std::pair<int, int>(y, box.x0), before); at != last && at->y == y && at->x <= box.x1; ++at) {
            taken[at->place / 64] |= uint64_t(1) << (at->place % 64);
            lowest = std::min(lowest, at->place);
            highest = std::max(highest, at->place);
        }
    within.clear();
    if (lowest > highest) return &within;
    const LONG_ROW_FANOUT* const fanouts = m_long_row_fanouts.data() + row->begin;
    for (uint32_t word = lowest / 64; word <= highest / 64; ++word) {
        for (uint64_t bits = taken[word]; bits; bits &= bits - 1) within.push_back(fanouts[word * 64 + uint32_t(__builtin_ctzll(bits))]);
        taken[word] = 0;
    }
    return &within;
}

ROUTE_DEVICE::SIDE ROUTE_DEVICE::side_of(const STEPS& steps) {
    if (steps.y0 == 0 && steps.y1 == 0) {
        if (steps.x0 == 0 && steps.x1 > 0) return X_PLUS;
        if (steps.x1 == 0 && steps.x0 < 0) return X_MINUS;
    }
    if (steps.x0 == 0 && steps.x1 == 0) {
        if (steps.y0 == 0 && steps.y1 > 0) return Y_PLUS;
        if (steps.y1 == 0 && steps.y0 < 0) return Y_MINUS;
    }
    return ANY_SIDE;
}

ROUTE_DEVICE::~ROUTE_DEVICE() = default;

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
void ROUTE_DEVICE::count_lab_lines(const ROUTE_DEVICE_TILES& tiles) {
    const int cols = place_info().get_num_cols(), rows = place_info().get_num_rows();
    m_lab_input_lines.assign(size_t(cols) * size_t(rows), 0);
    m_lab_output_lines.assign(m_lab_input_lines.size(), 0);
    tiles.for_each_tile([&](const ROUTE_TILE_NODES& nodes) {
        std::vector<uint32_t> inputs, outputs;
        nodes.for_each([&](uint32_t node) {
            const DYGR_ROUTE_ELEMENT& e = element(node);
            if (e.get_element_enum() != DEV_ELEMENT_LAB_RE) return;
            if (e.get_index() < DYGR_LAYOUT::LEIMS) {
                for (uint32_t i = 0; i < e.get_fanin_size(); ++i) {
                    const uint32_t feeder = dygr_node_of_gid(e.get_fanin(i));
                    const DEV_ELEMENT_ENUM kind = element(feeder).get_element_enum();
                    if (is_wire(kind) || kind == DEV_ELEMENT_LOCAL_FEEDBACK) inputs.push_back(feeder);
                }
            } else if (DYGR_LAYOUT::is_lab_output_index(route_info().get_base_family(), e.get_index())) {
                for (const uint32_t driven : fanouts(node))
                    if (is_wire(element(driven).get_element_enum())) outputs.push_back(driven);
            }
        });
        if (inputs.empty() && outputs.empty()) return;
        const size_t tile = size_t(y(nodes.front())) * size_t(cols) + size_t(x(nodes.front()));
        m_lab_input_lines[tile] = int(distinct(inputs));
        m_lab_output_lines[tile] = int(distinct(outputs));
    });
}

// Elements without fanout end in their tile; so does one whose fanouts all end in its tile. Pins
// are found on the first pass, LEIMs on the second, the feedback lines before them on the third.
// An element with a fanout in another tile, or one that never ends there, never ends there itself:
// later passes skip it. Whether an element is marked depends only on the elements of its tile, so
// each tile makes its passes apart from the others, over its elements in node order. An element
// left undecided reaches no farther than its tile, so its fanouts all lie there: their records
// stay unread, and a row is read only up to a fanout that leaves.
void ROUTE_DEVICE::mark_elements_ending_in_own_tile(const ROUTE_DEVICE_TILES& tiles) {
    constexpr int LEVELS = 3;
    enum FATE : uint8_t { UNDECIDED, ENDS, LEAVES };
    // Decided beside the records first: a row's test reads the fates of elements in other tiles.
    // An element that reaches past its tile leaves it: decided before the passes, without its row.
    DYGR_FILL_VECTOR<uint8_t> fate;
    dygr_size_for_fill(fate, size());
    route_for_each_node_block(size(), [&](size_t, uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node) fate[node] = reach(node) > 0 ? LEAVES : UNDECIDED;
    });
    tiles.for_each_tile([&](const ROUTE_TILE_NODES& nodes) {
        for (int level = 0; level < LEVELS; ++level) {
            nodes.for_each([&](uint32_t node) {
                if (fate[node] != UNDECIDED) return;
                uint8_t decided = ENDS;
                visit_fanouts_while(node, [&](uint32_t next, DYGR_PACKED_ROWS::STEP) {
                    if (fate[next] != ENDS) decided = fate[next];
                    return decided != LEAVES;
                });
                fate[node] = decided;
            });
        }
    });
    // Blocks hold whole words of bits, so the workers never share one.
    static_assert(ROUTE_NODE_BLOCK % 64 == 0);
    m_ends_in_own_tile.assign((size_t(size()) + 63) / 64, 0);
    route_for_each_node_block(size(), [&](size_t, uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node) m_ends_in_own_tile[node / 64] |= uint64_t(fate[node] == ENDS) << (node % 64);
    });
}

int ROUTE_DEVICE::per_tile(const std::vector<int>& counts, int x, int y) const {
    const int cols = place_info().get_num_cols();
    if (x < 0 || y < 0 || x >= cols || y >= place_info().get_num_rows()) return 0;
    return counts[size_t(y) * size_t(cols) + size_t(x)];
}

int ROUTE_DEVICE::lab_input_lines(int x, int y) const { return per_tile(m_lab_input_lines, x, y); }

int ROUTE_DEVICE::lab_output_lines(int x, int y) const { return per_tile(m_lab_output_lines, x, y); }
