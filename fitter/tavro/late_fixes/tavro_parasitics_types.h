#pragma once
// Records shared by the steps of the parasitic hold fix: a hold failure with its candidate wires,
// the wire index, the flags the search slices share, and the source name of its internal errors.
#include "ktl_dense_hash.h"
#include "pti/tsm_pti_dangling.h"

#include <atomic>
#include <vector>

class TDB_EDGE;

// The hold fix is one component spread over several files; its internal errors name it as one.
inline constexpr const char* TAVRO_PARASITICS_SOURCE = "fitter/tavro/tavro_finalize_parasitics";

// A timing edge that fails hold and the dangling wires the local annotator offers for its sink.
// A rejected candidate gets the child GID -1 (all bits).
struct TAVRO_HOLD_FAILURE {
    TDB_EDGE* edge = nullptr;
    std::vector<PTI_DANGLING_RE_DELAY> candidates;
};

// The element word of a routing wire -> its node in the chip routing. Searched with find only
// while the search slices run; grows only on the host's thread.
using TAVRO_GID_INDEX = KTL::DENSE_HASH<unsigned, int>;

// Flags shared by the search slices: slices only clear all_fixed and only set stop, so relaxed
// order suffices; the host reads them after the slices joined. A cleared flag is not written
// again: the slices read stop before every node and edge, and stores to its cache line would
// send that line from core to core.
struct TAVRO_PARASITICS_FLAGS {
    std::atomic<bool> all_fixed{true};
    std::atomic<bool> stop{false};
    void clear_all_fixed() {
        if (all_fixed.load(std::memory_order_relaxed)) all_fixed.store(false, std::memory_order_relaxed);
    }
    void set_stop() { stop.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stop.load(std::memory_order_relaxed); }
    bool fixed() const { return all_fixed.load(std::memory_order_relaxed); }
};

// Hold slack of an edge in seconds: picoseconds × 1e-12, and -3e38 for the unset value.
inline constexpr int32_t TAVRO_UNSET_SLACK_PS = -0x7FFFFFFF;
inline float tavro_slack_seconds(int32_t slack_ps) {
    return slack_ps == TAVRO_UNSET_SLACK_PS ? -3e38f : float(slack_ps) * 1e-12f;
}
