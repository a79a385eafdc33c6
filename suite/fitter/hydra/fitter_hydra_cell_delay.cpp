/*
 * Reduces the four arc delays of a sink's cell to one minimum and maximum pair.
 */
#include "fitter/hydra/fitter_hydra_cell_delay.h"

#include "db/db_cdb_atom.h"
#include "tsm/tsm_tdbg.h"

#include <algorithm>

namespace HYDRA {

CELL_DELAYS::CELL_DELAYS() : m_delays(TDB_TIMING_MODEL(*dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C))) {}

DELAY_BUDGET CELL_DELAYS::of(const CDB_ATOM_ITERM* sink) const {
    if (!tdbg_starts_data_arcs(sink)) return {0, 0};
    const TDB_4_DELAYS d = m_delays.cell_arc_delay(sink->get_my_node());
    // With d holding 90, 100, 60 and 50, the result is {50, 100}.
    return {std::min(d[2], d[3]), std::max(d[0], d[1])};
}

}  // namespace HYDRA
