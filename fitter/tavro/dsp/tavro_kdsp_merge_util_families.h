#pragma once
// The merge utilities of the three device family groups and the one factory that chooses among
// them by the environment's base family code.
#include "dsp/tavro_kdsp_merge_util_family.h"

#include <memory>

// Base families 15 and 52.
class TAVRO_KDSP_MERGE_UTIL_PK final : public TAVRO_KDSP_MERGE_UTIL_FAMILY {
public:
    using TAVRO_KDSP_MERGE_UTIL_FAMILY::TAVRO_KDSP_MERGE_UTIL_FAMILY;
    bool check_for_unsupported_mac_features(const CDB_ATOM_NODE* mac, int mode) override;

private:
    const FAMILY_RULES& family_rules() const override;
};

// Base family 50.
class TAVRO_KDSP_MERGE_UTIL_HV final : public TAVRO_KDSP_MERGE_UTIL_FAMILY {
public:
    using TAVRO_KDSP_MERGE_UTIL_FAMILY::TAVRO_KDSP_MERGE_UTIL_FAMILY;
    bool check_for_unsupported_mac_features(const CDB_ATOM_NODE* mac, int mode) override;

private:
    const FAMILY_RULES& family_rules() const override;
};

// Base family 29.
class TAVRO_KDSP_MERGE_UTIL_OB final : public TAVRO_KDSP_MERGE_UTIL_FAMILY {
public:
    using TAVRO_KDSP_MERGE_UTIL_FAMILY::TAVRO_KDSP_MERGE_UTIL_FAMILY;
    bool check_for_unsupported_mac_features(const CDB_ATOM_NODE* mac, int mode) override;

private:
    const FAMILY_RULES& family_rules() const override;
};

// The utility of the environment's base family; another family is the internal error
// "unsupported family".
std::unique_ptr<TAVRO_KDSP_MERGE_UTIL_INTERFACE> tavro_create_kdsp_merge_util(FITCC_ENV* env);
