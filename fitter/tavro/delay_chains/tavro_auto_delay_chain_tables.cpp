// The optimiser's per-setting delay tables: the FDI cell delays of the I/O delay cells per corner,
// the delay each setting adds per pad side, transition and corner, the clock-delay-control table
// from the timing model's root node, and the look-ups the search uses.
#include "ccl/ccl_gen.h"
#include "db/db_cut_delay_chain.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_fdi_data.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

namespace {

constexpr CGA_UINT_DATA_ENUM D1_COARSE_CHAIN = 144;
constexpr CGA_UINT_DATA_ENUM CLK_DELAY_CTRL_TABLE_CHAIN = 19;
constexpr CGA_UINT_DATA_ENUM PHASE_SHIFT_PSEUDO_CHAIN = 418;
constexpr CGA_UINT_DATA_ENUM OUTPUT_CHAIN = 430;
constexpr CGA_UINT_DATA_ENUM OUTPUT_ENABLE_CHAIN = 431;
constexpr CGA_UINT_DATA_ENUM INPUT_CHAIN = 446;
constexpr CGA_UINT_DATA_ENUM ALTERNATE_INPUT_CHAIN = 448;
constexpr unsigned D1_MAX_ON_SHORT_FAMILIES = 16;
constexpr int CLK_DELAY_CTRL_ELEMENT = 562;
constexpr int CLK_DELAY_CTRL_PARAMETER = 137;
constexpr int CLK_DELAY_CTRL_SETTINGS = 64;
// Marks the extra entry at the head of the clock-delay-control table, outside the real settings 0
// to 63.
constexpr unsigned NO_DELAY_SETTING = 9999;
constexpr int32_t NO_DELAY_VALUE = -28;
constexpr float NO_FDI_DELAY = -3e38f;
constexpr int FDI_RISE_EDGE = 0;
constexpr int FDI_FALL_EDGE = 3;

bool has_short_d1_chain(int family) { return family == 8 || family == 12 || family == 19; }

// The FDI cell of a chain's delay cell.
unsigned fdi_cell_code(CGA_UINT_DATA_ENUM type) {
    // A chain type without a case here is still looked up, under the generic cell.
    switch (type) {
        case OUTPUT_CHAIN: return FDI_CELL_IO_DELAY_B;
        case OUTPUT_ENABLE_CHAIN: return FDI_CELL_IO_DELAY_C;
        case INPUT_CHAIN: return FDI_CELL_IO_DELAY_A;
        case ALTERNATE_INPUT_CHAIN: return FDI_CELL_IO_DELAY_D;
        case 449: return FDI_CELL_IO_DELAY_E;
        default: return FDI_CELL_GENERIC;
    }
}

// Seconds to picoseconds, rounded half away from zero; the FDI "no delay" value stays unknown.
int32_t fdi_picoseconds(float seconds) {
    if (seconds == NO_FDI_DELAY) return TAVRO_NO_REQUIREMENT;
    // Rounding matters because a float holds 1.25e-10 s only approximately: a product just below
    // 125 still becomes 125 ps, not 124.
    return static_cast<int32_t>(std::round(double(seconds) * 1e12));
}

// The mean of the cell's two sampling points on a transition edge, in seconds.
float averaged_fdi_delay(const FDI_CELL_DELAY& cell, int edge) {
    return (cell.get_delay(edge, 0, 0) + cell.get_delay(edge, 1, 0)) / 2;
}

bool is_slow_corner(int model) { return model == CUT_TIMING_MODEL_SLOW_HOT || model == CUT_TIMING_MODEL_SLOW_COLD; }

}  // namespace

