#pragma once
// What the module's tests need to open a fitter run: a compiler facade of their own, with a
// device family whose fitter the module supports, an (empty) atom netlist and project options of
// its own unless a test chooses others; a small current device, its chip bundle and a design at a named snapshot.
// tavro_run_reset.h closes what these open.
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_option.h"

#include <string>

class KHD_DESIGN;
class U2B2_PORT_MAP_DB;

struct TEST_CMP_FACADE : CMP_FACADE {
    explicit TEST_CMP_FACADE(DEV_FAMILY_ENUM family = DEV_FAMILY_CORVANE) {
        set_device_family(family);
        set_atom_netlist(&netlist);
        set_option_interface(&project_options);
    }
    CDB_ATOM_NETLIST netlist{"top"};
    HDB_OPTION_INTERFACE project_options;
};

// Makes a generated device of the family's default part, width x height tiles, current.
void make_small_device_current(DEV_FAMILY_ENUM family, int width = 6, int height = 6);
// Loads the chip bundle of the current device for the netlist and its port maps.
void load_chip_bundle(CDB_ATOM_NETLIST* netlist, U2B2_PORT_MAP_DB* port_maps);
// Makes the design "" anew (replacing one there) with its current snapshot named `snapshot`.
KHD_DESIGN* create_design_at_snapshot(const std::string& snapshot);
