#pragma once
// The network-on-chip router of the zipi connections. Until it lands its run is a placeholder
// (frame/tavro_placeholder.h).

class TAVRO_NOC {
public:
    bool run();
};
