#pragma once
// The texts of the change manager's result codes, as every re-routing pass prints them after an
// implement ("VCM implement result: %s").
#include <string>

inline constexpr const char* TAVRO_VCM_IMPLEMENT_RESULT_FORMAT = "VCM implement result: %s";

// The text of a status code 0 to 23; any other code as its decimal number.
std::string tavro_vcm_status_text(int status);
