#pragma once
// Why the LAB legality checker found a LAB illegal: the text of each reason code
// (LBLK_ILLEGALITY_REASON, read as an unsigned 32-bit value; codes 0 to 42).
#include <cstdint>
#include <map>

using TAVRO_ILLEGALITY_REASON_TEXTS = std::map<uint32_t, const char*>;

// The table, built by inserting each (code, text) pair of the constant list in turn.
TAVRO_ILLEGALITY_REASON_TEXTS tavro_build_illegality_reason_texts();
