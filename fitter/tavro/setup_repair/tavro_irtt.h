#pragma once
// The IRTT timing tamer, as the route and finalize stages drive it; it gathers what it needs
// itself. Until it lands its run is a placeholder (frame/tavro_placeholder.h).

class TAVRO_IRTT {
public:
    bool run();
};
