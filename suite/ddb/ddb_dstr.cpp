/*
 * Looks each value up in its catalogue and copies the name into a string the caller owns, or gives
 * an empty string when the lookup returns null.
 */
#include "ddb/ddb_dstr.h"

std::string dstr_get_user_string(DEV_FAMILY_ENUM family) {
    // Families show their user_name; the other overloads show name.
    const DEV_FAMILY_INFO* info = dev_family_info(family);
    return info ? std::string(info->user_name) : std::string();
}

std::string dstr_get_user_string(DEV_DEVICE_ENUM device) {
    const DEV_DEVICE_INFO* info = dev_device_info(device);
    return info ? std::string(info->name) : std::string();
}

std::string dstr_get_user_string(DEV_PART_ENUM part) {
    const DEV_PART_INFO* info = dev_part_info(part);
    return info ? std::string(info->name) : std::string();
}

std::string dstr_get_user_string(DEV_TIMING_MODEL_ENUM model) {
    const DEV_TIMING_MODEL_INFO* info = dev_timing_model_info(model);
    return info ? std::string(info->name) : std::string();
}
