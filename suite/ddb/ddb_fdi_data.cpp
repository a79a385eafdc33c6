/*
 * Turns base delays into delays at one corner. An element kind's picoseconds, varied by a key
 * where one is given, go through scaled(), which yields rise and fall, slowest and fastest, in
 * seconds; cell delays and chain settings apply the corner's data factor themselves. Models come
 * from get_timing_model, which caches them by device and corner behind a mutex and hands out
 * shared pointers to const. A root node's setting query first asks ddb_fixed_io_chain_delay_ps,
 * which may come back here for a model and its cell delays, so it must not run while the cache
 * lock is held.
 */
#include "ddb/ddb_fdi_data.h"

#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_io_chain_delays.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

namespace {

constexpr float PICOSECOND = 1e-12f;
constexpr float FALL_OVER_RISE = 1.05f;
constexpr float VERTICAL_OVER_HORIZONTAL = 1.08f;
constexpr float MODEL_VALUE_STEP_PS = 20.0f;

// A fixed factor in [low, low + span] for a step below FDI_TIMING_MODEL::VARIATION_STEPS.
float variation_at(uint32_t step, float low, float span) { return low + span * float(step) / 999.0f; }

// A fixed factor in [low, low + span] for a key.
float variation(uint32_t key, float low, float span) { return variation_at(FDI_TIMING_MODEL::variation_step(key), low, span); }

// Chooses between a corner's two factors: clock_factor for timing-path kinds and clock networks,
// data_factor otherwise. A kind without table info can still count as a clock through the second
// test.
bool is_clock_kind(DEV_ELEMENT_ENUM kind) {
    const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(kind);
    return (info && info->role == DEV_ELEMENT_ROLE::TIMING_PATH) || dev_element_is_clock_network(kind);
}

// Ratio of fastest to slowest delay within one corner; a fast corner has the narrower spread. Both
// scaled() and get_scaling_factors use it, which keeps converted minimum delays in line with
// computed ones.
float min_over_max(const DEV_TIMING_MODEL_INFO& corner) {
    return corner.dat_kind == DEV_DAT_TIMING_MODEL_FAST ? 0.85f : 0.8f;
}

// Fall and minimum values derive from max_rise, so one corner factor moves all four together. With
// 100 ps, a factor of 1 and a corner that is not fast, the result is about 100, 105, 80 and 84 ps,
// stored as seconds.
FDI_ELEMENT_DELAY scaled(float max_rise_ps, const DEV_TIMING_MODEL_INFO& corner, bool clock) {
    FDI_ELEMENT_DELAY delay;
    delay.max_rise = max_rise_ps * (clock ? corner.clock_factor : corner.data_factor) * PICOSECOND;
    delay.max_fall = delay.max_rise * FALL_OVER_RISE;
    delay.min_rise = delay.max_rise * min_over_max(corner);
    delay.min_fall = delay.max_fall * min_over_max(corner);
    return delay;
}

// The I/O delay cells (207 to 215) delay every transition and sampling point alike; the bases of
// 207, 209 and 211 are 30, 28 and 32 ps per setting of their 63-step chains (207's 30 ps is the
// step the time-borrowing pulse has everywhere), so that in the loaded corners a chain's share per
// setting does not land half-way between two picoseconds.
bool is_io_delay_cell(unsigned code) { return code >= FDI_CELL_IO_DELAY_A && code <= FDI_CELL_IO_DELAY_E; }

struct CELL_BASE {
    unsigned code;
    float delay_ps;
};
constexpr CELL_BASE CELL_BASES[] = {
    {FDI_CELL_IO_DELAY_A, 1890}, {FDI_CELL_IO_DELAY_B, 1764}, {FDI_CELL_IO_DELAY_C, 2016}, {FDI_CELL_IO_DELAY_D, 300},
    {FDI_CELL_IO_DELAY_E, 260}, {FDI_CELL_PLL_M_COARSE, 136}, {FDI_CELL_PLL_M_FINE, 34}, {FDI_CELL_PLL_M_BUF, 474},
    {FDI_CELL_PLL_N_COARSE, 140}, {FDI_CELL_PLL_N_FINE, 34}, {FDI_CELL_PLL_N_BUF, 506}, {FDI_CELL_GENERIC, 150},
};

// Setting steps of the delay chains, by model type (the delay-chain types of the atoms, the long
// wire's register chain, and the clock delay control).
struct STEP {
    int first_type;
    int last_type;
    int step_ps;
};
// The type ranges are inclusive and do not overlap, so the order of the rows does not matter; a
// type in a gap, such as 297, has no step.
constexpr STEP SETTING_STEPS[] = {
    {12, 13, 50},   {14, 14, 25},   {15, 15, 60},   {16, 16, 25},   {17, 18, 12},   {19, 19, 10},
    {144, 147, 25}, {148, 149, 20}, {150, 151, 10}, {152, 153, 25}, {154, 158, 15}, {281, 281, 15},
    {294, 294, 60}, {295, 295, 10}, {296, 296, 40}, {298, 299, 25}, {300, 305, 5},  {430, 431, 30},
    {446, 446, 30}, {447, 447, 30}, {448, 448, 4},  {449, 449, 5},  {562, 562, 9},
};

// The mutex guards the map, whose key is the device and the corner as integers.
struct MODEL_CACHE {
    std::mutex mutex;
    std::map<std::pair<int, int>, std::shared_ptr<const FDI_TIMING_MODEL>> models;
};
MODEL_CACHE& cache() {
    static MODEL_CACHE c;
    return c;
}

}  // namespace

