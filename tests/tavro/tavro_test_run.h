#pragma once
// What the module's tests need to open a fitter run: a compiler facade of their own, with a
// device family whose fitter the module supports and an (empty) atom netlist unless a test
// chooses others.
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"

struct TEST_CMP_FACADE : CMP_FACADE {
    explicit TEST_CMP_FACADE(DEV_FAMILY_ENUM family = DEV_FAMILY_CORVANE) {
        set_device_family(family);
        set_atom_netlist(&netlist);
    }
    CDB_ATOM_NETLIST netlist{"top"};
};
