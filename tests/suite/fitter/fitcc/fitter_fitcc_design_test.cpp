// The fitter design's user constraints: LOCATION assignments on the instances of the design's
// namespace become the atoms' locked locations, which the periphery flow reads too.
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <gtest/gtest.h>

namespace {

// Checks that a LOCATION option set on a named instance of the design reaches the fitter as a
// location constraint on the atom with the same instance name. Three atoms go into a netlist and
// the same three names into the design's namespace, one with a well-formed location, one with none
// and one with a malformed string. The facade hands the netlist to the environment, and the
// constraints can be queried by atom id once the fitter design has loaded its atom information.
TEST(FitccDesign, LocationAssignmentsOfInstancesBecomeTheAtomsLockedLocations) {
    struct FACADE : CMP_FACADE {};
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* placed = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    placed->set_instance_name("placed");
    netlist.add_node(placed);
    CDB_ATOM_NODE* free = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    free->set_instance_name("free");
    netlist.add_node(free);
    CDB_ATOM_NODE* misspelt = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    misspelt->set_instance_name("misspelt");
    netlist.add_node(misspelt);

    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    HDB_NAMESPACE& names = design->get_namespace();
    // The instance name is the link between the two sides: it must equal the atom's. X2_Y3_N1 is
    // expected back as x 2, y 3, z 1.
    ASSERT_TRUE(names.get_or_create_instance_name(nullptr, "placed")->set_option(ACF_LOCATION, "X2_Y3_N1"));
    names.get_or_create_instance_name(nullptr, "free");
    // The option itself accepts the malformed text, so the bad location only shows later, as an
    // empty constraint.
    ASSERT_TRUE(names.get_or_create_instance_name(nullptr, "misspelt")->set_option(ACF_LOCATION, "X2Y3"));

    FACADE facade;
    facade.set_device_family(DEV_FAMILY_PELKOR);
    facade.set_atom_netlist(&netlist);
    FITCC_ENV env(&facade, 0, nullptr);
    FITCC_DESIGN* fitter_design = env.get_design();
    ASSERT_TRUE(fitter_design->load_atom_information_which_requires_basic_information_load());
    // Of the user's assignments' source, with the same location as the locked one the periphery
    // flow reads.
    const FMAIN_LOCATION_CONSTRAINT constraint = fitter_design->get_atom_location_constraint(placed->get_id());
    EXPECT_EQ(constraint.get_source(), FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
    EXPECT_EQ(constraint.get_locked(), FMAIN_LOCKED_CONSTRAINT::at(2, 3, 1));
    for (const FMAIN_CONSTRAINT_SOURCE source : {FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT, FMAIN_CONSTRAINT_SOURCE_LOCKED})
        EXPECT_EQ(constraint.get_locked_constraint(source), FMAIN_LOCKED_CONSTRAINT::at(2, 3, 1)) << source;
    EXPECT_TRUE(fitter_design->get_atom_location_constraint(free->get_id()).is_empty());
    EXPECT_TRUE(fitter_design->get_atom_location_constraint(misspelt->get_id()).is_empty());
    // The root is shared by the whole process, so the design would otherwise stay behind for later
    // tests.
    KHD_ROOT::get()->reset();
}

}  // namespace
