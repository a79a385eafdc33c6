/*
 * Describes timing corners as plain comparable records built from the device catalogue, and keeps
 * the set a netlist has loaded. The corner manager holds two parallel vectors, corners and their
 * borrow databases, where equal positions belong together; loading, erasing and clearing change
 * both. A corner is found by comparing models, and the pointer returned then serves as its handle.
 * Each borrow database stores values already cut to the node's limits, so reading them needs no
 * further clipping.
 */
#include "tsm/tsm_tdb_model.h"

#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"

#include <algorithm>
#include <tuple>

TDB_TIMING_MODEL::TDB_TIMING_MODEL(const DEV_TIMING_MODEL_INFO& info)
    : m_model(info.model),
      m_kind(info.model_kind),
      m_dat_kind(info.dat_kind),
      m_voltage_mv(info.voltage_mv),
      m_temperature_c(info.temperature_c) {
    // This is the byte is_hold_only() reads; the two short-path marks beside it stay 0 until
    // set_short_path_mark.
    m_marks[1] = info.model_kind == KIND_HOLD_ONLY ? 1 : 0;
}

TDB_TIMING_MODEL TDB_TIMING_MODEL::create_default_timing_model(CMP_FACADE*, int dat_timing_models, bool) {
    DEV_TIMING_MODEL_ENUM model = DMGR_UTILITY::get_loaded_timing_model_enum(dat_timing_models);
    if (model == DEV_TIMING_MODEL_INVALID) {
        // With nothing loaded, the first catalogue row of the requested kind wins, so the
        // catalogue's order decides. If no row matches, the model stays invalid.
        for (const DEV_TIMING_MODEL_INFO& row : dev_timing_model_catalogue()) {
            if (row.dat_kind == dat_timing_models) {
                model = row.model;
                break;
            }
        }
    }
    const DEV_TIMING_MODEL_INFO* info = dev_timing_model_info(model);
    return info ? TDB_TIMING_MODEL(*info) : TDB_TIMING_MODEL();
}

std::vector<TDB_TIMING_MODEL> TDB_TIMING_MODEL::get_list_of_timing_models(int part) {
    const bool vid = DEV_PART_MANAGER().test_part_trait_of(static_cast<DEV_PART_ENUM>(part), DEV_PART_TRAIT_VID);
    std::vector<TDB_TIMING_MODEL> models;
    for (const DEV_TIMING_MODEL_INFO& row : dev_timing_model_catalogue())
        if (vid || !dev_is_vid_timing_model(row.model)) models.emplace_back(row);
    return models;
}

std::string TDB_TIMING_MODEL::get_debug_string() const {
    const DEV_TIMING_MODEL_INFO* info = get_info();
    return info ? std::string(info->name) : std::string("<invalid>");
}

bool TDB_TIMING_MODEL::operator<(const TDB_TIMING_MODEL& other) const {
    auto key = [](const TDB_TIMING_MODEL& m) {
        // The key must list every field the defaulted operator== compares. With one left out, two
        // unequal models would count as the same key in an ordered container.
        return std::tie(m.m_model, m.m_kind, m.m_dat_kind, m.m_voltage_mv, m.m_speed_grade, m.m_temperature_c,
                        m.m_marks);
    };
    return key(*this) < key(other);
}

// ---- Borrow database ---------------------------------------------------------------------------

std::array<int, 2> TDB_BORROW_DB::get_borrow(int32_t node_id) const {
    auto found = m_borrow.find(node_id);
    if (found == m_borrow.end()) return {0, 0};
    std::array<int, 2> borrow{0, 0};
    for (const auto& [clock, b] : found->second) {
        // Slots 0 and 1 are rise, 2 and 3 fall. Clocks with {10, 20, 5, 0} and {15, 5, 30, 8} give
        // {20, 30}. The start at zero means a negative borrow reads as 0.
        borrow[0] = std::max({borrow[0], b[0], b[1]});
        borrow[1] = std::max({borrow[1], b[2], b[3]});
    }
    return borrow;
}

TDB_BORROW_DB::BORROWS TDB_BORROW_DB::clipped(int32_t node_id, BORROWS borrows) const {
    auto limit = m_limits.find(node_id);
    if (limit == m_limits.end()) return borrows;
    // i / 2 maps slots 0 and 1 to the rise limit and 2 and 3 to the fall limit: {10, 20, 50, 8}
    // under {12, 40} becomes {10, 12, 40, 8}.
    for (size_t i = 0; i < borrows.size(); ++i) borrows[i] = std::min(borrows[i], limit->second[i / 2]);
    return borrows;
}

