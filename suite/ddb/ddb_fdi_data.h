#pragma once
// Timing models of the stand-in device database: per corner, the delay of every routing element,
// the switch delays into it, path delays through chains of element kinds, cell delays of the
// delay-chain and PLL cells, and the delay-chain tables of the timing-model root node.
//
// All delays derive from one table of base delays per element kind (ddb_dev_element.cpp), scaled
// by the corner's factor (ddb_dev_timing_model.cpp) and by a fixed per-element variation, so every
// consumer (timing analysis, routers, the module's delay-chain passes) sees the same numbers.
// Delays are in seconds unless a name says picoseconds. Models are immutable and shared; every
// query is safe from many threads at once.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_timing_model.h"

#include <array>
#include <iosfwd>
#include <memory>
#include <vector>

class DYGR_ROUTE_INFO;

// Rise and fall delays, slowest and fastest, of one element.
struct FDI_ELEMENT_DELAY {
    float max_rise = 0;
    float max_fall = 0;
    float min_rise = 0;
    float min_fall = 0;
};

// A chain of element kinds whose delays add up.
class FDI_PATH {
public:
    FDI_PATH& operator<<(DEV_ELEMENT_ENUM kind) {
        m_elements.push_back(kind);
        return *this;
    }
    const std::vector<DEV_ELEMENT_ENUM>& elements() const { return m_elements; }

private:
    std::vector<DEV_ELEMENT_ENUM> m_elements;
};

inline constexpr float FDI_ABSENT_DELAY = 1e30f;

// Delay of a cell by transition edge (0-3) and sampling point (0-1). A default-constructed cell
// delay is absent: every delay is FDI_ABSENT_DELAY.
class FDI_CELL_DELAY {
public:
    static constexpr int EDGES = 4;
    static constexpr int POINTS = 2;
    FDI_CELL_DELAY();
    // FDI_ABSENT_DELAY for an edge or point out of range; the power-tile setting has no effect.
    float get_delay(int edge, int point, int tile_setting) const;
    void set_delay(int edge, int point, float delay);
    bool is_present() const { return m_delays[0][0] != FDI_ABSENT_DELAY; }
    friend std::ostream& operator<<(std::ostream& out, const FDI_CELL_DELAY& cell);

private:
    std::array<std::array<float, POINTS>, EDGES> m_delays;
};

// Cell codes of the cell-delay query.
enum FDI_CELL_CODE : unsigned {
    FDI_CELL_IO_DELAY_A = 207,
    FDI_CELL_IO_DELAY_B = 209,
    FDI_CELL_IO_DELAY_C = 211,
    FDI_CELL_IO_DELAY_D = 213,
    FDI_CELL_IO_DELAY_E = 215,
    FDI_CELL_PLL_N_FINE = 218,  // PLL counter delay chains: N (input) and M (feedback) counters
    FDI_CELL_PLL_N_COARSE = 219,
    FDI_CELL_PLL_M_FINE = 220,
    FDI_CELL_PLL_M_COARSE = 221,
    FDI_CELL_PLL_N_BUF = 222,
    FDI_CELL_PLL_M_BUF = 223,
    FDI_CELL_GENERIC = 234,     // any other delay chain
};

// Picosecond delay queries of a timing model's delay-chain tables.
inline constexpr int DTM_ILLEGAL_DELAY = int(0x80000001);
enum DTM_ORIENTATION : int { DTM_ORIENTATION_NONE = 0, DTM_ORIENTATION_HORIZONTAL = 46, DTM_ORIENTATION_VERTICAL = 47 };

class DTM_ROOT_NODE {
public:
    DTM_ROOT_NODE(float data_factor, DEV_TIMING_MODEL_ENUM model) : m_factor(data_factor), m_model(model) {}
    DEV_TIMING_MODEL_ENUM get_timing_model_enum() const { return m_model; }
    // Delay of a chain of a model type at a setting: the fixed delay of ddb_io_chain_delays.h
    // where the device data gives one, else setting x the type's step, scaled by the corner and
    // the orientation. DTM_ILLEGAL_DELAY for a type without a setting table or a
    // negative setting. The parameter and the last two arguments select nothing in the stand-in.
    int get_delay_by_setting(int model_type, int setting, int parameter, int orientation, int = 0, int = 0) const;
    // Delay of a chain given its model value: value x 20 ps, scaled as above; DTM_ILLEGAL_DELAY for
    // a negative value.
    int get_delay_by_model_value(int model_type, int model_value, int parameter, int orientation, int = 0, int = 0) const;
    // Step of a model type's setting table in picoseconds at the slow-hot corner; 0 when it has none.
    static int setting_step_ps(int model_type);

private:
    int scale(float picoseconds, int orientation) const;
    float m_factor;
    DEV_TIMING_MODEL_ENUM m_model;
};

