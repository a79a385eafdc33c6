#pragma once
// The thread count of a whole compile: INI kormund_threads, a whole number from 1 to 1024
// (default: every core). It is applied once, as oneTBB's global limit on parallelism, and holds until the
// limit is destroyed, so every parallel loop of the compile obeys it: the device build's, the
// placer's, the router's, the timing analysis' and the module's.
#include <oneapi/tbb/global_control.h>

#include <optional>
#include <string>

// Emplaces the limit when the option is set; an error text (and no limit) when its value is not a
// whole number from 1 to 1024.
std::string host_limit_threads(std::optional<tbb::global_control>& limit);