FDI_CELL_DELAY::FDI_CELL_DELAY() {
    // Every slot is filled because is_present looks at the first one alone, while get_delay may
    // read any of them.
    for (auto& edge : m_delays) edge.fill(FDI_ABSENT_DELAY);
}

float FDI_CELL_DELAY::get_delay(int edge, int point, int) const {
    if (edge < 0 || edge >= EDGES || point < 0 || point >= POINTS) return FDI_ABSENT_DELAY;
    return m_delays[edge][point];
}

void FDI_CELL_DELAY::set_delay(int edge, int point, float delay) {
    // Out-of-range writes are dropped, matching get_delay, which answers FDI_ABSENT_DELAY for the
    // same indices.
    if (edge >= 0 && edge < EDGES && point >= 0 && point < POINTS) m_delays[edge][point] = delay;
}

std::ostream& operator<<(std::ostream& out, const FDI_CELL_DELAY& cell) {
    if (!cell.is_present()) return out << "FDI_CELL_DELAY(absent)";
    out << "FDI_CELL_DELAY(";
    for (int edge = 0; edge < FDI_CELL_DELAY::EDGES; ++edge)
        out << (edge ? " " : "") << "e" << edge << "=[" << cell.m_delays[edge][0] << "," << cell.m_delays[edge][1] << "]";
    return out << ")";
}

int DTM_ROOT_NODE::setting_step_ps(int model_type) {
    for (const STEP& step : SETTING_STEPS)
        if (model_type >= step.first_type && model_type <= step.last_type) return step.step_ps;
    return 0;
}

int DTM_ROOT_NODE::scale(float picoseconds, int orientation) const {
    // Rounding happens once, after orientation and corner are applied, with halves going away from
    // zero: 100 ps at factor 1 becomes 108 when vertical and stays 100 for other orientations.
    const float oriented = orientation == DTM_ORIENTATION_VERTICAL ? picoseconds * VERTICAL_OVER_HORIZONTAL : picoseconds;
    return int(std::lround(oriented * m_factor));
}

int DTM_ROOT_NODE::get_delay_by_setting(int model_type, int setting, int, int orientation, int, int) const {
    const DEV_TIMING_MODEL_INFO* corner = dev_timing_model_info(m_model);
    if (corner) {
        // A fixed delay wins over the step table and ignores the orientation. A negative setting
        // gets no fixed delay, so it reaches the illegal result below.
        if (const std::optional<int> fixed = ddb_fixed_io_chain_delay_ps(corner->dat_kind, m_model, model_type, setting))
            return *fixed;
    }
    const int step = setting_step_ps(model_type);
    if (step == 0 || setting < 0) return DTM_ILLEGAL_DELAY;
    return scale(float(setting) * float(step), orientation);
}

