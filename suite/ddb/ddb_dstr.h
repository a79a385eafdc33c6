#pragma once
// User strings of device enumerations: the names shown to users in messages.
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dev_timing_model.h"

#include <string>

// Each returns "" for a value the database does not know.
std::string dstr_get_user_string(DEV_FAMILY_ENUM family);
std::string dstr_get_user_string(DEV_DEVICE_ENUM device);
std::string dstr_get_user_string(DEV_PART_ENUM part);
std::string dstr_get_user_string(DEV_TIMING_MODEL_ENUM model);