// Fills one cell slot per supported automatic chain type and corner index. It has to run before
// build_auto_delay_chain_vec_new, which reads the slots while it makes the tables. Both the fast
// and the slow model must be loaded, even if the corners in use need only one of them.
void TAVRO_AUTO_DELAY_CHAIN_OP::init_fdi_cell_delays() {
    const DEV_TIMING_MODEL_ENUM dev_fast_timing_model_enum = DMGR_UTILITY::get_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_FAST);
    TAVRO_ASSERT(dev_fast_timing_model_enum != DEV_TIMING_MODEL_INVALID);
    const DEV_TIMING_MODEL_ENUM dev_slow_timing_model_enum = DMGR_UTILITY::get_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_SLOW);
    TAVRO_ASSERT(dev_slow_timing_model_enum != DEV_TIMING_MODEL_INVALID);
    const DEV_DEVICE_ENUM device = m_dev_basic_info->get_device_enum();
    const auto fast = FDI_TIMING_MODEL::get_timing_model(device, DEV_DAT_TIMING_MODEL_FAST, dev_fast_timing_model_enum);
    const auto slow = FDI_TIMING_MODEL::get_timing_model(device, DEV_DAT_TIMING_MODEL_SLOW, dev_slow_timing_model_enum);
    for (CGA_UINT_DATA_ENUM type : m_supported_auto_chain_types) {
        for (int i = 0; i < m_num_timing_corners; ++i) {
            const int model = m_timing_corners[size_t(i)];
            if (model < 0 || model > CUT_TIMING_MODEL_FAST) continue;
            // The slow corners share the single slow FDI model, so their slots get the same cell
            // delays.
            const FDI_TIMING_MODEL* fdi = (model == CUT_TIMING_MODEL_FAST ? fast : slow).get();
            // The index operator creates the type's entry even when no model is found to fill it,
            // which is why present_fdi_cell_delay also asks whether the cell is present.
            FDI_CELL_DELAY& slot = m_fdi_cell_delays[type][size_t(i)];
            if (fdi) slot = fdi->get_cell_delay(fdi_cell_code(type), 0);
            if (m_verbose) std::cout << "init_fdi_cell_delay: " << type << '\t' << i << '\t' << slot << '\n';
        }
    }
}

// Null covers both a type that was never filled in and a cell that is absent; build_delay_value
// then falls back to its fixed steps. The corner index is not checked here.
const FDI_CELL_DELAY* TAVRO_AUTO_DELAY_CHAIN_OP::present_fdi_cell_delay(CGA_UINT_DATA_ENUM type, int corner) const {
    const auto it = m_fdi_cell_delays.find(type);
    if (it == m_fdi_cell_delays.end() || !it->second[size_t(corner)].is_present()) return nullptr;
    return &it->second[size_t(corner)];
}

// Makes one table per supported chain type and appends it. The vector is not emptied first, so a
// second build needs delete_auto_delay_chain_vec before it; otherwise the look-up would go on
// finding the older tables.
void TAVRO_AUTO_DELAY_CHAIN_OP::build_auto_delay_chain_vec_new() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "build_auto_delay_chain_vec", BIN_LEVEL);
    for (CGA_UINT_DATA_ENUM type : m_supported_chain_types) {
        // The phase-shift pseudo chain never has a table, whether or not the suite counts it as a
        // fake PLL type.
        if (type == PHASE_SHIFT_PSEUDO_CHAIN || (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type) && !m_set_pll_delay_chains))
            continue;
        m_auto_delay_chain_infos.push_back(m_clk_delay_ctrl && type == CLK_DELAY_CTRL_TABLE_CHAIN
                                               ? build_delay_chain_info_vec_for_clk_delay_ctrl(type)
                                               : build_delay_chain_info_vec_new(type));
    }
}

// The same maximum sets the length of a table and divides the FDI delay in build_delay_value, so
// the highest setting gets exactly the cell's full delay.
unsigned TAVRO_AUTO_DELAY_CHAIN_OP::get_max_delay_chain_setting(CGA_UINT_DATA_ENUM type) const {
    if (type == D1_COARSE_CHAIN && has_short_d1_chain(m_family_enum)) return D1_MAX_ON_SHORT_FAMILIES;
    return FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(type);
}

TAVRO_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_INFO* TAVRO_AUTO_DELAY_CHAIN_OP::build_delay_chain_info_vec_new(CGA_UINT_DATA_ENUM type) {
    auto* delay_chain_info = new AUTO_DELAY_CHAIN_INFO;
    delay_chain_info->type = type;
    const unsigned max_delay_setting = get_max_delay_chain_setting(type);
    // The bound also lets the loop below end: with the largest unsigned value, s <= max would hold
    // forever.
    TAVRO_ASSERT(max_delay_setting < INT_MAX);
    // Settings run from 0 up to and including the maximum, so a maximum of 16 gives 17 entries.
    // The table owns them until delete_auto_delay_chain_vec.
    for (unsigned s = 0; s <= max_delay_setting; ++s) delay_chain_info->values.push_back(build_delay_value(type, s));
    return delay_chain_info;
}

