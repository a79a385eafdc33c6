#pragma once
// The parasitic hold fix on the built-in design of family 15, placed and routed, with its
// partitions in the design database, the clocks constrained and the default timing models
// annotated, as finalize leaves it.
#include "tavro_route_fixture.h"

#include <string>
#include <vector>

class TAVRO_HOLD_FIX_FIXTURE : public TAVRO_ROUTE_FIXTURE {
protected:
    // Opens the run; debug output is on and the journal and debug lines start empty.
    void open();
    void TearDown() override;

    // The corners analysed, in order (their debug strings).
    static std::vector<std::string> analysed_corners();
    static int count_of(const std::string& text, const std::string& part);
    // The wires of the chip routing.
    static size_t wire_count();
};
