#pragma once
// What makes a placement legal on the current device, shared by the placer and by the checks of
// its result:
// - an atom sits on a site of its kind (LUTs on LAB cells, registers on LAB registers or on the
//   I/O register sites of their default element, LUTRAMs in MLABs, MACs on DSP multipliers, RAMs,
//   I/O buffers and pads, PLLs, clock gates and clock buffers on theirs, an atom whose default
//   element is a network-on-chip initiator on a NoC site), one atom per site, never
//   on a site the device forbids; zipi registers sit on a zipi site of the routing, one per site;
//   atoms without a site kind (netlist ports, blackboxes, constants) stay unplaced;
// - the routing elements of its terminals are its own: an input element serves one net (a clock
//   mux may feed several registers of the same clock, zipi registers included), an output element
//   one terminal;
// - the nets entering a LAB's cells stay within a quarter of its input lines (the wires and
//   feedback lines that feed its LEIMs; the LABs around it draw on the same wires), and the nets
//   its cells drive within half of the wires its outputs drive, so that the router finds room
//   for every one;
// - macros keep their shape: a carry chain takes consecutive LAB cells (upwards into the next LAB
//   of the column), an I/O pad takes its buffers at the sub-locations after it (a register packed
//   with a buffer takes its cell's input or output register site), and a PLL fed by
//   an input pin takes the first pad of its own I/O tile;
// - an atom with a location constraint sits inside its box (at its sub-location when exact).
#include "db/db_cdb_atom.h"
#include "fitter/route/fitter_route_device.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The site kind an atom takes; DEV_ELEMENT_INVALID for atoms without one (zipi registers sit on
// routing elements instead).
DEV_ELEMENT_ENUM placement_site_kind(const CDB_ATOM_NODE* atom);
bool placement_on_routing(const CDB_ATOM_NODE* atom);
// Puts the atom at a location: its location index, and as its element the kind of the location's
// routing node (the atom's site kind where the location has none).
void placement_put_atom(const ROUTE_DEVICE& device, CDB_ATOM_NODE* atom, int32_t location);

// A box of tiles with inclusive corners.
struct PLACEMENT_BOX {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    auto operator<=>(const PLACEMENT_BOX&) const = default;
};
// A location constraint: the atom sits in one of the boxes, at the sub-location when one is given
// (z >= 0). A region without boxes holds no site.
struct PLACEMENT_REGION {
    std::vector<PLACEMENT_BOX> boxes;
    int z = -1;
    bool covers(int x, int y) const;
    bool contains(int x, int y, int sub) const { return (z < 0 || z == sub) && covers(x, y); }
    // The summed tile counts of the boxes.
    int64_t area() const;
    // The centre of the first box.
    DYGR_XY centre() const;
    auto operator<=>(const PLACEMENT_REGION&) const = default;
};
using PLACEMENT_REGION_OF = std::function<std::optional<PLACEMENT_REGION>(const CDB_ATOM_NODE*)>;

// Atoms placed together: the first is the anchor, the others follow from its site.
struct PLACEMENT_MACRO {
    enum KIND { SINGLE, CARRY_CHAIN, PAD_GROUP, PLL_GROUP } kind = SINGLE;
    std::vector<CDB_ATOM_NODE*> atoms;
};

// Every atom with a site kind in exactly one macro, in netlist order of their anchors.
std::vector<PLACEMENT_MACRO> find_placement_macros(CDB_ATOM_NETLIST& netlist);
// The sites of the macro's atoms when its anchor sits on the site; none when the shape does not
// fit there.
std::optional<std::vector<DEV_GID>> macro_sites(const ROUTE_DEVICE& device, const PLACEMENT_MACRO& macro, DEV_GID anchor);
// The site of the macro's k-th atom when its anchor sits on the site; DEV_ILLEGAL_GLOBAL_ID when
// the shape leaves it none.
DEV_GID macro_site(const ROUTE_DEVICE& device, const PLACEMENT_MACRO& macro, DEV_GID anchor, size_t k);
// The same with the k-th atom's site kind (placement_site_kind) given by the caller.
DEV_GID macro_site(const ROUTE_DEVICE& device, const PLACEMENT_MACRO& macro, DEV_GID anchor, size_t k, DEV_ELEMENT_ENUM kind);

// The most nets that may enter the cells of the LAB at the tile (`input`), or leave them.
int placement_lab_limit(const ROUTE_DEVICE& device, int x, int y, bool input);
// A terminal element that counts against its LAB's input limit (a LAB cell's input pin) or its
// output limit (a LAB output).
bool placement_counts_against_lab(const ROUTE_DEVICE& device, uint32_t element, bool input);

// The atom's instance name in quotes, as the placer's texts name atoms.
std::string placement_atom_name(const CDB_ATOM_NODE* atom);

// The tile of a location index (a site or a routing element); (-1, -1) when there is none.
DYGR_XY placement_tile(const ROUTE_DEVICE& device, int32_t location);
// The sub-location of a location index: a site's index in its tile, or for a register on a routing
// element (a zipi site) the element's index in its tile (a wire's direction * 8 + track); -1 when
// there is none.
int placement_sub_location(const ROUTE_DEVICE& device, int32_t location);
// Whether the location (a site or a routing element) lies inside the region.
bool placement_in_region(const ROUTE_DEVICE& device, const PLACEMENT_REGION& region, int32_t location);

// Every broken rule of the netlist's present placement, one text each; empty when it is legal.
std::vector<std::string> placement_violations(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist,
                                              const PLACEMENT_REGION_OF& region_of);
