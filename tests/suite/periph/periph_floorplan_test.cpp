// The periphery floorplan at plan: the built-in design's pads, buffers and PLLs placed by the
// placer's rules and spread out, placed atoms kept, and a register packed into an I/O cell placed
// beside its buffer by the rerun; the place stage's placer keeps all of them.
#include "comp/comp_facade.h"
#include "db/db_cut_register_kind.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter_route_fixture.h"
#include "periph/periph_floorplan.h"
#include "periph/periph_place_steps.h"
#include "project/project_builtin_design.h"
#include "stand_in/stand_in_journal.h"

#include <map>
#include <set>
#include <string>

namespace {

struct FLOORPLAN_FACADE : CMP_FACADE {
    explicit FLOORPLAN_FACADE(CDB_ATOM_NETLIST* netlist) {
        set_device_family(DEV_FAMILY_OBDANA);
        set_atom_netlist(netlist);
    }
};

// The kinds of atom the floorplan places by itself. Registers are left out even when packed into
// an I/O cell, so the lock predicates built on this leave a packed register free for the placer.
bool floorplanned(const CDB_ATOM_NODE* atom) {
    return atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf() || atom->is_pll();
}

class PeriphFloorplan : public ROUTE_DEVICE_FIXTURE {
protected:
    // The device has to be made current first, because the route device is taken from the current
    // one.
    void SetUp() override {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA)));
        device = ROUTE_DEVICE::of_current_device();
    }
    // Scripted failures are cleared here so that they don't reach the next test.
    void TearDown() override {
        journal_clear();
        ROUTE_DEVICE_FIXTURE::TearDown();
    }

    // The order of these three members matters: the facade takes the design's netlist and the
    // environment takes the facade's address, so each must be built before the next and destroyed
    // after it.
    std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(29);
    FLOORPLAN_FACADE facade{design->netlist.get()};
    FITCC_ENV env{&facade, 0, nullptr};

    CDB_ATOM_NETLIST& netlist() { return *design->netlist; }
    // Only for a placed atom: the location index is used as a gid and the block found is
    // dereferenced without a check.
    const DYGR_PLACE_BLOCK& site_of(const CDB_ATOM_NODE* atom) const {
        return *device->place_info().get_place_block(DEV_GID(atom->get_location_index()));
    }
    // A register fed only by an input buffer.
    CDB_ATOM_NODE* register_behind_input_buffer() {
        for (CDB_ATOM_NODE* atom : netlist().nodes(CDB_TRAVERSE_HIERARCHY)) {
            const CDB_ATOM_ITERM* d = atom->is_ff() ? atom->get_input_term_by_type(DB_PORT_D) : nullptr;
            const CDB_ATOM_OTERM* source = d ? d->get_source() : nullptr;
            // A fanout of 1 means the buffer drives this register and nothing else.
            if (source && source->get_my_node()->is_io_ibuf() && source->get_raw_fanout_count() == 1) return atom;
        }
        // This records the failure without stopping the test, so callers must check the returned
        // pointer for null.
        ADD_FAILURE() << "no register behind an input buffer";
        return nullptr;
    }
};

TEST_F(PeriphFloorplan, PadsBuffersAndPllsArePlacedLegallyAndSpreadAndPlacedOnesStay) {
    // The pad of a data input (the clock pin's pad goes with the PLL).
    const CDB_ATOM_NODE* reg = register_behind_input_buffer();
    ASSERT_NE(reg, nullptr);
    const CDB_ATOM_NODE* ibuf = reg->get_input_term_by_type(DB_PORT_D)->get_source()->get_my_node();
    // Goes back from the register's D to its input buffer, and from the buffer's DATAA to the pad
    // that drives it.
    CDB_ATOM_NODE* kept = ibuf->get_input_term_by_type(DB_PORT_DATAA)->get_source()->get_my_node();
    ASSERT_TRUE(kept->is_io_pad());
    // The last pad site of the die, with the group's buffers left to the floorplan.
    DEV_GID last_pad = DEV_ILLEGAL_GLOBAL_ID;
    for (const DYGR_PLACE_BLOCK& block : device->place_info().get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_IO_PAD) last_pad = block.get_gid();
    // The pad is placed before the floorplan runs, so the check after it shows that an existing
    // location survives.
    kept->set_location_index(int32_t(last_pad));

    ASSERT_TRUE(PCC_PERIPH_FLOW::pre_regpack());
    EXPECT_EQ(kept->get_location_index(), int32_t(last_pad));
    std::set<std::pair<int, int>> tiles;
    for (const CDB_ATOM_NODE* atom : netlist().nodes(CDB_TRAVERSE_HIERARCHY)) {
        // The comparison works both ways: a floorplanned atom must have a location and any other
        // atom must still have none.
        EXPECT_EQ(atom->get_location_index() >= 0, floorplanned(atom)) << atom->get_instance_name();
        // The check above doesn't stop the test, so unplaced atoms are skipped here before
        // `site_of` would use a negative index.
        if (!floorplanned(atom) || atom->get_location_index() < 0) continue;
        EXPECT_EQ(site_of(atom).get_element_enum(), placement_site_kind(atom)) << atom->get_instance_name();
        // Pads on the same tile fall together in the set, so its size is the number of different
        // tiles in use.
        if (atom->is_io_pad()) tiles.insert({site_of(atom).get_x(), site_of(atom).get_y()});
    }
    EXPECT_GT(tiles.size(), 2u) << "the pads are spread over the die's I/O tiles";

    // The place stage keeps the floorplan and places the rest legally around it.
    std::map<const CDB_ATOM_NODE*, int32_t> planned;
    // Taken before the placer runs, to compare each location with the one it has afterwards.
    for (const CDB_ATOM_NODE* atom : netlist().nodes(CDB_TRAVERSE_HIERARCHY))
        if (floorplanned(atom)) planned[atom] = atom->get_location_index();
    PLACER placer(device, netlist());
    // Locks an atom only if it is of a floorplanned kind and has a location; the rest is for the
    // placer to place.
    placer.set_locked([](const CDB_ATOM_NODE* atom) { return floorplanned(atom) && atom->get_location_index() >= 0; });
    ASSERT_TRUE(placer.place()) << placer.problem();
    EXPECT_TRUE(placement_violations(*device, netlist(), {}).empty());
    for (const auto& [atom, location] : planned) EXPECT_EQ(atom->get_location_index(), location) << atom->get_instance_name();
}

