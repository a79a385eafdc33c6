/*
 * Estimates a connection's delay from the distance between its ends: the callbacks give the
 * positions, and the corner's delay model turns the distance into picoseconds, returned here as
 * seconds.
 */
#include "pti/pti_dem.h"

#include "pti/tsm_pti_delays.h"
#include "stand_in/stand_in_journal.h"
#include "stand_in/stand_in_rendezvous.h"

#include <algorithm>
#include <cstdlib>

PTI_DEM* PTI_DEM::get_instance(CMP_FACADE*, int variant) {
    journal_record("PTI_DEM::get_instance", std::to_string(variant));
    stand_in_rendezvous_arrive();
    // The language lets one thread construct a function-local static while others wait, so
    // simultaneous first calls share one engine.
    static PTI_DEM engine;
    return &engine;
}

void PTI_DEM::shutdown() { journal_record("PTI_DEM::shutdown"); }

bool PTI_DEM::estimate_connection_delay(DELAY_RESULT& result, const CDB_ATOM_ITERM*, const CONNECTION_CALLBACKS& callbacks,
                                        int) const {
    int16_t sx = 0, sy = 0, sz = 0, dx = 0, dy = 0, dz = 0;
    // Locations are asked for only when there are no coordinates; their z values do not enter the
    // distance.
    if (!callbacks.get_coordinates(&sx, &sy, &dx, &dy) && !callbacks.get_locations(&sx, &sy, &sz, &dx, &dy, &dz))
        return false;
    const int manhattan = std::abs(sx - dx) + std::abs(sy - dy);
    auto estimate = [manhattan](DEV_TIMING_MODEL_ENUM corner) {
        const TDB_4_DELAYS d = PTI_CORNER_DELAYS(TDB_TIMING_MODEL(*dev_timing_model_info(corner))).estimated_delay_for_distance(manhattan);
        // Entries 0 and 1 are the maximum rise and fall, so even the fast corner reports its later
        // edge.
        return float(std::max(d[0], d[1])) * 1e-12f;
    };
    result.fast = estimate(DEV_TIMING_MODEL_FAST_900MV_0C);
    result.slow = estimate(DEV_TIMING_MODEL_SLOW_900MV_100C);
    return true;
}
