/*
 * Sets up the delay chain types and timing corners for a device family. create_util picks the user
 * and automatic type lists by base family, and the constructor adds corners for the timing models
 * loaded at that moment, so the models must be loaded first.
 */
#include "db/db_cut_delay_chain.h"

#include "ddb/ddb_dmgr.h"

CUT_DELAY_CHAIN_UTIL::CUT_DELAY_CHAIN_UTIL(std::vector<int> user_types, std::vector<int> auto_types)
    : m_user_types(std::move(user_types)), m_auto_types(std::move(auto_types)) {
    // One loaded slow model yields two corners, because get_dev_timing_model derives the cold one
    // from it.
    if (DMGR_UTILITY::get_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_SLOW) != DEV_TIMING_MODEL_INVALID)
        m_corners = {CUT_TIMING_MODEL_SLOW_HOT, CUT_TIMING_MODEL_SLOW_COLD};
    if (DMGR_UTILITY::get_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_FAST) != DEV_TIMING_MODEL_INVALID)
        m_corners.push_back(CUT_TIMING_MODEL_FAST);
}

const char* CUT_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(CUT_TIMING_MODEL model) {
    switch (model) {
        case CUT_TIMING_MODEL_SLOW_HOT: return "Slow 900mV 100C";
        case CUT_TIMING_MODEL_SLOW_COLD: return "Slow 900mV 0C";
        case CUT_TIMING_MODEL_FAST: return "Fast 900mV 0C";
    }
    return "Unknown";
}

DEV_TIMING_MODEL_ENUM CUT_DELAY_CHAIN_UTIL::get_dev_timing_model(CUT_TIMING_MODEL model) {
    const DEV_TIMING_MODEL_ENUM loaded = DMGR_UTILITY::get_loaded_timing_model_enum(get_dat_timing_model(model));
    // Only the cold corner needs a search; the others use the loaded model as it is. A slow model
    // loaded at 900 mV leads to the first slow catalogue row with 900 mV and 0 degrees, or to the
    // invalid model when there is none.
    if (model != CUT_TIMING_MODEL_SLOW_COLD || loaded == DEV_TIMING_MODEL_INVALID) return loaded;
    const DEV_TIMING_MODEL_INFO* hot = dev_timing_model_info(loaded);
    if (hot == nullptr) return DEV_TIMING_MODEL_INVALID;
    for (const DEV_TIMING_MODEL_INFO& row : dev_timing_model_catalogue())
        if (row.dat_kind == DEV_DAT_TIMING_MODEL_SLOW && row.voltage_mv == hot->voltage_mv && row.temperature_c == 0) return row.model;
    return DEV_TIMING_MODEL_INVALID;
}

// The caller owns the result. It is not null for an unlisted family either, which gets the five
// common user types and no automatic ones.
CUT_DELAY_CHAIN_UTIL* CUT_DELAY_CHAIN_UTIL::create_util(const void*, DEV_FAMILY_ENUM family) {
    switch (DEV_FAMILY_MANAGER().get_base_family_enum(family)) {
        case DEV_FAMILY_CORVANE:
            return new CUT_DELAY_CHAIN_UTIL({12, 13, 14, 15, 16, 294, 296}, {12, 13, 15, 294, 296, 14, 414});
        case DEV_FAMILY_OBDANA:
            // The D1 to D3 chains of a path with several chains sit beside the input chains.
            return new CUT_DELAY_CHAIN_UTIL({12, 13, 14, 15, 16, 144, 145, 146, 446, 447, 430, 431},
                                            {446, 448, 430, 431, 144, 145, 146, 147, 12, 13, 415, 416, 418});
        case DEV_FAMILY_HALVIK:
            return new CUT_DELAY_CHAIN_UTIL({12, 13, 14, 15, 16, 144, 145, 146, 430}, {144, 145, 146, 147, 13, 417});
        case DEV_FAMILY_PELKOR: return new CUT_DELAY_CHAIN_UTIL({12, 13, 14, 15, 16, 294, 296}, {});
        default: return new CUT_DELAY_CHAIN_UTIL({12, 13, 14, 15, 16}, {});
    }
}

unsigned CUT_DELAY_CHAIN_UTIL::get_default_delay_chain_setting(const CDB_ATOM_NODE*, int, const void*, int,
                                                                 const DEV_PAD*, const void*, bool, bool) const {
    // No argument is read: the default is 0 for every atom and chain.
    return 0;
}

bool CUT_DELAY_CHAIN_UTIL::is_excluded_from_auto_setting(int type) const {
    // The test does not consult the automatic list. None of the lists in create_util holds these
    // types, so it matters for types that come from elsewhere.
    return (type >= 17 && type <= 19) || type == 295 || type == 449;
}
