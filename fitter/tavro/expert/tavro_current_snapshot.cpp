/*
 * Reads the current snapshot's name from the design's database state and parses it into a
 * KHD_SNAPSHOT.
 */
#include "expert/tavro_current_snapshot.h"

#include "comp/comp_khd.h"
#include "tavro_internal_error.h"

KHD_SNAPSHOT current_snapshot() {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) TAVRO_INTERNAL_ERROR("design");
    return KHD_SNAPSHOT::from_string(design->get_state()->get_kdb_state().get_current_snapshot().m_name);
}
