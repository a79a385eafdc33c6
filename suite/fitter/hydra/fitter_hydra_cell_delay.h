#pragma once
// The cell delay the HYDRA routers and the change manager report for a connection: the delay of
// the arcs through the sink's cell that start at the sink terminal, as the delay annotator puts
// them into the timing netlist, at the routers' reference corner (the slow model at 900 mV and
// 100 C, whose element delays the routes are measured in). (0, 0) where no data arc starts at the
// sink: a register's data input, a port, a blackbox, a clock input.
#include "fitter/hydra/fitter_hydra_records.h"
#include "pti/tsm_pti_delays.h"

class CDB_ATOM_ITERM;

namespace HYDRA {

class CELL_DELAYS {
public:
    // On the current device.
    CELL_DELAYS();
    DELAY_BUDGET of(const CDB_ATOM_ITERM* sink) const;

private:
    PTI_CORNER_DELAYS m_delays;
};

}  // namespace HYDRA
