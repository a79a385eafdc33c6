/*
 * Chooses the merge utility for a device family and gives each one its fixed behaviour. The
 * factory switches on the environment's base family code and returns one of three subclasses, each
 * of which supplies a set of rule flags and a feature check. The merging itself is in the shared
 * base class, which reads those flags to choose its branches.
 */
#include "dsp/tavro_kdsp_merge_util_families.h"

#include "ccl/ccl_cfg_ini.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tavro_internal_error.h"

namespace {
constexpr const char* SCAN_CHAINS_OPTION = "tavro_mac_merge_enable_scanchains";
}  // namespace

// Each family reads the scan-chain option once, for the life of the process.

bool TAVRO_KDSP_MERGE_UTIL_PK::check_for_unsupported_mac_features(const CDB_ATOM_NODE* mac, int) {
    // Despite the method's name, true means that the MAC uses no unsupported feature; the mode
    // plays no part.
    static const bool scan_chains_enabled = cfg_is_on(SCAN_CHAINS_OPTION, true);
    return check_features(mac, scan_chains_enabled);
}

const TAVRO_KDSP_MERGE_UTIL_FAMILY::FAMILY_RULES& TAVRO_KDSP_MERGE_UTIL_PK::family_rules() const {
    // The flags are matched by position, so their order here must follow the order of the fields
    // of FAMILY_RULES.
    static constexpr FAMILY_RULES rules{false, false, true, false, false};
    return rules;
}

bool TAVRO_KDSP_MERGE_UTIL_HV::check_for_unsupported_mac_features(const CDB_ATOM_NODE* mac, int) {
    static const bool scan_chains_enabled = cfg_is_on(SCAN_CHAINS_OPTION, true);
    return check_features(mac, scan_chains_enabled);
}

const TAVRO_KDSP_MERGE_UTIL_FAMILY::FAMILY_RULES& TAVRO_KDSP_MERGE_UTIL_HV::family_rules() const {
    static constexpr FAMILY_RULES rules{true, false, false, true, false};
    return rules;
}

bool TAVRO_KDSP_MERGE_UTIL_OB::check_for_unsupported_mac_features(const CDB_ATOM_NODE* mac, int) {
    static const bool scan_chains_enabled = cfg_is_on(SCAN_CHAINS_OPTION, true);
    return check_features(mac, scan_chains_enabled);
}

const TAVRO_KDSP_MERGE_UTIL_FAMILY::FAMILY_RULES& TAVRO_KDSP_MERGE_UTIL_OB::family_rules() const {
    static constexpr FAMILY_RULES rules{true, true, false, true, true};
    return rules;
}

std::unique_ptr<TAVRO_KDSP_MERGE_UTIL_INTERFACE> tavro_create_kdsp_merge_util(FITCC_ENV* env) {
    switch (static_cast<int>(env->get_base_family_code())) {
        case 15:
        case 52: return std::make_unique<TAVRO_KDSP_MERGE_UTIL_PK>(env);
        case 50: return std::make_unique<TAVRO_KDSP_MERGE_UTIL_HV>(env);
        case 29: return std::make_unique<TAVRO_KDSP_MERGE_UTIL_OB>(env);
        default: TAVRO_INTERNAL_ERROR("unsupported family");
    }
}
