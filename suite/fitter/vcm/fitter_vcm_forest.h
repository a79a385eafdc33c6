#pragma once
// Which connections move together when one is re-routed.
//
// A connection runs from a driver that is not a zipi-marked register, through the zipi-marked
// registers in front of its sink, to the sink; the data input of each register ends one segment.
// Re-routing a connection may move the registers on it, and with them everything they drive.
// The shared-TLP iterms of a sink are the other input terminals below the same routing wire in
// the routing's view (its top-level primitive): their routes change with the sink's.
//
// Everything here only reads the netlist and the routing, so many threads may ask at once while
// nothing changes.
#include "db/db_cdb_re.h"
#include "kgl_forest.h"

#include <vector>

class DYGR_ROUTE_INFO;

namespace VCM_UTIL {
// The shared-TLP iterms of the iterm, in sibling order, the iterm itself left out; empty when the
// iterm has no routing or its parent in the view is not a wire.
std::vector<CDB_ATOM_ITERM*> get_shared_tlp_iterms(CDB_ATOM_ITERM* iterm, const CDB_RE_ROUTING& routing,
                                                   const DYGR_ROUTE_INFO* route_info);
}  // namespace VCM_UTIL

using VCM_ITERM_FOREST = KGL::FOREST<int, CDB_ATOM_ITERM*>;

// The data input of a zipi-marked register, else null.
CDB_ATOM_ITERM* vcm_zipi_data_input(const CDB_ATOM_NODE* atom);
// The segment sinks of the connection into the iterm: the data inputs of the registers in front
// of it, driver side first, then the iterm itself. A chain of registers that loops ends where it
// meets itself.
std::vector<CDB_ATOM_ITERM*> vcm_segment_sinks(CDB_ATOM_ITERM* iterm);
// The connection sinks reached from the iterm: the iterm itself when it is not a zipi register's
// data input, else the sinks of every connection through that register, in fanout order.
std::vector<CDB_ATOM_ITERM*> vcm_connection_sinks_from(CDB_ATOM_ITERM* iterm);

// The iterms whose routes change when the iterm is re-routed: the segment sinks in front of it
// from the root down, then the iterm among its shared-TLP iterms, each of them with everything
// routed through its register below it. Every leaf-to-root path of the iterm's own subtree passes
// through it; its shared-TLP iterms sit beside it, and every shared-TLP iterm of a leaf is a node.
VCM_ITERM_FOREST vcm_reroute_forest(CDB_ATOM_ITERM* iterm, const CDB_RE_ROUTING& routing);
