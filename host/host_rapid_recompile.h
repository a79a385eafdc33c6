#pragma once
// The incremental recompile (Duzez Evareviro) a compile runs as: INI kormund_rapid_recompile holds
// the suite's recompile argument, "<snapshot> [-place_fixup] [-place_fixup_bsyn] [-hold_fixup]"
// (for example "final"). When it is set the compile is the user's rapid-recompile flow from that
// snapshot; the suite's route fix-up then records what it changed, asks for the incremental delay
// annotation, or gives up.
#include <string>

// Sets the flow when the option is set; an error text (and nothing set) when the argument is not
// one the suite reads.
std::string host_set_rapid_recompile();
