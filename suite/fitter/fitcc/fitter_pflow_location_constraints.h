#pragma once
// The periphery flow's view of atom location constraints: the locked location that the fitter
// design keeps for an atom (source FMAIN_CONSTRAINT_SOURCE_LOCKED), read as an exact location (one
// tile and sub-location) or as region boxes, and whether a placement site suits an atom. Each
// query reads the current fitter environment's design and netlist and the current device.
#include "ddb/ddb_dev_element.h"

#include <vector>

class CDB_ATOM_NODE;

// A box of tiles with inclusive corners.
struct FPP_BBOX {
    int xmin = 0;
    int ymin = 0;
    int xmax = 0;
    int ymax = 0;
    long long area() const;  // the number of tiles it covers
    bool operator==(const FPP_BBOX&) const = default;
};

struct PFLOW_EXACT_LOCATION {
    int x = -1;
    int y = -1;
    int z = -1;
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;  // the kind of the site there
};

class PFLOW_LOCATION_CONSTRAINTS {
public:
    bool has_location_constraint(const CDB_ATOM_NODE* atom) const;
    bool is_exact_location(const CDB_ATOM_NODE* atom) const;
    // All -1 and no element without an exact location; no element when the device has no site there.
    PFLOW_EXACT_LOCATION get_exact_location(const CDB_ATOM_NODE* atom) const;
    // The constraint's box, a coordinate that may take any value spanning the device; none
    // without a constraint.
    std::vector<FPP_BBOX> get_region_boxes(const CDB_ATOM_NODE* atom) const;
    // The site exists, is of the atom's default element kind, lies inside the constraint (when
    // there is one) and holds no other atom.
    bool is_location_acceptable(const CDB_ATOM_NODE* atom, DEV_GID location) const;
};
