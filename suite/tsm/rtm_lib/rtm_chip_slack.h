#pragma once
// The worst setup slack of a chip as it stands, the figure a retime run is judged by.
#include <cstdint>
#include <optional>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_RE_ROUTING;
class TDB_TIMING_MODEL;

// Over the setup corners of a full analysis of a timing netlist built afresh from the atom
// netlist, annotated with the routing in the corners of these models; none when nothing is
// analysed. The fresh timing netlist becomes the process's.
std::optional<int32_t> rtm_fresh_worst_setup_slack(CDB_ATOM_NETLIST& netlist, const CDB_RE_ROUTING& routing,
                                                   const std::vector<TDB_TIMING_MODEL>& models);
