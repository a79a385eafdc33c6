#pragma once
// The placement and routing a compile leaves, as the text of the host's <design>.place and
// <design>.route files (the formats are in README.md). Taken from the current fitter environment,
// so before the run is shut down.
#include <string>

struct HOST_LAYOUT {
    std::string placement;
    std::string routing;
};

// Empty texts without a fitter environment.
HOST_LAYOUT host_capture_layout();
