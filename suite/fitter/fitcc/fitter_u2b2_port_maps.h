#pragma once
// Port maps of placed atoms and the periphery's fixed routing, as the U2B2 model writes them.
//
// Each terminal of a placed atom that has a pin on its site gets one store of both map types: the
// site's block-connectivity instance, the pin's name symbol and its routing gid. A periphery
// block's mapped ports lead over dedicated chains to the core routing fabric; the fixed routing
// holds each chain as wire nodes of the chip routing: under the terminal's source for an output,
// above its sink under a virtual source for an input. Both skip what is already there, so a
// second call adds nothing.
#include <cstddef>

class CDB_ATOM_NODE;
class CDB_RE_ROUTING;
class DBCM_BUNDLE;

// The number of terminals mapped.
size_t fitcc_map_device_pins(const CDB_ATOM_NODE& atom, const DBCM_BUNDLE& bundle);
void fitcc_write_periphery_fixed_routing(const CDB_ATOM_NODE& block, const DBCM_BUNDLE& bundle, CDB_RE_ROUTING& routing);
