#pragma once
// The placement check: every core atom is placed (on a site, or early at a float position),
// inside the device grid, and no tile holds more core atoms than it has core sites (LUT,
// register, LUTRAM, RAM and DSP sites). I/O registers are periphery; zipi registers that sit on
// the routing take no site, and those placed only early have none yet.
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev.h"
#include "fitter/fit/fit_ids.h"
#include "ktl_dense_hash.h"

#include <memory>
#include <vector>

namespace PCA {

// The device as the check sees it: the grid and the core sites of each tile (a tall block counts
// in the tile it starts in). Read-only once made.
class DEVICE_DATA {
public:
    explicit DEVICE_DATA(const DEV_DEVICE& device);
    int nx() const { return m_nx; }
    int ny() const { return m_ny; }
    int core_sites(int x, int y) const { return m_core_sites[size_t(y) * size_t(m_nx) + size_t(x)]; }

private:
    int m_nx = 0;
    int m_ny = 0;
    std::vector<int> m_core_sites;
};

using CORE_PLACEMENT = KTL::DENSE_HASH<unsigned, FIT::POINT>;  // atom id -> tile

namespace KI {
using DEVICE_DATA_PTR = std::unique_ptr<DEVICE_DATA, void (*)(DEVICE_DATA*)>;
// The device data of a device; an empty pointer for a null device or one without a die. Safe to
// run beside other work: it only reads the device.
DEVICE_DATA_PTR create_device(const DEV_DEVICE* device);
// The tile of every core atom of the netlist (all levels): its site's, else its early
// placement's (the standalone placement's result when that leaves atoms off their sites);
// FIT::UNPLACED for an atom with neither.
CORE_PLACEMENT gather_core_placement(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE* device);
}  // namespace KI

// True when the placement passes the check; false for missing device data.
bool run_pca(const DEVICE_DATA* device, const CORE_PLACEMENT& placement);

}  // namespace PCA