TEST_F(PeriphFloorplan, TheRerunPutsAPackedRegisterOnItsBuffersRegisterSite) {
    ASSERT_TRUE(PCC_PERIPH_FLOW::pre_regpack());
    CDB_ATOM_NODE* reg = register_behind_input_buffer();
    ASSERT_NE(reg, nullptr);
    const CDB_ATOM_NODE* ibuf = reg->get_input_term_by_type(DB_PORT_D)->get_source()->get_my_node();
    // Packs the register by hand. Both its kind and its default element are set, so that it asks
    // for an I/O input register site instead of one in a LAB.
    CUT_REGISTER_UTIL::set_register_kind(reg, CUT_REGISTER_KIND_IO_INPUT);
    reg->set_default_dev_element(DEV_ELEMENT_IO_IREG);

    ASSERT_TRUE(PCC_PERIPH_FLOW::post_plan_rerun_fpp());
    ASSERT_GE(reg->get_location_index(), 0);
    EXPECT_EQ(site_of(reg).get_element_enum(), DEV_ELEMENT_IO_IREG);
    EXPECT_EQ(site_of(reg).get_x(), site_of(ibuf).get_x());
    EXPECT_EQ(site_of(reg).get_y(), site_of(ibuf).get_y());
    // The register site belonging to a buffer is in the same tile, two places further in z: a
    // buffer at z 1 has its register at z 3.
    EXPECT_EQ(site_of(reg).get_z(), site_of(ibuf).get_z() + 2);

    journal_clear();
    journal_script_failure("PCC_PERIPH_FLOW::pre_regpack");
    // Taken off its site first, so that a location given by the failing call would show.
    reg->set_location_index(-1);
    EXPECT_FALSE(PCC_PERIPH_FLOW::pre_regpack());
    EXPECT_EQ(reg->get_location_index(), -1) << "a periphery that is not ready is not floorplanned";
}

// Here the register is packed after the floorplan and no rerun follows, so it reaches the placer
// without a location. The placer has to find the site beside the locked buffer by itself.
TEST_F(PeriphFloorplan, ThePlacerPutsARegisterPackedAfterTheFloorplanBesideItsPlacedBuffer) {
    ASSERT_TRUE(PCC_PERIPH_FLOW::pre_regpack());
    CDB_ATOM_NODE* reg = register_behind_input_buffer();
    ASSERT_NE(reg, nullptr);
    const CDB_ATOM_NODE* ibuf = reg->get_input_term_by_type(DB_PORT_D)->get_source()->get_my_node();
    CUT_REGISTER_UTIL::set_register_kind(reg, CUT_REGISTER_KIND_IO_INPUT);
    reg->set_default_dev_element(DEV_ELEMENT_IO_IREG);

    PLACER placer(device, netlist());
    placer.set_locked([](const CDB_ATOM_NODE* atom) { return floorplanned(atom) && atom->get_location_index() >= 0; });
    ASSERT_TRUE(placer.place()) << placer.problem();
    EXPECT_TRUE(placement_violations(*device, netlist(), {}).empty());
    EXPECT_EQ(site_of(reg).get_element_enum(), DEV_ELEMENT_IO_IREG);
    EXPECT_EQ(site_of(reg).get_z(), site_of(ibuf).get_z() + 2);
}

}  // namespace