// Works out one setting's delay for each corner in picoseconds. Rows 0 and 1 are rise and fall for
// one pad side, rows 2 and 3 the same for horizontal pads, as get_dmf_value reads them. Types that
// are neither I/O chains nor the alternate input chain get their setting only, and no delay is
// computed for them.
TAVRO_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_VALUE* TAVRO_AUTO_DELAY_CHAIN_OP::build_delay_value(CGA_UINT_DATA_ENUM type,
                                                                                             unsigned setting) {
    auto* value = new AUTO_DELAY_CHAIN_VALUE;
    value->setting = setting;
    const bool b_family = m_base_family_enum == 50 || m_base_family_enum == 29;
    // The fine step serves the alternate input chain and the coarse step the three I/O chains;
    // both are picoseconds per setting before scaling.
    const double step = b_family ? 3.298 : 4.471;
    const double coarse_step = b_family ? 72.0 : 83.0;
    const bool uses_fdi = b_family && type != ALTERNATE_INPUT_CHAIN;
    // The speed grade's factor reaches only slow corners that have no FDI cell; a grade not listed
    // leaves it at 1.
    double speed_factor = 1.0;
    switch (DEV_PART_MANAGER().get_speed_of(m_dev_basic_info->get_part_enum())) {
        case 6: speed_factor = b_family ? 1.14 : 1.125; break;
        case 12: speed_factor = b_family ? 1.23 : 1.342; break;
        case 16: speed_factor = b_family ? 1.0 : 1.6; break;
        default: break;
    }
    const bool is_io_chain = type == OUTPUT_CHAIN || type == OUTPUT_ENABLE_CHAIN || type == INPUT_CHAIN;
    for (int i = 0; i < m_num_timing_corners; ++i) {
        const int model = m_timing_corners[size_t(i)];
        // A corner model outside the known range keeps factor 1 and no FDI delay, so its delay is
        // the plain step times the setting.
        double factor = 1.0;
        float rise = 0;  // the full-range FDI delays, seconds
        float fall = 0;
        if (model >= 0 && model <= CUT_TIMING_MODEL_FAST) {
            const FDI_CELL_DELAY* cell = uses_fdi ? present_fdi_cell_delay(type, i) : nullptr;
            if (cell) {
                // A present cell supplies the whole delay, so the stepped part is switched off;
                // otherwise the delay would be counted twice.
                factor = 0;
                rise = averaged_fdi_delay(*cell, FDI_RISE_EDGE);
                fall = averaged_fdi_delay(*cell, FDI_FALL_EDGE);
            } else {
                // The fast corner has a fixed factor that ignores the speed grade.
                factor = is_slow_corner(model) ? speed_factor : (b_family ? 0.76 : 0.5);
            }
        }
        if (is_io_chain) {
            // The product is cut to whole picoseconds, not rounded: setting 3 with step 83 and
            // factor 1.125 is 280.125, stored as 280.
            const unsigned base = static_cast<unsigned>(setting * coarse_step * factor);
            // A chain without settings beyond 0 adds no share of the cell's delay.
            const unsigned max = get_max_delay_chain_setting(type);
            // The cell delay is spread evenly over the settings. With a maximum of 10 and a rise
            // delay of 500 ps, setting 4 gets 200 ps.
            const float rise_share = max == 0 ? 0.0f : float(setting) * rise / float(max);
            const float fall_share = max == 0 ? 0.0f : float(setting) * fall / float(max);
            // One of the two terms is zero in each case: the stepped base when a cell is present,
            // the FDI share when it is not. Both pad sides get the same values.
            value->delays[0][i] = value->delays[2][i] = int32_t(base) + fdi_picoseconds(rise_share);
            value->delays[1][i] = value->delays[3][i] = int32_t(base) + fdi_picoseconds(fall_share);
            if (m_verbose)
                tavro_debug("delay db: delay = %d, speed grade scaler = %f, setting = %d, fdi_rise = %f, fdi_fall = %f",
                            int(base), factor, int(setting), double(rise), double(fall));
        } else if (type == ALTERNATE_INPUT_CHAIN) {
            // This chain has a single delay for both transitions and both pad sides. Setting 5
            // with step 4.471 and factor 0.5 is 11.1775, stored as 11.
            const unsigned delay = static_cast<unsigned>(setting * step * factor);
            for (auto& row : value->delays) row[i] = int32_t(delay);
            if (m_verbose) tavro_debug("delay db: %d, speed grade scaler = %f, setting = %d", int(delay), factor, int(setting));
        }
    }
    return value;
}

