#pragma once
// Timing models (corners) of the timing netlist, the corner manager that holds the loaded ones,
// and the borrow database of each corner.
//
// TDB_TIMING_MODEL is a record of seven 32-bit fields that the fitter module reads directly:
// field 2 is the model kind (47 = hold-only fallback kind), field 6 the temperature in degrees
// Celsius, and the second byte of field 7 is non-zero for a hold-only corner.
#include "ddb/ddb_dev_timing_model.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMP_FACADE;

class TDB_TIMING_MODEL {
public:
    static constexpr int32_t KIND_FULL = DEV_TIMING_MODEL_KIND_FULL;
    static constexpr int32_t KIND_HOLD_ONLY = DEV_TIMING_MODEL_KIND_HOLD_ONLY;

    TDB_TIMING_MODEL() = default;
    explicit TDB_TIMING_MODEL(const DEV_TIMING_MODEL_INFO& info);

    // The loaded model of a timing-model kind (0 slow, 1 fast) of the current device; the
    // catalogue's model of that kind when nothing is loaded. The facade and flag select nothing.
    static TDB_TIMING_MODEL create_default_timing_model(CMP_FACADE* cmp, int dat_timing_models, bool = false);
    // Every corner a part offers, in catalogue order: the vid corners only for parts with the vid
    // trait.
    static std::vector<TDB_TIMING_MODEL> get_list_of_timing_models(int part);

    DEV_TIMING_MODEL_ENUM get_corner() const { return static_cast<DEV_TIMING_MODEL_ENUM>(m_model); }
    int32_t get_type() const { return m_kind; }
    int32_t get_dat_kind() const { return m_dat_kind; }
    int32_t get_voltage() const { return m_voltage_mv; }
    int32_t get_temperature() const { return m_temperature_c; }
    bool is_hold_only() const { return m_marks[1] != 0; }
    bool is_valid() const { return m_model != DEV_TIMING_MODEL_INVALID; }
    // The two short-path marks of the model.
    bool has_short_path_mark(int which) const { return m_marks[which == 0 ? 0 : 2] != 0; }
    void set_short_path_mark(int which, bool on) { m_marks[which == 0 ? 0 : 2] = on ? 1 : 0; }
    // "2_slow_900mv_100c" and the like; "<invalid>" for a default-constructed model.
    std::string get_debug_string() const;
    // The catalogue row of the model; null for an invalid one.
    const DEV_TIMING_MODEL_INFO* get_info() const { return dev_timing_model_info(get_corner()); }

    bool operator==(const TDB_TIMING_MODEL& other) const = default;
    bool operator<(const TDB_TIMING_MODEL& other) const;

private:
    int32_t m_model = DEV_TIMING_MODEL_INVALID;  // field 1
    int32_t m_kind = 0;                           // field 2
    int32_t m_dat_kind = 0;                       // field 3: 0 slow, 1 fast
    int32_t m_voltage_mv = 0;                     // field 4
    int32_t m_speed_grade = 0;                    // field 5
    int32_t m_temperature_c = 0;                  // field 6
    std::array<uint8_t, 4> m_marks{};             // field 7: short-path mark, hold-only, short-path mark
};
static_assert(sizeof(TDB_TIMING_MODEL) == 28, "seven 32-bit fields");

// One loaded corner: its model and its position in the manager's fixed order.
class TDB_CORNER {
public:
    TDB_CORNER(int index, const TDB_TIMING_MODEL& model) : m_index(index), m_model(model) {}
    int get_index() const { return m_index; }
    const TDB_TIMING_MODEL& get_model() const { return m_model; }

private:
    int m_index;
    TDB_TIMING_MODEL m_model;
};

// Time borrowing of the registers of one corner: node id -> latch clock id -> {rise, rise, fall,
// fall} borrows in picoseconds (the stand-in's registers have one latch clock, id 0), and beside it
// the node's clip limits. A node without data borrows nothing; a node that was only clipped has an
// empty inner table.
class TDB_BORROW_DB {
public:
    using BORROWS = std::array<int, 4>;
    using CLOCK_TABLE = std::map<int32_t, BORROWS>;
    using TABLE = std::map<int32_t, CLOCK_TABLE>;
    static constexpr int NO_LIMIT = 2147483647;

    TABLE::const_iterator begin() const { return m_borrow.begin(); }
    TABLE::const_iterator end() const { return m_borrow.end(); }
    bool empty() const { return m_borrow.empty(); }
    bool have_data_for_node(int32_t node_id) const { return m_borrow.count(node_id) != 0; }
    // Rise and fall borrow of the node, the largest over its latch clocks; {0, 0} without data.
    std::array<int, 2> get_borrow(int32_t node_id) const;
    // Sets the borrow of the node's latch clock 0, kept below the node's clip limits.
    void set_borrow(int32_t node_id, int rise, int fall);
    // Sets the four borrows of one latch clock as they are, kept below the clip limits.
    void set_clock_borrows(int32_t node_id, int32_t clock_id, const BORROWS& borrows);
    // Limits the node's borrow (now and later) to {rise, fall}; true when that lowered something.
    bool clip_borrow_for_node(int32_t node_id, const std::array<int, 2>& limit);
    void clear() {
        m_borrow.clear();
        m_limits.clear();
    }

private:
    BORROWS clipped(int32_t node_id, BORROWS borrows) const;

    TABLE m_borrow;
    std::map<int32_t, std::array<int, 2>> m_limits;  // rise, fall
};

// The loaded corners of a timing netlist in load order, the current one, and a borrow database
// per corner. Corner pointers stay valid until the corner is erased or the manager cleared.
class TDB_CORNER_MANAGER {
public:
    // The corner of a loaded model; null when the model is not loaded.
    TDB_CORNER* get_internal_corner(const TDB_TIMING_MODEL& model) const;
    TDB_CORNER* get_current_internal_corner() const { return m_current; }
    TDB_CORNER* get_current_corner() const { return m_current; }
    const TDB_TIMING_MODEL& get_model_for_corner(const TDB_CORNER* corner) const;
    bool has_corner(const TDB_TIMING_MODEL& model) const { return get_internal_corner(model) != nullptr; }
    int get_num_loaded_corners() const { return static_cast<int>(m_corners.size()); }
    void get_loaded_timing_models(std::vector<TDB_TIMING_MODEL>& models) const;
    // Loads the model when new (it becomes current when it is the first); returns its corner.
    TDB_CORNER* load_corner(const TDB_TIMING_MODEL& model);
    // Makes a loaded corner current; false for a corner or model that is not loaded.
    bool change_corner(const TDB_CORNER* corner);
    bool change_corner(const TDB_TIMING_MODEL& model);
    void erase(const TDB_TIMING_MODEL& model);
    void clear();
    TDB_BORROW_DB* get_current_borrow_db(const TDB_CORNER* corner) const;

    // The loaded (model, corner) pairs in load order.
    std::vector<std::pair<TDB_TIMING_MODEL, TDB_CORNER*>> pairs() const;
    const std::vector<std::unique_ptr<TDB_CORNER>>& corners() const { return m_corners; }

private:
    std::vector<std::unique_ptr<TDB_CORNER>> m_corners;
    std::vector<std::unique_ptr<TDB_BORROW_DB>> m_borrow;
    TDB_CORNER* m_current = nullptr;
    int m_next_index = 0;
};