void TDB_BORROW_DB::set_borrow(int32_t node_id, int rise, int fall) {
    set_clock_borrows(node_id, 0, {rise, rise, fall, fall});
}

void TDB_BORROW_DB::set_clock_borrows(int32_t node_id, int32_t clock_id, const BORROWS& borrows) {
    m_borrow[node_id][clock_id] = clipped(node_id, borrows);
}

bool TDB_BORROW_DB::clip_borrow_for_node(int32_t node_id, const std::array<int, 2>& limit) {
    auto [entry, inserted] = m_limits.try_emplace(node_id, std::array<int, 2>{NO_LIMIT, NO_LIMIT});
    // Limits only ever tighten: {30, 50} followed by {40, 20} leaves {30, 20}. They are updated
    // before the loop because clipped() reads them.
    entry->second = {std::min(entry->second[0], limit[0]), std::min(entry->second[1], limit[1])};
    bool changed = false;
    // The subscript creates an empty table for a node without borrows, so have_data_for_node() is
    // true for it afterwards.
    for (auto& [clock, borrows] : m_borrow[node_id]) {
        const BORROWS lowered = clipped(node_id, borrows);
        changed = changed || lowered != borrows;
        borrows = lowered;
    }
    return changed;
}

// ---- Corner manager ----------------------------------------------------------------------------

TDB_CORNER* TDB_CORNER_MANAGER::get_internal_corner(const TDB_TIMING_MODEL& model) const {
    for (const auto& corner : m_corners)
        if (corner->get_model() == model) return corner.get();
    return nullptr;
}

const TDB_TIMING_MODEL& TDB_CORNER_MANAGER::get_model_for_corner(const TDB_CORNER* corner) const {
    static const TDB_TIMING_MODEL invalid;
    return corner ? corner->get_model() : invalid;
}

void TDB_CORNER_MANAGER::get_loaded_timing_models(std::vector<TDB_TIMING_MODEL>& models) const {
    // Appends to the caller's vector without clearing it.
    for (const auto& corner : m_corners) models.push_back(corner->get_model());
}

TDB_CORNER* TDB_CORNER_MANAGER::load_corner(const TDB_TIMING_MODEL& model) {
    if (TDB_CORNER* loaded = get_internal_corner(model)) return loaded;
    // Indices keep counting through erase and clear, so none is given out twice by one manager.
    // The corner is held by pointer, so its address survives growth of the vector.
    m_corners.push_back(std::make_unique<TDB_CORNER>(m_next_index++, model));
    m_borrow.push_back(std::make_unique<TDB_BORROW_DB>());
    if (m_current == nullptr) m_current = m_corners.back().get();
    return m_corners.back().get();
}

bool TDB_CORNER_MANAGER::change_corner(const TDB_CORNER* corner) {
    for (const auto& loaded : m_corners) {
        // Only addresses are compared, so a null pointer gives false and leaves the current corner
        // unchanged.
        if (loaded.get() == corner) {
            m_current = loaded.get();
            return true;
        }
    }
    return false;
}

bool TDB_CORNER_MANAGER::change_corner(const TDB_TIMING_MODEL& model) { return change_corner(get_internal_corner(model)); }

void TDB_CORNER_MANAGER::erase(const TDB_TIMING_MODEL& model) {
    for (size_t i = 0; i < m_corners.size(); ++i) {
        if (m_corners[i]->get_model() != model) continue;
        // Tested before the erase, while the corner still exists; afterwards the first remaining
        // corner takes over, or none.
        if (m_current == m_corners[i].get()) m_current = nullptr;
        m_corners.erase(m_corners.begin() + static_cast<std::ptrdiff_t>(i));
        m_borrow.erase(m_borrow.begin() + static_cast<std::ptrdiff_t>(i));
        if (m_current == nullptr && !m_corners.empty()) m_current = m_corners.front().get();
        return;
    }
}

void TDB_CORNER_MANAGER::clear() {
    m_corners.clear();
    m_borrow.clear();
    m_current = nullptr;
}

TDB_BORROW_DB* TDB_CORNER_MANAGER::get_current_borrow_db(const TDB_CORNER* corner) const {
    for (size_t i = 0; i < m_corners.size(); ++i)
        if (m_corners[i].get() == corner) return m_borrow[i].get();
    return nullptr;
}

std::vector<std::pair<TDB_TIMING_MODEL, TDB_CORNER*>> TDB_CORNER_MANAGER::pairs() const {
    std::vector<std::pair<TDB_TIMING_MODEL, TDB_CORNER*>> result;
    for (const auto& corner : m_corners) result.emplace_back(corner->get_model(), corner.get());
    return result;
}