TAVRO_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_INFO* TAVRO_AUTO_DELAY_CHAIN_OP::build_delay_chain_info_vec_for_clk_delay_ctrl(
    CGA_UINT_DATA_ENUM type) {
    auto* delay_chain_info = new AUTO_DELAY_CHAIN_INFO;
    delay_chain_info->type = type;
    // The root nodes are fetched once per corner, ahead of the loop over the settings. The array
    // has room for three corners.
    std::array<const DTM_ROOT_NODE*, 3> roots{};
    for (int i = 0; i < m_num_timing_corners; ++i) {
        roots[size_t(i)] = DMGR_UTILITY::retrieve_dtm_root_node_for_model(
            CUT_DELAY_CHAIN_UTIL::get_dat_timing_model(m_timing_corners[size_t(i)]));
        TAVRO_ASSERT(roots[size_t(i)] != NULL);
    }
    auto* no_delay_value = new AUTO_DELAY_CHAIN_VALUE;
    no_delay_value->setting = NO_DELAY_SETTING;
    for (auto& row : no_delay_value->delays) std::fill(std::begin(row), std::end(row), NO_DELAY_VALUE);
    // The extra entry comes first, so setting s stands at index s + 1 and the table has 65
    // entries. Look-ups must therefore compare the setting, as get_dmf_value does, and not use it
    // as an index.
    delay_chain_info->values.push_back(no_delay_value);
    for (int s = 0; s < CLK_DELAY_CTRL_SETTINGS; ++s) {
        auto* delay_value = new AUTO_DELAY_CHAIN_VALUE;
        delay_value->setting = unsigned(s);
        for (int i = 0; i < m_num_timing_corners; ++i) {
            const int delay = roots[size_t(i)]->get_delay_by_setting(CLK_DELAY_CTRL_ELEMENT, s, CLK_DELAY_CTRL_PARAMETER, 0, 0, 0);
            TAVRO_ASSERT(delay != DTM_ILLEGAL_DELAY);
            // The model gives one delay per setting and corner, so it is copied to all four rows;
            // asking get_dmf_value for the smaller or the larger transition makes no difference
            // here.
            for (auto& row : delay_value->delays) row[i] = delay;
        }
        delay_chain_info->values.push_back(delay_value);
    }
    return delay_chain_info;
}

// Null when the type has no table, for instance the phase-shift pseudo chain, which the build
// skips. The table stays owned by the vector.
TAVRO_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_INFO* TAVRO_AUTO_DELAY_CHAIN_OP::get_delay_chain_info(CGA_UINT_DATA_ENUM type) const {
    const auto it = std::find_if(m_auto_delay_chain_infos.begin(), m_auto_delay_chain_infos.end(),
                                 [type](const AUTO_DELAY_CHAIN_INFO* info) { return info->type == type; });
    return it == m_auto_delay_chain_infos.end() ? nullptr : *it;
}

// Gives the smaller or larger of the rise and fall delays for the atom's pad side: with rise 280
// and fall 300 the answer is 280 when use_min is set and 300 otherwise. `corner` is an index into
// m_timing_corners.
int TAVRO_AUTO_DELAY_CHAIN_OP::get_dmf_value(CGA_UINT_DATA_ENUM type, unsigned setting, CDB_ATOM_NODE* atom, bool use_min,
                                             int corner) {
    if (atom == nullptr) TAVRO_INTERNAL_ERROR("atom is NULL!");
    const AUTO_DELAY_CHAIN_INFO* info = get_delay_chain_info(type);
    // A type without a table, like a setting missing from it, answers 0, which a caller cannot
    // tell from a real delay of zero.
    if (!info) return 0;
    const auto it = std::find_if(info->values.begin(), info->values.end(),
                                 [setting](const AUTO_DELAY_CHAIN_VALUE* value) { return value->setting == setting; });
    if (it == info->values.end()) return 0;
    const int side = is_horizontal_pad(atom) ? 2 : 0;
    const int32_t rise = (*it)->delays[side][corner];
    const int32_t fall = (*it)->delays[side + 1][corner];
    return use_min ? std::min(rise, fall) : std::max(rise, fall);
}

// Adds into the first value and leaves its setting as it is. All three corner columns are summed,
// whether or not that many corners are in use.
void TAVRO_AUTO_DELAY_CHAIN_OP::add_delays(AUTO_DELAY_CHAIN_VALUE* first, const AUTO_DELAY_CHAIN_VALUE* second) {
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) first->delays[k][i] += second->delays[k][i];
}

// Frees the tables and their entries, so pointers obtained from get_delay_chain_info must not be
// used afterwards. Clearing the vector lets the tables be built again and makes a second call
// harmless.
void TAVRO_AUTO_DELAY_CHAIN_OP::delete_auto_delay_chain_vec() {
    for (AUTO_DELAY_CHAIN_INFO* info : m_auto_delay_chain_infos) {
        for (AUTO_DELAY_CHAIN_VALUE* value : info->values) delete value;
        delete info;
    }
    m_auto_delay_chain_infos.clear();
}
