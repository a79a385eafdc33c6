#pragma once
// Until the candidate selection is built, its placeholder answers with no candidate; a test may
// script the per-domain slack lists both selections return (an empty function ends the script).
// The seam goes with the placeholder.
#include "setup_repair/tavro_irtt_records.h"

#include <functional>

void tavro_irtt_script_selection(std::function<IRTT_SLACK_LISTS()> selection);