int DTM_ROOT_NODE::get_delay_by_model_value(int, int model_value, int, int orientation, int, int) const {
    if (model_value < 0) return DTM_ILLEGAL_DELAY;
    return scale(float(model_value) * MODEL_VALUE_STEP_PS, orientation);
}

std::shared_ptr<const FDI_TIMING_MODEL> FDI_TIMING_MODEL::get_timing_model(DEV_DEVICE_ENUM device, int,
                                                                           DEV_TIMING_MODEL_ENUM model,
                                                                           bool* is_real_model, bool* is_fully_sampled,
                                                                           bool, bool, bool) {
    const DEV_TIMING_MODEL_INFO* corner = dev_timing_model_info(model);
    // Both flags are written before the early return, so callers get them for an unknown corner
    // too.
    if (is_real_model) *is_real_model = corner != nullptr;
    if (is_fully_sampled)
        *is_fully_sampled = corner && (corner->model == DEV_TIMING_MODEL_SLOW_900MV_100C ||
                                       corner->dat_kind == DEV_DAT_TIMING_MODEL_FAST);
    if (!corner) return {};
    // The lock stays held while a model is built, so two threads asking for the same corner share
    // one model. The mutex is not recursive: the constructor must not call get_timing_model.
    std::lock_guard lock(cache().mutex);
    auto& slot = cache().models[{int(device), int(model)}];
    if (!slot) {
        std::shared_ptr<DEV_DEVICE> current = DMGR_UTILITY::get_current_device_shared();
        // A model of a device that is not current gets no die. The choice is made once per cached
        // model, which is why clear_cache has to follow a change of device.
        const bool current_matches = current && current->get_basic_info()->get_device_enum() == device;
        slot = std::make_shared<const FDI_TIMING_MODEL>(device, *corner, current_matches ? current : nullptr);
    }
    return slot;
}

void FDI_TIMING_MODEL::get_timing_model_async(DEV_DEVICE_ENUM device, int kind, DEV_TIMING_MODEL_ENUM model, bool a,
                                              bool b) {
    journal_record("FDI_TIMING_MODEL::get_timing_model_async", std::to_string(int(device)) + "," + std::to_string(kind) +
                                                                   "," + std::to_string(int(model)) + "," +
                                                                   std::to_string(a) + "," + std::to_string(b));
    get_timing_model(device, kind, model);
}

void FDI_TIMING_MODEL::preload_persistant_default_timing_model() {
    journal_record("FDI_TIMING_MODEL::preload_persistant_default_timing_model");
}

void FDI_TIMING_MODEL::clear_cache() {
    std::lock_guard lock(cache().mutex);
    // Models still held by callers live on through their shared pointers; later queries build new
    // ones.
    cache().models.clear();
}

// m_die_device shares ownership of the device that m_route_info, a plain pointer, was obtained
// from. The parameter is moved from, so the body reads the member. The root node receives the data
// factor, so chain delays do not use the clock factor.
FDI_TIMING_MODEL::FDI_TIMING_MODEL(DEV_DEVICE_ENUM device, const DEV_TIMING_MODEL_INFO& corner,
                                   std::shared_ptr<const DEV_DEVICE> die_device)
    : m_device(device), m_corner(corner), m_die_device(std::move(die_device)), m_root(corner.data_factor, corner.model) {
    // A device without a routing die (a die-less test device) has no route info.
    const DYGR_DIE_INFO* die = m_die_device ? m_die_device->get_die_info()->get_dygr_die_info() : nullptr;
    if (die) m_route_info = die->get_route_info();
}

FDI_ELEMENT_DELAY FDI_TIMING_MODEL::get_kind_delay(DEV_ELEMENT_ENUM kind) const {
    const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(kind);
    return scaled(info ? info->max_delay_ps : 0.0f, m_corner, is_clock_kind(kind));
}

FDI_ELEMENT_DELAY FDI_TIMING_MODEL::get_element_delay(DEV_ELEMENT_ENUM kind, DEV_GID gid) const {
    return get_element_delay_at_step(kind, variation_step(gid));
}

FDI_ELEMENT_DELAY FDI_TIMING_MODEL::get_element_delay_at_step(DEV_ELEMENT_ENUM kind, uint32_t step) const {
    const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(kind);
    // Step 0 gives 0.9 of the base and step 999 gives 1.1, so a 100 ps kind lies between 90 and
    // 110 ps before the corner factor. An unknown kind yields zero delays.
    const float base = info ? info->max_delay_ps * variation_at(step, 0.9f, 0.2f) : 0.0f;
    return scaled(base, m_corner, is_clock_kind(kind));
}

