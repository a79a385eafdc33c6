#pragma once
// The cut lines that a cut command text gives the FIT partitioner. Callers that take the text from
// outside check it with this before they run the partitioner, which stops on a text without cuts.
#include "partitioner/tavro_part.h"

#include <optional>
#include <string>

// An empty text: no cuts. Otherwise one pair per Y cut (axis 1), then one per X cut (axis 2), each
// in text order and with the details {-1, 0, 0.0, priority 2, true}; none when the text yields no
// cut line.
std::optional<TAVRO_PART::CUT_LIST> tavro_cut_list_from_text(const std::string& text);