class FDI_TIMING_MODEL {
public:
    // The model of a device at a corner. The model knows the device's routing graph when the
    // device is the current one. Flags out: the model is real (the corner exists on the device);
    // it is fully sampled (the part's default slow corner, or a fast corner). An unknown corner
    // gives an empty pointer and both flags false.
    static std::shared_ptr<const FDI_TIMING_MODEL> get_timing_model(DEV_DEVICE_ENUM device, int kind,
                                                                    DEV_TIMING_MODEL_ENUM model,
                                                                    bool* is_real_model = nullptr,
                                                                    bool* is_fully_sampled = nullptr,
                                                                    bool = false, bool = false, bool = false);
    // The background load completes at once; both calls are recorded in the call journal.
    static void get_timing_model_async(DEV_DEVICE_ENUM device, int kind, DEV_TIMING_MODEL_ENUM model, bool, bool);
    static void preload_persistant_default_timing_model();
    static bool is_delay_estimator_enabled() { return true; }
    // Forgets every model made so far (the current device changed).
    static void clear_cache();

    FDI_TIMING_MODEL(DEV_DEVICE_ENUM device, const DEV_TIMING_MODEL_INFO& corner,
                     std::shared_ptr<const DEV_DEVICE> die_device);
    virtual ~FDI_TIMING_MODEL() = default;

    DEV_DEVICE_ENUM get_device_enum() const { return m_device; }
    DEV_TIMING_MODEL_ENUM get_timing_model_enum() const { return m_corner.model; }
    const DEV_TIMING_MODEL_INFO& get_corner() const { return m_corner; }

    // Delay of one routing element (a kind's base delay with the element's own variation).
    FDI_ELEMENT_DELAY get_element_delay(DEV_ELEMENT_ENUM kind, DEV_GID gid) const;
    // A variation is one of VARIATION_STEPS steps, fixed by a key (an element's gid):
    // get_element_delay(kind, gid) is get_element_delay_at_step(kind, variation_step(gid)).
    static constexpr uint32_t VARIATION_STEPS = 1000;
    static uint32_t variation_step(uint32_t key) {
        key ^= key >> 16;
        key *= 0x7feb352dU;
        key ^= key >> 15;
        key *= 0x846ca68bU;
        return (key ^ (key >> 16)) % VARIATION_STEPS;
    }
    FDI_ELEMENT_DELAY get_element_delay_at_step(DEV_ELEMENT_ENUM kind, uint32_t step) const;
    // Delay of an element kind without variation.
    FDI_ELEMENT_DELAY get_kind_delay(DEV_ELEMENT_ENUM kind) const;
    // {max rise, max, min rise, min} of a path: sums over its elements of the rise delays and of the
    // slower / faster of rise and fall.
    virtual std::array<float, 4> get_path_delay(const FDI_PATH& path) const;
    // One record per switch into the element (one per driver): {max rise, max fall, min rise,
    // min fall} at this corner, then the same four at the fast corner. Empty for an unknown gid or
    // when the model knows no routing graph.
    virtual void get_switch_delays(DEV_GID gid, std::vector<std::array<float, 8>>& records) const;
    // Factors that turn this model's delays into the other model's: {min rise, min fall, max rise,
    // max fall}; selector 0 for local (fabric) delays, 1 for global (clock) delays.
    virtual std::array<float, 4> get_scaling_factors(const FDI_TIMING_MODEL& other, int selector) const;
    // Cell delay of a cell code; absent for an unknown code.
    virtual FDI_CELL_DELAY get_cell_delay(unsigned cell_code, int variant) const;
    const DTM_ROOT_NODE* get_dtm_root_node() const { return &m_root; }

private:
    DEV_DEVICE_ENUM m_device;
    DEV_TIMING_MODEL_INFO m_corner;
    std::shared_ptr<const DEV_DEVICE> m_die_device;
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    DTM_ROOT_NODE m_root;
};
