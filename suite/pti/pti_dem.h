#pragma once
// The delay-estimation engine of the placer.
class PTI_DEM {
public:
    // Releases the engine; recorded in the call journal.
    static void shutdown();
};