std::array<float, 4> FDI_TIMING_MODEL::get_path_delay(const FDI_PATH& path) const {
    std::array<float, 4> sum{};
    for (DEV_ELEMENT_ENUM kind : path.elements()) {
        const FDI_ELEMENT_DELAY d = get_kind_delay(kind);
        sum[0] += d.max_rise;
        // Falls are slower than rises by a fixed ratio, so for positive base delays this adds the
        // fall, and the minimum below adds the rise. Two kinds of 100 ps at factor 1, outside a
        // fast corner, sum to about 200, 210, 160 and 160 ps.
        sum[1] += std::max(d.max_rise, d.max_fall);
        sum[2] += d.min_rise;
        sum[3] += std::min(d.min_rise, d.min_fall);
    }
    return sum;
}

// Appends to records without clearing them, so a caller that reuses the vector keeps its earlier
// entries in front.
void FDI_TIMING_MODEL::get_switch_delays(DEV_GID gid, std::vector<std::array<float, 8>>& records) const {
    const DYGR_ROUTE_ELEMENT* element = m_route_info ? m_route_info->get_route_element(gid) : nullptr;
    if (!element) return;
    const DEV_TIMING_MODEL_INFO& fast = *dev_timing_model_info(DEV_TIMING_MODEL_FAST_900MV_0C);
    const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(element->get_element_enum());
    const bool clock = is_clock_kind(element->get_element_enum());
    for (uint32_t j = 0; j < element->get_fanin_size(); ++j) {
        // The switch's index goes into the key, so the drivers of one element vary separately yet
        // repeatably. The same base feeds both corners, so the two halves of a record differ by
        // corner factor and min-to-max ratio alone.
        const float base = (info ? info->max_delay_ps : 0.0f) * variation(gid * 31u + j, 0.9f, 0.2f);
        const FDI_ELEMENT_DELAY here = scaled(base, m_corner, clock), at_fast = scaled(base, fast, clock);
        records.push_back({here.max_rise, here.max_fall, here.min_rise, here.min_fall, at_fast.max_rise,
                           at_fast.max_fall, at_fast.min_rise, at_fast.min_fall});
    }
}

std::array<float, 4> FDI_TIMING_MODEL::get_scaling_factors(const FDI_TIMING_MODEL& other, int selector) const {
    const bool global = selector == 1;
    const float mine = global ? m_corner.clock_factor : m_corner.data_factor;
    const float theirs = global ? other.m_corner.clock_factor : other.m_corner.data_factor;
    const float max_factor = theirs / mine;
    // Rise and fall share a factor because their ratio is the same in every corner. From a slow
    // corner with factor 1 to a fast one with 0.5, the maximum factor is 0.5 and the minimum is
    // 0.5 x 0.85 / 0.8 = 0.53125.
    const float min_factor = max_factor * min_over_max(other.m_corner) / min_over_max(m_corner);
    return {min_factor, min_factor, max_factor, max_factor};
}

FDI_CELL_DELAY FDI_TIMING_MODEL::get_cell_delay(unsigned cell_code, int) const {
    FDI_CELL_DELAY cell;
    for (const CELL_BASE& base : CELL_BASES) {
        if (base.code != cell_code) continue;
        // I/O delay cells get one value for all edges and points, so averaging their points
        // changes nothing. Other cells grow by 4% per edge and 10% per point: the generic 150 ps
        // cell at edge 3, point 1 is 150 x 1.12 x 1.1 = 184.8 ps at factor 1.
        const bool uniform = is_io_delay_cell(cell_code);
        for (int edge = 0; edge < FDI_CELL_DELAY::EDGES; ++edge)
            for (int point = 0; point < FDI_CELL_DELAY::POINTS; ++point)
                cell.set_delay(edge, point, base.delay_ps * m_corner.data_factor *
                                                (uniform ? 1.0f : (1.0f + 0.04f * edge) * (1.0f + 0.1f * point)) *
                                                PICOSECOND);
    }
    return cell;
}
