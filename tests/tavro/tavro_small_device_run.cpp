/*
 * Opens a run with an empty netlist on a small generated device and lets tests add atoms to it one
 * at a time. The device must be current before the bundle loads, because the bundle is read from
 * the current device's die.
 */
#include "tavro_small_device_run.h"

#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"

void TAVRO_SMALL_DEVICE_RUN::open_run(DEV_FAMILY_ENUM family) {
    make_small_device_current(family);
    facade = std::make_unique<TEST_CMP_FACADE>(family);
    load_chip_bundle(&facade->netlist, &port_maps);
    ASSERT_TRUE(tavro_initialize_fitter(facade.get()));
    // Journal and report are cleared last, so a test sees only what happens after opening.
    journal_clear();
    msg_get_default_report()->clear();
}

void TAVRO_SMALL_DEVICE_RUN::TearDown() { tavro_close_run_and_reset_state(); }

CDB_ATOM_NODE* TAVRO_SMALL_DEVICE_RUN::add(CDB_ATOM_TYPE type, const std::string& name, CDB_ATOM_NETLIST* into) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    (into ? into : &facade->netlist)->add_node(atom);
    return atom;
}
